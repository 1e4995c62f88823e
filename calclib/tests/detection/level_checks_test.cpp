// The fixed-limit level checks on frames: level 75 on the replay kit's
// switch "1/11" at 300, level 150 on straight track, the passport level
// over the kit's curve, the reverse level on a way of its own with a
// switch in a sharp curve.
#include "calclib/detection/level_checks.h"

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

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
struct CheckRunSpec
{
    double a;
    double b;
    float level;
};

class LevelChecks : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        LoadDetectTables();
        UseOptions("ЦДИ-436/р");
    }
    static std::vector<VRtParameterPtr> CheckFrames(double first, double last,
                                                    const std::vector<CheckRunSpec>& runs)
    {
        // The level and its variant (which most checks read) alike.
        replaykit::VFrameSynth synth(first, last);
        const replaykit::VFrameChannel channels[] = {&VRtParameter::level, &VRtParameter::anpLevel};
        for (replaykit::VFrameChannel channel : channels)
        {
            synth.Base(channel, 0);
            for (const CheckRunSpec& r : runs)
                synth.Run(channel, r.a, r.b, r.level);
        }
        return synth.Frames();
    }
    // The stretch a switch covers around x, to a quarter metre.
    static VInterval SwitchSpan(double x)
    {
        double a = x;
        double b = x;
        while (Situation().FindSwitchAt(a - 0.25).found)
            a -= 0.25;
        while (Situation().FindSwitchAt(b + 0.25).found)
            b += 0.25;
        return VInterval(a, b);
    }
    static replaykit::VExpectedRecord Record(uint32_t type, double start, double end, double value,
                                             std::optional<VSpeeds> restriction,
                                             std::vector<std::wstring> comments = {},
                                             std::wstring exclusion = {})
    {
        replaykit::VExpectedRecord r = wavekit::Expected(type, 0, start, end, value, comments);
        r.restriction = restriction;
        r.exclusion = std::move(exclusion);
        return r;
    }
};
} // namespace

TEST_F(LevelChecks, Level75OnASwitch)
{
    ASSERT_TRUE(Situation().FindSwitchAt(300).found);
    const VInterval sw = SwitchSpan(300);
    const double a = sw.begin + 1;
    ASSERT_GE(sw.end - sw.begin, 20) << "the switch must hold the cases";
    const VSpeeds closed(0, 0, 0);
    struct Case
    {
        const char* name;
        std::vector<CheckRunSpec> runs;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    const Case cases[] = {
        {"5 m gives nothing", {{a, a + 5, 80}}, {}},
        {"5.5 m gives a record", {{a, a + 5.5, 80}}, {Record(85, a, a + 5.5, 80, closed)}},
        {"75.4 mm is put and closes the run",
         {{a, a + 6, 80}, {a + 6.25, a + 6.25, 75.4f}, {a + 6.5, a + 13, -80}},
         {Record(85, a, a + 6, 80, closed), Record(85, a + 6.5, a + 13, 80, closed)}},
        {"74.9 mm is not put and leaves the run open",
         {{a, a + 6, 80}, {a + 6.25, a + 6.25, 74.9f}, {a + 6.5, a + 13, 80}},
         {Record(85, a, a + 13, 80, closed)}},
        {"a stretch below 75 mm between two above it",
         {{a, a + 6, 80}, {a + 10, a + 16, 90}},
         {Record(85, a, a + 16, 90, closed)}},
        {"off the switch", {{sw.end + 1, sw.end + 10, 80}}, {}},
    };
    for (const Case& c : cases)
    {
        VLevel75OverstepDetector detector;
        const auto records = replaykit::Replay(detector, CheckFrames(200, 400, c.runs));
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-6}), "") << c.name;
    }
}

