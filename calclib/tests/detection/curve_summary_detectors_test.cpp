// The curve judgements on the replay kit's way: the summary over the kit's
// right-hand curve (plan and level [1100, 1700], circular part [1250,
// 1550], the division changing at 1500), the unbalanced-acceleration zones
// of plan and level zero lines that disagree, the gauge differences on a
// sharp curve, and the conditions of tapers and transitions.
#include "calclib/detection/curve_summary_detectors.h"

#include "baselib/tests/log_capture.h"
#include "calclib/detection/level_checks.h"
#include "calclib/detection/taper_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/live/parameter.h"
#include "calclib/norms/detect_tables.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/oversteps/curve_oversteps.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/detection/detector_set_kit.h"
#include "calclib/tests/replay/driver.h"
#include "calclib/tests/replay/frames.h"
#include "calclib/tests/replay/way.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// The frames' curvature of a radius.
float CurvatureOfRadius(double radius)
{
    return static_cast<float>(50000.0 / radius);
}

std::vector<VBasicOverstepPtr> OfType(const std::vector<VBasicOverstepPtr>& records, uint32_t type)
{
    std::vector<VBasicOverstepPtr> found;
    std::copy_if(records.begin(), records.end(), std::back_inserter(found),
                 [type](const VBasicOverstepPtr& r) { return r->GetType() == type; });
    return found;
}

class CurveJudgement : public setkit::DetectorSetTest
{
protected:
    void SetUp() override
    {
        DetectorSetTest::SetUp();
        LoadDetectTables();
    }

    // Frames over [first, last] with a trapezium of curvature and level over
    // the curve [base, end] whose circular part is [circularBase,
    // circularEnd]; every channel that the acceleration reads carries it.
    static replaykit::VFrameSynth CurveFrames(double first, double last, double base,
                                              double circularBase, double circularEnd, double end,
                                              double radius, float level)
    {
        replaykit::VFrameSynth synth(first, last);
        const auto trapezium = [&](replaykit::VFrameChannel channel, float height)
        {
            synth.Base(channel, 0)
                .Ramp(channel, base, circularBase, 0, height)
                .Run(channel, std::nextafter(circularBase, end), std::nextafter(circularEnd, base),
                     height)
                .Ramp(channel, circularEnd, end, height, 0);
        };
        const float curvature = CurvatureOfRadius(radius);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{&VRtParameter::curv, &VRtParameter::anpCurv, &VRtParameter::anpCurvHs})
            trapezium(channel, curvature);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{&VRtParameter::level, &VRtParameter::anpLevel, &VRtParameter::anpLevelHs})
            trapezium(channel, level);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{&VRtParameter::width, &VRtParameter::midWidth})
            synth.Base(channel, 1520);
        return synth;
    }
};
} // namespace

