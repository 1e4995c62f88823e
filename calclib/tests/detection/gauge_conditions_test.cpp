// Gauge widening and narrowing conditions: the table row of the degree,
// corrected by the instruction in force, against the rounded deviation.
#include "calclib/detection/gauge_conditions.h"

#include "baselib/interval.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The passenger speed and a freight speed that the tables' freight bands
// hold.
VSpeeds GaugeTestSpeeds(int32_t top)
{
    // Sets categories 0 and 1 and touches no other. A top of 250 gives 250 and 85, a top of 50
    // gives 50 and 50, so the freight speed never exceeds the passenger speed.
    VSpeeds speeds;
    speeds.SetSpeed(0, top);
    speeds.SetSpeed(1, std::min(top, 85));
    return speeds;
}

// The deviations d in [from, to] that the widening condition accepts for
// width norm + d, as a text of the accepted run's ends ("a..b", "-" for
// none); runs that are not contiguous show as "a..b,c..d".
template <class Accepts> std::string AcceptedDeviations(int from, int to, Accepts accepts)
{
    std::string text;
    int runStart = 0;
    bool inRun = false;
    // The loop takes one step past the end so that a run still open there gets closed: with to =
    // 40 and everything from 9 accepted, the step at 41 writes "9..40". The test of d comes first,
    // so the condition is never asked about 41.
    for (int d = from; d <= to + 1; ++d)
    {
        const bool ok = d <= to && accepts(d);
        if (ok && !inRun)
            runStart = d, inRun = true;
        else if (!ok && inRun)
        {
            // The last accepted deviation is the one before the current step. A run of one value
            // therefore shows both ends alike, as "10..10".
            text += (text.empty() ? "" : ",") + std::to_string(runStart) + ".." +
                    std::to_string(d - 1);
            inRun = false;
        }
    }
    return text.empty() ? "-" : text;
}

// The instruction option and both debug values are global, so they outlive a test. They are put
// back after each test, which lets a test change them freely and fail halfway without affecting
// the next one.
class GaugeConditions : public ::testing::Test
{
protected:
    void SetUp() override { sitfix::Options(); }
    void TearDown() override
    {
        WIDEN_WEAR_EXPERIMENTAL::Instance().value = false;
        OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value = false;
        sitfix::Options();
    }
};
} // namespace

// Above 1548 mm the table is bypassed: 1548.6 rounds to 1549 and is accepted over 1000 m, a length
// the table's rows do not hold. Only degree 4 may claim it, so one place does not get several
// degrees. A width that is not a number is rejected for every degree.
TEST_F(GaugeConditions, AboveTheLimitOnlyDegreeFour)
{
    const VSpeeds fast = GaugeTestSpeeds(250);
    for (uint64_t degree = 1; degree <= 4; ++degree)
    {
        const VWidenCondition c(degree, fast, 1520, 1520, 50000, 0);
        EXPECT_EQ(c.Check(1548.6, 1000), degree == 4) << degree;
        EXPECT_FALSE(c.Check(std::nan(""), 1)) << degree;
    }
    // 1548.4 goes through the table, and so does 1548.9 when values are cut.
    const VInterval& row4 = FindWidenNorm(4, fast, 1520, 50000);
    const VWidenCondition four(4, fast, 1520, 1520, 50000, 0);
    // 1548.4 rounds to 1548, which is 28 mm over the norm and not above the limit. The expected
    // answer is taken from the looked-up row, so this line checks that the condition uses the row
    // and not what the row holds.
    EXPECT_EQ(four.Check(1548.4, 10), row4.Contains(28));
    EXPECT_FALSE(four.Check(1548.4, 1000)) << "the table's runs end at 300 m";
    // With values cut instead of rounded, 1548.9 becomes 1548 and stays with the table, where the
    // 1000 m length rejects it. Rounded, it would be 1549 and accepted.
    OVERSTEP_VALUE_ROUND_TO_LESS::Instance().value = true;
    EXPECT_FALSE(four.Check(1548.9, 1000));

    // Without a passenger or freight speed nothing is an overstep.
    VSpeeds emptyFreightOnly;
    // Only category 2 has a speed here. The widths 1560 and 1500 lie far from the norm, so the
    // missing speeds are what makes both conditions refuse.
    emptyFreightOnly.SetSpeed(2, 90);
    EXPECT_FALSE(VWidenCondition(4, emptyFreightOnly, 1520, 1520, 50000, 0).Check(1560, 10));
    EXPECT_FALSE(VNarrowCondition(4, emptyFreightOnly, 1520, 1520, 50000, false).Check(1500, 10));
}