TEST_F(LevelChecks, Level150NearAndOverAndTheirMerge)
{
    const VSpeeds closed(0, 0, 0);
    const std::wstring near = L"Близкое к предельному";
    struct Case
    {
        const char* name;
        std::vector<CheckRunSpec> runs;
        std::vector<replaykit::VExpectedRecord> expected;
    };
    const Case cases[] = {
        {"10 m at 149 mm",
         {{800, 810, 149}},
         {Record(84, 800, 810, 149, VSpeeds(140, 90, 90), {L"?"}, near)}},
        {"10 m at 151 mm", {{800, 810, -151}}, {Record(84, 800, 810, 151, closed)}},
        {"4.25 m at 149 mm", {{800, 804.25, 149}}, {}},
        {"4.25 m at 151 mm", {{800, 804.25, 151}}, {}},
        {"147 mm is below the bands", {{800, 810, 147}}, {}},
        {"two near records around 3 m over",
         {{800, 815, 149}, {815.25, 818, 152}, {818.25, 833, 148}},
         {Record(84, 800, 833, 149, VSpeeds(140, 90, 90), {L"?"}, near)}},
    };
    for (const Case& c : cases)
    {
        VLevel150OverstepDetector detector;
        const auto records = replaykit::Replay(detector, CheckFrames(700, 900, c.runs));
        EXPECT_EQ(replaykit::CompareRecords(records, c.expected, {0.01, 1e-6}), "") << c.name;
    }
}

TEST_F(LevelChecks, Level150NothingWhereThePassportLevelIs150OrMore)
{
    replaykit::VWayBuilder way;
    way.Km(1, 1000)
        .Division(0, 1000, L"12", L"3")
        .Speeds(0, 1000, VSpeeds(60, 60, 60))
        .Curve(200, 300, 600, 700, 600, 155);
    replaykit::UseReplayWay(way.Build());
    VLevel150OverstepDetector detector;
    EXPECT_TRUE(replaykit::Replay(detector, CheckFrames(350, 550, {{400, 420, 160}})).empty());
    VLevel150OverstepDetector straight;
    EXPECT_EQ(replaykit::Replay(straight, CheckFrames(750, 950, {{800, 820, 160}})).size(), 1u);
}

TEST_F(LevelChecks, PassportLevelNothingOnTransitions)
{
    // The level zero line fitted 20 mm above the passport's 100 mm: the
    // fit makes [1300, 1500] a transition of the zero line (kind 4) whose
    // deviation from the passport's circular part (kind 3) reaches 15 mm
    // (15 + 3 is beyond 15 at 140 km/h). Points on transitions end the run,
    // so nothing is reported.
    replaykit::FitCurveZeroLines(Situation(), 1100, 1250, 1550, 1700, 800, 120);
    const VSituation& situation = Situation();
    ASSERT_EQ(situation.GetZeroLineLevelElement(1300), 4);
    ASSERT_EQ(situation.GetElementKind(1300), 3);
    ASSERT_GE(situation.GetZeroLineLevel(1300) - situation.GetPassportLevel(1300), 13);
    VPassportLevelOverstepDetector detector;
    EXPECT_TRUE(replaykit::Replay(detector, CheckFrames(1000, 1800, {})).empty());
}

namespace
{
// A right-hand curve of radius 400 m over [200, 700] at 60 km/h with a
// switch at 450, its zero lines fitted.
class ReverseLevel : public LevelChecks
{
protected:
    void UseSharpCurve(const VSpeeds& speeds)
    {
        replaykit::VWayBuilder way;
        way.Km(1, 1000)
            .Division(0, 1000, L"12", L"3")
            .Speeds(0, 1000, speeds)
            .Curve(200, 300, 600, 700, 400, 50)
            .Switch(450, L"1/11", 1, 1);
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        replaykit::FitCurveZeroLines(situation, 200, 300, 600, 700, 400, 50);
    }
};
} // namespace

