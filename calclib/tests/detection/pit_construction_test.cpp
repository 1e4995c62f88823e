// The pit overstep record built from a hand-made half-wave on the synthetic
// way: position, restriction search, test runs, bridges, closeness, the
// insulated joint and switch ends, under "ЦП-617" and the other
// instructions.
#include "calclib/detection/overstep_construction.h"
#include "calclib/oversteps/wave_oversteps.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
const std::filesystem::path& pitConstructionProfile = testprofile::Profile();

using constructfix::MakeWave;

class PitConstruction : public constructfix::ConstructionTest
{
protected:
    // A pit wave of 4 m from x - 2 to x + 2 whose middle point lies at x.
    std::shared_ptr<VPitOverstep> Pit(double x, double value, uint64_t degree, int32_t side = -1,
                                      double length = 4)
    {
        return std::make_shared<VPitOverstep>(MakeWave(x - 2, 0, x + 2, -value), value, length,
                                              side, degree, Situation());
    }
};

bool HasComment(const VBasicOverstep& o, const wchar_t* text)
{
    return o.HasComment(text);
}
} // namespace

TEST_F(PitConstruction, PositionSpeedsAndSituationOfTheRecord)
{
    auto pit = Pit(1850, 12, 2, 1);
    EXPECT_EQ(pit->start, 1848);
    EXPECT_EQ(pit->end, 1852);
    EXPECT_EQ(pit->absCoord, 1850);
    EXPECT_EQ(pit->dpp, 18500);
    EXPECT_EQ(pit->start_dpp, 18480);
    EXPECT_EQ(pit->end_dpp, 18520);
    EXPECT_EQ(pit->pprCode1, 7);
    EXPECT_EQ(pit->pprCode2, 8);
    EXPECT_DOUBLE_EQ(pit->latitude, 1.85);
    EXPECT_DOUBLE_EQ(pit->end_longitude, 18.52);
    EXPECT_DOUBLE_EQ(pit->time, 1.7e9 + 1850);
    EXPECT_EQ(pit->wayCoord.km, 2);
    EXPECT_FLOAT_EQ(pit->wayCoord.m, 850);
    EXPECT_EQ(pit->type, 6u);
    EXPECT_EQ(pit->side, 1);
    EXPECT_EQ(pit->value, 12);
    EXPECT_EQ(pit->maxValue, 12);
    EXPECT_EQ(pit->minValue, 12);
    EXPECT_EQ(pit->length, 4);
    EXPECT_EQ(pit->spdPrk, VSpeeds(140, 90, 90));
    EXPECT_EQ(pit->spdRestriction, pit->spdPrk);
    EXPECT_TRUE(pit->comments.empty());
    // The wave falls by 12 over 4 m.
    EXPECT_DOUBLE_EQ(pit->slope, -3);

    EXPECT_EQ(Pit(1850, 12, 2, -1)->type, 5u);
    EXPECT_EQ(Pit(1850, 12, 2, 0)->type, 6u);
}

TEST_F(PitConstruction, AWaveWithoutPointsLiesAtTheMiddleOfItsEnds)
{
    auto pit = std::make_shared<VPitOverstep>(MakeWave(1849, 0, 1852, -12, false), 12, 3, -1, 2,
                                              Situation());
    EXPECT_EQ(pit->absCoord, 1850.5);
    EXPECT_EQ(pit->dpp, 0);
    EXPECT_EQ(pit->latitude, 0);
    EXPECT_EQ(pit->start_dpp, 18490);
    EXPECT_EQ(pit->end_dpp, 18520);
    // Equal ends: no slope.
    EXPECT_EQ(std::make_shared<VPitOverstep>(MakeWave(1850, 0, 1850, -5), 5, 1, -1, 2, Situation())
                  ->slope,
              0);
}

