/*
 * Checks the behaviour that overstep kinds inherit from VBasicOverstep: geometry between two
 * ranges, comments and exclusion, status and restriction, score checks, display texts, and the
 * facts taken over from a situation. A small derived kind lets a test set the penalty and the gap
 * by hand. Detection options and the log are shared by the whole process, so tests load the
 * options first, put changed ones back, and take a log mark just before the call whose lines they
 * count. The merge distance is read once per process, which is why its tuned value is tested in a
 * child process.
 */
#include "calclib/oversteps/basic_overstep.h"

#include "baselib/log.h"
#include "calclib/options/debug_values.h"
#include "calclib/situation/situation.h"
#include "calclib/tests/situation/fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
// A kind whose amount, penalty and gap a test chooses.
class VTestKind : public VBasicOverstep
{
public:
    using VBasicOverstep::VBasicOverstep;
    int32_t GetPenalty() const override { return penalty; }
    // A negative fixedGap hands over to the inherited calculation, so one class serves both for
    // real geometry and for a gap set by the test.
    double GetGap(const VBasicOverstep& other) const override
    {
        return fixedGap >= 0 ? fixedGap : VBasicOverstep::GetGap(other);
    }

    // Returned as it is by GetPenalty.
    int32_t penalty = 0;
    // In use from 0 upwards; −1 means that no gap is imposed.
    double fixedGap = -1;
};

// Puts the coordinate in the middle of the range. The start may lie above the end, as in a ride
// towards decreasing coordinates.
VTestKind Ranged(double start, double end)
{
    VTestKind o(1, (start + end) / 2);
    o.start = start;
    o.end = end;
    return o;
}

// The log lines written since the mark.
std::vector<std::wstring> LogSince(size_t mark)
{
    std::vector<std::wstring> lines;
    for (size_t i = mark; i < VLog::Instance().GetRecordCount(); ++i)
        lines.push_back(VLog::Instance().GetRecord(i).GetText());
    return lines;
}

// Raises the level before counting, so that debug lines are recorded as well. The returned count
// is the index at which LogSince begins to read.
size_t LogMark()
{
    VLog::Instance().SetLevel(4);
    return VLog::Instance().GetRecordCount();
}

// Set speeds 120/80, restriction 60/80: a restriction of the passenger speed.
void Restrict(VBasicOverstep& o)
{
    // Category 0 drops from 120 to 60. Category 1 stays at 80 and so is set but not restricted;
    // category 2 is not set at all.
    o.spdPrk = VSpeeds(120, 80);
    o.spdRestriction = VSpeeds(60, 80);
}
} // namespace

