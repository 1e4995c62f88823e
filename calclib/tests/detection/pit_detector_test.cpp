// The pit checker on hand-made half-waves and the pit detector on frames of
// the replay kit's way (140/90/90 below 2000 m): grading, the cut of long
// waves, the selector's release and direction, the stuck-signal watch.
#include "calclib/detection/pit_detectors.h"

#include "baselib/tests/log_capture.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/wave_check_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{
const std::filesystem::path& pitDetectorProfile = testprofile::Profile();

class PitChecker : public setkit::DetectorSetTest
{
protected:
    // Severity comparisons read the penalty tables.
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        LoadDetectTables();
    }
    std::vector<VBasicOverstepPtr> Check(const VWavePtr& wave, int32_t side = -1)
    {
        VCheckPit checker(side);
        return wavekit::CheckOne(checker, wave);
    }
};
} // namespace

// Degrees at 140/90/90: 2 above 11 (10 under "ЦП-617"), 3 above 15, 4 above 20.
TEST_F(PitChecker, WavesAreGradedWholeOrCutByTheirLength)
{
    struct Case
    {
        const char* name;
        const char* instruction;
        VWavePtr wave;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    // Cut at 6 m: the head ends at 806 (value -12, degree 2), the tail starts
    // at 800.5 (height 19, degree 3).
    const std::vector<std::pair<double, double>> steepTail = {{806, -12}, {800.5, -1}};
    const Case cases[] = {
        {"6.4 m whole",
         "ЦП-617",
         wavekit::LineWave(800, 806.4, 18),
         {wavekit::Expected(5, 3, 800, 806.4, 18)}},
        {"6.6 m dropped outside 436", "ЦП-617", wavekit::LineWave(800, 806.6, 18), {}},
        {"6.6 m cut under 436",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 806.6, 20, true, steepTail),
         {wavekit::Expected(5, 3, 800.5, 806.6, 19, {L"*"})}},
        {"6.6 m without points graded as 7 m",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 806.6, 18, false),
         {}},
        {"10.4 m cut under 436",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 810.4, 30, true, {{804.5, -20}}),
         {wavekit::Expected(5, 3, 800, 806, 17, {L"*"})}},
        {"11 m dropped under 436", "ЦДИ-436/р", wavekit::LineWave(800, 811, 40), {}},
        {"11 m dropped under 617", "ЦП-617", wavekit::LineWave(800, 811, 40), {}},
        {"zero length as 1 m",
         "ЦДИ-436/р",
         wavekit::LineWave(800, 800, 13),
         {wavekit::Expected(5, 2, 800, 800, 13)}},
        {"one corrupt point", "ЦДИ-436/р", nullptr, {}},
        {"below every norm", "ЦДИ-436/р", wavekit::LineWave(800, 804, 9), {}},
    };
    for (const Case& c : cases)
    {
        UseOptions(c.instruction);
        VWavePtr wave = c.wave;
        if (!wave)
        {
            wave = wavekit::LineWave(800, 804, 30);
            std::deque<VPoint> points(wave->GetPoints().begin(), wave->GetPoints().end());
            points[3].corrupt = true;
            wave = VWavePtr(new VWave(wave->GetStart(), wave->GetEnd(), points));
        }
        const auto records = Check(wave);
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-9}), "") << c.name;
    }
}

TEST_F(PitChecker, TheMoreSevereHalfOfACutWaveLeavesWithTheMark)
{
    // Head 0 to -21.5 over 6 m (22, degree 4), then back up to -18 at
    // 806.6: the tail from 800.5 gives 16.6 -> 17, degree 3.
    const VWavePtr wave = wavekit::LineWave(800, 806.6, 18, true, {{806, -21.5}, {806.5, -20}});
    const auto records = Check(wave, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]->GetType(), 6u);
    EXPECT_EQ(records[0]->start, 800);
    EXPECT_EQ(records[0]->end, 806);
    EXPECT_EQ(records[0]->value, 22);
    EXPECT_EQ(records[0]->degree, 4u);
    EXPECT_EQ(records[0]->length, 6);
    EXPECT_EQ(records[0]->comments, std::vector<std::wstring>{L"*"});
}

TEST_F(PitChecker, CheckWaveAppendsAtMostOneRecordAndKeepsWhatIsThere)
{
    VCheckPit checker(-1);
    std::vector<VBasicOverstepPtr> results(1);
    checker.CheckWave(wavekit::LineWave(800, 804, 22), false, results);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], nullptr);
    EXPECT_EQ(results[1]->degree, 4u);
    EXPECT_TRUE(results[1]->comments.empty());
    checker.CheckWave(wavekit::LineWave(800, 804, 5), true, results);
    EXPECT_EQ(results.size(), 2u);
    // A value that is no number breaks no norm.
    checker.CheckWave(wavekit::LineWave(800, 804, std::numeric_limits<double>::quiet_NaN()), true,
                      results);
    EXPECT_EQ(results.size(), 2u);
}

// --- The detector on frames

