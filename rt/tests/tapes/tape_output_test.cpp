// The tape processor and the km output of its pages: files, PDF metadata and
// page order, the measurement-file image, the print rasters, failing pages
// and bad input.
#include "rt/tests/tapes/tape_test_kit.h"

#include "baselib/version.h"
#include "calclib/situation/situation.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
namespace fs = std::filesystem;

// Drives the tape processor with synthetic km records and reads back what it leaves: km PDFs in
// the chart folder, ride PDFs in the report folder, PNG images in the ride folder and rasters in
// the print queue. Put draws a km, writes its km PDF and images and queues its rasters; Ready,
// Front and Pop empty that queue. The ride PDFs appear only when the processor is destroyed, so
// tests that read them close a scope or drop the processor first. SetUp loads the default options,
// and a test that needs others calls Ground again before it draws.
class TapeOutputTest : public ::testing::Test
{
protected:
    void SetUp() override { kmkit::Ground(settings); }

    std::wstring Report() const { return dir.Wide("report"); }
    std::wstring Ride() const { return dir.Wide("ride"); }
    std::string Charts() const { return dir.File("report/Графики"); }

    rtkit::Settings settings;
    rttest::TempDir dir;
};

TEST_F(TapeOutputTest, KmAndRidePdfsCarryTheirPagesAndMetadata)
{
    // Km 4 from 500 m, then km 5 in its two divisions.
    const auto kms = tapekit::Kms(500, 2000);
    // The frames from 500 m to 2000 m cross the km border at 1000 and the division border at 1500,
    // which gives three records.
    ASSERT_EQ(kms.size(), 3u);
    {
        // The inner scope ends the processor's life, and with it the ride: the ride PDFs can be
        // read only after the closing brace.
        auto processor = tapekit::MakeProcessor(Report(), Ride(),
                                                [](tapekit::VStandInPage& page)
                                                {
                                                    page.kmScales[4] = 30; // km 4 spans two pages
                                                });
        for (size_t i = 0; i < kms.size(); ++i)
        {
            // The print flags change from km to km, yet every km PDF and all pages of the ride
            // PDFs are expected below: the flags decide what is printed, not what is saved.
            processor->SetPrintingGeometry(i != 1);
            processor->SetPrintingExtra(i == 1);
            processor->SetPrintingExtra2230(false);
            processor->Put(kms[i]);
            while (processor->Ready())
                processor->Pop();
        }
        EXPECT_FALSE(fs::exists(dir.File("report/R1_ГРК.pdf"))) << "written before the end";
    }
    // The number in brackets goes up by one with each km put, starting from 0.
    for (int n = 0; n < 3; ++n)
        EXPECT_TRUE(fs::exists(Charts() + "/R1_ГРК_" + ToUtf8(kms[n]->GetAdminSectionPostfix()) +
                               "_(" + std::to_string(n) + ").pdf"))
            << n;
    EXPECT_EQ(tapekit::PdfInfo(Charts() + "/R1_ГРК_" + ToUtf8(kms[0]->GetAdminSectionPostfix()) +
                                   "_(0).pdf",
                               "Pages"),
              "2");
    // The last record lies in the second division of km 5, so its postfix differs from that of km
    // 4; equal postfixes would let the name checks above pass with a stale one.
    EXPECT_NE(kms[0]->GetAdminSectionPostfix(), kms[2]->GetAdminSectionPostfix());
    for (const char* name : {"R1_ГРК.pdf", "R1_ДОП_436р.pdf", "R1_ДОП_2230.pdf"})
    {
        const std::string path = dir.File(std::string("report/") + name);
        // Km 4 gives two pages and the two records of km 5 one each, 2 + 1 + 1 = 4. The setup
        // changes the scale on every page kind, so all three PDFs agree.
        EXPECT_EQ(tapekit::PdfInfo(path, "Pages"), "4") << name;
        EXPECT_EQ(tapekit::PdfInfo(path, "Page size"), "841.89 x 595.276 pts (A4)") << name;
        EXPECT_EQ(tapekit::PdfInfo(path, "Title"), "ГД");
        // The title given to MakeProcessor comes out as the PDF's Subject; the PDF's Title is a
        // different text.
        EXPECT_EQ(tapekit::PdfInfo(path, "Subject"), "ГРК тест");
        EXPECT_EQ(tapekit::PdfInfo(path, "Creator"), ToUtf8(GetVersionString()));
        const std::string keywords = tapekit::PdfInfo(path, "Keywords");
        // A reverse search limited to position 0 can match only there, so this checks that the
        // keywords begin with the text.
        EXPECT_EQ(keywords.rfind("ШК - ", 0), 0u) << keywords;
        for (const char* part : {" Износ - ", " Зазоры - ", " Кривые - "})
            EXPECT_NE(keywords.find(part), std::string::npos) << keywords;
    }
    // Forward ride under the default "на нарастание пикетажа": drawing order.
    EXPECT_EQ(tapekit::PdfPageNumbers(dir.File("report/R1_ГРК.pdf")),
              (std::vector<int>{1, 2, 3, 4}));
}

