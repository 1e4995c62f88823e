// The level deviation detectors and the level analyser on frames of the
// replay kit's way. The run-by-run detector and the analyser serve "ЦП-617";
// they are run under "ЦДИ-436/р" too where the record's rules of that
// instruction are shown. Level rows (level less its zero line) at 140/90/90:
// outside "ЦП-617" degree 1 [8, 10], 2 (10, 16], 3 (16, 20], 4 above 20;
// under "ЦП-617" 2 (6, 16], 3 (16, 20], 4 above 20; at 60/60/60 under
// "ЦП-617" 2 (10, 25].
#include "calclib/detection/level_detectors.h"

#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/detection/wave_check_kit.h"
#include "calclib/tests/replay/compare.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct LevelRunSpec
{
    double a;
    double b;
    float level;
};

class LevelDetector : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        LoadDetectTables();
    }
    // Frames every 0.25 m over [first, last]: level at the base with the
    // runs given.
    static replaykit::VFrameSynth LevelSynth(double first, double last,
                                             const std::vector<LevelRunSpec>& runs, float base = 0)
    {
        // The level and its variant (which the "ЦДИ-436/р" detector reads)
        // alike.
        replaykit::VFrameSynth synth(first, last);
        const replaykit::VFrameChannel channels[] = {&VRtParameter::level, &VRtParameter::anpLevel};
        for (replaykit::VFrameChannel channel : channels)
        {
            synth.Base(channel, base);
            for (const LevelRunSpec& r : runs)
                synth.Run(channel, r.a, r.b, r.level);
        }
        return synth;
    }
    static std::vector<VRtParameterPtr> LevelFrames(double first, double last,
                                                    const std::vector<LevelRunSpec>& runs)
    {
        return LevelSynth(first, last, runs).Frames();
    }
    template <class Detector> static std::vector<VBasicOverstepPtr> TakeAll(Detector& detector)
    {
        std::vector<VBasicOverstepPtr> out;
        while (!detector.Empty())
        {
            out.push_back(detector.Front());
            detector.Pop();
        }
        return out;
    }
    static replaykit::VExpectedRecord Level(uint64_t degree, double start, double end, double value,
                                            std::vector<std::wstring> comments = {})
    {
        return wavekit::Expected(9, degree, start, end, value, std::move(comments));
    }
};
} // namespace

TEST_F(LevelDetector, RunsBecomeRecordsAsSoonAsTheyClose)
{
    struct Case
    {
        const char* name;
        const char* instruction;
        std::vector<LevelRunSpec> runs;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    const Case cases[] = {
        {"one point", "ЦДИ-436/р", {{800, 800, 18}}, {}},
        {"12 m of degree 3", "ЦДИ-436/р", {{800, 812, 18}}, {Level(3, 800, 812, 18)}},
        {"degrees 4 then 2",
         "ЦДИ-436/р",
         {{800, 812, 22}, {812.25, 830, 12}},
         {Level(4, 800, 812, 22), Level(2, 812.25, 830, 12)}},
        {"degree 1 is not looked for", "ЦДИ-436/р", {{800, 830, 9}}, {}},
    };
    for (const Case& c : cases)
    {
        UseOptions(c.instruction);
        VLevelOverstepDetector detector;
        const auto records = replaykit::Replay(detector, LevelFrames(700, 900, c.runs));
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-9}), "") << c.name;
    }
}