TEST(BasicOverstep, PositionAndRelations)
{
    struct Rounding
    {
        double x;
        double rounded;
    };
    // Halves go upwards and not away from zero: 10.5 gives 11, but −10.5 gives −10.
    for (const Rounding& r : {Rounding{10.5, 11}, {-10.5, -10}, {12.49, 12}, {-0.5, 0}})
    {
        VTestKind o(1, r.x);
        EXPECT_EQ(o.GetAbsCoord(), r.rounded) << r.x;
        EXPECT_EQ(o.GetExactAbsCoord(), r.x);
    }

    // A ride towards decreasing coordinates.
    VTestKind reversed = Ranged(20.4, 9.6);
    // The ends are put in ascending order and rounded: 9.6 becomes 10 and 20.4 becomes 20.
    EXPECT_EQ(reversed.GetRange().begin, 10);
    EXPECT_EQ(reversed.GetRange().end, 20);
    EXPECT_TRUE(reversed.GetRange().beginClosed && reversed.GetRange().endClosed);

    // Expected relations of two ranges; gap, span and distance are 0 when the ranges overlap.
    struct Pair
    {
        VTestKind a, b;
        bool overlaps;
        double gap, span, distance;
    };
    // Ranges that share just the point 20 overlap, as their ends are closed. For 10..20 and 25..40
    // the gap is 25 − 20 = 5 and the span 40 − 10 = 30. The last row swaps the operands and turns
    // one range round, and nothing may change.
    const Pair pairs[] = {
        {Ranged(10, 20), Ranged(20, 30), true, 0, 0, 0},
        {Ranged(20, 10), Ranged(30, 20), true, 0, 0, 0},
        {Ranged(10, 20), Ranged(25, 40), false, 5, 30, 18}, // coordinates 15 and 33 (32.5)
        {Ranged(40, 25), Ranged(10, 20), false, 5, 30, 18},
    };
    for (const Pair& p : pairs)
    {
        EXPECT_EQ(p.a.Overlaps(p.b), p.overlaps);
        EXPECT_EQ(p.a.GetGap(p.b), p.gap);
        EXPECT_EQ(p.a.GetSpan(p.b), p.span);
        EXPECT_EQ(p.a.GetCoordDistance(p.b), p.distance);
        // The limit itself still counts as near: a gap of 5 passes with 5 and fails with 4.9,
        // where the overlapping pairs remain.
        EXPECT_EQ(p.a.IsNear(p.b, 5), true);
        EXPECT_EQ(p.a.IsNear(p.b, 4.9), p.overlaps);
        // Merge distance 4 by default.
        EXPECT_EQ(p.a.IsWithinMergeDistance(p.b), p.overlaps);
    }

    // A kind's own gap steers both proximity tests.
    VTestKind near = Ranged(10, 20);
    // The ranges are 80 apart, so near can be true here only if the overridden gap is asked.
    near.fixedGap = 1;
    const VTestKind far = Ranged(100, 120);
    EXPECT_TRUE(near.IsNear(far, 1));
    EXPECT_TRUE(near.IsWithinMergeDistance(far));
    near.fixedGap = 4.5;
    EXPECT_FALSE(near.IsWithinMergeDistance(far));

    // A NaN end overlaps nothing and raises nothing.
    VTestKind broken = Ranged(10, 20);
    // Comparisons with NaN are false, so the overlap test has to come out as no overlap from
    // either side, whichever operand holds the NaN.
    broken.end = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(broken.Overlaps(Ranged(10, 20)));
    EXPECT_FALSE(Ranged(10, 20).Overlaps(broken));
    EXPECT_NO_THROW(broken.GetGap(Ranged(10, 20)));
}

// Runs in a process of its own: the merge distance is read once per process.
TEST(BasicOverstepChild, DISABLED_MergeDistanceFromTuningFile)
{
    // The DISABLED_ prefix keeps this body out of a normal run; the test below starts it by name
    // with the tuning file in place. The limit is now 5, so a gap of 5 merges and one of 5.5 does
    // not.
    EXPECT_EQ(WAVE_SELECTOR_DISTANCE::Instance().value, 5.0);
    EXPECT_TRUE(Ranged(10, 20).IsWithinMergeDistance(Ranged(25, 40)));
    EXPECT_FALSE(Ranged(10, 20).IsWithinMergeDistance(Ranged(25.5, 40)));
    // A test process whose filter matches nothing can also exit with zero, so the exit code alone
    // would not prove that the checks above ran.
    testprofile::MarkChildRan();
}

TEST(BasicOverstep, MergeDistanceFromTuningFile)
{
    const auto root = testprofile::MakeTempFolder("overstep_tuning");
    // The file has to exist before the child starts, since the child reads the distance from it
    // once.
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "WAVE_SELECTOR_DISTANCE=5\n");
    EXPECT_EQ(testprofile::RunChildTest("BasicOverstepChild.DISABLED_MergeDistanceFromTuningFile",
                                        root),
              0);
    std::filesystem::remove_all(root);
}