TEST_F(GaugeConditions, RowsByInstruction)
{
    // One row is one condition swept over all deviations. The wear is used by widening rows only
    // and the sleepers flag by narrowing rows only; in the other kind of row the value has no
    // effect.
    struct Case
    {
        const char* name;
        const wchar_t* instruction;
        bool widen;
        uint64_t degree;
        int32_t top;
        // Passed as both norm arguments of the condition and also used as the origin of the
        // deviations, so 9 on a norm of 1520 stands for a width of 1529 when widening and 1511
        // when narrowing.
        double norm;
        double radius;
        double wear;
        bool sleepers;
        bool experimental;
        // Deviations in whole mm between -2 and 40 accepted over 10 m.
        const char* accepted;
    };
    // An upper end of 40 is the end of the sweep, not of the table row. Neighbouring degrees
    // should be read together: at 140 km/h on 1524 with wear 3 and the experimental value, degree
    // 1 takes 10..13, degree 2 takes 14..16, degree 3 nothing and degree 4 starts at 17 as without
    // wear. The allowance moves the lower degrees' bounds but never delays degree 4. A wear of 30
    // also stops at 16.
    const Case cases[] = {
        // "ЦП-617": no degree-2 overstep on a curve below 1200 m.
        {"617 widen 2, R 1199", L"ЦП-617", true, 2, 120, 1520, 1199, 0, false, false, "-"},
        {"617 widen 2, R 1200", L"ЦП-617", true, 2, 120, 1520, 1200, 0, false, false, "9..14"},
        {"617 narrow 2, R 1199", L"ЦП-617", false, 2, 120, 1520, 1199, 0, false, false, "-"},
        {"617 narrow 2, R 1200", L"ЦП-617", false, 2, 120, 1520, 1200, 0, false, false, "5..6"},
        // Degree-2 widening from 10 mm at up to 50 km/h, unless the norm is 1540.
        {"617 widen 2 at 50", L"ЦП-617", true, 2, 50, 1520, 50000, 0, false, false, "11..20"},
        {"617 widen 2 at 51", L"ЦП-617", true, 2, 51, 1520, 50000, 0, false, false, "9..20"},
        {"617 widen 2 at 50, 1540", L"ЦП-617", true, 2, 50, 1540, 50000, 0, false, false, "7..8"},
        {"617 widen 3 at 50", L"ЦП-617", true, 3, 50, 1520, 50000, 0, false, false, "21..26"},
        // 1520 mm sleepers shift every narrowing row by 2 mm.
        {"617 narrow 1 plain", L"ЦП-617", false, 1, 120, 1520, 50000, 0, false, false, "-"},
        {"617 narrow 1 sleepers", L"ЦП-617", false, 1, 120, 1520, 50000, 0, true, false, "-"},
        {"617 narrow 2 plain", L"ЦП-617", false, 2, 120, 1520, 50000, 0, false, false, "5..6"},
        {"617 narrow 2 sleepers", L"ЦП-617", false, 2, 120, 1520, 50000, 0, true, false, "7..8"},
        {"617 narrow 3 plain", L"ЦП-617", false, 3, 120, 1520, 50000, 0, false, false, "7..8"},
        {"617 narrow 3 sleepers", L"ЦП-617", false, 3, 120, 1520, 50000, 0, true, false, "9..10"},
        {"617 narrow 4 plain", L"ЦП-617", false, 4, 120, 1520, 50000, 0, false, false, "9..40"},
        {"617 narrow 4 sleepers", L"ЦП-617", false, 4, 120, 1520, 50000, 0, true, false, "11..40"},
        // "ЦДИ-436/р": the wear allowance at 61-140 km/h on 1520 and 1524.
        {"436 widen 1 plain", L"ЦДИ-436/р", true, 1, 140, 1524, 50000, 0, false, false, "10..10"},
        {"436 widen 1 wear 3", L"ЦДИ-436/р", true, 1, 140, 1524, 50000, 3, false, false, "10..13"},
        {"436 widen 1 wear 3 exp", L"ЦДИ-436/р", true, 1, 140, 1524, 50000, 3, false, true, "10..13"},
        {"436 widen 1 wear 30 exp", L"ЦДИ-436/р", true, 1, 140, 1524, 50000, 30, false, true, "10..16"},
        {"436 widen 2 plain", L"ЦДИ-436/р", true, 2, 140, 1524, 50000, 0, false, false, "11..14"},
        {"436 widen 2 wear 3", L"ЦДИ-436/р", true, 2, 140, 1524, 50000, 3, false, false, "14..14"},
        {"436 widen 2 wear 3 exp", L"ЦДИ-436/р", true, 2, 140, 1524, 50000, 3, false, true, "14..16"},
        {"436 widen 3 plain", L"ЦДИ-436/р", true, 3, 140, 1524, 50000, 0, false, false, "15..16"},
        {"436 widen 3 wear 3", L"ЦДИ-436/р", true, 3, 140, 1524, 50000, 3, false, false, "15..16"},
        {"436 widen 3 wear 3 exp", L"ЦДИ-436/р", true, 3, 140, 1524, 50000, 3, false, true, "-"},
        {"436 widen 3 wear 30", L"ЦДИ-436/р", true, 3, 140, 1524, 50000, 30, false, false, "-"},
        {"436 widen 4 plain", L"ЦДИ-436/р", true, 4, 140, 1524, 50000, 0, false, false, "17..40"},
        {"436 widen 4 wear 3", L"ЦДИ-436/р", true, 4, 140, 1524, 50000, 3, false, false, "17..40"},
        {"436 widen 3 wear 3, 1530", L"ЦДИ-436/р", true, 3, 140, 1530, 50000, 3, false, true, "12..12"},
        {"436 widen 3 plain, 1530", L"ЦДИ-436/р", true, 3, 140, 1530, 50000, 0, false, true, "12..12"},
        {"436 widen 1 plain at 141", L"ЦДИ-436/р", true, 1, 141, 1524, 50000, 0, false, false, "10..12"},
        {"436 widen 1 wear 3 at 141", L"ЦДИ-436/р", true, 1, 141, 1524, 50000, 3, false, false, "10..12"},
        // Sleeper allowances of the narrowing by speed band.
        {"436 narrow 3 plain at 140", L"ЦДИ-436/р", false, 3, 140, 1520, 50000, 0, false, false, "8..8"},
        {"436 narrow 3 sleepers at 140", L"ЦДИ-436/р", false, 3, 140, 1520, 50000, 0, true, false, "8..10"},
        {"436 narrow 4 plain at 140", L"ЦДИ-436/р", false, 4, 140, 1520, 50000, 0, false, false, "9..40"},
        {"436 narrow 4 sleepers at 140", L"ЦДИ-436/р", false, 4, 140, 1520, 50000, 0, true, false, "11..40"},
        {"436 narrow 3 plain at 150", L"ЦДИ-436/р", false, 3, 150, 1520, 50000, 0, false, false, "8..8"},
        {"436 narrow 3 sleepers at 150", L"ЦДИ-436/р", false, 3, 150, 1520, 50000, 0, true, false, "9..10"},
        {"436 narrow 2 plain at 180", L"ЦДИ-436/р", false, 2, 180, 1520, 50000, 0, false, false, "5..6"},
        {"436 narrow 2 sleepers at 180", L"ЦДИ-436/р", false, 2, 180, 1520, 50000, 0, true, false, "6..7"},
        {"436 narrow 1 plain at 220", L"ЦДИ-436/р", false, 1, 220, 1520, 50000, 0, false, false, "-"},
        {"436 narrow 1 sleepers at 220", L"ЦДИ-436/р", false, 1, 220, 1520, 50000, 0, true, false, "-"},
    };
    for (const Case& c : cases)
    {
        // The option and the debug value are set before the sweep, because the conditions are
        // built inside it. Both are assigned for every row, so nothing carries over from the row
        // before.
        sitfix::SetOption(L"INSTRUCTION", c.instruction);
        WIDEN_WEAR_EXPERIMENTAL::Instance().value = c.experimental;
        const VSpeeds speeds = GaugeTestSpeeds(c.top);
        const std::string accepted = AcceptedDeviations(
            -2, 40,
            [&](int d)
            {
                // The width moves away from the norm in the tested direction, so a positive
                // deviation means "worse" for both kinds. The -2 and -1 steps try the opposite
                // side. The length of 10 m is short enough not to decide the result.
                if (c.widen)
                    return VWidenCondition(c.degree, speeds, c.norm, c.norm, c.radius, c.wear)
                        .Check(c.norm + d, 10);
                return VNarrowCondition(c.degree, speeds, c.norm, c.norm, c.radius, c.sleepers)
                    .Check(c.norm - d, 10);
            });
        EXPECT_EQ(accepted, c.accepted) << c.name;
    }
}

TEST_F(GaugeConditions, RunLengths)
{
    // The widths are well inside degree 4 (20 mm narrow, 26 mm wide), so the run length alone
    // decides. 1546 also stays below the 1548 limit, above which the length would not matter.
    const VSpeeds speeds = GaugeTestSpeeds(120);
    // A narrowing run of 300 m fails, a widening run of 300 m passes.
    const VNarrowCondition narrow(4, speeds, 1520, 1520, 50000, false);
    EXPECT_TRUE(narrow.Check(1500, 299.9));
    EXPECT_FALSE(narrow.Check(1500, 300));
    EXPECT_FALSE(narrow.Check(std::nan(""), 10));
    const VWidenCondition widen(4, speeds, 1520, 1520, 50000, 0);
    EXPECT_TRUE(widen.Check(1546, 300));
    EXPECT_FALSE(widen.Check(1546, 300.1));
    // A length that is not a number is refused like a width that is not a number.
    EXPECT_FALSE(widen.Check(1546, std::nan("")));
}