TEST_F(LevelDetector, ARunTakesTheMagnitudeAndKeepsBothExtremes)
{
    UseOptions("ЦП-617");
    VLevelOverstepDetector detector;
    // 60/60/60 on km 3: 12 and -18 are both degree 2.
    const auto records = replaykit::Replay(
        detector, LevelFrames(2050, 2200, {{2100, 2107, 12}, {2107.25, 2115, -18}}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(replaykit::CompareRecords(records, {Level(2, 2100, 2115, 18)}, {0.01, 1e-9}), "");
    EXPECT_EQ(records[0]->maxValue, 12);
    EXPECT_EQ(records[0]->minValue, -18);
}

TEST_F(LevelDetector, APointBeyond1000MetresFromTheRunsFirstIsDroppedAndClosesIt)
{
    UseOptions("ЦДИ-436/р");
    VLevelOverstepDetector detector;
    // Frames put one by one: the replay driver would flush at the km start.
    for (const auto& f : LevelFrames(40, 1095, {{50, 1090, 18}}))
        detector.Put(f);
    detector.Flush();
    EXPECT_EQ(replaykit::CompareRecords(TakeAll(detector),
                                        {Level(3, 50, 1050, 18), Level(3, 1050.5, 1090, 18)},
                                        {0.01, 1e-9}),
              "");
}

TEST_F(LevelDetector, AnInvalidPointClosesTheOpenRuns)
{
    UseOptions("ЦДИ-436/р");
    VLevelOverstepDetector detector;
    auto frames = LevelFrames(700, 900, {{800, 830, 18}});
    for (const auto& f : frames)
        if (f->absCoord == 815)
            f->level.handCorrupt = true;
    EXPECT_EQ(replaykit::CompareRecords(replaykit::Replay(detector, frames),
                                        {Level(3, 800, 814.75, 18), Level(3, 815.25, 830, 18)},
                                        {0.01, 1e-9}),
              "");
}

TEST_F(LevelDetector, ClosenessAndTestRunsFollowTheInstruction)
{
    struct Case
    {
        const char* name;
        const char* instruction;
        LevelRunSpec run;
        bool closeToUpper;
        bool testRunComment;
    };
    const Case cases[] = {
        // Degree 3 under "ЦП-617": close when value + 1 is degree 4.
        {"617 degree 3 at 20", "ЦП-617", {800, 830, 20}, true, false},
        {"617 degree 3 at 19", "ЦП-617", {800, 830, 19}, false, false},
        {"436 degree 3 at 20", "ЦДИ-436/р", {800, 830, 20}, false, false},
        // 140 km/h: the degree-2 closeness row 121-140 is 15 to 16.
        {"436 degree 2 at 16", "ЦДИ-436/р", {800, 830, 16}, true, false},
        {"436 degree 2 at 14", "ЦДИ-436/р", {800, 830, 14}, false, false},
        // Speed status 2 (temporary restriction [500, 600]): no test run.
        {"436 speed status 2", "ЦДИ-436/р", {510, 540, 14}, false, false},
        // Reason 12 ([4700, 4750]): a test run, "о" whether lowered or not.
        {"436 test run", "ЦДИ-436/р", {4705, 4735, 14}, false, true},
    };
    for (const Case& c : cases)
    {
        UseOptions(c.instruction);
        VLevelOverstepDetector detector;
        const auto records =
            replaykit::Replay(detector, LevelFrames(c.run.a - 50, c.run.b + 50, {c.run}));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0]->closeToUpper, c.closeToUpper) << c.name;
        EXPECT_EQ(records[0]->HasComment(L"о"), c.testRunComment) << c.name;
    }
}

TEST_F(LevelDetector, Degree2ClosenessAt80And70FollowsTheTableRow)
{
    UseOptions("ЦДИ-436/р");
    // Level rows at 80/70: degree 2 (12, 20], degree 3 (20, 25]; closeness
    // row 2 (passenger 61-120, freight 61-90): 19 to 20.
    replaykit::VWayBuilder way;
    way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(80, 70, 70));
    replaykit::UseReplayWay(way.Build());
    const struct
    {
        float level;
        uint64_t degree;
        bool closeToUpper;
    } cases[] = {{20, 2, true}, {19, 2, true}, {18, 2, false}, {21, 3, false}};
    for (const auto& c : cases)
    {
        VLevelOverstepDetector detector;
        const auto records =
            replaykit::Replay(detector, LevelFrames(700, 900, {{800, 830, c.level}}));
        ASSERT_EQ(records.size(), 1u) << c.level;
        EXPECT_EQ(records[0]->degree, c.degree) << c.level;
        EXPECT_EQ(records[0]->spdPrk, VSpeeds(80, 70, 70)) << c.level;
        EXPECT_EQ(records[0]->closeToUpper, c.closeToUpper) << c.level;
    }
}