TEST(BasicOverstep, CopiesCommentsPrefixesAndExclusion)
{
    VTestKind o(5, 100);
    // A comment already present is not added again, whereas a prefix is: two "?" leave one and two
    // "з" leave "зз".
    o.AddComment(L"?");
    o.AddComment(L"?");
    o.AddComment(L"дз");
    o.AddPrefix(L"з");
    o.AddPrefix(L"з");
    o.spdPrk = VSpeeds(120, 80);
    // The same list in three forms: joined by blanks, by tabs, and by a separator of the caller's
    // choice.
    EXPECT_EQ(o.GetCommentText(), L"? дз");
    EXPECT_EQ(o.GetComment(), L"?\tдз");
    EXPECT_EQ(o.JoinComments(L", "), L"?, дз");
    EXPECT_EQ(o.GetPrefixText(), L"зз");

    // The copy gets a further comment and another speed; the original must show neither, so the
    // two may not share this data.
    VTestKind copy(o);
    copy.AddComment(L"ис");
    copy.spdPrk.SetSpeed(0, 60);
    EXPECT_EQ(o.GetCommentText(), L"? дз");
    EXPECT_EQ(o.GetSetSpeeds().GetSpeed(0), 120);
    EXPECT_EQ(copy.GetCommentText(), L"? дз ис");

    // Whole comments only.
    EXPECT_TRUE(o.HasComment(L"дз"));
    EXPECT_FALSE(o.HasComment(L"д"));
    // With the flag set the text is a regular expression, and it must match the comment from end
    // to end: "д" does not find "дз", but "д.*" does.
    EXPECT_FALSE(o.HasComment(L"д", true));
    EXPECT_TRUE(o.HasComment(L"д.*", true));
    // The question mark is an operator in expressions, so finding the comment "?" needs the
    // backslash.
    EXPECT_TRUE(o.HasComment(L"\\?", true));
    EXPECT_EQ(o.FindComment(L"д.*"), L"дз");
    // No match gives an empty string, and so does an overstep without comments, even for an
    // expression that accepts anything.
    EXPECT_EQ(o.FindComment(L"д"), L"");
    EXPECT_EQ(VTestKind(5, 0).FindComment(L".*"), L"");
    // The library's own regex error is a runtime_error too, so the type alone proves little. The
    // message must also quote the faulty expression.
    try
    {
        o.HasComment(L"(д", true);
        ADD_FAILURE() << "an invalid expression was accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("\"(д\""), std::string::npos) << e.what();
    }
    EXPECT_THROW(o.FindComment(L"[д"), std::runtime_error);

    o.Exclude(L"причина");
    // Passes the stored reason back in. Exclude must not clear its text before it has used the
    // argument, in case that refers to the same string.
    o.Exclude(o.GetExclusionReason());
    EXPECT_TRUE(o.IsExcluded());
    EXPECT_EQ(o.GetExclusionReason(), L"причина");
    o.Include();
    EXPECT_FALSE(o.IsExcluded());
    EXPECT_EQ(o.GetExclusionReason(), L"");

    VTestKind marked(5, 0);
    // Without exclusion the mark sets its flag and adds the comment "?".
    marked.MarkCloseToUnsafe(false);
    EXPECT_TRUE(marked.IsCloseToUnsafe());
    EXPECT_FALSE(marked.IsExcluded());
    EXPECT_EQ(marked.GetComment(), L"?");
    VTestKind excluded(5, 0);
    excluded.AddComment(L"?");
    // With exclusion the reason is filled in as well; the "?" that was already there is not
    // doubled.
    excluded.MarkCloseToUnsafe(true);
    EXPECT_TRUE(excluded.IsExcluded());
    EXPECT_EQ(excluded.GetExclusionReason(), L"Близкое к предельному");
    EXPECT_EQ(excluded.GetComment(), L"?");
}

