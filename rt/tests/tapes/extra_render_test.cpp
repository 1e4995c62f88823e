// The additional tapes through the tape processor with the real pages: a km
// of 4,000 frames rendered on both (the km PDFs turned into PNGs and
// compared loosely with references, their texts read back), and a ride of
// three kms giving three pages in each ride PDF, drawn geometry, 436р, 2230
// for every km.
#include "rt/tests/tapes/tape_test_kit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// The km PDF of the page word ("_ДОП_436р_") in the charts folder.
std::string ExtraKmPdf(const std::string& charts, const std::string& word)
{
    // A directory is listed in no fixed order, so the word must pick out a single file for the
    // result to be definite.
    for (const auto& entry : fs::directory_iterator(charts))
        if (entry.path().filename().string().find(word) != std::string::npos)
            return entry.path().string();
    // An empty path means that nothing matched; the caller asserts on it before running any tool
    // on the file.
    return {};
}

// Follows one km from the processor to the saved files: one page per PDF, the expected texts in
// it, and a picture close to the reference.
TEST(ExtraRenderTest, KmPdfsLookLikeTheReferencesAndCarryTheirTexts)
{
    // Both save policies are set to all, so the km's PDFs are written whatever its condition. The
    // key for the 2230 page is spelled with 2330.
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"},
                   {L"SAVE_POLICY_EXTRA", L"все"},
                   {L"SAVE_POLICY_EXTRA_2330", L"все"}});
    rttest::TempDir dir;
    const VRTKmDataPtr km = tapekit::RenderKm();
    ASSERT_EQ(km->GetFrameCount(), 4000u);
    {
        // The inner block destroys the processor before the folder is searched, so the files are
        // read only after it has finished with them.
        VRTGraphProcessor processor(dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr,
                                    L"Проверка", L"01.05.2026", L"Раб.", L"ВПС-1", L"Вендор",
                                    L"Модель");
        processor.ProcessKm(km, CheckedSituation());
    }
    struct Case
    {
        const char* word;
        const char* reference;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {"_ДОП_436р_", "extra436_km4.png",
         {"Отжатия", "План", "Износ", "Зазор лв.", "Нер.проф.", "Км: 4", "Стр. 1 1/11"}},
        {"_ДОП_2230_", "extra2230_km4.png",
         {"Отжатия", "Подуклонка", "НакПовКат", "Зазор", "Км: 4", "Стр. 3 1/18п"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.word);
        const std::string pdf = ExtraKmPdf(dir.File("report/Графики"), c.word);
        ASSERT_FALSE(pdf.empty());
        ASSERT_EQ(tapekit::PdfInfo(pdf, "Pages"), "1");
        const std::string text = tapekit::Run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
        for (const char* expected : c.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
        // Pixel equality would break with small differences in fonts or rendering, so the page
        // only has to come much nearer than the blank distance: if that is 40, the page must stay
        // below 10.
        const auto [distance, blankDistance] = tapekit::CompareWithReference(
            pdf, dir.File(c.reference),
            std::string(SOURCE_ROOT) + "/rt/tests/tapes/data/" + c.reference);
        EXPECT_LT(distance, blankDistance / 4) << distance << " " << blankDistance;
    }
}

// Records the order in which the pages draw their kms.
template <class Page> class VOrderedPage : public Page
{
public:
    // Keeps a reference to the caller's list, which therefore has to outlive the page and the
    // processor owning it.
    VOrderedPage(std::vector<int>& order, const std::wstring& report, const std::wstring& ride,
                 const std::wstring& base)
        : Page(report, ride, base), order(order)
    {
    }
    // Notes the page's kind before passing the km on, so the list shows the order in which drawing
    // began.
    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override
    {
        order.push_back(static_cast<int>(this->GetKind()));
        Page::DrawKm(km, situation);
    }

private:
    std::vector<int>& order;
};

// Sends three kms through one processor and checks the drawing order, the number of rasters for
// each km and the length of each ride PDF.
TEST(ExtraRenderTest, RideOfThreeKmsThroughTheProcessor)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"},
                   {L"PRINT_POLICY_GEOMETRY", L"все"},
                   {L"PRINT_POLICY_EXTRA", L"все"},
                   {L"PRINT_POLICY_EXTRA_2330", L"все"}});
    rttest::TempDir dir;
    // Declared ahead of the processor, whose pages write into it through a reference.
    std::vector<int> order;
    VRTPageMakers makers;
    // The slot number matches the kind the page reports, which is what makes the expected order
    // below read 0, 1, 2.
    makers[0] = [&order](const std::wstring& r, const std::wstring& d, const std::wstring& b)
        -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VOrderedPage<VRTGeometryGraph>>(order, r, d, b); };
    makers[1] = [&order](const std::wstring& r, const std::wstring& d, const std::wstring& b)
        -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VOrderedPage<VRTExtraGraph>>(order, r, d, b); };
    makers[2] = [&order](const std::wstring& r, const std::wstring& d, const std::wstring& b)
        -> std::unique_ptr<VRTGraph>
    { return std::make_unique<VOrderedPage<VRTExtraGraph2230>>(order, r, d, b); };
    // Km 4 and both divisions of km 5.
    const std::vector<VRTKmDataPtr> kms = tapekit::Kms(0, 2000);
    ASSERT_EQ(kms.size(), 3u);
    {
        VRTGraphProcessor processor(dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr, L"Р",
                                    L"", L"", L"", L"", L"", makers);
        for (const VRTKmDataPtr& km : kms)
        {
            // The three switches are set again before each Put, so that each km is printed on all
            // the tapes.
            processor.SetPrintingGeometry(true);
            processor.SetPrintingExtra(true);
            processor.SetPrintingExtra2230(true);
            processor.Put(km);
            size_t rasters = 0;
            // Empties the queue before the next km goes in, so the count belongs to this km alone.
            for (; processor.Ready(); processor.Pop())
                ++rasters;
            EXPECT_EQ(rasters, 3u) << "one page of each tape";
        }
    }
    // Within each km the order is geometry, 436 and 2230, and no page begins the next km before
    // all three have drawn this one.
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    // Read after the processor is gone; each ride PDF holds one page for each of the three kms.
    for (const char* name : {"R1_ГРК.pdf", "R1_ДОП_436р.pdf", "R1_ДОП_2230.pdf"})
        EXPECT_EQ(tapekit::PdfInfo(dir.File(std::string("report/") + name), "Pages"), "3") << name;
}
} // namespace