TEST_F(CurveJudgement, ConditionsOfTapersTransitionsAndMismatches)
{
    struct Case
    {
        const char* name;
        bool expected;
        bool actual;
    };
    const double norm = FindTapNorm(0, 100);
    ASSERT_GT(norm, 0);
    const Case cases[] = {
        {"transition 1.04 rounds to the limit", false, VTransitionWidthCondition().Check(1.04, 0)},
        {"transition 1.05 rounds above it", true, VTransitionWidthCondition().Check(1.05, 0)},
        {"transition sign ignored", true, VTransitionWidthCondition().Check(-1.05, 0)},
        {"transition NaN", false, VTransitionWidthCondition().Check(std::nan(""), 0)},
        {"mismatch 0.2", false, VTapMismatchCondition().Check(0.2, 30)},
        {"mismatch over exactly 20 m", false, VTapMismatchCondition().Check(0.21, 20)},
        {"mismatch 0.21 over 20.5 m", true, VTapMismatchCondition().Check(0.21, 20.5)},
        {"mismatch negative", true, VTapMismatchCondition().Check(-0.21, 20.5)},
        {"taper exactly the norm", false, VTapCondition(0, 100).Check(norm, 0)},
        {"taper above the norm", true, VTapCondition(0, 100).Check(-(norm + 0.01), 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST_F(CurveJudgement, FindIntersectingCurveTakesTheFirstOverlapBothEndsIncluded)
{
    const auto window = [](double a, double b)
    {
        replaykit::VFrameSynth synth(a, b, 1.0);
        VCurveCalc w;
        for (const VRtParameterPtr& f : synth.Frames())
            w.AddFrame(*f);
        return w;
    };
    const std::vector<VCurveCalc> windows{window(0, 10), window(20, 30), window(30, 40)};
    EXPECT_EQ(FindIntersectingCurve(windows.begin(), windows.end(), window(11, 19)), windows.end());
    // A single common coordinate is an overlap; the first one wins.
    EXPECT_EQ(FindIntersectingCurve(windows.begin(), windows.end(), window(30, 35)) - windows.begin(), 1);
    EXPECT_EQ(FindIntersectingCurve(windows.begin(), windows.end(), window(35, 31)) - windows.begin(), 2);
    EXPECT_EQ(FindIntersectingCurve(windows.begin(), windows.end(), VCurveCalc()), windows.end());
}

TEST_F(CurveJudgement, SummaryOfAFastCurveWithoutLevel)
{
    // The kit's curve of radius 800 measured without superelevation at 140
    // km/h: the acceleration on the circular part is far above the norm.
    ASSERT_EQ(Situation().GetZeroLinePlanElement(1400), 3);
    ASSERT_EQ(Situation().GetZeroLineCurveSide(1400), 1);
    VSummaryCurveOverstepDetector detector;
    const auto records =
        replaykit::Replay(detector, CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames());

    const auto anp = OfType(records, 56);
    ASSERT_FALSE(anp.empty());
    // Categories ascending, each restricting the curve's passenger speed.
    EXPECT_TRUE(anp.front()->HasRestriction());
    EXPECT_LT(anp.front()->GetRestrictionSpeeds().GetSpeed(0), 140);
    // The group record goes to the summary only.
    EXPECT_TRUE(OfType(records, 105).empty());

    // One summary per km division of its members, each member inside it.
    const auto summaries = OfType(records, 94);
    ASSERT_FALSE(summaries.empty());
    std::set<uint64_t> indices;
    for (const VBasicOverstepPtr& s : summaries)
    {
        const auto& members = static_cast<const VSummaryCurveOverstep&>(*s).members;
        ASSERT_FALSE(members.empty());
        const uint64_t index = Situation().GetKmAndDivisionIndex(members.front()->GetAbsCoord());
        for (const VBasicOverstepPtr& m : members)
            EXPECT_EQ(Situation().GetKmAndDivisionIndex(m->GetAbsCoord()), index);
        EXPECT_TRUE(indices.insert(index).second) << "two summaries of one division";
        EXPECT_EQ(s->GetValue(), 0);
        EXPECT_EQ(s->GetDegree(), 0u);
    }
    // The record of the actual curve, after the summaries.
    const auto info = OfType(records, 95);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_GT(std::find(records.begin(), records.end(), info.front()),
              std::find(records.begin(), records.end(), summaries.back()));
    // No value of a record is NaN.
    for (const VBasicOverstepPtr& r : records)
        EXPECT_FALSE(std::isnan(r->GetValue())) << r->GetType();
}

TEST_F(CurveJudgement, TwoDivisionsGiveTwoSummaries)
{
    // Restricting records on both sides of the division change at 1500: a
    // summary each, covering its own members only.
    VSummaryCurveOverstepDetector detector;
    const auto records =
        replaykit::Replay(detector, CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames());
    std::set<uint64_t> memberIndices;
    for (const VBasicOverstepPtr& s : OfType(records, 94))
        for (const VBasicOverstepPtr& m : static_cast<const VSummaryCurveOverstep&>(*s).members)
            memberIndices.insert(Situation().GetKmAndDivisionIndex(m->GetAbsCoord()));
    EXPECT_EQ(OfType(records, 94).size(), memberIndices.size());
}

TEST_F(CurveJudgement, ABufferWithOnePlanPointAtTheEndIsNotJudged)
{
    // The data end inside the transition or the circular part: the buffer's
    // range (from the first frame past 1100) holds one plan zero-line point
    // only, so Finish leaves it, steep level transition and all.
    for (double last : {1240.0, 1400.0})
    {
        ASSERT_LE(Situation().CountZeroLinePlanPoints(VInterval(1100.5, last, true, true)), 1u);
        VSummaryCurveOverstepDetector detector;
        EXPECT_TRUE(replaykit::Replay(detector, CurveFrames(1000, last, 1100, 1250, 1550, 1700,
                                                            800, 300)
                                                    .Frames())
                        .empty())
            << last;
    }
}

TEST_F(CurveJudgement, AClosedCircularPartIsJudgedWithItsSteepTransition)
{
    // Up to 1600 the circular part has closed at 1550: its acceleration is
    // within the norm (the level balances it), its curve line is written,
    // and the level rising at 2 mm/m into it restricts.
    VSummaryCurveOverstepDetector detector;
    const auto records = replaykit::Replay(
        detector, CurveFrames(1000, 1600, 1100, 1250, 1550, 1700, 800, 300).Frames());
    EXPECT_EQ(OfType(records, 95).size(), 1u);
    const auto tapers = OfType(records, 59);
    ASSERT_FALSE(tapers.empty());
    for (const VBasicOverstepPtr& t : tapers)
    {
        EXPECT_TRUE(t->HasRestriction());
        EXPECT_GE(t->GetValue(), 1.99);
    }
    // Every restricting record is summarised.
    EXPECT_FALSE(OfType(records, 94).empty());
}

TEST_F(CurveJudgement, ACurveTouchingASideTrackIsOnlyLogged)
{
    auto frames = CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames();
    frames[frames.size() / 2]->sideway = true;
    VLogCapture log(VLogCapture::EveryLevel{});
    VSummaryCurveOverstepDetector detector;
    EXPECT_TRUE(replaykit::Replay(detector, frames).empty());
    const auto lines = log.Lines();
    const auto it = std::find_if(lines.begin(), lines.end(), [](const auto& l)
                                 { return l.second.find(L"Кривая на боковом пути. Оценка не производится. (") == 0; });
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(it->first, 4);
    // Way coordinates in ascending order: km 2 from 100 m on.
    EXPECT_NE(it->second.find(L"2 км 1"), std::wstring::npos) << ToUtf8(it->second);
}

namespace
{
// A sharp right-hand curve of radius 400 m over [200, 700] (circular part
// [300, 600]) at 60 km/h.
class SharpCurve : public CurveJudgement
{
protected:
    void SetUp() override
    {
        CurveJudgement::SetUp();
        replaykit::VWayBuilder way;
        way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(60, 60)).Curve(
            200, 300, 600, 700, 400, 50);
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        replaykit::FitCurveZeroLines(situation, 200, 300, 600, 700, 400, 50);
    }
    static std::vector<VRtParameterPtr> DiffFrames(double first, double last, double a, double b,
                                                   float offset)
    {
        replaykit::VFrameSynth synth(first, last);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{&VRtParameter::midWidth, &VRtParameter::midWidthFront,
                             &VRtParameter::midWidthBack})
            synth.Base(channel, 1520);
        synth.Run(&VRtParameter::midWidthFront, a, b, offset);
        return synth.Frames();
    }
};
} // namespace

TEST_F(SharpCurve, GaugeDifferencesAboveFiveMillimetresOverFiveMetres)
{
    ASSERT_LT(Situation().GetZeroLineRadius(400), 650);
    ASSERT_NEAR(GetFrameDiffWidth()(*DiffFrames(400, 401, 400, 401, 6)[0]).value, 6, 1e-6);
    struct Case
    {
        const char* name;
        double a, b;
        float offset;
        // Value of the one record; 0: none.
        double value;
    };
    const Case cases[] = {
        {"5.4 rounds to 5", 350, 380, 5.4f, 0},
        {"5.5 rounds to 6", 350, 380, 5.5f, 6},
        {"negative by magnitude", 350, 380, -6, 6},
        {"exactly 5 m", 350, 355, 8, 0},
        {"5.25 m", 350, 355.25, 8, 8},
    };
    for (const Case& c : cases)
    {
        VDiffWidthOverstepDetector detector;
        const auto records = replaykit::Replay(detector, DiffFrames(330, 420, c.a, c.b, c.offset));
        if (c.value == 0)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0]->GetType(), 83u) << c.name;
        EXPECT_EQ(records[0]->GetValue(), c.value) << c.name;
    }
}