// --- "ЦДИ-436/р"

TEST_F(LevelDetector, EpisodesAreSortedAndMergedWhenTheyEnd)
{
    struct Case
    {
        const char* name;
        std::vector<LevelRunSpec> runs;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    const Case cases[] = {
        {"one point of degree 2", {{800, 800, 14}}, {}},
        {"9 m of degree 4", {{800, 809, 22}}, {}},
        {"10 m of degree 4", {{800, 810, 22}}, {Level(4, 800, 810, 22)}},
        {"19.25 m of degree 2", {{800, 819.25, 14}}, {}},
        // The 5 m degree-3 piece goes, its two neighbours become one.
        {"degree 2 around 5 m of degree 3",
         {{800, 815, 14}, {815.25, 820, 18}, {820.25, 835, 14}},
         {Level(2, 800, 835, 14)}},
        // Degree 1 pieces join likewise.
        {"degree 1 around 5 m of degree 2",
         {{800, 812, 9}, {812.25, 817, 12}, {817.25, 830, 9}},
         {Level(1, 800, 830, 9)}},
    };
    for (const Case& c : cases)
    {
        UseOptions("ЦДИ-436/р");
        VLevelOverstepDetector436 detector;
        const auto records = replaykit::Replay(detector, LevelFrames(700, 900, c.runs));
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-9}), "") << c.name;
    }
}

TEST_F(LevelDetector, The436RecordsLeaveWhenTheEpisodeEnds)
{
    UseOptions("ЦДИ-436/р");
    VLevelOverstepDetector436 detector;
    const auto frames = LevelFrames(790, 850, {{800, 830, 18}});
    size_t i = 0;
    for (; frames[i]->absCoord <= 830; ++i)
    {
        detector.Put(frames[i]);
        ASSERT_TRUE(detector.Empty()) << frames[i]->absCoord;
    }
    detector.Put(frames[i]);
    EXPECT_EQ(replaykit::CompareRecords(TakeAll(detector), {Level(3, 800, 830, 18)}, {0.01, 1e-9}),
              "");
    // No main speed (km 5): no episode opens.
    VLevelOverstepDetector436 nowhere;
    EXPECT_TRUE(replaykit::Replay(nowhere, LevelFrames(3900, 4000, {{3920, 3960, 30}})).empty());
}

// --- The level analyser

namespace
{
class LevelAnalyserTest : public LevelDetector
{
protected:
    // Level 40 (degree 4) from the first frame to the last with a dip of
    // the depth over [840, 852]: the dip gives twists while the level stays
    // beyond 20 (steps at the ends of a level run would be twists too).
    static replaykit::VFrameSynth DipSynth(float depth, double last = 990, double dipAt = 840)
    {
        auto synth = LevelSynth(700, last, {}, 40);
        synth.HalfWave(&VRtParameter::level, dipAt, dipAt + 12, -depth);
        return synth;
    }
    static std::vector<VRtParameterPtr> DipFrames(float depth) { return DipSynth(depth).Frames(); }
    static std::vector<VBasicOverstepPtr> OfType(const std::vector<VBasicOverstepPtr>& records,
                                                 uint32_t type)
    {
        std::vector<VBasicOverstepPtr> out;
        for (const auto& r : records)
            if (r->GetType() == type)
                out.push_back(r);
        return out;
    }
};
} // namespace

