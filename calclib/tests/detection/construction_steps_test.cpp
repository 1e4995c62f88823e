// The shared steps of overstep construction on their own: the lowering loop,
// the closeness tables and rules, and the test-run and passport-level
// conditions against their rows typed here once.
#include "calclib/detection/overstep_construction.h"
#include "calclib/detection/test_run_conditions.h"
#include "calclib/tests/norms/norm_fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Hands literal speed sets and values to the lowering loops, the closeness rules and the run
// conditions, and compares the outcome with numbers typed here. Most of the norms depend on the
// instruction in the detection options, so a test switches the options before it checks another
// instruction's rows. The test-run rows are checked twice: as table entries through RowsOf, and by
// result, where RowsHold evaluates the typed rows next to Check. The total-restriction flag comes
// from a profile file, so that variant runs in a child process which the parent test starts.
const std::filesystem::path& constructionStepsProfile = testprofile::Profile();

class ConstructionSteps : public normfix::NormOptionsTest
{
};

// Both speed fields get the same set, so a closeness rule sees the same speeds whichever of the
// two it reads.
VBasicOverstep StepsRecord(const VSpeeds& set, double value)
{
    VBasicOverstep o;
    o.spdPrk = set;
    o.spdRestriction = set;
    o.value = value;
    o.length = 4;
    return o;
}

// The rows of a test-run table: highest speed above (-1: any), the test
// ("T" the total-restriction flag, ">=" or ">") and its threshold.
struct StepsRuleRow
{
    int32_t above;
    std::string test;
    // Compared with a value already rounded to a whole number. In a "T" row it is not compared at
    // all, but it still has to equal the rule's own threshold of 0.
    double threshold;
};

// Turns the rules into the typed form, so that a mismatch prints as readable rows. Any test other
// than TotalRestrict and AtLeast comes out as ">", so a new kind of test needs its own branch
// here.
std::vector<StepsRuleRow> RowsOf(std::span<const VTestRunRule> rules)
{
    std::vector<StepsRuleRow> rows;
    for (const VTestRunRule& r : rules)
        rows.push_back({r.speedAbove,
                        r.test == VTestRunRule::TotalRestrict ? "T"
                        : r.test == VTestRunRule::AtLeast     ? ">="
                                                              : ">",
                        r.threshold});
    return rows;
}

// Lets EXPECT_EQ compare whole vectors of rows. Exact comparison of the thresholds is fine, as
// they are constants and not computed.
bool operator==(const StepsRuleRow& a, const StepsRuleRow& b)
{
    return a.above == b.above && a.test == b.test && a.threshold == b.threshold;
}

// Found by gtest through the argument's namespace, so it has to stay in the same namespace as
// StepsRuleRow.
void PrintTo(const StepsRuleRow& r, std::ostream* os)
{
    *os << "{" << r.above << " " << r.test << " " << r.threshold << "}";
}

// Whether the rows hold for the highest speed and value, flag as given.
bool RowsHold(const std::vector<StepsRuleRow>& rows, int32_t top, double value, bool flag)
{
    // One holding row is enough, and a row that fails passes the question on to the next. With
    // TWIST_436P, 18 at speed 61 holds by the first row; 20 at speed 60 skips that row, is not
    // above 20 in the second and fails the rest.
    for (const StepsRuleRow& r : rows)
    {
        // The bound is strict: a highest speed of 60 does not take the row of 60, 61 does.
        if (r.above >= 0 && !(top > r.above))
            continue;
        // A "T" row ignores the value and answers with the flag. While the flag is off, the lower
        // rows still decide: 21 at 140 holds in TWIST_KIND13 by the row above 40.
        if (r.test == "T" ? flag : r.test == ">=" ? value >= r.threshold : value > r.threshold)
            return true;
    }
    return false;
}