TEST_F(SharpCurve, GaugeDifferenceOpenAtTheEndAndOverCorruptPointsIsReported)
{
    auto frames = DiffFrames(330, 370, 350, 400, 8);
    for (size_t i = 90; i < 100; ++i)
        frames[i]->midWidthFront.corrupt = true;
    VDiffWidthOverstepDetector detector;
    const auto records = replaykit::Replay(detector, frames);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->GetStart(), 350, 0.25);
    EXPECT_NEAR(records[0]->GetEnd(), 370, 0.25);
}

TEST_F(SharpCurve, GaugeDifferenceSkipsFramesOfWideRadius)
{
    // The wide-radius frames past the curve are not offered: the run that
    // reaches into them stays open and is closed by the flush.
    double straight = 700;
    while (straight > 600 && Situation().GetZeroLineRadius(straight - 1) >= 650)
        straight -= 1;
    ASSERT_GT(straight, 600);
    VDiffWidthOverstepDetector detector;
    const auto records = replaykit::Replay(detector, DiffFrames(500, 800, 550, 800, 8));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NEAR(records[0]->GetStart(), 550, 0.25);
    EXPECT_LE(records[0]->GetEnd(), straight);
}

namespace
{
// The kit's curve with plan and level zero lines fitted apart, so that the
// fit leaves a plan transition facing the level's circular part (around
// 1410 to 1500).
class MismatchedCurve : public CurveJudgement
{
protected:
    void FitZeroLines(double levelCircularBase, double levelCircularEnd)
    {
        Situation().BuildPlanZeroLine(replaykit::CurveFitFrames(1100, 1250, 1550, 1700, 800, 100),
                                      1, false);
        Situation().BuildLevelZeroLine(
            replaykit::CurveFitFrames(1100, levelCircularBase, levelCircularEnd, 1700, 800, 100), 1,
            false);
    }
    // The length of the zone of disagreement that begins after x.
    static bool InZone(double c)
    {
        const int32_t l = Situation().GetZeroLineLevelElement(c);
        const int32_t p = Situation().GetZeroLinePlanElement(c);
        return (l == 2 && p == 3) || (l == 3 && p == 2);
    }
    static double ZoneLength(double x)
    {
        const auto inZone = InZone;
        while (!inZone(x) && x < 1700)
            x += 0.25;
        double end = x;
        while (inZone(end + 0.25))
            end += 0.25;
        return end - x;
    }
};
} // namespace

TEST_F(MismatchedCurve, ZonesOfDisagreementGiveTheOlderRecords)
{
    UseOptions("ЦП-617");
    FitZeroLines(1300, 1500);
    ASSERT_GT(ZoneLength(1100), 20.5);
    ASSERT_EQ(Situation().GetZeroLinePlanElement(1450), 2);
    ASSERT_EQ(Situation().GetZeroLineLevelElement(1450), 3);
    VAnpOverstepDetectorOld detector;
    // No superelevation measured at 140 km/h: far above 0.7.
    const auto records =
        replaykit::Replay(detector, CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames());
    const auto anp = OfType(records, 19);
    // One for the zone of a plan transition facing the level's circular
    // part, category 0 only: the way has no category-10 speed.
    ASSERT_EQ(anp.size(), 1u);
    for (const VBasicOverstepPtr& r : anp)
        EXPECT_TRUE(r->HasRestriction());
    for (const VBasicOverstepPtr& r : records)
    {
        EXPECT_TRUE(r->GetType() == 19 || r->GetType() == 58) << r->GetType();
        // The km processor places records by their km division.
        EXPECT_EQ(r->GetKmDivisionIndex(), Situation().GetKmAndDivisionIndex(r->GetAbsCoord()));
    }
}