// A PDF sheet is the paper of the page (A4, in points), landscape or
// portrait as the options say, and holds the whole 300-dpi page: rastered
// at 300 dots per inch, the 20-unit page mark of the page's top left corner
// is 20 pixels wide again (at the sheet's top right when turned).
TEST_F(TapeOutputTest, PdfSheetsAreThePaperOfThePage)
{
    struct Case
    {
        const wchar_t* portrait;
        // The text pdfinfo prints for the sheet size, compared literally.
        const char* size;
        int markX; // a pixel column inside the mark
    };
    for (const Case& c : {Case{L"Нет", "841.89 x 595.276 pts (A4)", 19},
                          Case{L"Да", "595.276 x 841.89 pts (A4)", 2480 - 18}})
    {
        SCOPED_TRACE(ToUtf8(c.portrait));
        // The loop below checks the ride PDF and the km PDFs alike, so both orientation options
        // get the same value.
        kmkit::Ground({{L"PORTRAIT_ORIENTATION_SINGLE_PDF", c.portrait},
                       {L"PORTRAIT_ORIENTATION_SPLITTED_PDF", c.portrait}});
        // A new folder for each case, or the second case would also list the km PDFs of the first.
        rttest::TempDir out;
        const auto kms = tapekit::Kms(500, 2000);
        ASSERT_FALSE(kms.empty());
        {
            auto processor = tapekit::MakeProcessor(out.Wide("report"), L"");
            processor->Put(kms.front());
        }
        std::vector<std::string> pdfs{out.File("report/R1_ГРК.pdf")};
        for (const auto& entry : fs::directory_iterator(out.File("report/Графики")))
            pdfs.push_back(entry.path().string());
        // The ride PDF and at least one km PDF; with fewer, the loop would pass without having
        // checked both sorts.
        ASSERT_GE(pdfs.size(), 2u);
        for (const std::string& pdf : pdfs)
        {
            SCOPED_TRACE(pdf);
            EXPECT_EQ(tapekit::PdfInfo(pdf, "Page size"), c.size);
            const std::string png = out.File("sheet");
            // With -singlefile pdftoppm adds only ".png" to the given name, and each PDF
            // overwrites the raster of the one before.
            tapekit::Run("pdftoppm -r 300 -f 1 -l 1 -png -singlefile '" + pdf + "' '" + png + "'");
            cairo_surface_t* sheet = cairo_image_surface_create_from_png((png + ".png").c_str());
            // A raster that was not made or cannot be read gives a surface in an error state,
            // whose data must not be touched.
            ASSERT_EQ(cairo_surface_status(sheet), CAIRO_STATUS_SUCCESS);
            const int stride = cairo_image_surface_get_stride(sheet);
            const uint8_t* data = cairo_image_surface_get_data(sheet);
            // B, G, R, X; white is the paper, the mark has no blue.
            auto blue = [&](int x, int y) { return data[y * stride + x * 4]; };
            // Landscape: the mark covers columns 0 to 19, so 19 is inside and 22 outside.
            // Portrait: it covers 2460 to 2479 of 2480, so 2462 is inside and 2457 outside. Both
            // stay a pixel or more off the paper side of the edge, where smoothing could tint the
            // paper.
            const int inside = c.markX, outside = c.markX == 19 ? 22 : c.markX - 5;
            EXPECT_LT(blue(inside, 19), 64);
            EXPECT_GT(blue(outside, 19), 192);
            // Row 22 is just below the 20-pixel mark: paper again, which bounds the mark's height
            // as well as its width.
            EXPECT_GT(blue(inside, 22), 192);
            cairo_surface_destroy(sheet);
        }
    }
}

