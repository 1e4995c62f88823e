/*
 * Checks the point and range queries of a loaded situation against the fixture's 3-km way, where
 * norms, curve, speeds and joints lie at known coordinates. Each test first puts the process-wide
 * detection options at their defaults, because loading reads them and an earlier test may have
 * changed them, then builds a VSituation and asks it. The expected numbers follow from the
 * fixture's records, so moving a record there means working them out again here.
 */
#include "calclib/situation/situation.h"

#include "calclib/options/speed_base.h"
#include "calclib/tests/situation/fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sitfix;

TEST(SituationLookups, PassportLevelRampsAcrossAChangeOfTheStraightLevelNorm)
{
    Options();
    VSituation s(MakeAprinfo());
    // The straight-track level norm changes from 0 to 10 at 2600.
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(2620), 10);
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(2610), 10);
    // The ramp lies wholly after the boundary and takes 10 m, so 2605 is halfway: 10 * 5 / 10 = 5.
    EXPECT_NEAR(s.GetPassportLevel(2605), 5, 0.5);
    EXPECT_NEAR(s.GetPassportLevel(2600), 0, 0.5);
    for (double x : {2599.0, 2595.0, 2590.0, 2000.0})
        EXPECT_DOUBLE_EQ(s.GetPassportLevel(x), 0) << x;
    // On the curve the passport level itself.
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(600), 100);
    // Halfway up the transition from (400, 0) to (500, 100): 100 * 50 / 100 = 50.
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(450), 50);
    EXPECT_EQ(s.GetPassportCircularLevel(600), 100);
    EXPECT_EQ(s.GetElementKind(600), 3);
    // The length of the circular part alone, 800 - 500, although the whole curve record is 500 m
    // long.
    EXPECT_EQ(s.GetPassportLevelElementLength(600), 300);
    // Outside the section and for a NaN the defaults.
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(-500), 0);
    EXPECT_DOUBLE_EQ(s.GetPassportLevel(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(SituationLookups, GaugeNormsWithAndWithoutWidthRecords)
{
    Options();
    VSituation bare(MakeAprinfo(false));
    // Straight norm 1520 up to 1200, 1524 from there: smoothed within 5 m.
    EXPECT_DOUBLE_EQ(bare.GetNormWidth(1100), 1520);
    // The 11 points a metre apart from 1192 to 1202 are averaged. Eight, up to 1199, take 1520 and
    // three, from 1200 on, take 1524, which gives about 1521.09.
    EXPECT_DOUBLE_EQ(bare.GetNormWidth(1197), (8 * 1520.0 + 3 * 1524.0) / 11);
    EXPECT_DOUBLE_EQ(bare.GetNormWidth(1300), 1524);

    VSituation s(MakeAprinfo());
    // The norm runs from each record's begin value to the next one's.
    EXPECT_DOUBLE_EQ(s.GetNormWidth(500), 1532);
    // The last record has no next one and runs to its own end value: midway from 1535 to 1520.
    EXPECT_DOUBLE_EQ(s.GetNormWidth(775), 1527.5);
    EXPECT_DOUBLE_EQ(s.GetMinNormWidth(775), 1520);
    EXPECT_DOUBLE_EQ(s.GetMaxNormWidth(775), 1535);
    // Outside the width records the straight norm.
    EXPECT_DOUBLE_EQ(s.GetMaxNormWidth(1500), 1524);
    EXPECT_DOUBLE_EQ(s.GetMinNormWidth(100), 1520);
    EXPECT_EQ(s.GetWidthNormElementKind(500), 4);
    EXPECT_EQ(s.GetWidthNormElementKind(1500), 0);
}

TEST(SituationLookups, RadiiAreFromThePassportPlanAnd50000OnStraightTrack)
{
    Options();
    VSituation s(MakeAprinfo());
    EXPECT_EQ(s.GetPassportRadius(600), 600);
    // On the transition the plan value at 450 is half the circular one, which alone would mean
    // 1200 m. The answer is still the radius of the circular part.
    EXPECT_EQ(s.GetPassportPlanRadius(450), 600);
    EXPECT_EQ(s.GetPassportRadius(1500), 50000);
    EXPECT_EQ(s.GetZeroLineRadius(600), 50000); // no zero line fitted yet
    EXPECT_EQ(s.GetZeroLineRadius(1500), 50000);
    EXPECT_EQ(s.GetPassportCurveSide(600), 1);
    EXPECT_TRUE(s.HasPassportCurveOnSide(VInterval(450, 550), 1));
    EXPECT_FALSE(s.HasPassportCurveOnSide(VInterval(450, 550), -1));
    EXPECT_EQ(s.GetPassportRadius(-1e6), 50000);
}

TEST(SituationLookups, SleeperTypeAndGauge1520UnderBothInstructions)
{
    struct Case
    {
        const wchar_t* instruction;
        double x;
        int32_t sleeper;
        bool is1520;
    };
    // The sleeper record at 1500 holds 3, which the first instruction answers as 0 and the second
    // as 3. Under ЦП-617 the straight gauge norm is 1524 at both 1500 and 2500, yet only 1500
    // counts as 1520; the sleeper types there are 3 and 2.
    const Case cases[] = {
        {L"ЦДИ-436/р", 100, 1, true},   {L"ЦДИ-436/р", 500, 1, false}, // gauge norm 1530
        {L"ЦДИ-436/р", 1500, 0, false}, {L"ЦП-617", 1500, 3, true},
        {L"ЦП-617", 2500, 2, false},    {L"ЦП-617", -50, -1, false},
    };
    for (const Case& c : cases)
    {
        Options();
        // SetOption restores the defaults before it sets the value, so no case inherits the
        // instruction of the one before. It must come before the load, which reads the options.
        SetOption(L"INSTRUCTION", c.instruction);
        VSituation s(MakeAprinfo());
        EXPECT_EQ(s.GetSpalaType(c.x), c.sleeper) << c.x;
        EXPECT_EQ(s.IsNormWidth1520(c.x), c.is1520) << c.x;
    }
}

TEST(SituationLookups, RestrictedCurvesAreNeverFlaggedUnderTheNewInstruction)
{
    Options();
    VSituation s(MakeAprinfo());
    EXPECT_FALSE(s.IsPrjRestrictedCurve(600));
    // The situation is already loaded, yet its answer at 600 changes, so the instruction is read
    // at the query and not kept from the load.
    SetOption(L"INSTRUCTION", L"ЦП-617");
    // Empty freight 70 km/h over a 600 m curve on sleepers of type 1.
    EXPECT_TRUE(s.IsPrjRestrictedCurve(600));
    EXPECT_FALSE(s.IsPrjRestrictedCurve(1500));
    SetOption(L"ENABLE_PRJ", L"Нет");
    EXPECT_FALSE(s.IsPrjRestrictedCurve(600));
}

TEST(SituationLookups, AnpBaseIsAveragedAcrossASpeedChange)
{
    Options();
    VSituation s(MakeAprinfo());
    ANP_BASE anp;
    EXPECT_DOUBLE_EQ(s.GetAnpBase(500), 0.5 * anp.GetBase(120));
    EXPECT_DOUBLE_EQ(s.GetAnpBase(1500), 0.5 * anp.GetBase(160));
    // 985..1000 answer the first speed record (1000 by the last hit), 1001..1005 the
    // second.
    double expected = 0.5 * (16 * anp.GetBase(120) + 5 * anp.GetBase(160)) / 21;
    EXPECT_DOUBLE_EQ(s.GetAnpBase(995), expected);
    // The strict order shows that the two bases differ. With equal bases the weighted average
    // above would hold for any weights.
    EXPECT_GT(s.GetAnpBase(995), s.GetAnpBase(500));
    EXPECT_LT(s.GetAnpBase(995), s.GetAnpBase(1500));
    EXPECT_DOUBLE_EQ(s.GetAnpBaseMainSpeed(500), 0.5 * anp.GetBase(120));
}

TEST(SituationLookups, PicketSpeedsAreComputedOncePerPicket)
{
    Options();
    VAprinfo a = MakeAprinfo();
    VSituation s(a);
    VPkInfo pk = a.GetPk(150);
    VSpeeds first = s.GetSpeedsAtPk(150);
    EXPECT_EQ(first, a.GetMaxSpeeds(pk.absStart, pk.absEnd));
    // 170 lies in the same picket as 150, so the stored speeds serve it and the count stays at 1.
    s.GetSpeedsAtPk(170);
    EXPECT_EQ(s.GetPkSpeedsCount(), 1u);
    s.GetSpeedsAtPk(950);
    EXPECT_EQ(s.GetPkSpeedsCount(), 2u);
    // This picket ends at 1000, where the 160 record begins. Merely touching that record must not
    // raise the picket's maximum.
    EXPECT_EQ(s.GetSpeedsAtPk(950).GetSpeed(0), 120);
    EXPECT_EQ(s.GetSpeedsAtPk(1050).GetSpeed(0), 160);
}

TEST(SituationLookups, TrainCategoriesAndHighSpeedSections)
{
    Options();
    VSituation s(MakeAprinfo());
    EXPECT_EQ(s.GetTrainCategoriesOnRange(100, 200), (std::vector<VTrainCategory>{0, 1}));
    EXPECT_TRUE(s.GetTrainCategoriesOnRange(5000, 6000).empty());
    EXPECT_TRUE(s.IsHighSpeedSection(VInterval(1200, 1300)));
    EXPECT_FALSE(s.IsHighSpeedSection(VInterval(200, 300)));
}

TEST(SituationLookups, KmByGnssWithinAndBeyond100Metres)
{
    Options();
    VSituation s(MakeAprinfo());
    // The offsets below go along the meridian only, so this factor needs no correction for the
    // cosine of the latitude.
    const double metre = 1.0 / 6371000.0; // radians of latitude per metre
    double lat = GNSS_LAT_DEG * DEG;
    double lon = GNSS_LON_DEG * DEG;
    // The label lies at 1500, as far from km 5's base as from km 7's: the
    // earlier km.
    EXPECT_EQ(s.GetKmByGnss(lat + 50 * metre, lon).km, 5);
    EXPECT_EQ(s.GetKmByGnss(lat + 150 * metre, lon).km, 0);
    EXPECT_EQ(s.GetNearestKm(2900).km, 7);
}

TEST(SituationLookups, JointProximity)
{
    Options();
    VSituation s(MakeAprinfo());
    // Insulated joints at 1100 and 2100: 6 m, ends as the interval's.
    EXPECT_TRUE(s.IsNearInsulatedJoint(VInterval(1094, 1094)));
    EXPECT_FALSE(s.IsNearInsulatedJoint(VInterval(1093.9, 1093.9)));
    EXPECT_TRUE(s.IsNearInsulatedJoint(VInterval(1080, 1094)));
    // With the right end open, 1094 itself is left out and the interval stays more than 6 m short
    // of the joint at 1100.
    EXPECT_FALSE(s.IsNearInsulatedJoint(VInterval(1080, 1094, true, false)));
    EXPECT_EQ(s.GetInsulatedJoints(VInterval(1000, 2100)).size(), 2u);
    EXPECT_EQ(s.GetInsulatedJoints(VInterval(1000, 2100, true, false)).size(), 1u);
    // The chamfered joint [1400, 1401]: 10 m.
    EXPECT_TRUE(s.IsNearChamferedJoint(VInterval(1390, 1390)));
    EXPECT_FALSE(s.IsNearChamferedJoint(VInterval(1389.9, 1389.9)));
    EXPECT_TRUE(s.IsNearChamferedJoint(VInterval(1411, 1411)));
    EXPECT_FALSE(s.IsNearChamferedJoint(VInterval(1411.1, 1420)));
}

TEST(SituationLookups, ForwardersAndRangeQueries)
{
    Options();
    VSituation s(MakeAprinfo());
    EXPECT_TRUE(s.IsInsideDirection(10));
    EXPECT_FALSE(s.IsInsideDirection(3500));
    EXPECT_EQ(s.GetRichSide(3500), 0);
    EXPECT_EQ(s.GetRichSide(600), 1); // no thread records
    EXPECT_EQ(s.GetHoleValue(10), 36);
    EXPECT_EQ(s.GetWayClass(10), -1);
    EXPECT_EQ(s.GetTempSpeedReasonClass(10), 0);
    EXPECT_FALSE(s.IsOnWob(10, 0));
    EXPECT_EQ(s.GetDivisions(1400, 1600).GetCount(), 2u);
    // The second speed record starts at 1000 and only touches the range, so it is not returned.
    EXPECT_EQ(s.GetSpeedRecords(0, 1000).GetCount(), 1u);
    EXPECT_EQ(s.GetPassportCurves(0, 3000).GetCount(), 1u);
    EXPECT_EQ(s.GetRealCoord(1500).km, 5);
    // The argument is a km number, not a coordinate: its fraction is dropped, whereas coordinate
    // 5.9 would lie in km 4.
    EXPECT_EQ(s.GetKm(5.9).km, 5);
    EXPECT_EQ(s.GetKm(std::numeric_limits<double>::quiet_NaN()).km, 0);
    EXPECT_EQ(s.GetP50Correction(10), (std::pair<double, double>(0, 0)));
}