TEST_F(ReverseLevel, BandsByTheHighestSpeedAndRestrictionsByValueAndLength)
{
    struct Case
    {
        const char* name;
        VSpeeds speeds;
        float level;
        double length;
        size_t records;
        std::optional<VSpeeds> restriction;
        bool questioned;
    };
    const Case cases[] = {
        {"15 mm at 60", VSpeeds(60, 60, 60), -15, 8, 0, {}, false},
        {"18 mm at 60: near", VSpeeds(60, 60, 60), -18, 8, 1, VSpeeds(60, 60, 60), true},
        {"25 mm over 8 m", VSpeeds(60, 60, 60), -25, 8, 1, VSpeeds(15, 15, 15), false},
        {"25 mm over 4 m", VSpeeds(60, 60, 60), -25, 4, 1, VSpeeds(60, 60, 60), true},
        {"45 mm over 8 m", VSpeeds(60, 60, 60), -45, 8, 1, VSpeeds(0, 0, 0), false},
        {"on the curve's side", VSpeeds(60, 60, 60), 25, 8, 0, {}, false},
        {"35 mm below 15 km/h", VSpeeds(10, 10, 10), -35, 8, 0, {}, false},
        {"38 mm below 15 km/h: near", VSpeeds(10, 10, 10), -38, 8, 1, VSpeeds(10, 10, 10), false},
        {"38 mm below 15 km/h over 4 m", VSpeeds(10, 10, 10), -38, 4, 1, VSpeeds(10, 10, 10), true},
    };
    for (const Case& c : cases)
    {
        UseSharpCurve(c.speeds);
        const VInterval sw = SwitchSpan(450);
        ASSERT_GE(sw.end - sw.begin, 12);
        const double a = sw.begin + 1;
        VReverseLevelOverstepDetector detector;
        const auto records =
            replaykit::Replay(detector, CheckFrames(400, 500, {{a, a + c.length, c.level}}));
        ASSERT_EQ(records.size(), c.records) << c.name;
        if (!c.records)
            continue;
        EXPECT_EQ(records[0]->GetType(), 77u) << c.name;
        EXPECT_EQ(records[0]->value, std::fabs(c.level)) << c.name;
        EXPECT_EQ(records[0]->spdRestriction, *c.restriction) << c.name;
        EXPECT_EQ(records[0]->HasComment(L"?"), c.questioned) << c.name;
    }
}

TEST_F(ReverseLevel, LeavingTheSwitchClosesTheRunsAndZeroIsSkipped)
{
    UseSharpCurve(VSpeeds(60, 60, 60));
    const VInterval sw = SwitchSpan(450);
    // Level 0 in the middle of a reverse stretch is skipped: one run.
    VReverseLevelOverstepDetector skipping;
    auto records = replaykit::Replay(skipping, CheckFrames(400, 500,
                                                           {{sw.begin + 1, sw.begin + 10, -25},
                                                            {sw.begin + 5, sw.begin + 5, 25}}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->start, sw.begin + 1, 0.01);
    EXPECT_NEAR(records[0]->end, sw.begin + 10, 0.01);
    // A stretch through the switch's end: the run closes where it ends,
    // before the end of the data.
    VReverseLevelOverstepDetector leaving;
    for (const auto& f : CheckFrames(sw.end - 10, sw.end + 20, {{sw.end - 8, sw.end + 10, -25}}))
    {
        leaving.Put(f);
        if (f->absCoord <= sw.end)
        {
            ASSERT_TRUE(leaving.Empty()) << f->absCoord;
        }
    }
    ASSERT_FALSE(leaving.Empty());
    EXPECT_NEAR(leaving.Front()->end, sw.end, 0.01);
    leaving.Pop();
}

namespace
{
// A straight way at 60 km/h without passport curves: the row of the
// passport-level table there takes a rounded value + 3 above 25 mm. Each
// case fits its own zero lines.
class LevelOnStraight : public LevelChecks
{
protected:
    static VSituation& UseStraightWay()
    {
        replaykit::VWayBuilder way;
        way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(60, 60, 60));
        return replaykit::UseReplayWay(way.Build());
    }
    // The level zero line rising to top over [300, 400] and falling back
    // over [600, 700], the plan left straight.
    static VSituation& RaiseLevel(float top)
    {
        VSituation& situation = UseStraightWay();
        situation.BuildLevelZeroLine(
            replaykit::CurveFitFrames(300, 400, 600, 700, std::numeric_limits<double>::infinity(),
                                      top),
            1, false);
        return situation;
    }
};
} // namespace