TEST(BasicOverstep, StatusRestrictionGroupAndDisplay)
{
    sitfix::Options();
    VTestKind o(1, 0);
    // Degree 2 gives level 3; closeToUpper lifts it to 4, the level of degree 3. Degree 0 also
    // gives 3.
    o.SetDegree(2);
    EXPECT_EQ(o.GetStatusLevel(), 3);
    o.closeToUpper = true;
    EXPECT_EQ(o.GetStatusLevel(), 4);
    o.closeToUpper = false;
    o.SetDegree(3);
    EXPECT_EQ(o.GetStatusLevel(), 4);
    o.SetDegree(0);
    EXPECT_EQ(o.GetStatusLevel(), 3);

    Restrict(o);
    o.SetDegree(3);
    o.penalty = 150;
    EXPECT_EQ(o.GetStatusLevel(), 4);
    EXPECT_TRUE(o.IsRestrictedFor(0));
    EXPECT_FALSE(o.IsRestrictedFor(1)); // not lower
    EXPECT_FALSE(o.IsRestrictedFor(2)); // not set
    EXPECT_EQ(o.GetPenaltyText(), L"150");
    EXPECT_EQ(o.GetDegreeText(), L"3");
    // Exclusion overrides the rest: the level drops to 0, no category counts as restricted, and
    // the degree, penalty and restriction texts become empty.
    o.Exclude(L"x");
    EXPECT_EQ(o.GetStatusLevel(), 0);
    EXPECT_FALSE(o.IsRestrictedFor(0));
    // The restriction speeds themselves are kept through an exclusion; just the questions and
    // texts built on them go quiet.
    EXPECT_TRUE(o.HasRestriction());
    EXPECT_EQ(o.GetDegreeText(), L"");
    EXPECT_EQ(o.GetPenaltyText(), L"");
    EXPECT_EQ(o.GetRestrictionText(), L"");

    // Restriction below the temporary speeds.
    VTestKind t(1, 0);
    Restrict(t);
    EXPECT_FALSE(t.IsRestrictionBelowTemp()); // no temporary speeds
    // 60 is below the temporary 100, so the restriction adds something. Against a temporary 50 it
    // does not, and the equal 80 of category 1 is not lower either.
    t.spdTemp = VSpeeds(100, 80);
    EXPECT_TRUE(t.IsRestrictionBelowTemp());
    t.spdTemp = VSpeeds(50, 80);
    EXPECT_FALSE(t.IsRestrictionBelowTemp());

    struct Temp
    {
        VTrainCategory category;
        bool main;
    };
    // Categories 0 and 1 make HasTempSpeeds true; a speed set for 2 or 4 alone does not.
    for (const Temp& c : {Temp{0, true}, {1, true}, {2, false}, {4, false}})
    {
        VTestKind k(1, 0);
        k.spdTemp.SetSpeed(c.category, 40);
        EXPECT_EQ(k.HasTempSpeeds(), c.main) << c.category;
    }

    struct Group
    {
        uint32_t type;
        int32_t group;
    };
    // The bits above the basic type do not matter for the group: 0x3000005 falls into the same one
    // as 5. Type 10036 belongs to none and gives 0.
    for (const Group& g : {Group{4, 2}, {5, 1}, {0x3000005, 1}, {56, 1}, {10036, 0}})
        EXPECT_EQ(VTestKind(g.type, 0).GetGroup(), g.group) << g.type;

    for (const wchar_t* show : {L"Нет", L"Да"})
    {
        sitfix::SetOption(L"SHOW_DEGREE1_GEOMETRY", show);
        const bool shown = std::wstring(show) == L"Да";
        for (uint64_t degree : {0, 1, 2})
        {
            VTestKind d(1, 0);
            d.SetDegree(degree);
            // The option decides about degree 1 alone; degrees 0 and 2 are shown with either
            // setting.
            EXPECT_EQ(d.IsDisplayed(), degree != 1 || shown) << degree;
            EXPECT_EQ(d.IsReported(), degree != 1 || shown) << degree;
        }
    }
    // Options are shared by the tests of the process, so the setting must not leak into the next
    // one.
    sitfix::SetOption(L"SHOW_DEGREE1_GEOMETRY", L"Нет");

    // The slots that read detection options need them loaded.
    sitfix::UnloadOptions();
    VTestKind d(1, 0);
    d.SetDegree(1);
    EXPECT_THROW(d.IsDisplayed(), std::runtime_error);
    EXPECT_THROW(d.GetSetSpeedsText(), std::runtime_error);
    int32_t score = 5;
    EXPECT_THROW(d.VerifyPenalty(score, 0, 0, 0), std::runtime_error);
    // Loaded again, because the calls above have just shown that they throw without options.
    sitfix::Options();
}