TEST_F(LevelAnalyserTest, LevelRecordsLeaveOnlyAtTheFlush)
{
    UseOptions("ЦДИ-436/р");
    VLevelAnalyser analyser;
    // A smooth rise to 18 mm and back over [780, 980], about 100 m before
    // the end of km 1 (too gentle for a twist): degree 2 on its flanks
    // (10 to 16 mm), degree 3 around its top.
    replaykit::VFrameSynth synth(700, 999.75);
    synth.Base(&VRtParameter::level, 0).HalfWave(&VRtParameter::level, 780, 980, 18);
    for (const auto& f : synth.Frames())
    {
        analyser.Put(f);
        ASSERT_TRUE(analyser.Empty()) << f->absCoord;
    }
    // The chain flushes at the first frame of km 2.
    analyser.Flush();
    const auto records = TakeAll(analyser);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(OfType(records, 9).size(), 3u);
    EXPECT_EQ(records[0]->degree, 2u);
    EXPECT_EQ(records[1]->degree, 3u);
    EXPECT_EQ(records[2]->degree, 2u);
    EXPECT_EQ(records[1]->value, 18);
    // Beyond 16 once rounded: 18 sin > 16.5 from 853.8 to 906.2.
    EXPECT_NEAR(records[1]->start, 854, 0.01);
    EXPECT_NEAR(records[1]->end, 906, 0.01);
    EXPECT_LT(records[0]->end, records[1]->start);
    EXPECT_LT(records[1]->end, records[2]->start);
}

TEST_F(LevelAnalyserTest, ATwistOfDegree2OrMoreCutsTheLevelRun)
{
    UseOptions("ЦДИ-436/р");
    VLevelAnalyser analyser;
    const auto records = replaykit::Replay(analyser, DipFrames(14));
    const auto twists = OfType(records, 11);
    const auto levels = OfType(records, 9);
    ASSERT_EQ(twists.size(), 1u);
    EXPECT_EQ(twists[0]->degree, 3u);
    ASSERT_EQ(levels.size(), 2u);
    const VInterval twist = twists[0]->GetRange();
    EXPECT_TRUE(analyser.IsInsideTwist(twist.begin));
    EXPECT_TRUE(analyser.IsInsideTwist(twist.end));
    EXPECT_FALSE(analyser.IsInsideTwist(twist.begin - 0.25));
    EXPECT_FALSE(analyser.IsInsideTwist(twist.end + 0.25));
    // The frames inside the twist belong to neither part.
    EXPECT_EQ(replaykit::CompareRecords(
                  levels,
                  {Level(4, 700, twist.begin - 0.25, 40), Level(4, twist.end + 0.25, 990, 40)},
                  {0.01, 1e-9}),
              "");
    EXPECT_EQ(levels[0]->degree, 4u);
}

TEST_F(LevelAnalyserTest, ATwistOfDegree1LeavesButCutsNothing)
{
    UseOptions("ЦДИ-436/р");
    VLevelAnalyser analyser;
    const auto records = replaykit::Replay(analyser, DipFrames(8));
    const auto twists = OfType(records, 11);
    ASSERT_EQ(twists.size(), 1u);
    EXPECT_EQ(twists[0]->degree, 1u);
    EXPECT_FALSE(analyser.IsInsideTwist(twists[0]->GetAbsCoord()));
    EXPECT_EQ(replaykit::CompareRecords(OfType(records, 9), {Level(4, 700, 990, 40)}, {0.01, 1e-9}),
              "");
}

TEST_F(LevelAnalyserTest, AtTheEndOfDataATwistClosesTheOpenLevelRuns)
{
    UseOptions("ЦДИ-436/р");
    VLevelAnalyser analyser;
    // The data end 278 m past the dip (and before the curve's zero line
    // rises at 1100): the twist selector still holds the twist (it lets go
    // beyond 300 m), while the delay has already released the frames of the
    // dip (older than 250 m). The twist leaves at Finish, which then passes
    // those frames on: the ones inside it close the run.
    for (const auto& f : DipSynth(14, 1030, 740).Frames())
        analyser.Put(f);
    ASSERT_TRUE(analyser.Empty());
    analyser.Finish();
    analyser.Flush();
    const auto records = TakeAll(analyser);
    const auto twists = OfType(records, 11);
    ASSERT_EQ(twists.size(), 1u);
    const VInterval twist = twists[0]->GetRange();
    EXPECT_EQ(replaykit::CompareRecords(
                  OfType(records, 9),
                  {Level(4, 700, twist.begin - 0.25, 40), Level(4, twist.end + 0.25, 1030, 40)},
                  {0.01, 1e-9}),
              "");
}