TEST_F(TapeOutputTest, RidePdfPageOrderFollowsDirectionAndSorting)
{
    struct Case
    {
        const wchar_t* sorting;
        // The page numbers printed on the sheets, in the order of the sheets in the file.
        std::vector<int> pages;
    };
    for (const Case& c :
         {Case{L"на нарастание пикетажа", {3, 2, 1}}, Case{L"на убывание пикетажа", {1, 2, 3}},
          Case{L"без сортировки", {1, 2, 3}}})
    {
        kmkit::Ground({{L"PAGE_SORTING", c.sorting}});
        rttest::TempDir out;
        {
            auto processor = tapekit::MakeProcessor(out.Wide(), L"");
            // Three records, one page each, numbered 1 to 3 as they are drawn. Sorting moves the
            // sheets but does not renumber them: ascending order turns this backward ride round to
            // 3, 2, 1, while descending order already matches the ride.
            for (const auto& km : tapekit::Kms(1990, 0)) // backwards: direction -1
                processor->Put(km);
        }
        EXPECT_EQ(tapekit::PdfPageNumbers(out.File("R1_ДОП_2230.pdf")), c.pages)
            << ToUtf8(c.sorting);
    }
}

TEST_F(TapeOutputTest, RideWithoutKmStillWritesThreeRidePdfs)
{
    // Where a km is put, the tests leave this folder to the processor; here no km comes, so it is
    // made beforehand.
    fs::create_directories(dir.path / "report");
    // Destroying the processor is what writes the ride PDFs, even with nothing drawn.
    tapekit::MakeProcessor(Report(), Ride()).reset();
    for (const char* name : {"R1_ГРК.pdf", "R1_ДОП_436р.pdf", "R1_ДОП_2230.pdf"})
        EXPECT_TRUE(fs::exists(dir.File(std::string("report/") + name))) << name;
}