TEST(BasicOverstep, ScoreChecksLogTheirLines)
{
    sitfix::Options();
    // A pattern that each case copies, so that a degree or restriction set for one case does not
    // reach the next.
    VTestKind o(1, 1012);
    o.wayCoord = VWayCoord(5, 12.0f);
    o.value = 30;
    o.length = 4;

    struct Case
    {
        uint64_t degree;
        bool restricted;
        int32_t score;
        int32_t after;
        bool failed;
    };
    const Case cases[] = {
        {1, false, 5, 0, true},   // a penalty without a degree to earn it
        {3, false, 0, 0, true},   // a degree without a penalty
        {3, true, 50, 50, true},  // a restriction below 100
        {3, true, 120, 120, false},
        {2, false, 20, 20, false},
        {0, false, -3, -3, false},
    };
    for (const Case& c : cases)
    {
        VTestKind k = o;
        k.SetDegree(c.degree);
        if (c.restricted)
            Restrict(k);
        int32_t score = c.score;
        // Taken directly before the check, so that the lines counted are those of this one call.
        const size_t mark = LogMark();
        EXPECT_EQ(k.CheckScoreError(score), c.failed) << c.degree << " " << c.score;
        // The score is passed by reference and may be altered. Degree 1 with 5 is set to 0, while
        // a restriction with 50 is reported but keeps its 50.
        EXPECT_EQ(score, c.after);
        const auto lines = LogSince(mark);
        if (c.failed)
        {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], L"Ошибка вычисления баллов: " + k.GetDescription());
        }
        else
            EXPECT_TRUE(lines.empty());
    }

    VTestKind v = o;
    v.SetDegree(1);
    v.spdPrk = VSpeeds(120, 80);
    // Equal to the set speeds, so there is no reduction and its place in the logged line stays
    // blank.
    v.spdRestriction = v.spdPrk;
    const std::wstring head = L"Penalty table verification warning: 5 км 12 м (1012.00) Уш 1 30 4    "
                              L" Прк " + v.spdPrk.ToShortString() + L" ";
    struct Verify
    {
        int32_t norm, radius, wear;
        std::wstring tail;
    };
    // Parts without information are left out of the line: a norm or wear of 0, and a radius of 0
    // or 50000. A negative radius is still written.
    const Verify verifies[] = {
        {1520, 50000, 0, L"Норма 1520 Балл 40"},
        {0, 0, 3, L"Изн 3 Балл 40"},
        {0, -5, 0, L"R -5 Балл 40"},
        {1520, 650, 2, L"Норма 1520 R 650 Изн 2 Балл 40"},
    };
    // The table check takes effect under this instruction. Under ЦП-617, tried further down, it
    // returns false, keeps the score and logs nothing.
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    for (const Verify& c : verifies)
    {
        int32_t score = 40;
        const size_t mark = LogMark();
        EXPECT_TRUE(v.VerifyPenalty(score, c.norm, c.radius, c.wear));
        // The 40 points are taken away, as degree 1 may not carry a penalty; the logged line still
        // shows the former value.
        EXPECT_EQ(score, 0);
        const auto lines = LogSince(mark);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], head + c.tail);
    }
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    int32_t score = 40;
    const size_t mark = LogMark();
    EXPECT_FALSE(v.VerifyPenalty(score, 1520, 650, 2));
    EXPECT_EQ(score, 40);
    EXPECT_TRUE(LogSince(mark).empty());
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
}

