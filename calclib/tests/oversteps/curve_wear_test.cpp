/*
 * Builds windows of curve frames with chosen wear and checks what the wear calculation makes of
 * them. Frames go into a VCurveCalc, FindWearRuns and FindWearOver15 cut them into runs, and
 * GetWearOversteps turns runs into records followed by summaries. Later tests skip the window and
 * construct conditions, records and a summary directly. The calculation options are the shared
 * state: UseWear sets them before the runs, records or conditions that depend on them are made.
 * Expected numbers also lean on the track behind Situation(), so moving a stretch can change its
 * speeds, norm, division or switch.
 */
#include "calclib/tests/oversteps/curve_calc_kit.h"

#include "calclib/detection/wear_conditions.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/oversteps/rail_oversteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace
{
using curvekit::CurveCalcTest;
using curvekit::CurveFrame;
using curvekit::FrameValues;

// Wear (and PPR wear) in mm by whole metre over [from, to); 0 elsewhere.
struct WearStretch
{
    double from;
    double to;
    double wear;
    double wearPpr;
};

// One frame a metre over [x0, x1]; the first stretch that holds a frame
// gives its wear; frames in `corrupt` have a corrupt wear.
VCurveCalc WearWindow(double x0, double x1, const std::vector<WearStretch>& stretches,
                      const std::vector<double>& corrupt = {})
{
    VCurveCalc w;
    for (double x = x0; x <= x1; x += 1)
    {
        FrameValues v;
        v.curv = 10;
        // Both ends of a stretch are included: {1010, 1030} gives wear to 21 frames, which is why
        // the expected runs end exactly on the stretch's last metre.
        for (const WearStretch& s : stretches)
            if (x >= s.from && x <= s.to)
            {
                v.wear = s.wear;
                v.wearPpr = s.wearPpr;
                break;
            }
        // Exact comparison of doubles works because the frames stand on whole metres; a value in
        // `corrupt` that matches no frame has no effect.
        v.corruptWear = std::find(corrupt.begin(), corrupt.end(), x) != corrupt.end();
        w.AddFrame(CurveFrame(x, v));
    }
    return w;
}

using WearSpans = std::vector<std::pair<double, double>>;

WearSpans WearRunSpans(const std::deque<VExcessPtr>& runs)
{
    WearSpans spans;
    for (const VExcessPtr& r : runs)
        spans.emplace_back(r->GetFrontCoord(), r->GetBackCoord());
    return spans;
}

// Keeps the records of one base type in the order they were returned, so a test that does not care
// about the order sorts the result before comparing.
WearSpans WearRecordSpans(const std::deque<VBasicOverstepPtr>& records, uint32_t type)
{
    WearSpans spans;
    for (const VBasicOverstepPtr& r : records)
        if (r->GetBaseType() == type)
            spans.emplace_back(r->start, r->end);
    return spans;
}

class CurveWearTest : public CurveCalcTest
{
protected:
    // Replaces all three wear options together, so a test that switches the instruction halfway
    // restates the other two and inherits nothing from its earlier calls.
    void UseWear(const std::wstring& instruction, bool forceSummary, bool over15)
    {
        Use({{L"INSTRUCTION", instruction},
             {L"FORCE_SUMMARY_WEAR", forceSummary ? L"Да" : L"Нет"},
             {L"SHOW_WEAR_OVER_15MM", over15 ? L"Да" : L"Нет"}});
    }
};

// On [1000, 1300) the speeds are 100 / 70: wear norm 18.
TEST_F(CurveWearTest, RunsSplitAtCorruptPointsAndOneRecordPerStretch)
{
    UseWear(L"ЦДИ-436/р", false, false);
    // 19 mm is just above the norm of 18 and the corrupt metre 1020 cuts its stretch in two, while
    // 22 mm also passes the limit of 20 for kind 0. The last stretch therefore qualifies under
    // both kinds and the first under kind 4 only.
    VCurveCalc w = WearWindow(1000, 1080, {{1010, 1030, 19, 0}, {1050, 1060, 22, 0}}, {1020});
    EXPECT_EQ(WearRunSpans(w.FindWearRuns(Situation(), 4)),
              (WearSpans{{1010, 1019}, {1021, 1030}, {1050, 1060}}));
    // Kind 0: above 20 at a highest speed above 40.
    EXPECT_EQ(WearRunSpans(w.FindWearRuns(Situation(), 0)), (WearSpans{{1050, 1060}}));

    const auto records = w.GetWearOversteps(Situation());
    // The degree-4 and degree-0 records of [1050, 1060] give one.
    WearSpans spans = WearRecordSpans(records, 4);
    std::sort(spans.begin(), spans.end());
    EXPECT_EQ(spans, (WearSpans{{1010, 1019}, {1021, 1030}, {1050, 1060}}));
    for (const VBasicOverstepPtr& r : records)
    {
        if (r->GetBaseType() == 4)
        {
            EXPECT_TRUE(r->HasRestriction()) << r->start;
        }
    }
}

TEST_F(CurveWearTest, SummedWearCompetesWhenForced)
{
    for (bool force : {false, true})
    {
        UseWear(L"ЦДИ-436/р", force, false);
        VCurveCalc w = WearWindow(1000, 1080, {{1010, 1025, 19, 25}});
        const auto records = w.GetWearOversteps(Situation());
        ASSERT_EQ(WearRecordSpans(records, 4), (WearSpans{{1010, 1025}})) << force;
        // The assertion above guarantees a record, so front() is valid. Both passes find the same
        // 15 m record; forcing only changes what it reports, the summed 25 mm with its comment
        // instead of the plain 19 mm.
        EXPECT_EQ(records.front()->HasComment(L"сумм."), force);
        EXPECT_EQ(records.front()->GetValue(), force ? 25 : 19);
    }
}

TEST_F(CurveWearTest, WearOver15)
{
    // 15 mm starts no run; 16 mm over 5 m and over 6 m.
    for (const std::wstring instruction : {L"ЦДИ-436/р", L"ЦП-617"})
    {
        UseWear(instruction, false, true);
        VCurveCalc w = WearWindow(
            1000, 1080, {{1005, 1015, 15, 0}, {1030, 1035, 16, 0}, {1050, 1056, 16, 0}});
        EXPECT_EQ(WearRunSpans(w.FindWearOver15()), (WearSpans{{1030, 1035}, {1050, 1056}}));
        // The loop variable is a std::wstring so that this compares text, not pointers. The 5 m
        // run becomes a record only under "ЦП-617"; under the other instruction 5 m is too short
        // and 6 m is enough.
        const WearSpans expected = instruction == L"ЦП-617"
                                       ? WearSpans{{1030, 1035}, {1050, 1056}}
                                       : WearSpans{{1050, 1056}};
        WearSpans got = WearRecordSpans(w.GetWearOversteps(Situation()), 4);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(CurveWearTest, SummariesPerKmAndDivision)
{
    UseWear(L"ЦДИ-436/р", false, false);
    // Km 2 holds [1000, 2000); the divisions meet at 1500.
    struct Case
    {
        std::vector<WearStretch> stretches;
        WearSpans summaries;
        // For each expected summary, the coordinates of its members in the order the summary must
        // hold them.
        std::vector<std::vector<double>> members;
    };
    const Case cases[] = {
        // One division: one summary, members by coordinate although the
        // later one is the worse.
        {{{1010, 1020, 19, 0}, {1200, 1210, 25, 0}}, {{1010, 1200}}, {{1010, 1200}}},
        // Two divisions of one km: two summaries.
        {{{1470, 1480, 19, 0}, {1520, 1530, 19, 0}}, {{1470, 1470}, {1520, 1520}},
         {{1470}, {1520}}},
    };
    for (const Case& c : cases)
    {
        VCurveCalc w = WearWindow(1000, 1540, c.stretches);
        const auto records = w.GetWearOversteps(Situation());
        std::vector<std::vector<double>> members;
        WearSpans summaries;
        for (const VBasicOverstepPtr& r : records)
            if (auto s = std::dynamic_pointer_cast<VSummaryWearOverstep>(r))
            {
                summaries.emplace_back(s->start, s->end);
                members.emplace_back();
                for (const VBasicOverstepPtr& m : s->members)
                    members.back().push_back(m->GetAbsCoord());
                EXPECT_EQ(s->GetBaseType(), 97u);
                EXPECT_EQ(s->length, std::fabs(s->start - s->end));
            }
        // Summaries follow the wear records.
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front()->GetBaseType(), 4u);
        std::sort(summaries.begin(), summaries.end());
        // Sorts the summaries' lists among themselves, not the coordinates inside each list, so a
        // summary whose members came in the wrong order still fails the comparison.
        std::sort(members.begin(), members.end());
        EXPECT_EQ(summaries, c.summaries);
        EXPECT_EQ(members, c.members);
    }

    // Unrestricted records only: no summary.
    UseWear(L"ЦДИ-436/р", false, true);
    VCurveCalc w = WearWindow(1000, 1080, {{1050, 1056, 16, 0}});
    const auto records = w.GetWearOversteps(Situation());
    // 16 mm is below the norm of 18, so this record exists only through the over-15 option. A
    // count of exactly one leaves no room for a summary.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records.front()->HasRestriction());
}

TEST_F(CurveWearTest, EstimateIsMeanPlusOneAndAHalfDeviations)
{
    const double values[] = {3, 7, 4, 9, 12, 5, 6, 11, 2, 8};
    VCurveCalc w;
    for (int i = 0; i < 12; ++i)
    {
        FrameValues v;
        v.curv = 10;
        // The last two frames carry 100 mm but are marked corrupt; counting them would lift the
        // mean from 6.7 to 22.25.
        v.wear = i < 10 ? values[i] : 100;
        v.corruptWear = i >= 10;
        w.AddFrame(CurveFrame(1000 + i, v));
    }
    double mean = 0;
    for (double x : values)
        mean += x / 10;
    double variance = 0;
    for (double x : values)
        variance += (x - mean) * (x - mean) / 10;
    // Mean 6.7 and variance 10.01 give 6.7 + 1.5 * 3.164 = 11.45, rounded to 11. The variance
    // divides by the count, 10; dividing by 9 would give 11.70 and round to 12, so the values tell
    // the two formulas apart.
    EXPECT_EQ(w.GetWearEstimate(), std::floor(mean + 1.5 * std::sqrt(variance) + 0.5));
    EXPECT_EQ(VCurveCalc().GetWearEstimate(), 0);
}

// --- Conditions and constructors

TEST_F(CurveWearTest, ConditionsUnderBothInstructions)
{
    struct Case
    {
        const wchar_t* instruction;
        int64_t kind;
        VSpeeds speeds;
        double radius;
        int32_t railType;
        double wear;
        bool overstep;
    };
    // Rows come in pairs around a limit. With 14 mm at radius 300 and rail type 4, 70 / 60 is
    // still allowed, while 71 / 50 and 70 / 61 are not: passing either speed limit is enough.
    // Likewise 16 mm on rail type 5 is allowed at 80 / 70 once the radius is 351.
    const Case cases[] = {
        {L"ЦП-617", 4, VSpeeds(140, 90), 300, 4, 13, false},
        {L"ЦП-617", 4, VSpeeds(71, 50), 300, 4, 14, true},
        {L"ЦП-617", 4, VSpeeds(70, 61), 300, 4, 14, true},
        {L"ЦП-617", 4, VSpeeds(70, 60), 300, 4, 14, false},
        {L"ЦП-617", 4, VSpeeds(41, 30), 300, 4, 19, true},
        {L"ЦП-617", 4, VSpeeds(40, 30), 300, 4, 19, false},
        {L"ЦП-617", 4, VSpeeds(140, 90), 300, 5, 15, false},
        {L"ЦП-617", 4, VSpeeds(60, 61), 350, 5, 16, true},
        {L"ЦП-617", 4, VSpeeds(80, 70), 351, 5, 16, false},
        {L"ЦП-617", 4, VSpeeds(81, 70), 351, 5, 16, true},
        // Equal to the norm (18 at 100 km/h) is no overstep.
        {L"ЦДИ-436/р", 4, VSpeeds(100, 70), 600, 5, 18, false},
        {L"ЦДИ-436/р", 4, VSpeeds(100, 70), 600, 5, 18.5, true},
        {L"ЦДИ-436/р", 3, VSpeeds(100, 70), 600, 5, 16, true},
        {L"ЦДИ-436/р", 0, VSpeeds(41, 30), 600, 5, 21, true},
        {L"ЦДИ-436/р", 0, VSpeeds(40, 30), 600, 5, 21, false},
    };
    for (const Case& c : cases)
    {
        UseWear(c.instruction, false, true);
        EXPECT_EQ(VWearCondition(c.kind, c.speeds, c.radius, c.railType).Check(c.wear, 3),
                  c.overstep)
            << c.kind << " " << c.wear << " " << c.radius;
    }
    UseWear(L"ЦДИ-436/р", false, false);
    // With the over-15 option off, kind 3 lets 16 mm pass and catches 18 mm, although 18 mm is no
    // overstep for kind 4 at the same speeds.
    EXPECT_FALSE(VWearCondition(3, VSpeeds(100, 70), 600, 5).Check(16, 0));
    EXPECT_TRUE(VWearCondition(3, VSpeeds(100, 70), 600, 5).Check(18, 0));
}

TEST_F(CurveWearTest, RecordsOnSwitchesAndShortRunsAreCloseToTheLimit)
{
    UseWear(L"ЦДИ-436/р", false, false);
    // Over the switch at 498, 10 m long.
    const auto onSwitch = curvekit::MakeWearRun(495, 505, 19);
    // 19 mm over 10 m would normally be restricted at this norm; here the switch under the run
    // excludes the record instead.
    VWearOverstep s(onSwitch, 0, Situation());
    EXPECT_TRUE(s.IsExcluded());
    EXPECT_EQ(s.GetExclusionReason(), L"Близкое к предельному");
    EXPECT_TRUE(s.HasComment(L"?"));
    EXPECT_TRUE(s.HasComment(L"стр."));
    EXPECT_FALSE(s.HasRestriction());
    // 4 m under "ЦДИ-436/р": no search; 5 m: restricted.
    VWearOverstep shortRun(curvekit::MakeWearRun(1010, 1014, 25), 0, Situation());
    EXPECT_TRUE(shortRun.IsExcluded());
    VWearOverstep fiveMetres(curvekit::MakeWearRun(1010, 1015, 25), 0, Situation());
    EXPECT_FALSE(fiveMetres.IsExcluded());
    EXPECT_TRUE(fiveMetres.HasRestriction());
    // 100 / 70 down the wear ladder while 25 mm breaks the norm: 80 and 60
    // (norm 20), then 50.
    EXPECT_EQ(fiveMetres.GetRestrictionSpeeds().GetSpeed(0), 50);
    // The norm stays that of the set speeds, 18 at 100 km/h, not the 20 met on the way down to the
    // restriction.
    EXPECT_EQ(fiveMetres.norma, 18);
    // On a straight no "R=" comment; sides give the type codes.
    EXPECT_EQ(fiveMetres.JoinComments(L"|"), L"");
    EXPECT_EQ(VWearOverstep(curvekit::MakeWearRun(1010, 1015, 25), -1, Situation()).type, 33u);
    EXPECT_EQ(VWearOverstep(curvekit::MakeWearRun(1010, 1015, 25), 1, Situation()).type, 34u);
    // Under "ЦП-617" a short run is searched too.
    UseWear(L"ЦП-617", false, false);
    // Only 2 m long, shorter than the 4 m run excluded above, yet it gets a restriction; no norm
    // is recorded under this instruction.
    VWearOverstep kaz(curvekit::MakeWearRun(1010, 1012, 25), 0, Situation());
    EXPECT_TRUE(kaz.HasRestriction());
    EXPECT_EQ(kaz.norma, 0);
}

TEST_F(CurveWearTest, SummaryTakesItsWorstMember)
{
    UseWear(L"ЦДИ-436/р", false, false);
    auto a = std::make_shared<VWearOverstep>(curvekit::MakeWearRun(1010, 1020, 19), 0, Situation());
    auto b = std::make_shared<VWearOverstep>(curvekit::MakeWearRun(1200, 1210, 25), 0, Situation());
    // The milder `a` comes first and supplies the start of the summary; `b` is both last and
    // worst, and its position, speeds and division become those of the summary.
    const VSummaryWearOverstep s({a, b});
    EXPECT_EQ(s.start, a->GetAbsCoord());
    EXPECT_EQ(s.end, b->GetAbsCoord());
    EXPECT_EQ(s.absCoord, b->GetAbsCoord());
    EXPECT_EQ(s.dpp, b->dpp);
    EXPECT_EQ(s.start_dpp, a->dpp);
    EXPECT_EQ(s.GetSetSpeeds(), b->GetSetSpeeds());
    EXPECT_EQ(s.GetKmDivisionIndex(), b->GetKmDivisionIndex());
    EXPECT_EQ(s.GetPenalty(), 50);
    EXPECT_EQ(s.members.size(), 2u);
    // A summary needs at least one member, since its start, end and worst record are all taken
    // from the members.
    EXPECT_THROW(VSummaryWearOverstep(std::deque<VBasicOverstepPtr>{}), std::exception);
}
} // namespace
