// The tapes in the ride: the ride processor hands every km record to the
// tapes and their pages to the print queue, and the ride PDFs exist once
// the section is finished; the same through the ride controller's replay.
#include "rt/tests/tapes/tape_test_kit.h"

#include "rt/ride/ride_control.h"
#include "rt/ride/ride_processor.h"
#include "rt/tapes/tape_page.h"
#include "rt/tapes/tape_processor.h"
#include "rt/tests/ride/folder_test_util.h"
#include "rt/tests/ride/ride_control_kit.h"

#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace
{
namespace fs = std::filesystem;

const fs::path& rideTapesProfile = testprofile::Profile();

// Keeps the size of every page it is given.
class VRideTapesSink : public VPrintSink
{
public:
    bool Print(const std::wstring& title, const VRawData& page, std::wstring&) override
    {
        titles.push_back(title);
        marks.push_back(tapekit::RasterMark(page));
        return true;
    }
    std::vector<std::wstring> titles;
    std::vector<std::pair<int, int>> marks;
};

std::vector<fs::path> RideTapesFiles(const fs::path& root, const std::string& ending)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const std::string name = entry.path().filename().string();
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            found.push_back(entry.path());
    }
    return found;
}

class RideTapesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ridetest::ClearTempRoot();
        rtkit::Calc();
        // Colour pages, so that the page marks read back.
        rtkit::Detect({{L"FORCE_GREYSCALE_PRINTING", L"Нет"}});
    }
    TempFolder spool;
};

TEST_F(RideTapesTest, RideProcessorPrintsEveryKmAndWritesRidePdfsAtTheEnd)
{
    auto sink = std::make_shared<VRideTapesSink>();
    VRtRideProcessor processor(spool.Wide(), L"", nullptr);
    processor.SetTapeOutput(tapekit::StandInMakers(), sink);
    auto data = ridectl::MakeRideData(SOURCE_NETWORK);
    // The pages' "Проезд:" is the ride's start, not the clock's.
    data->rideDate = VDateTime(int64_t{1780308000});
    processor.Build(*data->route[0].aprinfo, *data, 0);
    ASSERT_TRUE(processor.GetTapeProcessor());
    for (const VRTPageKind kind : {VRTPageKind::GEOMETRY, VRTPageKind::EXTRA, VRTPageKind::EXTRA_2230})
        EXPECT_EQ(processor.GetTapeProcessor()
                      ->GetProcessor()
                      .GetPage(kind)
                      ->GetHeader()
                      ->m_rideStart.GetTime(),
                  int64_t{1780308000});

    size_t kms = 0, expected = 0;
    for (uint32_t i = 0; i < 2300; ++i)
    {
        VRtParameter f = *rtkit::Frame(100 + i);
        f.frameNumber = i;
        f.correctedCoord = f.absCoord;
        // The 2230 tape prints from the second km on.
        const bool extra2230 = kms >= 1;
        processor.SetTapePrinting(true, false, extra2230);
        processor.ProcessPoint(f);
        const size_t taken = processor.TakeKmRecords().size();
        kms += taken;
        expected += taken * (extra2230 ? 2 : 1);
        // The pages are drawn on the tape worker: they reach the printer
        // after their km's record, never before.
        ASSERT_LE(sink->marks.size(), expected) << "frame " << i;
    }
    processor.SetTapePrinting(true, false, true);
    processor.FinishSection();
    const size_t last = processor.TakeKmRecords().size();
    kms += last;
    expected += 2 * last;
    ASSERT_GE(kms, 2u);
    EXPECT_EQ(sink->marks.size(), expected);
    EXPECT_EQ(sink->marks.front().second, 0);
    EXPECT_EQ(sink->marks.back().second, 2);
    processor.FinalizeStore();
    ASSERT_FALSE(processor.GetTapeProcessor());
    EXPECT_EQ(sink->titles.front(), L"Путеизмерительная лента");
    const auto ridePdfs = RideTapesFiles(spool.path, "_ГРК.pdf");
    ASSERT_EQ(ridePdfs.size(), 1u);
    EXPECT_EQ(ridePdfs[0].parent_path().wstring(), processor.GetOutputFolder());
    EXPECT_EQ(RideTapesFiles(spool.path, "_ДОП_2230.pdf").size(), 1u);
}

TEST_F(RideTapesTest, ReplayedRidePrintsGeometryPagesAndLeavesRidePdfs)
{
    const std::string inm = spool.File("ride.inm");
    ridectl::InmSpec spec;
    spec.frames = 1600;
    spec.step = 1.0;
    ridectl::WriteRideInm(inm, spec);
    auto data = ridectl::MakeRideData(SOURCE_INM_FAST, inm);
    data->settings.PrintingGeometry = true;

    auto sink = std::make_shared<VRideTapesSink>();
    VRtRideControl control(spool.Wide());
    control.SetProcessorSetup([sink](VRtRideProcessor& processor)
                              { processor.SetTapeOutput(tapekit::StandInMakers(), sink); });
    ASSERT_TRUE(control.Start(data));
    ASSERT_TRUE(ridectl::WaitUntil([&] { return control.DecodingFinished.is_set(); }));
    control.Stop();

    const auto kmPdfs = RideTapesFiles(spool.path, ").pdf");
    ASSERT_FALSE(kmPdfs.empty());
    size_t geometryKmPdfs = 0;
    for (const fs::path& pdf : kmPdfs)
        geometryKmPdfs += pdf.filename().string().find("_ГРК_") != std::string::npos;
    EXPECT_EQ(sink->marks.size(), geometryKmPdfs) << "one page per km";
    for (const auto& [number, kind] : sink->marks)
        EXPECT_EQ(kind, 0) << "only the geometry tape prints";
    for (const char* tape : {"_ГРК.pdf", "_ДОП_436р.pdf", "_ДОП_2230.pdf"})
        EXPECT_EQ(RideTapesFiles(spool.path, tape).size(), 1u) << tape;
}
// Stand-in pages that draw no km until the gate opens: tapes that lag
// behind the ride.
class RideTapesGate
{
public:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }

private:
    // Guards open; the lanes wait on it, the test thread opens it.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

class RideTapesGatedPage : public tapekit::VStandInPage
{
public:
    RideTapesGatedPage(RideTapesGate& gate, VRTPageKind kind, const std::wstring& report,
               const std::wstring& ride, const std::wstring& base)
        : VStandInPage(kind, report, ride, base), gate(gate)
    {
    }
    void DrawKm(const VRTKmDataPtr& km, const VSituation& situation) override
    {
        gate.Wait();
        VStandInPage::DrawKm(km, situation);
    }
    RideTapesGate& gate;
};

TEST_F(RideTapesTest, KmsWaitInTheKmStageWhileTheTapesHoldOneBack)
{
    // Before, every km the km stage let go while the tapes lagged waited
    // behind them unpacked, however many there were.
    // Frames pass the chains after a short delay, and the kms leave during
    // the ride.
    rtkit::Detect({{L"FORCE_GREYSCALE_PRINTING", L"Нет"},
                   {L"JOINT_CALCULATOR", L"Нет"},
                   {L"USE_ZAZOR_LEFT", L"Нет"},
                   {L"USE_ZAZOR_RIGHT", L"Нет"},
                   {L"ENABLE_COORDINATES_CORRECTION", L"Нет"},
                   {L"USE_TRASH_FILTER", L"Нет"},
                   {L"GPS_TIME_INTERPOLATION", L"Нет"},
                   {L"VERIFY_TIME", L"Нет"},
                   {L"USE_GRADIENT", L"Нет"},
                   {L"SHOW_INVALID_COORD", L"Да"}});
    RideTapesGate gate;
    VRTPageMakers makers;
    for (int k = 0; k < RT_PAGE_KIND_COUNT; ++k)
        makers[k] = [k, &gate](const std::wstring& report, const std::wstring& ride,
                               const std::wstring& base) -> std::unique_ptr<VRTGraph>
        {
            return std::make_unique<RideTapesGatedPage>(gate, static_cast<VRTPageKind>(k), report,
                                                        ride, base);
        };
    auto sink = std::make_shared<VRideTapesSink>();
    VRtRideProcessor processor(spool.Wide(), L"", nullptr);
    processor.SetTapeOutput(makers, sink);
    // Opened before the processor goes, whatever fails.
    struct VOpenAtEnd
    {
        RideTapesGate& gate;
        ~VOpenAtEnd() { gate.Open(); }
    } openAtEnd{gate};
    auto data = ridectl::MakeRideData(SOURCE_NETWORK);
    // Kms 8 to 17 after the synthetic way's own: 10 km at 2.5 m a frame.
    VAprinfo& way = *data->route[0].aprinfo;
    way.absCoordEnd = 13000;
    for (int32_t km = 8; km <= 17; ++km)
        way.kmList.Add(sitfix::Km(km, 1000.0 * (km - 5), 1000.0 * (km - 4)));
    way.speedList.Add(sitfix::Speed(3000, 13000, VSpeeds(120, 80, 70)));
    way.divisionList.Add(sitfix::Division(3000, 13000, L"14", L"2"));
    processor.Build(way, *data, 0);
    processor.SetTapePrinting(true, false, false);

    // Where each km record taken opens.
    std::vector<double> taken;
    // Frames during which the tapes held a km back and the km stage had
    // another ready.
    int blocked = 0;
    for (uint32_t i = 0; i < 4000; ++i)
    {
        VRtParameter f = *rtkit::Frame(2.5 * i);
        f.frameNumber = i;
        f.correctedCoord = f.absCoord;
        // Straight and level: no curve holds the frames back.
        rtkit::Valid(f.curv, 0);
        rtkit::Valid(f.level, 0);
        processor.ProcessPoint(f);
        const size_t before = taken.size();
        for (const VRTKmDataPtr& km : processor.TakeKmRecords())
            taken.push_back(km->startCoord);
        processor.ClearResults();
        const VRTTapeWorker& tapes = *processor.GetTapeProcessor();
        ASSERT_LE(tapes.GetHeldBackCount(), 1u) << "frame " << i;
        if (blocked >= 800)
            continue;
        if (tapes.GetHeldBackCount() == 1 && processor.GetKmProcessor().Ready())
        {
            if (blocked > 0)
                EXPECT_EQ(taken.size(), before) << "a km left past the held one, frame " << i;
            // Two km of frames later the tapes catch up.
            if (++blocked == 800)
                gate.Open();
        }
    }
    ASSERT_EQ(blocked, 800) << "the tapes never held a km back with another ready; kms taken "
                            << taken.size() << ", held back "
                            << processor.GetTapeProcessor()->GetHeldBackCount();
    processor.FinishSection();
    for (const VRTKmDataPtr& km : processor.TakeKmRecords())
        taken.push_back(km->startCoord);
    processor.FinalizeStore();
    // Every km, once and in order, to the lists and to the printer.
    ASSERT_GE(taken.size(), 10u);
    for (size_t k = 1; k < taken.size(); ++k)
        EXPECT_LT(taken[k - 1], taken[k]) << k;
    EXPECT_EQ(sink->marks.size(), taken.size());
}
} // namespace