TEST_F(LevelOnStraight, ASuperelevationOnStraightPlanBeyondTheRowIsReported)
{
    struct Case
    {
        const char* name;
        float top;
        bool record;
    };
    const Case cases[] = {
        {"22 + 3 is not above 25", 22, false},
        {"23 + 3 is", 23, true},
        {"30 mm", 30, true},
    };
    for (const Case& c : cases)
    {
        const VSituation& situation = RaiseLevel(c.top);
        ASSERT_EQ(situation.GetZeroLinePlanElement(500), 1) << c.name;
        ASSERT_NEAR(situation.GetZeroLineLevel(500), c.top, 0.01) << c.name;
        VLevelOnStraightOverstepDetector detector;
        const auto records = replaykit::Replay(detector, CheckFrames(200, 800, {}));
        if (!c.record)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        const VBasicOverstep& r = *records[0];
        EXPECT_EQ(r.GetType(), 10082u) << c.name;
        // The run spans the frames whose zero line rounds to 23 mm or more,
        // on the rising and falling transitions alike.
        const auto rounded = [&](double x)
        { return std::floor(situation.GetZeroLineLevel(x) + 0.5); };
        EXPECT_GT(r.GetStart(), 300) << c.name;
        EXPECT_LT(r.GetEnd(), 700) << c.name;
        EXPECT_GE(rounded(r.GetStart()), 23) << c.name;
        EXPECT_LE(rounded(r.GetStart() - 0.25), 22) << c.name;
        EXPECT_GE(rounded(r.GetEnd()), 23) << c.name;
        EXPECT_LE(rounded(r.GetEnd() + 0.25), 22) << c.name;
        EXPECT_NEAR(r.GetValue(), c.top, 0.01) << c.name;
        // Informative only: shown excluded, never restricting.
        EXPECT_FALSE(r.HasRestriction()) << c.name;
        EXPECT_EQ(r.GetExclusionReason(), L"Близкое к предельному") << c.name;
    }
}

TEST_F(LevelOnStraight, WherePlanCurvesTheRunEnds)
{
    // The plan zero line curves from 500 on: the superelevation there is
    // the curve's own, and the run closes where the plan leaves straight.
    VSituation& situation = RaiseLevel(30);
    situation.BuildPlanZeroLine(replaykit::CurveFitFrames(500, 600, 800, 900, 400, 0), 1, false);
    double straightEnd = 450;
    while (situation.GetZeroLinePlanElement(straightEnd + 0.25) == 1)
        straightEnd += 0.25;
    ASSERT_NEAR(straightEnd, 500, 1);
    VLevelOnStraightOverstepDetector detector;
    const auto records = replaykit::Replay(detector, CheckFrames(200, 1000, {}));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->GetStart(), 375, 0.3);
    EXPECT_NEAR(records[0]->GetEnd(), straightEnd, 0.3);
}

TEST_F(LevelChecks, PassportLevelOnACircularElement)
{
    // A sharp curve at 60 km/h with a passport cant of 50 mm (circular
    // part [300, 600]); the level zero line fitted to a higher cant (the
    // fit comes out a little off the cant asked): the circular parts of
    // both lines meet over about [301, 599]. A deviation whose rounded
    // value + 3 is above the row's 25 mm is reported.
    struct Case
    {
        const char* name;
        float fitted;
        double rounded;
        bool record;
    };
    const Case cases[] = {
        {"22 + 3 is not above 25", 73, 22, false},
        {"23 + 3 is", 74, 23, true},
        {"40 mm above", 90, 40, true},
    };
    for (const Case& c : cases)
    {
        replaykit::VWayBuilder way;
        way.Km(1, 1000)
            .Division(0, 1000, L"12", L"3")
            .Speeds(0, 1000, VSpeeds(60, 60))
            .Curve(200, 300, 600, 700, 400, 50);
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        replaykit::FitCurveZeroLines(situation, 200, 300, 600, 700, 400, c.fitted);
        ASSERT_EQ(situation.GetElementKind(450), 3) << c.name;
        ASSERT_EQ(situation.GetZeroLineLevelElement(450), 3) << c.name;
        const double deviation = situation.GetZeroLineLevel(450) - situation.GetPassportLevel(450);
        ASSERT_EQ(std::floor(deviation + 0.5), c.rounded) << c.name;
        VPassportLevelOverstepDetector detector;
        const auto records = replaykit::Replay(detector, CheckFrames(100, 800, {}));
        if (!c.record)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        const VBasicOverstep& r = *records[0];
        EXPECT_EQ(r.GetType(), 76u) << c.name;
        EXPECT_EQ(r.GetValue(), c.rounded) << c.name;
        // Only the stretch where both lines are circular: the deviation
        // on the transitions on either side is as large, but they end the
        // run.
        EXPECT_NEAR(r.GetStart(), 300, 1.5) << c.name;
        EXPECT_NEAR(r.GetEnd(), 600, 1.5) << c.name;
    }
}