TEST_F(PitConstruction, DegreeFourLowersTheSpeedsRungByRung)
{
    // 30 mm at 140/90/90: degree 4 above 20 at 121-140, above 25 at 61-120
    // (120/80/80 and 100/80/80), not above 30 at 41-60: ends at 60/60/60.
    EXPECT_EQ(Pit(1850, 30, 4)->spdRestriction, VSpeeds(60, 60, 60));
    // Degree 4 at every rung, down to 0 in every set category.
    EXPECT_EQ(Pit(1850, 50, 4)->spdRestriction, VSpeeds(0, 0, 0));
    // No speeds set: no round at all.
    auto unset = Pit(1950, 50, 4);
    EXPECT_TRUE(unset->spdPrk.IsEmpty());
    EXPECT_TRUE(unset->spdRestriction.IsEmpty());
    // Degree 3 searches nothing.
    EXPECT_EQ(Pit(1850, 50, 3)->spdRestriction, VSpeeds(140, 90, 90));
}

// Before: the restriction search never ended (the ride thread hung) for a
// set whose highest speed lies in a category that no ladder rung sets.
TEST_F(PitConstruction, ASearchStopsWhenTheLadderHasNoLowerRung)
{
    auto pit = Pit(2850, 50, 4);
    VSpeeds expected = VSpeeds(0, 0, 0);
    expected.SetSpeed(3, 150);
    EXPECT_EQ(pit->spdRestriction, expected);
}