TEST_F(TapeOutputTest, SpeedStatus4WritesThePortraitImageOfTheKmsLastPage)
{
    VAprinfo aprinfo = sitfix::MakeAprinfo();
    aprinfo.speedStatus = 4;
    VSituation& situation = VSingleton<VSituation>::Instance();
    // The shared situation is replaced before the km records and the processor are made, so both
    // work under speed status 4.
    situation = VSituation(aprinfo);
    situation.SetInitialized();
    const auto kms = tapekit::Kms(1000, 2000);
    auto processor = tapekit::MakeProcessor(
        Report(), Ride(), [](tapekit::VStandInPage& page) { page.kmScales[5] = 30; });
    processor->SetPrintingGeometry(true);
    processor->Put(kms.at(0));
    // The smaller scale spreads the km's 500 m over two pages, so the image can show which of them
    // was kept.
    ASSERT_EQ(processor->GetPage(VRTPageKind::GEOMETRY)->GetRecordedPageCount(), 2u);

    // A PNG in spite of its ending, and already there while the processor lives.
    const std::string image = dir.File("ride/graph/G_5_0.tmp");
    cairo_surface_t* png = cairo_image_surface_create_from_png(image.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << image;
    EXPECT_EQ(cairo_image_surface_get_width(png), 2480);
    EXPECT_EQ(cairo_image_surface_get_height(png), 3508);
    // Turned a quarter clockwise: the page mark of the landscape top left
    // corner lies at the top right; its red is the page number.
    cairo_surface_flush(png);
    const uint8_t* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    // Row 10, column 2469: the middle of the turned mark, which covers columns 2460 to 2479.
    const uint8_t* mark = data + 10 * stride + (2480 - 11) * 4; // B, G, R, X
    EXPECT_EQ(mark[2], 2) << "the km's last page";
    cairo_surface_destroy(png);
    // Only geometry printing was switched on; the extra page's image is written all the same.
    EXPECT_TRUE(fs::exists(dir.File("ride/graph/X_5_0.tmp")));
}

TEST_F(TapeOutputTest, PrintRastersLeaveInKindOrderOnlyWhenPrinting)
{
    const auto kms = tapekit::Kms(1000, 2000);
    auto processor = tapekit::MakeProcessor(Report(), Ride(),
                                            [](tapekit::VStandInPage& page)
                                            {
                                                // Only the geometry page gets the smaller scale, so
                                                // the kinds differ in their page counts and a mix-up
                                                // would show in the marks.
                                                if (page.GetKind() == VRTPageKind::GEOMETRY)
                                                    page.kmScales[5] = 30;
                                            });
    const VSituation& situation = VSingleton<VSituation>::Instance();
    // ProcessKm draws the km and keeps its rasters with the pages; FlushPages then moves them to
    // the queue. Put does both. With the flags off nothing is kept, but the page numbers still
    // advance: geometry uses up 1 and 2, the others 1.
    processor->ProcessKm(kms.at(0), situation);
    EXPECT_EQ(processor->GetPage(VRTPageKind::GEOMETRY)->GetPageCount(), 0u) << "all flags off";
    processor->FlushPages();
    EXPECT_TRUE(processor->Empty());

    processor->SetPrintingGeometry(true);
    processor->SetPrintingExtra(true);
    processor->SetPrintingExtra2230(true);
    processor->ProcessKm(kms.at(0), situation);
    EXPECT_EQ(processor->GetPage(VRTPageKind::GEOMETRY)->GetPageCount(), 2u);
    processor->FlushPages();
    EXPECT_EQ(processor->GetPage(VRTPageKind::GEOMETRY)->GetPageCount(), 0u);
    std::vector<std::pair<int, int>> marks;
    while (processor->Ready())
    {
        marks.push_back(tapekit::RasterMark(processor->Front()));
        // A4 landscape at 300 dots per inch; unlike the image for speed status 4, print rasters
        // are not turned.
        EXPECT_EQ(processor->Front().GetWidth(), 3508u);
        EXPECT_EQ(processor->Front().GetHeight(), 2480u);
        processor->Pop();
    }
    // Page counters go on per page kind: geometry 3 and 4, the others 2.
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{3, 0}, {4, 0}, {2, 1}, {2, 2}}));

    // The 2230 tape alone stops printing from the next km.
    processor->SetPrintingExtra2230(false);
    processor->Put(kms.at(0));
    marks.clear();
    while (processor->Ready())
    {
        marks.push_back(tapekit::RasterMark(processor->Front()));
        processor->Pop();
    }
    // Geometry goes on with 5 and 6 and the extra page with 3; the 2230 page has no raster in the
    // queue.
    EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{5, 0}, {6, 0}, {3, 1}}));
}

TEST_F(TapeOutputTest, FailingPageIsLoggedAndItsNextKmGetsItsOwnPdf)
{
    const auto kms = tapekit::Kms(0, 2000);
    // Taken before the processor is made, so that the log checks see just the lines of this test.
    rttest::LogMark log;
    {
        auto processor = tapekit::MakeProcessor(Report(), Ride(),
                                                [](tapekit::VStandInPage& page)
                                                {
                                                    // The page throws before it adds a point or an
                                                    // event, so km 4 leaves nothing drawn on the
                                                    // geometry tape.
                                                    if (page.GetKind() == VRTPageKind::GEOMETRY)
                                                        page.failKm = 4;
                                                });
        processor->SetPrintingGeometry(true);
        processor->SetPrintingExtra(true);
        processor->SetPrintingExtra2230(true);
        processor->Put(kms.at(0));
        std::vector<int> kinds;
        while (processor->Ready())
        {
            kinds.push_back(tapekit::RasterMark(processor->Front()).second);
            processor->Pop();
        }
        // The failure stays with its own page: the two kinds drawn after it still print the same
        // km.
        EXPECT_EQ(kinds, (std::vector<int>{1, 2}));
        EXPECT_EQ(log.At(1), (std::vector<std::wstring>{L"stand-in page failed on km 4"}));
        // The frames were not left hidden and the km PDF not left open.
        EXPECT_TRUE(processor->GetPage(VRTPageKind::GEOMETRY)->GetLayer(L"Graphs")->IsVisible());
        // Km 5 is first put with saving of geometry km PDFs switched off, then again under the
        // default options.
        kmkit::Ground({{L"SAVE_POLICY_GEOMETRY", L"нет"}});
        processor->Put(kms.at(1));
        kmkit::Ground({});
        processor->Put(kms.at(1));
    }
    const std::string postfix = ToUtf8(kms[1]->GetAdminSectionPostfix());
    // The failed km 4 has used up number 0, and the pass without saving takes none, so the saved
    // km 5 gets number 1.
    EXPECT_EQ(tapekit::PdfInfo(Charts() + "/R1_ГРК_" + postfix + "_(1).pdf", "Pages"), "1");
    // Three puts but two pages: one for each pass of km 5, none for the failed km 4.
    EXPECT_EQ(tapekit::PdfInfo(dir.File("report/R1_ГРК.pdf"), "Pages"), "2");
}