// The rows run from the highest speed down. RowsHold would give the same answer in any order, but
// the comparison with RowsOf needs exactly this one.
const std::vector<StepsRuleRow> TWIST_436P = {{60, ">=", 18}, {40, ">", 20}, {15, ">", 25}, {-1, ">", 30}};
const std::vector<StepsRuleRow> TWIST_KIND13 = {{60, "T", 0}, {40, ">", 20}, {25, ">", 25}, {-1, ">", 30}};
const std::vector<StepsRuleRow> TWIST_KIND2 = {{50, "T", 0}, {25, ">", 20}, {15, ">", 25}, {-1, ">", 30}};
const std::vector<StepsRuleRow> TWIST_KIND4 = {{70, "T", 0}, {50, ">", 20}, {25, ">", 25}, {-1, ">", 30}};
// The level has a row more than the twist, so the two part at low speeds: 26 at speed 20 holds for
// the twist (above 25) but not for the level (above 30).
const std::vector<StepsRuleRow> LEVEL_436P = {
    {60, ">=", 18}, {40, ">", 20}, {25, ">", 25}, {15, ">", 30}, {-1, ">", 40}};
const std::vector<StepsRuleRow> LEVEL_KIND13 = {{60, "T", 0}, {40, ">", 20}, {25, ">", 30}, {-1, ">", 40}};
const std::vector<StepsRuleRow> LEVEL_KIND2 = {{50, "T", 0}, {25, ">", 20}, {15, ">", 30}, {-1, ">", 40}};
const std::vector<StepsRuleRow> LEVEL_KIND4 = {{70, "T", 0}, {50, ">", 20}, {25, ">", 30}, {-1, ">", 40}};

// Every condition built with each speed and value against the typed rows.
void ExpectTestRunConditions(bool instruction436p, bool flag)
{
    struct KindRows
    {
        int32_t kind;
        const std::vector<StepsRuleRow>* twist;
        const std::vector<StepsRuleRow>* level;
    };
    // Kinds 0 and 5 have no rows outside 436/р, so nothing may hold for them. The entries of kinds
    // point at this vector, so it has to outlive them.
    const std::vector<StepsRuleRow> none;
    std::vector<KindRows> kinds;
    // Under 436/р the kind makes no difference: 0 to 5 all expect the same two tables.
    if (instruction436p)
        for (int32_t kind = 0; kind <= 5; ++kind)
            kinds.push_back({kind, &TWIST_436P, &LEVEL_436P});
    else
        kinds = {{0, &none, &none},
                 {1, &TWIST_KIND13, &LEVEL_KIND13},
                 {2, &TWIST_KIND2, &LEVEL_KIND2},
                 {3, &TWIST_KIND13, &LEVEL_KIND13},
                 {4, &TWIST_KIND4, &LEVEL_KIND4},
                 {5, &none, &none}};
    for (const KindRows& k : kinds)
    {
        // The rows are compared before the results, so a changed table shows up as a row
        // difference ahead of the many failing checks it causes.
        EXPECT_EQ(RowsOf(DistortionTestRunRules(instruction436p, k.kind)), *k.twist) << k.kind;
        EXPECT_EQ(RowsOf(LevelTestRunRules(instruction436p, k.kind)), *k.level) << k.kind;
        // The speeds lie on each row bound and one above it, which catches a bound that turns from
        // strict to inclusive.
        for (int32_t top : {10, 15, 16, 25, 26, 40, 41, 50, 51, 60, 61, 70, 71, 140})
            for (double value : {17.4, 17.5, 18.0, 20.0, 20.5, 21.0, 25.0, 26.0, 30.0, 31.0, 40.0,
                                 41.0, -31.0})
            {
                const VSpeeds speeds(top, top);
                // Halves round up: 17.4 gives 17 and misses the ">= 18" row, 17.5 gives 18 and
                // meets it. The sign stays, so a twist of -31 exceeds no threshold.
                const double a = std::floor(value + 0.5);
                EXPECT_EQ(VDistortionConditionTestRun(speeds, k.kind).Check(value, 5),
                          RowsHold(*k.twist, top, a, flag))
                    << k.kind << " " << top << " " << value;
                // The level drops the sign, but only after rounding: -31 counts as 31. The order
                // matters for negative halves, as -30.5 rounds to -30 and gives 30, while taking
                // the size first would give 31.
                const double d = std::fabs(std::floor(value + 0.5));
                EXPECT_EQ(VLevelConditionTestRun(speeds, k.kind, 0).Check(value, 5),
                          RowsHold(*k.level, top, d, flag))
                    << k.kind << " " << top << " " << value;
            }
    }
}
} // namespace