TEST_F(MismatchedCurve, ZoneOpenAtTheEndOrWithLowAccelerationGivesNothing)
{
    UseOptions("ЦП-617");
    FitZeroLines(1300, 1500);
    {
        // The data end inside the first zone.
        VAnpOverstepDetectorOld detector;
        EXPECT_TRUE(replaykit::Replay(detector, CurveFrames(1000, 1270, 1100, 1250, 1550, 1700,
                                                            800, 0)
                                                    .Frames())
                        .empty());
    }
    {
        // The measured level balances the curve at the speed.
        VAnpOverstepDetectorOld detector;
        EXPECT_TRUE(
            replaykit::Replay(detector,
                              CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 250).Frames())
                .empty());
    }
}

namespace
{
// A straight way whose width norm is 1530 over [400, 650] and changes from
// 1535 to 1520 over [650, 900].
class WidthTransition : public CurveJudgement
{
protected:
    void SetUp() override
    {
        CurveJudgement::SetUp();
        replaykit::VWayBuilder way;
        way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(60, 60));
        VAprinfo a = way.Build();
        VAprinfoWidthRecord w1;
        w1.base = 400;
        w1.end = 650;
        w1.width_begin = w1.width_end = 1530;
        a.crvPassport.widthList.Add(w1);
        VAprinfoWidthRecord w2;
        w2.base = 650;
        w2.end = 900;
        w2.width_begin = 1535;
        w2.width_end = 1520;
        a.crvPassport.widthList.Add(w2);
        replaykit::UseReplayWay(a);
    }
    // The first coordinate of [from, to) whose width norm kind is `kind`.
    static double FirstOfKind(double from, double to, int32_t kind)
    {
        for (double x = from; x < to; x += 1)
            if (Situation().GetWidthNormElementKind(x) == kind)
                return x;
        return -1;
    }
    // Frames over [first, last] whose width rises by `slope` mm/m over
    // [a, b] and stays level elsewhere.
    static std::vector<VRtParameterPtr> SlopeFrames(double first, double last, double a, double b,
                                                    float slope)
    {
        // Every width channel alike, whichever the width source reads.
        replaykit::VFrameSynth synth(first, last);
        const float rise = static_cast<float>(slope * (b - a));
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{
                 &VRtParameter::width, &VRtParameter::widthFront, &VRtParameter::widthBack})
            synth.Base(channel, 1520)
                .Ramp(channel, a, b, 0, rise)
                .Run(channel, std::nextafter(b, last), last, rise);
        return synth.Frames();
    }
};
} // namespace

TEST_F(WidthTransition, SteepWidthSlopesInsideAChangingNormOnly)
{
    // Find a stretch of 80 m inside the changing norm and one where the
    // norm holds still.
    const double changing = FirstOfKind(0, 1000, 4);
    ASSERT_GE(changing, 0);
    ASSERT_EQ(Situation().GetWidthNormElementKind(changing + 80), 4);
    struct Case
    {
        const char* name;
        double at;
        float slope;
        bool reported;
    };
    const double still = FirstOfKind(0, 1000, 3);
    std::vector<Case> cases = {
        {"2 mm/m in the changing norm", changing, 2.0f, true},
        {"1.04 mm/m rounds to the limit", changing, 1.04f, false},
        {"1.2 mm/m", changing, 1.2f, true},
    };
    if (still >= 0 && Situation().GetWidthNormElementKind(still + 80) == 3)
        cases.push_back({"2 mm/m where the norm holds still", still, 2.0f, false});
    for (const Case& c : cases)
    {
        VTransitionWidthOverstepDetector detector;
        // The ramp over [at + 20, at + 60], frames 30 m either side.
        const auto records =
            replaykit::Replay(detector, SlopeFrames(c.at - 10, c.at + 90, c.at + 20, c.at + 60, c.slope));
        if (!c.reported)
        {
            EXPECT_TRUE(records.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0]->GetType(), 93u) << c.name;
        EXPECT_EQ(records[0]->GetDegree(), 0u) << c.name;
        EXPECT_NEAR(records[0]->GetValue(), std::floor(c.slope * 10 + 0.5) / 10, 1e-9) << c.name;
        EXPECT_FALSE(records[0]->HasRestriction()) << c.name;
        // Whole metres, rounded down.
        EXPECT_EQ(records[0]->GetLength(), std::floor(records[0]->GetLength())) << c.name;
        EXPECT_GT(records[0]->GetLength(), 5) << c.name;
    }
}

TEST_F(WidthTransition, ACurveShorterThanTheBaseGivesNoPoint)
{
    const double changing = FirstOfKind(0, 1000, 4);
    ASSERT_GE(changing, 0);
    VTransitionWidthOverstepDetector detector;
    EXPECT_TRUE(replaykit::Replay(detector, SlopeFrames(changing, changing + 24, changing, changing + 24, 3.0f))
                    .empty());
}