TEST(BasicOverstep, Texts)
{
    sitfix::Options();
    VTestKind o(1, 1012.4);
    // 12.5 prints as 12 because a half goes to the even neighbour. The coordinate in brackets is
    // the rounded one, so 1012.4 appears as 1012.00.
    o.wayCoord = VWayCoord(5, 12.5f);
    o.value = 1520;
    o.length = 12.5;
    // Empty degree, amount, restriction and comment keep their blanks.
    EXPECT_EQ(o.GetDescription(), L"5 км 12 м (1012.00) Уш  1520 12.5   ");

    // Every part of the description is filled here: 99.6 appears as 100.00, metre 13.5 as 14, and
    // the prefix "з" stands directly before the short type name.
    VTestKind pit(5, 99.6);
    pit.wayCoord = VWayCoord(-1, 13.5f);
    pit.AddPrefix(L"з");
    pit.SetDegree(3);
    pit.value = 25;
    pit.length = 4;
    pit.AddComment(L"ис");
    // Passenger and restricted freight categories reduced: the two forms differ.
    pit.spdPrk = VSpeeds(140, 90);
    pit.spdPrk.SetSpeed(11, 120);
    pit.spdPrk.SetSpeed(12, 140);
    pit.spdRestriction = VSpeeds(100, 90);
    pit.spdRestriction.SetSpeed(11, 100);
    pit.spdRestriction.SetSpeed(12, 100);
    const VSpeeds reduction = VSpeeds::GetReduction(pit.spdPrk, pit.spdRestriction);
    // If both forms were equal for these speeds, the checks below could not tell which one the
    // instruction had selected.
    ASSERT_NE(reduction.ToShortString(), reduction.ToString());
    const std::wstring pitHead = L"-1 км 14 м (100.00) зПр.лв 3 25 4  ";
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");
    // The instruction picks the form of the speeds: short under ЦДИ-436/р, full under ЦП-617. The
    // same choice applies to the set speeds.
    EXPECT_EQ(pit.GetDescription(), pitHead + reduction.ToShortString() + L" ис");
    EXPECT_EQ(pit.GetSetSpeedsText(), pit.spdPrk.ToShortString());
    sitfix::SetOption(L"INSTRUCTION", L"ЦП-617");
    EXPECT_EQ(pit.GetDescription(), pitHead + reduction.ToString() + L" ис");
    EXPECT_EQ(pit.GetSetSpeedsText(), pit.spdPrk.ToString());
    sitfix::SetOption(L"INSTRUCTION", L"ЦДИ-436/р");

    struct Number
    {
        double value;
        const wchar_t* text;
    };
    // Six significant digits, with trailing zeros dropped and an exponent for large numbers:
    // 0.1234567 is cut to 0.123457 and 1234567 becomes 1.23457e+06. NaN and infinity print as
    // words and raise nothing.
    for (const Number& n : {Number{1520, L"1520"},
                            {12.5, L"12.5"},
                            {0.1234567, L"0.123457"},
                            {1234567, L"1.23457e+06"},
                            {-0.004, L"-0.004"},
                            {std::nan(""), L"nan"},
                            {-HUGE_VAL, L"-inf"}})
    {
        VTestKind k(1, 0);
        k.value = n.value;
        k.length = n.value;
        EXPECT_EQ(k.GetValueText(), n.text);
        EXPECT_EQ(k.GetLengthText(), n.text);
    }

    // Halves go to the even metre, so 12.5 gives 12 and 13.5 gives 14. A small negative value
    // keeps its sign and prints as "-0".
    for (const Number& n : {Number{12.5, L"12"}, {13.5, L"14"}, {0.4, L"0"}, {-0.4, L"-0"}})
    {
        VTestKind k(1, 0);
        k.wayCoord = VWayCoord(7, static_cast<float>(n.value));
        EXPECT_EQ(k.GetMetreText(), n.text);
        EXPECT_EQ(k.GetCoordMetreText(), n.text);
        EXPECT_EQ(k.GetWayCoordText(), L"7");
    }

    // A radius is printed from 650 up to 49999 in these rows, while 0, 0.5 and 50000 give a dash.
    for (const Number& n : {Number{0, L"-"}, {650, L"650"}, {49999, L"49999"}, {50000, L"-"},
                            {0.5, L"-"}})
    {
        VTestKind k(1, 0);
        k.bpd_radius = n.value;
        EXPECT_EQ(k.GetPassportRadiusText(), n.text) << n.value;
    }
    // Just zero is replaced by a dash here; a negative level is a real value and keeps its sign.
    for (const Number& n : {Number{0, L"-"}, {-35, L"-35"}, {100, L"100"}})
    {
        VTestKind k(1, 0);
        k.bpd_level = n.value;
        EXPECT_EQ(k.GetPassportLevelText(), n.text);
    }

    // A category the set speeds lack.
    VTestKind speeds(1, 0);
    Restrict(speeds);
    EXPECT_EQ(speeds.GetSetSpeedText(0), L"120");
    EXPECT_EQ(speeds.GetRestrictionSpeedText(0), L"60");
    EXPECT_EQ(speeds.GetRestrictionSpeedText(1), L"-"); // not lower
    EXPECT_EQ(speeds.GetSetSpeedText(2), L"-");
    // A restriction for a category without a set speed has nothing to be lower than, so the dash
    // stays.
    speeds.spdRestriction.SetSpeed(2, 40);
    EXPECT_EQ(speeds.GetRestrictionSpeedText(2), L"-");

    struct Type
    {
        uint32_t type;
        const wchar_t* typeName;
        const wchar_t* shortName;
    };
    // The long name depends on the upper bits, which add "м ис" or put "гр" in place of the basic
    // name. The short name looks at the basic type alone, so the first three rows agree. An
    // unknown type gives a single blank and an empty text.
    for (const Type& t : {Type{0x3000005, L"Пр.лв. м ис ", L"Пр.лв"},
                          {5, L"Пр.лв ", L"Пр.лв"},
                          {0x4000005, L" гр ", L"Пр.лв"},
                          {777, L" ", L""}})
    {
        VTestKind k(t.type, 0);
        EXPECT_EQ(k.GetTypeName(), t.typeName);
        EXPECT_EQ(k.GetShortName(), t.shortName);
    }

    VTestKind other(1, 0);
    EXPECT_EQ(other.GetOnSwitchText(), L"-");
    other.on_switch = true;
    EXPECT_EQ(other.GetOnSwitchText(), L"+");
    other.wayClass = -1;
    EXPECT_EQ(other.GetAprinfoNumberText(), L"-1");
    // The base class has no amount or further text of its own, so both are empty here.
    EXPECT_EQ(other.GetAmountText(), L"");
    EXPECT_EQ(other.GetExtraText(), L"");
}