TEST_F(TapeOutputTest, EventsBeyondThePagesGetOverflowPagesUntilAllAreShown)
{
    // All 300 events stand at one coordinate, 500 m into the km, so they compete for the same
    // place in the strip.
    auto processor = tapekit::MakeProcessor(
        Report(), Ride(), [](tapekit::VStandInPage& page) { page.eventsPerKm = 300; });
    processor->SetPrintingGeometry(true);
    processor->Put(tapekit::Kms(0, 1000).at(0));
    auto& page = tapekit::StandIn(*processor, VRTPageKind::GEOMETRY);
    EXPECT_EQ(page.Events()->GetCount(), 0u);
    // Overflow pages are drawn with the frames hidden; the layer has to be visible again for the
    // next km.
    EXPECT_TRUE(page.GetLayer(L"Frames")->IsVisible());
    std::vector<size_t> inked;
    while (processor->Ready())
    {
        // Dark pixels in the graph area (above the events strip).
        const VRawData& raster = processor->Front();
        size_t dark = 0;
        // The window leaves out the page mark in the corner and the events strip below. Rasters
        // have three bytes a pixel, and the first is enough to tell black lines from the white
        // background.
        for (uint64_t y = 100; y < 1600; ++y)
            for (uint64_t x = 200; x < 3300; ++x)
                dark += raster.GetData()[(y * raster.GetWidth() + x) * 3] < 128;
        inked.push_back(dark);
        processor->Pop();
    }
    // The km's own page comes first, followed by at least two overflow pages; the loop below
    // therefore starts at 1.
    ASSERT_GT(inked.size(), 2u) << "300 events need overflow pages";
    EXPECT_GT(inked[0], 0u);
    for (size_t i = 1; i < inked.size(); ++i)
        EXPECT_EQ(inked[i], 0u) << "overflow page " << i << " shows frames or graphs";
}

TEST_F(TapeOutputTest, OverflowAndPageLoopsStopWhenNothingAdvances)
{
    rttest::LogMark log;
    auto processor = tapekit::MakeProcessor(
        Report(), Ride(), [](tapekit::VStandInPage& page) { page.eventsPerKm = 3; });
    // A page that never shows its events, and one whose main area has no
    // width: each used to loop for ever.
    auto& hiding = tapekit::StandIn(*processor, VRTPageKind::EXTRA);
    // With the layer hidden no event is ever shown, so the count of events left cannot fall from
    // one overflow page to the next.
    hiding.GetLayer(L"Events")->SetVisible(false);
    auto& narrow = tapekit::StandIn(*processor, VRTPageKind::EXTRA_2230);
    // With no width a page covers no stretch of the km, so the next page would start where this
    // one did.
    narrow.MainAxes()->GetArea()->SetSize(0, 100);
    processor->Put(tapekit::Kms(0, 1000).at(0));
    // The events that could not be shown are dropped, or they would turn up on the next km.
    EXPECT_EQ(hiding.Events()->GetCount(), 0u);
    EXPECT_EQ(hiding.GetRecordedPageCount(), 2u) << "the km page and one overflow page";
    // The log names how many events were left out, here all three.
    EXPECT_TRUE(log.Holds(L"не выведены: 3", 1));
    EXPECT_TRUE(log.Holds(L"не продвигается", 1));
    // The frames come back even when the overflow loop gives up early.
    EXPECT_TRUE(hiding.GetLayer(L"Frames")->IsVisible());
}