namespace
{
VCurveCalc WindowOf(const std::vector<VRtParameterPtr>& frames)
{
    VCurveCalc window;
    for (const VRtParameterPtr& f : frames)
        window.AddFrame(*f);
    return window;
}
} // namespace

TEST_F(CurveJudgement, TaperRecordsValidShareRestrictionAndSwitch)
{
    // Seven frames, the first `corrupt` of them with a corrupt level.
    for (const auto& [corrupt, excluded] : {std::pair{4, true}, std::pair{3, false}})
    {
        replaykit::VFrameSynth synth(1020, 1021.5);
        synth.Base(&VRtParameter::curv, 0).Base(&VRtParameter::level, 0).Base(&VRtParameter::anpLevel, 0);
        auto frames = synth.Frames();
        for (int i = 0; i < corrupt; ++i)
            frames[i]->level.corrupt = frames[i]->level.handCorrupt = true;
        const VCurveCalc window = WindowOf(frames);
        ASSERT_EQ(window.GetCount(), 7u);
        ASSERT_EQ(window.CountValidFrames(), 7u - corrupt);
        const VTapOverstep tap(window, 0, Situation());
        EXPECT_EQ(tap.IsExcluded(), excluded) << corrupt;
        EXPECT_EQ(std::count(tap.comments.begin(), tap.comments.end(), L"сбой"), excluded ? 1 : 0);
    }
    {
        // A ramp far beyond every norm: the passenger speed goes down to 0
        // and stays there; the freight speed is left alone.
        replaykit::VFrameSynth synth(1020, 1080);
        synth.Base(&VRtParameter::anpLevel, 0).Ramp(&VRtParameter::anpLevel, 1020, 1080, 0, 3000);
        const VTapOverstep tap(WindowOf(synth.Frames()), 0, Situation());
        EXPECT_EQ(tap.GetValue(), 50);
        EXPECT_EQ(tap.GetRestrictionSpeeds().GetSpeed(0), 0);
        EXPECT_EQ(tap.GetRestrictionSpeeds().GetSpeed(1), tap.spdPrk.GetSpeed(1));
        EXPECT_EQ(tap.GetType(), 59u);
    }
    {
        // A mismatch window over the kit's switch "1/11" at 300.
        replaykit::VFrameSynth synth(290, 310);
        const VTapMismatchOverstep mismatch(WindowOf(synth.Frames()), 0, Situation());
        EXPECT_TRUE(mismatch.IsExcluded());
        EXPECT_EQ(mismatch.GetType(), 10083u);
        EXPECT_NE(std::find(mismatch.comments.begin(), mismatch.comments.end(), L"стр."),
                  mismatch.comments.end());
        EXPECT_FALSE(mismatch.HasRestriction());
    }
}

TEST_F(CurveJudgement, HorizontalShareInsideAStricterAnpIsDroppedOrShownExcluded)
{
    // The fast curve without level: the mean acceleration restricts the
    // circular part, and the horizontal runs on it restrict no less.
    const auto frames = CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames();
    const auto run = [&](const wchar_t* show)
    {
        SetDetectOption(L"SHOW_EXCLUDED_ANP_HORIZONTAL", show);
        VSummaryCurveOverstepDetector detector;
        return replaykit::Replay(detector, frames);
    };
    const auto hidden = run(L"Нет");
    const auto anp = OfType(hidden, 56);
    ASSERT_FALSE(anp.empty());
    // No horizontal record left that an "Анп" of its category covers with a
    // speed not above its own.
    for (const VBasicOverstepPtr& h : OfType(hidden, 57))
    {
        const VTrainCategory c = static_cast<const VAnpHorizontalOverstep&>(*h).category;
        EXPECT_TRUE(h->HasRestriction());
        for (const VBasicOverstepPtr& a : anp)
            if (static_cast<const VAnpAverageOverstep&>(*a).category == c && a->Overlaps(*h))
                EXPECT_GT(a->GetRestrictionSpeeds().GetSpeed(c), h->GetRestrictionSpeeds().GetSpeed(c));
    }

    // Shown: the dropped ones come out marked, and no summary holds them.
    const auto shown = run(L"Да");
    const auto shownHorizontal = OfType(shown, 57);
    std::vector<VBasicOverstepPtr> marked;
    std::copy_if(shownHorizontal.begin(), shownHorizontal.end(), std::back_inserter(marked),
                 [](const VBasicOverstepPtr& h) { return h->IsCloseToUnsafe(); });
    ASSERT_FALSE(marked.empty()) << "the fixture must have a covered horizontal run";
    EXPECT_EQ(shownHorizontal.size(), OfType(hidden, 57).size() + marked.size());
    for (const VBasicOverstepPtr& s : OfType(shown, 94))
        for (const VBasicOverstepPtr& m : static_cast<const VSummaryCurveOverstep&>(*s).members)
            EXPECT_FALSE(m->GetType() == 57 && m->IsCloseToUnsafe());
}