namespace
{
class PitDetector : public PitChecker
{
protected:
    // Frames every 0.25 m over [first, last] of the left pit: 0, with a
    // sine half-wave of the amplitude over each [a, b] given.
    static std::vector<VRtParameterPtr>
    PitFrames(double first, double last, const std::vector<VInterval>& waves, float amplitude)
    {
        replaykit::VFrameSynth synth(first, last);
        synth.Base(&VRtParameter::pitLeft, 0).Base(&VRtParameter::pitRight, 0);
        for (const VInterval& w : waves)
            synth.HalfWave(&VRtParameter::pitLeft, w.begin, w.end, amplitude);
        return synth.Frames();
    }
};
} // namespace

TEST_F(PitDetector, ASinePitGivesOneRecordOfItsHalfWave)
{
    VPitOverstepDetector detector(-1);
    // 8 m of sine, 18 mm deep: two half-waves of 4 m and 18 mm, degree 3
    // at 140 km/h; the selector keeps one of the two.
    const auto records =
        replaykit::Replay(detector, PitFrames(700, 900, {VInterval(800, 808)}, -18));
    // The first half starts where the flat base ends, which is no
    // extremum (its left neighbours are level with it): the rising half
    // from the bottom at 804 to 808 is the record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(
        replaykit::CompareRecords(records, {wavekit::Expected(5, 3, 804, 808, 18)}, {0.3, 1e-9}),
        "");
    EXPECT_EQ(records[0]->length, 4);
    EXPECT_NEAR(records[0]->absCoord, 806, 0.3);
    EXPECT_EQ(records[0]->spdPrk, VSpeeds(140, 90, 90));
}

TEST_F(PitDetector, TheSelectorIsReleasedOnlyBeyond300MetresAndTheFirstFrameSetsDirection)
{
    VPitOverstepDetector detector(-1);
    const auto frames = PitFrames(700, 1200, {VInterval(800, 808)}, -18);
    size_t i = 0;
    detector.Put(frames[i++]);
    EXPECT_EQ(detector.GetSelector().GetDirection(), 1) << "first frame";
    detector.Put(frames[i++]);
    EXPECT_EQ(detector.GetSelector().GetDirection(), -1) << "rising coordinate";
    // Until the record lies in the selector.
    while (detector.GetSelector().GetQueuedRange().begin == 0)
        detector.Put(frames[i++]);
    const VInterval held = detector.GetSelector().GetQueuedRange();
    while (frames[i]->absCoord <= held.end + 300)
    {
        detector.Put(frames[i++]);
        ASSERT_TRUE(detector.Empty()) << frames[i - 1]->absCoord;
    }
    EXPECT_EQ(frames[i - 1]->absCoord, held.end + 300) << "exactly 300 m keeps it";
    detector.Put(frames[i++]);
    ASSERT_FALSE(detector.Empty()) << "beyond 300 m it leaves";
    EXPECT_TRUE(held.Contains(detector.Front()->GetAbsCoord()));
    detector.Pop();
    detector.Flush();
    EXPECT_TRUE(detector.Empty());
}

TEST_F(PitDetector, ADescendingRideTurnsTheSelectorAround)
{
    VPitOverstepDetector detector(1);
    detector.Put(setkit::FrameAt(900));
    detector.Put(setkit::FrameAt(899.75));
    EXPECT_EQ(detector.GetSelector().GetDirection(), 1);
    detector.Put(setkit::FrameAt(899.75));
    EXPECT_EQ(detector.GetSelector().GetDirection(), 1) << "standing counts as not increasing";
}

TEST_F(PitDetector, AStuckSignalIsReportedOnceBeyondItsLength)
{
    struct Case
    {
        double flat;
        size_t lines;
    };
    for (const Case c : {Case{14, 0}, Case{16, 1}})
    {
        VPitOverstepDetector detector(-1);
        // 700 to 700 + flat at 0, then a slope to the end.
        replaykit::VFrameSynth synth(700, 760);
        synth.Base(&VRtParameter::pitLeft, 0)
            .Ramp(&VRtParameter::pitLeft, 700 + c.flat + 0.25, 760, 1, 20);
        const VLogCapture log;
        (void)replaykit::Replay(detector, synth.Frames());
        size_t lines = 0;
        for (const auto& [level, text] : log.Lines())
            if (text.find(L"Значение параметра не менялось на длине ") == 0)
            {
                EXPECT_EQ(level, 2);
                ++lines;
            }
        EXPECT_EQ(lines, c.lines) << c.flat;
    }
}

TEST_F(PitChecker, OptionsNotLoadedRaiseTheSingletonsError)
{
    UnloadOptions();
    // The instruction is read when the checker is made.
    EXPECT_THROW(VCheckPit(1), std::exception);
}

TEST_F(PitDetector, RecordsLeftInTheOutputAreReportedOnDestruction)
{
    const VLogCapture log;
    {
        VPitOverstepDetector detector(-1);
        for (const auto& frame : PitFrames(700, 900, {VInterval(800, 808)}, -18))
            detector.Put(frame);
        detector.Finish();
        ASSERT_FALSE(detector.Empty());
    }
    EXPECT_TRUE(log.Holds(L"VPitOverstepDetector: Необработанные данные...", 1));
}