TEST_F(ConstructionSteps, LoweringStopsWhereTheTestFailsOrNothingChanges)
{
    UseOptions("ЦДИ-436/р");
    // Down the ladder while the test holds.
    VSpeeds speeds(140, 90, 90);
    int rounds = 0;
    EXPECT_TRUE(LowerSpeeds(speeds, VSpeedStep::Ladder, 0,
                            [&](const VSpeeds& s)
                            {
                                ++rounds;
                                return s.GetMaxSpeed() > 100;
                            }));
    EXPECT_EQ(speeds, VSpeeds(100, 80, 80));
    // Two calls hold and lower the set; the third sees 100, fails and ends the loop. The test is
    // thus asked once more than the set is lowered.
    EXPECT_EQ(rounds, 3);
    // By 5 down to 0, never below.
    speeds = VSpeeds(12, 7);
    // The test always holds, so only the floor can end this loop. Neither 12 nor 7 is a multiple
    // of 5, so the last step has to be cut off at 0.
    EXPECT_TRUE(LowerSpeeds(speeds, VSpeedStep::By5, 0, [](const VSpeeds&) { return true; }));
    EXPECT_EQ(speeds, VSpeeds(0, 0));
    // Not above the floor, or an unset highest speed: no round.
    speeds = VSpeeds(15, 15);
    EXPECT_FALSE(LowerSpeeds(speeds, VSpeedStep::Ladder, 15, [](const VSpeeds&) { return true; }));
    speeds = VSpeeds(-1);
    EXPECT_FALSE(LowerSpeeds(speeds, VSpeedStep::By5, 0, [](const VSpeeds&) { return true; }));
    // Before: a set whose highest speed no rung carries (category 3 alone
    // here) came back unchanged from the ladder forever.
    speeds = VSpeeds();
    speeds.SetSpeed(3, 80);
    // The test never fails here, so the loop has to notice by itself that a step changed nothing.
    EXPECT_FALSE(LowerSpeeds(speeds, VSpeedStep::Ladder, 0, [](const VSpeeds&) { return true; }));
    EXPECT_EQ(speeds.GetSpeed(3), 80);
    // The limit loop: down the ladder while above the limit; none unset.
    speeds = VSpeeds(140, 90, 90);
    LowerSpeedsToLimit(speeds, 60);
    EXPECT_EQ(speeds, VSpeeds(60, 60, 60));
    speeds = VSpeeds(140, 90, 90);
    // A limit of -1 lies below every speed; compared as a plain number it would drag the set down
    // the ladder.
    LowerSpeedsToLimit(speeds, -1);
    EXPECT_EQ(speeds, VSpeeds(140, 90, 90));
}