TEST_F(SharpCurve, CurvePassReportsGaugeDifferencesOnlyWhenAsked)
{
    // A difference of 8 mm over [350, 380] on the circular part; the data go
    // on past the curve, so its buffer is judged.
    const auto frames = DiffFrames(100, 800, 350, 380, 8);
    for (const auto& [option, expected] : {std::pair{L"Нет", 0u}, std::pair{L"Да", 1u}})
    {
        SetDetectOption(L"APPLY_DIFF_WIDTH_OVERSTEPS", option);
        VSummaryCurveOverstepDetector detector;
        const auto records = replaykit::Replay(detector, frames);
        ASSERT_FALSE(OfType(records, 95).empty()) << "the curve was not judged";
        const auto differences = OfType(records, 83);
        ASSERT_EQ(differences.size(), expected) << ToUtf8(option);
        if (expected)
        {
            EXPECT_EQ(differences[0]->GetValue(), 8);
            EXPECT_NEAR(differences[0]->GetStart(), 350, 0.25);
        }
    }
}

TEST_F(MismatchedCurve, CurvePassReportsTaperMismatchesOnlyWhenAsked)
{
    // The level's circular part well inside the plan's: the level is still
    // in its transition where the plan is not, over more than 20 m.
    FitZeroLines(1350, 1450);
    double longest = 0;
    std::string elements;
    for (double x = 1100, run = 0; x < 1700; x += 0.25)
    {
        const int32_t p = Situation().GetZeroLinePlanElement(x);
        run = Situation().GetZeroLineLevelElement(x) == 2 && (p == 1 || p == 3) ? run + 0.25 : 0;
        longest = std::max(longest, run);
        if (std::fmod(x, 10) == 0)
            elements += std::to_string(p) + std::to_string(Situation().GetZeroLineLevelElement(x)) + " ";
    }
    ASSERT_GT(longest, 20.5) << elements;
    const auto frames = CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 100).Frames();
    for (const auto& option : {L"Нет", L"Да"})
    {
        SetDetectOption(L"DETECT_TAP_MISMATCH", option);
        VSummaryCurveOverstepDetector detector;
        const auto records = replaykit::Replay(detector, frames);
        const auto mismatches = OfType(records, 10083);
        if (std::wstring(option) == L"Нет")
        {
            EXPECT_TRUE(mismatches.empty());
            continue;
        }
        ASSERT_FALSE(mismatches.empty());
        for (const VBasicOverstepPtr& m : mismatches)
        {
            // Informative only: outside every summary, inside a mismatch zone.
            EXPECT_FALSE(m->HasRestriction());
            EXPECT_GT(m->GetLength(), 20);
            const double middle = (m->GetStart() + m->GetEnd()) / 2;
            EXPECT_EQ(Situation().GetZeroLineLevelElement(middle), 2) << middle;
            for (const VBasicOverstepPtr& s : OfType(records, 94))
                for (const VBasicOverstepPtr& member : static_cast<const VSummaryCurveOverstep&>(*s).members)
                    EXPECT_NE(member, m);
        }
    }
}

TEST_F(MismatchedCurve, ZoneLimitsOfLengthAndAcceleration)
{
    UseOptions("ЦП-617");
    FitZeroLines(1300, 1500);
    // The last coordinate of the first zone on the frames' grid.
    double end = 1100;
    while (!InZone(end) && end < 1700)
        end += 0.25;
    while (InZone(end + 0.25))
        end += 0.25;
    ASSERT_GT(ZoneLength(1100), 21);
    // Frames that begin inside the zone, `length` before its end, and leave
    // it 5 m later: the zone's window is exactly `length` long.
    const auto framesOf = [&](double length, float level)
    { return CurveFrames(end - length, end + 5, 1100, 1250, 1550, 1700, 800, level).Frames(); };
    const auto replay = [](const std::vector<VRtParameterPtr>& frames)
    {
        VAnpOverstepDetectorOld detector;
        return replaykit::Replay(detector, frames);
    };

    // Far above the limit without level: 20 m is not judged; 20.5 m gives
    // the acceleration record, and its whole-metre length (20) no rate one.
    EXPECT_TRUE(replay(framesOf(20, 0)).empty());
    const auto longer = replay(framesOf(20.5, 0));
    EXPECT_EQ(OfType(longer, 19).size(), 1u);
    EXPECT_TRUE(OfType(longer, 58).empty());

    // The measured level that brings the zone's largest acceleration to
    // 0.68 and to 0.67: the first is a record, the second not.
    const auto largestAnp = [&](float level)
    {
        VCurveCalc window;
        for (const VRtParameterPtr& f : framesOf(20.5, level))
            if (InZone(f->absCoord))
                window.AddFrame(*f);
        return window.GetMaxAnp(0, Situation()).value;
    };
    for (const auto& [target, expected] : {std::pair{0.68, 1u}, std::pair{0.67, 0u}})
    {
        float level = 0;
        while (level < 400 && largestAnp(level) > target)
            level += 0.05f;
        ASSERT_EQ(largestAnp(level), target) << "no level gives " << target;
        EXPECT_EQ(OfType(replay(framesOf(20.5, level)), 19).size(), expected) << target;
    }
}