TEST(BasicOverstep, TimeText)
{
    std::tm local{};
    // tm counts years from 1900 and months from 0, so month 1 is February.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 1;
    local.tm_mday = 2;
    local.tm_hour = 8;
    local.tm_min = 5;
    local.tm_sec = 3;
    // A negative value lets mktime find out itself whether summer time applies.
    local.tm_isdst = -1;
    // Built from local time, so the expected clock time holds in whatever time zone the test runs.
    const double seconds = static_cast<double>(std::mktime(&local));
    struct Case
    {
        double time;
        const wchar_t* text;
    };
    // The milliseconds have at least three digits, so 0.007 s prints as 007. A NaN or negative
    // time has no date: the fields are filled with zeros, and −1.5 keeps just its fraction as 500.
    for (const Case& c : {Case{seconds + 0.007, L"02.02.2026 08:05:03:007"},
                          {seconds + 0.9996, L"02.02.2026 08:05:03:1000"},
                          {std::numeric_limits<double>::quiet_NaN(), L"00.00.0000 00:00:00:000"},
                          {-1.5, L"00.00.0000 00:00:00:500"}})
    {
        VTestKind k(1, 0);
        k.time = c.time;
        EXPECT_EQ(k.GetTimeText(), c.text) << c.time;
    }
}