TEST_F(ConstructionSteps, CloseToUpperTableRows)
{
    struct Row
    {
        // A low bound of -1 marks a band that no speed belongs to, as for freight in the first
        // row.
        int32_t pLow, pHigh, fLow, fHigh;
        double rich[2], pit[2], twist[2], level[2], richLong[2];
    };
    // The last row takes passenger speeds from 15 but freight from 16, so a freight speed of 15
    // finds no row by itself.
    const Row rows[] = {
        {121, 140, -1, -1, {15, 15}, {15, 15}, {12, 12}, {15, 16}, {24, 25}},
        {61, 120, 61, 90, {24, 25}, {19, 20}, {15, 16}, {19, 20}, {33, 35}},
        {41, 60, 41, 60, {33, 35}, {24, 25}, {19, 20}, {24, 25}, {37, 40}},
        {15, 40, 16, 40, {37, 40}, {28, 30}, {24, 25}, {28, 30}, {46, 50}},
    };
    const auto table = CloseToUpperTable();
    // Stops the test on a different row count, since the loop below indexes both tables together.
    ASSERT_EQ(table.size(), std::size(rows));
    auto closed = [](const VInterval& i, const double (&r)[2])
    { return i.begin == r[0] && i.end == r[1] && i.beginClosed && i.endClosed; };
    auto band = [](const SpeedRange& b, int32_t lo, int32_t hi)
    {
        // An empty band must not contain the unset speed either, or a set without a freight speed
        // would match the first row.
        if (lo < 0)
            return b.low == UNSET_SPEED && !b.Contains(100) && !b.Contains(UNSET_SPEED);
        return b.low == lo && b.high == hi && b.lowIncluded && b.highIncluded;
    };
    for (size_t i = 0; i < table.size(); ++i)
    {
        const VCloseToUpperRow& t = table[i];
        const Row& r = rows[i];
        EXPECT_TRUE(band(t.passenger, r.pLow, r.pHigh)) << i;
        EXPECT_TRUE(band(t.freight, r.fLow, r.fHigh)) << i;
        EXPECT_TRUE(closed(t.rich, r.rich)) << i;
        EXPECT_TRUE(closed(t.pit, r.pit)) << i;
        EXPECT_TRUE(closed(t.distortion, r.twist)) << i;
        EXPECT_TRUE(closed(t.level, r.level)) << i;
        EXPECT_TRUE(closed(t.richLong, r.richLong)) << i;
    }
}

TEST_F(ConstructionSteps, CloseToUpperByTableAndByNorm)
{
    struct Case
    {
        VSpeeds set;
        double value;
        bool close;
    };
    // At 140/90 the passenger speed picks row 1, whose pit interval is the single value 15, so 16
    // is already out. At 100/50 row 2 gives 19 to 20, and 24 fails although the freight row would
    // take it.
    const Case cases[] = {
        {VSpeeds(140, 90), 15, true},
        {VSpeeds(140, 90), 16, false},
        // The passenger band of row 2 comes before the freight band of 3.
        {VSpeeds(100, 50), 20, true},
        {VSpeeds(100, 50), 24, false},
        // Freight alone finds row 2.
        {VSpeeds(200, 90), 19, true},
        // 141 and above with freight outside every band: never.
        {VSpeeds(141, 100), 15, false},
        {VSpeeds(250, 95), 20, false},
        {VSpeeds(15, 15), 28, true},
        {VSpeeds(), 15, false},
    };
    for (const Case& c : cases)
    {
        VBasicOverstep o = StepsRecord(c.set, c.value);
        // Set beforehand, so that a false result must have been written by the rule and not left
        // over.
        o.closeToUpper = true;
        SetCloseToUpperByTable(o, &VCloseToUpperRow::pit);
        EXPECT_EQ(o.closeToUpper, c.close) << c.set.ToString() << " " << c.value;
    }

    // Bounds 15 and 20: ceil(18.75 - 0.5) = 19.
    VBasicOverstep o = StepsRecord(VSpeeds(100, 80), 19);
    // The lower edge lies three quarters of the way from 15 to 20, before rounding. The value has
    // to exceed 19, so 19 itself is not close.
    SetCloseToUpperByNorm(o, VInterval(15, 20, false, true));
    EXPECT_FALSE(o.closeToUpper);
    o.value = 19.5;
    SetCloseToUpperByNorm(o, VInterval(15, 20, false, true));
    EXPECT_TRUE(o.closeToUpper);
    // No norm applies: not close.
    o.value = 30;
    // The flag is still true from the call before, so this also shows that it gets cleared.
    SetCloseToUpperByNorm(o, VInterval(0, 0, false, false));
    EXPECT_FALSE(o.closeToUpper);
}