namespace
{
// The sharp curve with switches at 400 and 520 on its circular part.
class SharpCurveWithSwitch : public CurveJudgement
{
protected:
    void SetUp() override
    {
        CurveJudgement::SetUp();
        UseOptions("ЦДИ-436/р");
        replaykit::VWayBuilder way;
        way.Km(1, 1000)
            .Division(0, 1000, L"12", L"3")
            .Speeds(0, 1000, VSpeeds(60, 60, 60))
            .Curve(200, 300, 600, 700, 400, 50)
            .Switch(400, L"1/11", 1, 1)
            .Switch(520, L"1/11", 1, 1);
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        replaykit::FitCurveZeroLines(situation, 200, 300, 600, 700, 400, 50);
    }
    // Frames over [first, last] whose level and its variant are 0 except
    // on the runs {a, b, level}, later runs overriding earlier ones.
    static std::vector<VRtParameterPtr> LevelFrames(double first, double last,
                                                    std::initializer_list<std::tuple<double, double, float>> runs)
    {
        replaykit::VFrameSynth synth(first, last);
        for (replaykit::VFrameChannel channel : std::initializer_list<replaykit::VFrameChannel>{&VRtParameter::level, &VRtParameter::anpLevel})
        {
            synth.Base(channel, 0);
            for (const auto& [a, b, level] : runs)
                synth.Run(channel, a, b, level);
        }
        return synth.Frames();
    }
};
} // namespace

TEST_F(SharpCurveWithSwitch, CurvePassOutputsTheWorstReverseLevelOnly)
{
    double a = 400;
    while (Situation().FindSwitchAt(a - 0.25).found)
        a -= 0.25;
    ASSERT_TRUE(Situation().FindSwitchAt(a + 12).found);
    // Reverse stretches on the two switches: 25 mm and 45 mm over 4 m.
    double b = 520;
    while (Situation().FindSwitchAt(b - 0.25).found)
        b -= 0.25;
    ASSERT_TRUE(Situation().FindSwitchAt(b + 12).found);
    const auto frames = LevelFrames(100, 800, {{a + 1, a + 5, -25}, {b + 1, b + 5, -45}});
    {
        VReverseLevelOverstepDetector alone;
        ASSERT_EQ(replaykit::Replay(alone, frames).size(), 2u) << "the fixture must give two runs";
    }
    VSummaryCurveOverstepDetector detector;
    const auto reverse = OfType(replaykit::Replay(detector, frames), 77);
    ASSERT_EQ(reverse.size(), 1u);
    EXPECT_EQ(reverse[0]->GetValue(), 45);
    EXPECT_NEAR(reverse[0]->GetStart(), b + 1, 0.3);
}

TEST_F(CurveJudgement, AShortCircularPartNearASwitchIsNotJudgedForAcceleration)
{
    struct Case
    {
        const char* name;
        double circularEnd;
        double switchAt; // 0: none
        bool anp;
    };
    // The circular part begins at 300; a switch "1/11" covers some 12 m
    // around its coordinate.
    const Case cases[] = {
        {"switch at its end", 325, 325, false},
        {"no switch", 325, 0, true},
        {"switch far past its end", 325, 400, true},
    };
    for (const Case& c : cases)
    {
        replaykit::VWayBuilder way;
        way.Km(1, 1000)
            .Division(0, 1000, L"12", L"3")
            .Speeds(0, 1000, VSpeeds(120, 80))
            .Curve(200, 300, c.circularEnd, c.circularEnd + 100, 400, 0);
        if (c.switchAt > 0)
            way.Switch(c.switchAt, L"1/11", 1, 1);
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        replaykit::FitCurveZeroLines(situation, 200, 300, c.circularEnd, c.circularEnd + 100, 400, 0);
        ASSERT_EQ(situation.GetZeroLinePlanElement((300 + c.circularEnd) / 2), 3) << c.name;
        // The fitted circular part is shorter than the passport's.
        const VInterval fitted = situation.GetZeroLinePlanElementRange((300 + c.circularEnd) / 2);
        ASSERT_LT(fitted.end - fitted.begin, 30) << c.name;
        EXPECT_EQ(situation.FindSwitchInRange(VInterval(fitted.begin - 10, fitted.end + 10)).found,
                  !c.anp)
            << c.name;
        VSummaryCurveOverstepDetector detector;
        const auto records = replaykit::Replay(
            detector, CurveFrames(100, 600, 200, 300, c.circularEnd, c.circularEnd + 100, 400, 0)
                          .Frames());
        ASSERT_FALSE(OfType(records, 95).empty()) << c.name << ": the curve was not judged";
        EXPECT_EQ(!OfType(records, 56).empty(), c.anp) << c.name;
    }
}

TEST_F(MismatchedCurve, ACategoryTenSpeedAddsItsOwnZoneRecords)
{
    UseOptions("ЦП-617");
    replaykit::VWayBuilder way;
    way.Km(1, 1000).Km(2, 1000).Division(0, 2000, L"12", L"3");
    way.Speeds(0, 2000, VSpeeds(140, 90, 90, 160)).Curve(1100, 1250, 1550, 1700, 800, 100);
    replaykit::UseReplayWay(way.Build());
    ASSERT_TRUE(Situation().GetSpeeds(1450).HasSpeed(10));
    FitZeroLines(1300, 1500);
    ASSERT_GT(ZoneLength(1100), 20.5);
    VAnpOverstepDetectorOld detector;
    const auto records =
        replaykit::Replay(detector, CurveFrames(1000, 1800, 1100, 1250, 1550, 1700, 800, 0).Frames());
    const auto talgo = std::count_if(records.begin(), records.end(), [](const VBasicOverstepPtr& r)
                                     { return dynamic_cast<const VAnpOverstepTalgo*>(r.get()) != nullptr; });
    // Far above both limits: each judged zone gives its record of the main
    // rule and one of the category-10 rule.
    EXPECT_GE(talgo, 1);
    EXPECT_EQ(static_cast<ptrdiff_t>(OfType(records, 19).size()), 2 * talgo);
}

