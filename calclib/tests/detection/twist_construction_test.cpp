// The twist overstep record built from a hand-made half-wave on the synthetic
// way: rounding, the freight and empty-freight limits, test runs, bridges and
// the slope against the level zero line.
#include "calclib/detection/overstep_construction.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/tests/detection/construction_fixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
using constructfix::MakeWave;

class TwistConstruction : public constructfix::ConstructionTest
{
protected:
    // A twist whose wave runs from x - span / 2 to x + span / 2.
    std::shared_ptr<VDistortionOverstep> Twist(double x, double value, double length,
                                               uint64_t degree, double span = 4)
    {
        return std::make_shared<VDistortionOverstep>(MakeWave(x - span / 2, 0, x + span / 2, value),
                                                     value, length, degree, Situation());
    }
};
} // namespace

TEST_F(TwistConstruction, ValueAndLengthAreRounded)
{
    auto twist = Twist(1850, 16.5, 8.2, 2);
    EXPECT_EQ(twist->value, 17);
    EXPECT_EQ(twist->maxValue, 16.5);
    EXPECT_EQ(twist->minValue, 16.5);
    EXPECT_EQ(twist->length, 9);
    EXPECT_EQ(twist->type, 11u);
    EXPECT_EQ(twist->side, 0);
    EXPECT_EQ(twist->degree, 2u);
    EXPECT_EQ(twist->absCoord, 1850);
    EXPECT_EQ(twist->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_EQ(Twist(1850, 16.4, 8, 2)->value, 16);
    EXPECT_EQ(Twist(1850, 16.4, 8, 2)->length, 8);
}

TEST_F(TwistConstruction, FreightOnAShortTwistOutside617)
{
    // 100/70/70: freight above 60, shorter than 10, above 18.
    auto limited = Twist(2100, 19, 9, 2);
    EXPECT_EQ(limited->spdRestriction, VSpeeds(100, 60, 70));
    EXPECT_EQ(limited->type, 11u | OVERSTEP_MODIFIER_FREIGHT60);
    EXPECT_TRUE(limited->HasComment(L"гр"));
    for (auto kept : {Twist(2100, 19, 10, 2), Twist(2100, 18.4, 9, 2)})
    {
        EXPECT_EQ(kept->spdRestriction, VSpeeds(100, 70, 70));
        EXPECT_EQ(kept->type, 11u);
        EXPECT_FALSE(kept->HasComment(L"гр"));
    }
    Use("ЦП-617");
    EXPECT_EQ(Twist(2100, 19, 9, 2)->type, 11u);
}

TEST_F(TwistConstruction, EmptyFreightOnARestrictedCurveUnder617)
{
    Use("ЦП-617");
    auto limited = Twist(1600, 17, 10, 3);
    EXPECT_TRUE(limited->HasComment(L"прж"));
    EXPECT_EQ(limited->spdRestriction.GetSpeed(2), 60);
    auto longer = Twist(1600, 17, 10.5, 3);
    EXPECT_FALSE(longer->HasComment(L"прж"));
    EXPECT_EQ(longer->spdRestriction.GetSpeed(2), 90);
    EXPECT_FALSE(Twist(1600, 13, 10, 2)->HasComment(L"прж"));
}

TEST_F(TwistConstruction, TestRunUnder436p)
{
    // 18 at 61 km/h: lowered once, to 56, where no test holds.
    auto once = Twist(2350, 18, 5, 1);
    EXPECT_EQ(once->spdRestriction, VSpeeds(56, 56, 56));
    EXPECT_TRUE(once->HasComment(L"о"));
    // At 140/90/90 (reason 9) down to 60, then 18 is not above 20.
    EXPECT_EQ(Twist(750, 18, 5, 1)->spdRestriction, VSpeeds(60, 60, 60));
    // A wave over 20 m is exempt, comment and all.
    auto exempt = Twist(750, 18, 5, 1, 21);
    EXPECT_EQ(exempt->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_FALSE(exempt->HasComment(L"о"));
    EXPECT_TRUE(Twist(750, 18, 5, 1, 20.4)->HasComment(L"о"));
    // Reason 2 is no test run.
    EXPECT_FALSE(Twist(950, 18, 5, 1)->HasComment(L"о"));
}

TEST_F(TwistConstruction, TestRunUnder617ByKind)
{
    Use("ЦП-617");
    // Kind 3 at 61/61/61: 18 passes no test, yet the section is marked.
    auto kept = Twist(2350, 18, 5, 1);
    EXPECT_EQ(kept->testrunKind, 3);
    EXPECT_EQ(kept->spdRestriction, VSpeeds(61, 61, 61));
    EXPECT_TRUE(kept->HasComment(L"о"));
    // 21 is above 20 while the temporary speed is above 40: 36.
    EXPECT_EQ(Twist(2350, 21, 5, 1)->spdRestriction, VSpeeds(36, 36, 36));
    // Kind 1 from the temporary 80/60/60, not from the set speeds.
    EXPECT_EQ(Twist(750, 21, 5, 1)->spdRestriction, VSpeeds(40, 40, 40));
    // The wave length plays no part here.
    EXPECT_EQ(Twist(750, 21, 5, 1, 25)->spdRestriction, VSpeeds(40, 40, 40));
}

TEST_F(TwistConstruction, Bridge)
{
    // 17 mm exceeds the twist limit row of 16 (60 km/h).
    auto limited = Twist(115, 17, 5, 2);
    EXPECT_TRUE(limited->HasComment(L"м"));
    EXPECT_EQ(limited->type, 11u | OVERSTEP_MODIFIER_BRIDGE);
    EXPECT_EQ(limited->spdRestriction, VSpeeds(60, 60, 60));
    EXPECT_EQ(Twist(115, 10, 5, 1)->type, 11u | OVERSTEP_MODIFIER_BRIDGE);

    Use("ЦП-617");
    // Degree 3 at 140/90/90 (12-16 over 5 m); not at 120/80/80.
    auto searched = Twist(115, 15, 5, 3);
    EXPECT_EQ(searched->type, 11u);
    EXPECT_EQ(searched->spdRestriction, VSpeeds(120, 80, 80));
    // Degree 2 close to upper (6-16 at 121-140: above 13) on the bridge.
    auto close = Twist(115, 15, 5, 2);
    EXPECT_TRUE(close->closeToUpper);
    EXPECT_TRUE(close->close_to_unsafe);
}

TEST_F(TwistConstruction, SlopeAgainstTheLevelZeroLine)
{
    rtkit::Calc();
    // The zero line climbs about 60 mm over [1450, 1500] here.
    constructfix::FitLevelZeroLine(*situation, 1450, 50, 122, 60);
    const double a = 1470, b = 1480;
    const double za = Situation().GetZeroLineLevelValue(a);
    const double zb = Situation().GetZeroLineLevelValue(b);
    ASSERT_GT(zb - za, 5);
    // A wave along the zero line has no slope of its own.
    auto along = std::make_shared<VDistortionOverstep>(MakeWave(a, za, b, zb), 12, 10, 2,
                                                       Situation());
    EXPECT_NEAR(along->slope, 0, 1e-9);
    // One that rises 10 mm more over 10 m.
    auto rising = std::make_shared<VDistortionOverstep>(MakeWave(a, za, b, zb + 10), 12, 10, 2,
                                                        Situation());
    EXPECT_NEAR(rising->slope, 1, 1e-9);
    // On straight track the slope is the wave's own; equal ends give 0.
    EXPECT_DOUBLE_EQ(Twist(1850, 12, 4, 2)->slope, 3);
    EXPECT_EQ(Twist(1850, 12, 0, 2, 0)->slope, 0);
}

TEST_F(TwistConstruction, BadInputGivesADefinedRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        Use(instruction);
        std::shared_ptr<VDistortionOverstep> twist;
        ASSERT_NO_THROW(twist = Twist(115, nan, 5, 4)) << instruction;
        EXPECT_EQ(twist->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
        ASSERT_NO_THROW(twist = Twist(750, nan, nan, 2)) << instruction;
        EXPECT_FALSE(twist->closeToUpper);
    }
    UnloadOptions();
    EXPECT_THROW(Twist(1850, 12, 4, 2), std::runtime_error);
}