TEST_F(ConstructionSteps, TestRunConditionsFollowTheirRows)
{
    ExpectTestRunConditions(true, false);
    // The conditions take no instruction argument, so the options have to change before the rows
    // of the other instruction are expected.
    UseOptions("ЦП-617");
    ExpectTestRunConditions(false, false);
    // Without a main speed nothing holds.
    VSpeeds highSpeedOnly;
    // The value 50 used below exceeds every threshold, so a false result can only come from the
    // missing main speed.
    highSpeedOnly.SetSpeed(4, 200);
    EXPECT_FALSE(VDistortionConditionTestRun(highSpeedOnly, 1).Check(50, 5));
    EXPECT_FALSE(VLevelConditionTestRun(highSpeedOnly, 1, 0).Check(50, 5));
    // The level's reference offset.
    EXPECT_FALSE(VLevelConditionTestRun(VSpeeds(20, 20), 1, 10).Check(45, 5));
    // At speed 20 the last level row applies, above 40: 45 less the reference 10 is 35 and fails,
    // 45 against 0 holds.
    EXPECT_TRUE(VLevelConditionTestRun(VSpeeds(20, 20), 1, 0).Check(45, 5));
    // The pit's: above 30 after rounding, whatever the speeds.
    EXPECT_TRUE(VPitConditionTestRun().Check(30.5, 1));
    // 30.5 rounds to 31 and holds, 30.4 rounds to 30 and does not.
    EXPECT_FALSE(VPitConditionTestRun().Check(30.4, 1));
    // Comparisons with NaN are false, so it must not trigger a restriction; a condition rewritten
    // as a negated comparison would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(VPitConditionTestRun().Check(nan, 1));
    EXPECT_FALSE(VDistortionConditionTestRun(VSpeeds(140, 90), 1).Check(nan, 5));
    EXPECT_FALSE(VLevelConditionTestRun(VSpeeds(140, 90), 1, 0).Check(nan, 5));
}

TEST_F(ConstructionSteps, TestRunConditionsWithTotalRestriction)
{
    const auto root = testprofile::MakeTempFolder("testrun");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "TEST_RUN_TOTAL_RESTRICT=1\n");
    // The child is named with its DISABLED_ prefix, which keeps it out of an ordinary run where
    // the flag is not set.
    EXPECT_EQ(testprofile::RunChildTest("ConstructionSteps.DISABLED_TotalRestrictChild", root), 0);
    std::filesystem::remove_all(root);
}

TEST_F(ConstructionSteps, DISABLED_TotalRestrictChild)
{
    // The 436/р tables have no "T" row, so the flag must change nothing here. Under ЦП-617 it
    // makes even 17.4 hold at speed 61 for kinds 1 to 3.
    ExpectTestRunConditions(true, true);
    UseOptions("ЦП-617");
    ExpectTestRunConditions(false, true);
    // Left after the checks as proof that the child test ran: gtest can also exit with 0 when its
    // filter matches no test.
    testprofile::MarkChildRan();
}

TEST_F(ConstructionSteps, PassportLevelCondition)
{
    // Above 15 at 101-140, above 25 up to 60.
    EXPECT_TRUE(VPassportLevelCondition(VSpeeds(140, 90), 0).Check(-15.6, 0));
    // 15.4 rounds to 15, which is not above 15, while -15.6 in the line before counts by its size.
    EXPECT_FALSE(VPassportLevelCondition(VSpeeds(140, 90), 0).Check(15.4, 0));
    EXPECT_TRUE(VPassportLevelCondition(VSpeeds(140, 90), 1).Check(15, 0));
    EXPECT_FALSE(VPassportLevelCondition(VSpeeds(60, 60), 0).Check(25, 0));
    VSpeeds highSpeedOnly;
    highSpeedOnly.SetSpeed(4, 200);
    EXPECT_FALSE(VPassportLevelCondition(highSpeedOnly, 0).Check(50, 0));
    EXPECT_FALSE(
        VPassportLevelCondition(VSpeeds(140, 90), 0).Check(std::numeric_limits<double>::quiet_NaN(), 0));
}