TEST_F(CurveJudgement, PassportLevelRecordsOfStatusThreeJoinTheSummary)
{
    // The level zero line fitted 40 mm above the passport's 50 mm on a sharp
    // curve at 60 km/h: one passport-level record that restricts nothing;
    // a smaller gap (25 mm) gives only an excluded one. Records of status 3
    // are summarised, others not.
    replaykit::VWayBuilder way;
    way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(60, 60)).Curve(
        200, 300, 600, 700, 400, 50);
    VSituation& situation = replaykit::UseReplayWay(way.Build());
    replaykit::FitCurveZeroLines(situation, 200, 300, 600, 700, 400, 90);
    VSummaryCurveOverstepDetector detector;
    const auto records =
        replaykit::Replay(detector, CurveFrames(100, 800, 200, 300, 600, 700, 400, 90).Frames());
    const auto passport = OfType(records, 76);
    ASSERT_FALSE(passport.empty());
    ASSERT_TRUE(std::any_of(passport.begin(), passport.end(),
                            [](const VBasicOverstepPtr& p) { return p->GetStatusLevel() == 3; }))
        << "a record restricting nothing, not excluded";
    std::vector<VBasicOverstepPtr> members;
    for (const VBasicOverstepPtr& s : OfType(records, 94))
        for (const VBasicOverstepPtr& m : static_cast<const VSummaryCurveOverstep&>(*s).members)
            members.push_back(m);
    for (const VBasicOverstepPtr& p : passport)
        EXPECT_EQ(std::count(members.begin(), members.end(), p), p->GetStatusLevel() == 3 ? 1 : 0)
            << p->GetStatusLevel();
}

TEST_F(CurveJudgement, ACircularPartIsPairedWithItsLevelWindowElseATransitionElseAlone)
{
    // A way without passport curves; the plan zero line curves right over
    // [200, 700] (circular part [300, 600], radius 400) and the level zero
    // line is fitted apart: after the circular part has begun, so that a
    // straight level window [.., 500) meets it; with a transition [250,
    // 700] that covers it; or not at all. The curve line tells them apart
    // by its place (a point in the middle of the windows' overlap, or the
    // whole circular part when alone) and its level (the circular level of
    // the level window's element in its middle).
    const double straight = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* name;
        // The level curve {base, circular base, circular end, end, level};
        // level 0: none fitted.
        double levelCurve[4];
        float level;
    };
    const Case cases[] = {
        {"a straight level window", {500, 620, 800, 900}, 60},
        {"a level transition", {250, 700, 800, 900}, 90},
        {"no level window", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases)
    {
        replaykit::VWayBuilder way;
        way.Km(1, 1000).Division(0, 1000, L"12", L"3").Speeds(0, 1000, VSpeeds(60, 60));
        VSituation& situation = replaykit::UseReplayWay(way.Build());
        situation.BuildPlanZeroLine(replaykit::CurveFitFrames(200, 300, 600, 700, 400, 0), 1,
                                    false);
        if (c.level != 0)
            situation.BuildLevelZeroLine(replaykit::CurveFitFrames(c.levelCurve[0], c.levelCurve[1],
                                                                   c.levelCurve[2], c.levelCurve[3],
                                                                   straight, c.level),
                                         1, false);
        const VInterval circular = situation.GetZeroLinePlanElementRange(450);
        ASSERT_NEAR(circular.begin, 300, 1) << c.name;
        ASSERT_NEAR(circular.end, 600, 1) << c.name;
        // The stretches of the level zero line's elements met from the
        // curve's start: straight up to levelBend, the first transition
        // over [levelBend, transitionEnd].
        double levelBend = 200;
        while (levelBend < 1000 && situation.GetZeroLineLevelElement(levelBend) == 1)
            levelBend += 0.25;
        double transitionEnd = levelBend;
        while (situation.GetZeroLineLevelElement(transitionEnd + 0.25) == 2)
            transitionEnd += 0.25;

        VSummaryCurveOverstepDetector detector;
        const auto lines =
            OfType(replaykit::Replay(detector,
                                     CurveFrames(100, 1000, 200, 300, 600, 700, 400, 0).Frames()),
                   95);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        const auto& line = static_cast<const VCurveInfoOverstep&>(*lines[0]);
        double place = (circular.begin + circular.end) / 2;
        double level = 0;
        if (c.levelCurve[0] == 500)
        {
            ASSERT_TRUE(levelBend > circular.begin && levelBend < circular.end) << c.name;
            place = (circular.begin + levelBend) / 2;
        }
        else if (c.levelCurve[0] == 250)
        {
            ASSERT_TRUE(levelBend < circular.begin && transitionEnd > circular.end) << c.name;
            level = c.level;
        }
        EXPECT_NEAR(line.GetAbsCoord(), place, 0.5) << c.name;
        const bool alone = c.level == 0;
        EXPECT_NEAR(line.GetStart(), alone ? circular.begin : place, 0.5) << c.name;
        EXPECT_NEAR(line.GetEnd(), alone ? circular.end : place, 0.5) << c.name;
        EXPECT_NEAR(line.level, level, 1) << c.name;
    }
}