TEST_F(PitConstruction, TestRunUnder617LowersTheTemporarySpeeds)
{
    Use("ЦП-617");
    // Reason 9: a copy of the temporary 80/60/60, lowered by 5 to 0.
    auto lowered = Pit(750, 31, 2);
    EXPECT_EQ(lowered->spdTemp, VSpeeds(80, 60, 60));
    EXPECT_EQ(lowered->spdRestriction, VSpeeds(0, 0, 0));
    EXPECT_TRUE(HasComment(*lowered, L"о"));
    // 30 lowers nothing, yet the section is marked.
    auto kept = Pit(750, 30.4, 2);
    EXPECT_EQ(kept->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_TRUE(HasComment(*kept, L"о"));
    // Reason 2 is no test run.
    EXPECT_FALSE(HasComment(*Pit(950, 31, 2), L"о"));
}

TEST_F(PitConstruction, TestRunUnderOtherInstructionsLowersTheRestriction)
{
    for (const char* instruction : {"ЦДИ-436/р"})
    {
        Use(instruction);
        auto lowered = Pit(750, 31, 2);
        EXPECT_EQ(lowered->spdRestriction, VSpeeds(0, 0, 0)) << instruction;
        EXPECT_TRUE(HasComment(*lowered, L"о")) << instruction;
        auto kept = Pit(750, 30, 2);
        EXPECT_EQ(kept->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
        EXPECT_TRUE(HasComment(*kept, L"о")) << instruction;
        auto reason2 = Pit(950, 31, 2);
        EXPECT_EQ(reason2->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
        EXPECT_FALSE(HasComment(*reason2, L"о")) << instruction;
    }
}

TEST_F(PitConstruction, BridgeUnderOtherInstructions)
{
    // 26 mm exceeds the limit row of 25 (40 km/h): down the ladder to 40.
    auto limited = Pit(115, 26, 3);
    EXPECT_TRUE(limited->onBridgeOrTunnel);
    EXPECT_TRUE(HasComment(*limited, L"м"));
    EXPECT_EQ(limited->type, 5u | OVERSTEP_MODIFIER_BRIDGE);
    EXPECT_EQ(limited->spdRestriction, VSpeeds(40, 40, 40));
    // No limit row for 10 mm: the modifier all the same.
    auto unlimited = Pit(115, 10, 1, 1);
    EXPECT_EQ(unlimited->type, 6u | OVERSTEP_MODIFIER_BRIDGE);
    EXPECT_EQ(unlimited->spdRestriction, VSpeeds(140, 90, 90));
    // Off the bridge.
    EXPECT_EQ(Pit(150, 26, 3)->type, 5u);
}

TEST_F(PitConstruction, BridgeUnder617)
{
    Use("ЦП-617");
    // Degree 3 at 140/90/90 (15-20 mm); at 120/80/80 20 mm is neither
    // degree 3 nor 4.
    auto pit = Pit(115, 20, 3);
    EXPECT_TRUE(HasComment(*pit, L"м"));
    EXPECT_EQ(pit->type, 5u);
    EXPECT_EQ(pit->spdRestriction, VSpeeds(120, 80, 80));
    // Degree 2 searches nothing; close to upper above 14 (10-15 mm) makes
    // it close to unsafe on the bridge only.
    auto close = Pit(115, 15, 2);
    EXPECT_EQ(close->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_TRUE(close->closeToUpper);
    EXPECT_TRUE(close->close_to_unsafe);
    EXPECT_FALSE(HasComment(*close, L"?"));
    auto offBridge = Pit(1850, 15, 2);
    EXPECT_TRUE(offBridge->closeToUpper);
    EXPECT_FALSE(offBridge->close_to_unsafe);
}

TEST_F(PitConstruction, CloseToUpper)
{
    Use("ЦП-617");
    // Degree 3: one more is degree 4 (above 20 at 140/90/90).
    EXPECT_TRUE(Pit(1850, 20, 3)->closeToUpper);
    EXPECT_FALSE(Pit(1850, 19, 3)->closeToUpper);
    // Degree 2 by the norm quarter: 12-25 at 60 gives 22.
    EXPECT_FALSE(Pit(2500, 22, 2)->closeToUpper);
    EXPECT_TRUE(Pit(2500, 23, 2)->closeToUpper);

    Use("ЦДИ-436/р");
    // Degree 2 by the table: 15 at 121-140, 24-25 at 41-60; degree 3 has
    // no table.
    EXPECT_TRUE(Pit(1850, 15, 2)->closeToUpper);
    EXPECT_FALSE(Pit(1850, 14, 2)->closeToUpper);
    EXPECT_TRUE(Pit(2500, 25, 2)->closeToUpper);
    EXPECT_FALSE(Pit(2500, 23, 2)->closeToUpper);
    EXPECT_FALSE(Pit(1850, 19, 3)->closeToUpper);
}

TEST_F(PitConstruction, EmptyFreightOnARestrictedCurveUnder617)
{
    Use("ЦП-617");
    auto pit = Pit(1600, 18, 3);
    EXPECT_TRUE(pit->prjRestrictedCurve);
    EXPECT_TRUE(HasComment(*pit, L"прж"));
    EXPECT_EQ(pit->spdRestriction, VSpeeds(140, 90, 60));
    auto degree2 = Pit(1600, 14, 2);
    EXPECT_FALSE(HasComment(*degree2, L"прж"));
    EXPECT_EQ(degree2->spdRestriction, VSpeeds(140, 90, 90));
}

TEST_F(PitConstruction, InsulatedJoint)
{
    // Joint band of degree 3 at 121-140: 11-15 mm. Degrees 1 and 0 are
    // raised to 2 (the tuning default), marked and close to unsafe.
    for (uint64_t degree : {0u, 1u})
    {
        auto pit = Pit(302, 12, degree);
        EXPECT_TRUE(pit->nearInsJoint);
        EXPECT_EQ(pit->type, 5u | OVERSTEP_MODIFIER_INSULATED);
        EXPECT_EQ(pit->degree, 2u) << degree;
        EXPECT_TRUE(HasComment(*pit, L"ис"));
        EXPECT_TRUE(HasComment(*pit, L"?"));
        EXPECT_TRUE(pit->close_to_unsafe);
        EXPECT_FALSE(pit->IsExcluded());
    }
    EXPECT_EQ(Pit(302, 12, 3)->degree, 3u);
    // Degree-4 joint band (above 15): the joint condition lowers the
    // restriction to 120/80/80, where 20 is no longer above 20.
    auto severe = Pit(302, 20, 3);
    EXPECT_EQ(severe->type, 5u | OVERSTEP_MODIFIER_INSULATED);
    EXPECT_FALSE(HasComment(*severe, L"?"));
    EXPECT_EQ(severe->spdRestriction, VSpeeds(120, 80, 80));
    // Below the joint bands, or more than 6 m away: nothing.
    EXPECT_EQ(Pit(302, 10, 1)->type, 5u);
    EXPECT_EQ(Pit(307, 12, 1)->type, 5u);
    // Not under "ЦП-617".
    Use("ЦП-617");
    EXPECT_EQ(Pit(302, 12, 1)->type, 5u);
}

TEST_F(PitConstruction, InsulatedJointWithoutRaisingTheDegree)
{
    const auto root = testprofile::MakeTempFolder("pitjoint");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                           "ADJUST_INSULATED_JOINT_PIT_DEGREE=0\n");
    EXPECT_EQ(testprofile::RunChildTest("PitConstructionChild.DISABLED_JointDegreeKept", root), 0);
    std::filesystem::remove_all(root);
}

class PitConstructionChild : public PitConstruction
{
};

TEST_F(PitConstructionChild, DISABLED_JointDegreeKept)
{
    auto pit = Pit(302, 12, 1);
    EXPECT_EQ(pit->degree, 1u);
    EXPECT_EQ(pit->type, 5u | OVERSTEP_MODIFIER_INSULATED);
    EXPECT_TRUE(HasComment(*pit, L"ис"));
    testprofile::MarkChildRan();
}

TEST_F(PitConstruction, SwitchEnds)
{
    using constructfix::SWITCH_FRONT;
    // The corrected front end 6 m away counts; 7 m does not; the
    // uncorrected end alone would not reach 507.
    EXPECT_TRUE(Pit(SWITCH_FRONT + 6, 12, 2)->atSwitchPoint1);
    EXPECT_TRUE(HasComment(*Pit(SWITCH_FRONT - 6, 12, 2), L"стр.р"));
    EXPECT_FALSE(Pit(SWITCH_FRONT + 7, 12, 2)->atSwitchPoint1);
    // 6.01 m does not.
    EXPECT_FALSE(Pit(constructfix::SWITCH2_FRONT - 6.01, 12, 2)->atSwitchPoint1);
    EXPECT_TRUE(Pit(constructfix::SWITCH2_FRONT - 5.01, 12, 2)->atSwitchPoint1);
    // Degree 1: the flag without the comment.
    auto degree1 = Pit(SWITCH_FRONT + 6, 10.5, 1);
    EXPECT_TRUE(degree1->atSwitchPoint1);
    EXPECT_TRUE(degree1->comments.empty());

    // The frog of a left switch towards rising coordinates lies on the
    // right rail: a right pit (or one without side) counts, a left one not.
    const double frog = std::floor(constructfix::SWITCH_REAR);
    auto right = Pit(frog, 12, 2, 1);
    EXPECT_TRUE(right->atSwitchPoint2);
    EXPECT_TRUE(HasComment(*right, L"стр.к"));
    EXPECT_TRUE(Pit(frog, 12, 2, 0)->atSwitchPoint2);
    EXPECT_FALSE(Pit(frog, 12, 2, -1)->atSwitchPoint2);
    EXPECT_FALSE(HasComment(*Pit(frog, 10.5, 1, 1), L"стр.к"));
}

TEST_F(PitConstruction, Subgrade)
{
    EXPECT_TRUE(HasComment(*Pit(1150, 12, 2), L"дз"));
    EXPECT_FALSE(HasComment(*Pit(1250, 12, 2), L"дз"));
    Use("ЦП-617");
    EXPECT_FALSE(HasComment(*Pit(1150, 12, 2), L"дз"));
}

TEST_F(PitConstruction, BadInputGivesADefinedRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        Use(instruction);
        std::shared_ptr<VPitOverstep> pit;
        ASSERT_NO_THROW(pit = Pit(115, nan, 4)) << instruction;
        EXPECT_EQ(pit->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
        EXPECT_FALSE(pit->closeToUpper);
        ASSERT_NO_THROW(pit = Pit(750, nan, 2, -1, nan)) << instruction;
        EXPECT_EQ(pit->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
    }
    // Options that were never loaded: the singleton's error, no record.
    UnloadOptions();
    EXPECT_THROW(Pit(1850, 12, 2), std::runtime_error);
}