TEST(BasicOverstep, AttachSituation)
{
    sitfix::Options();
    VAprinfo a = sitfix::MakeAprinfo();
    a.bridgeList.Add(sitfix::Index(100, 125, 1));
    a.bridgeList.Add(sitfix::Index(200, 224.9, 1));
    a.bridgeList.Add(sitfix::Index(300, 350, 0));
    a.tonnelList.Add(sitfix::Index(2600, 2700, 2));
    a.insJointList.Add(sitfix::Label(2500.01));
    a.wayClassList.Add(sitfix::Index(1000, 2000, 3));
    auto testrun = sitfix::Range<VAprinfoTempSpeedRecord>(500, 600);
    testrun.reason_id = 9;
    a.speedTmpList.Add(testrun);
    auto other = sitfix::Range<VAprinfoTempSpeedRecord>(600, 700);
    other.reason_id = 13;
    a.speedTmpList.Add(other);
    auto subgrade = sitfix::Range<VAprinfoObjectDescrRecord>(800, 900);
    subgrade.isThere = true;
    a.subgradeList.Add(subgrade);
    // The lists are complete before the situation is built, so the test does not depend on whether
    // it copies them or refers to them.
    VSituation s(a);
    s.SetVps(L"ВЛ-1");
    s.SetCarOrientation(-1);
    s.SetMoveDirection(1);

    // Sets the coordinate apart from the range, since some of the facts are judged by the one and
    // some by the other.
    auto at = [&](double x, double start, double end)
    {
        VTestKind o(1, x);
        o.start = start;
        o.end = end;
        o.AttachSituation(s);
        return o;
    };
    // A range without length, for the facts where a single place is enough.
    auto point = [&](double x) { return at(x, x, x); };

    const VTestKind first = point(600.2);
    EXPECT_EQ(first.GetAprinfoText2(), L"ВЛ-1");
    EXPECT_EQ(first.GetAprinfoText1(), L"10801");
    EXPECT_EQ(first.GetAprinfoText3(), L"2");
    EXPECT_EQ(first.GetCarOrientation(), -1);
    EXPECT_EQ(first.GetMoveDirection(), 1);
    EXPECT_EQ(first.GetPassportRadius(), 600);
    EXPECT_EQ(first.GetPassportLevel(), 100);
    EXPECT_EQ(first.GetKmDivisionIndex(), 0u); // km 4, first division
    // The way class range begins at 1000, so 600.2 has none and −1 is shown; 1500 lies inside and
    // gets 3.
    EXPECT_EQ(first.GetAprinfoNumber(), -1);
    EXPECT_EQ(first.GetAdminSectionPostfix(), L"0");
    EXPECT_EQ(point(1500).GetAprinfoNumber(), 3);
    // Two numbers are packed into 64 bits; here the lower 32 bits and the upper 32 bits hold 1
    // each.
    EXPECT_EQ(point(1600).GetKmDivisionIndex(), 1u + (uint64_t(1) << 32));

    // Bridges and tunnels of at least 25 m with a value.
    EXPECT_TRUE(point(110).onBridgeOrTunnel);
    // The first bridge is 25 m long and counts. This one has 24.9 m and is too short, and the one
    // at 300 is long enough but has the value 0.
    EXPECT_FALSE(point(210).onBridgeOrTunnel);
    EXPECT_FALSE(point(310).onBridgeOrTunnel);
    EXPECT_TRUE(point(2650).onBridgeOrTunnel);

    // Insulated joints at 1100 and 2500.01, 6 m each way.
    EXPECT_TRUE(point(1094).nearInsJoint);
    EXPECT_TRUE(point(1106).nearInsJoint);
    EXPECT_FALSE(point(1093).nearInsJoint);
    // The fraction decides: 2494 is 6.01 m from the joint at 2500.01 and 2506 is 5.99 m.
    EXPECT_FALSE(point(2494).nearInsJoint);
    EXPECT_TRUE(point(2506).nearInsJoint);

    // The chamfered joint [1400, 1401], 10 m from the range.
    EXPECT_TRUE(at(1415, 1411, 1420).nearChamJoint);
    EXPECT_TRUE(at(1385, 1390.4, 1380).nearChamJoint);
    EXPECT_FALSE(at(1415, 1412, 1420).nearChamJoint);

    // The switch "1/11" at 300.
    EXPECT_TRUE(at(300, 295, 305).IsOnSwitch());
    EXPECT_FALSE(at(1000, 995, 1005).IsOnSwitch());

    // Reason 9 makes the section a test run of kind 1. Reason 13 is stored too but leaves the kind
    // at 0, and a place without temporary speeds has reason 0.
    const VTestKind testrun9 = point(550);
    EXPECT_EQ(testrun9.testrunKind, 1);
    EXPECT_EQ(testrun9.tempSpeedReason, 9);
    const VTestKind reason13 = point(650);
    EXPECT_EQ(reason13.testrunKind, 0);
    EXPECT_EQ(reason13.tempSpeedReason, 13);
    EXPECT_EQ(point(750).tempSpeedReason, 0);

    EXPECT_TRUE(point(850).onSubgrade);
    EXPECT_FALSE(point(950).onSubgrade);

    // Beyond the described way the section texts carry a message instead of a number, and the
    // division index is the same marker as in an overstep with no situation attached.
    const VTestKind outside = point(3500);
    EXPECT_EQ(outside.GetAdminSectionString(), L"Выход за пределы направления");
    EXPECT_EQ(outside.GetAdminSectionPostfix(), L"Выход за пределы направления");
    EXPECT_EQ(outside.GetKmDivisionIndex(), NO_KM_DIVISION_INDEX);
    EXPECT_EQ(VTestKind(1, 0).GetKmDivisionIndex(), NO_KM_DIVISION_INDEX);
}