TEST_F(TapeOutputTest, KmWithoutFramesMakesNothing)
{
    auto processor = tapekit::MakeProcessor(Report(), Ride());
    processor->SetPrintingGeometry(true);
    // A record with a km number and a start but no frame added.
    processor->Put(boost::make_shared<VRTKmData>(4, 10.0, VSingleton<VSituation>::Instance()));
    EXPECT_TRUE(processor->Empty());
    // Not even the chart folder is made for an empty km.
    EXPECT_FALSE(fs::exists(Charts()));
    EXPECT_EQ(processor->GetPage(VRTPageKind::GEOMETRY)->GetRecordedPageCount(), 0u);
}

TEST_F(TapeOutputTest, UnwritableChartFolderIsLoggedWithItsPathAndRetried)
{
    fs::create_directories(dir.path / "report");
    // A plain file in the folder's place keeps the folder from being created.
    rttest::WriteAll(Charts(), "not a folder");
    const auto kms = tapekit::Kms(0, 2000);
    rttest::LogMark log;
    auto processor = tapekit::MakeProcessor(Report(), Ride());
    processor->Put(kms.at(0));
    const auto errors = log.At(1);
    // One error for each page kind, the geometry page's first.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find(L"/report/Графики/R1_ГРК_"), std::wstring::npos) << errors[0];
    // With the file gone the next km can create the folder: a failure is not remembered for the
    // rest of the ride. The lost km keeps its number, so this one is number 1.
    fs::remove(Charts());
    processor->Put(kms.at(1));
    EXPECT_TRUE(
        fs::exists(Charts() + "/R1_ГРК_" + ToUtf8(kms[1]->GetAdminSectionPostfix()) + "_(1).pdf"));
}

TEST_F(TapeOutputTest, ExistingKmPdfIsLoggedAndOverwritten)
{
    const auto km = tapekit::Kms(0, 1000).at(0);
    const std::string path =
        Charts() + "/R1_ДОП_2230_" + ToUtf8(km->GetAdminSectionPostfix()) + "_(0).pdf";
    fs::create_directories(Charts());
    // Not a PDF at all, so the page count read below can come only from a newly written file.
    rttest::WriteAll(path, "old");
    rttest::LogMark log;
    // The temporary processor lives to the end of the statement, so the ride is finished before
    // the checks.
    tapekit::MakeProcessor(Report(), Ride())->Put(km);
    EXPECT_TRUE(log.Holds(ToWide(path), 1));
    EXPECT_EQ(tapekit::PdfInfo(path, "Pages"), "1");
}

TEST_F(TapeOutputTest, PostfixCannotLeadOutOfTheChartFolder)
{
    auto km = tapekit::Kms(0, 1000).at(0);
    // The slashes and the colon are expected to become underscores while the dots stay, which
    // turns the whole postfix into part of one file name.
    km->adminSectionPostfix = L"../../x:y/..";
    tapekit::MakeProcessor(Report(), Ride())->Put(km);
    EXPECT_TRUE(fs::exists(Charts() + "/R1_ГРК_.._.._x_y_.._(0).pdf"));
    size_t files = 0;
    // Counts through the whole temporary folder, so a PDF written above the chart folder would
    // raise the number.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 3u + 3u) << "three km PDFs and three ride PDFs";
}

TEST_F(TapeOutputTest, SpeedStatus4WithoutRideFolderWritesNoImage)
{
    VAprinfo aprinfo = sitfix::MakeAprinfo();
    // The speed status that asks every page kind for a km image, as in the test that reads
    // G_5_0.tmp.
    aprinfo.speedStatus = 4;
    VSituation& situation = VSingleton<VSituation>::Instance();
    situation = VSituation(aprinfo);
    situation.SetInitialized();
    rttest::LogMark log;
    auto processor = tapekit::MakeProcessor(Report(), L"");
    processor->Put(tapekit::Kms(0, 1000).at(0));
    EXPECT_EQ(log.At(1).size(), 3u) << "one line per page";
    EXPECT_FALSE(fs::exists("/graph"));
}
} // namespace
