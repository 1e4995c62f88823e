// A km of 4,000 frames with oversteps, switches and events drawn on the
// geometry tape by the tape processor: its km PDF is turned into a PNG and
// compared loosely with the reference, and its text is read back.
#include "rt/tests/tapes/tape_test_kit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// The reference raster of the km PDF at 8 dots per inch.
const std::string geoRenderReference =
    std::string(SOURCE_ROOT) + "/rt/tests/tapes/data/geometry_km4.png";

TEST(GeometryRenderTest, KmPdfLooksLikeTheReferenceAndCarriesItsTexts)
{
    kmkit::Ground({{L"INSTRUCTION", L"ЦП-617"}, {L"SAVE_POLICY_GEOMETRY", L"все"}});
    rttest::TempDir dir;
    const VRTKmDataPtr km = tapekit::RenderKm();
    ASSERT_EQ(km->GetFrameCount(), 4000u);
    {
        VRTGraphProcessor processor(dir.Wide("report"), dir.Wide("ride"), L"R1", nullptr,
                                    L"Проверка", L"01.05.2026", L"Раб.", L"ВПС-1", L"Вендор",
                                    L"Модель");
        ASSERT_NE(processor.GetPage(VRTPageKind::GEOMETRY), nullptr);
        processor.ProcessKm(km, CheckedSituation());
    }
    std::string pdf;
    for (const auto& entry : fs::directory_iterator(dir.File("report/Графики")))
        if (entry.path().filename().string().find("_ГРК_") != std::string::npos)
            pdf = entry.path().string();
    ASSERT_FALSE(pdf.empty());
    ASSERT_EQ(tapekit::PdfInfo(pdf, "Pages"), "1");

    const std::string text = tapekit::Run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
    for (const char* expected : {"Шаблон", "Рихтовка л.", "Уровень", "Км: 4", "Стр. 1 1/11",
                                 "Стр. 3 1/18п", "Уст."})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;

    const auto [distance, blankDistance] =
        tapekit::CompareWithReference(pdf, dir.File("km"), geoRenderReference);
    // Loose: fonts and anti-aliasing may differ a little from machine to
    // machine; a page without its graphs lies much further off.
    EXPECT_LT(distance, blankDistance / 4) << distance << " " << blankDistance;
}
} // namespace
