// The cross-level overstep records built from hand-made runs on the synthetic
// way: the level deviation with its zero-line correction, test runs, bridges
// and closeness, its recalculation after a merge, and the 75 mm, straight-
// track and passport-level records.
#include "calclib/oversteps/level_oversteps.h"
#include "calclib/tests/detection/construction_fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace
{
const std::filesystem::path& levelConstructionProfile = testprofile::Profile();

using constructfix::MakeRun;

// A run of n points one metre apart from a, all of the value.
VExcessPtr FlatRun(double a, int n, double value)
{
    return MakeRun(a, std::vector<double>(static_cast<size_t>(n), value));
}

class LevelConstruction : public constructfix::ConstructionTest
{
protected:
    std::shared_ptr<VLevelOverstep> Level(const VExcessPtr& run, uint64_t degree)
    {
        return std::make_shared<VLevelOverstep>(run, degree, Situation());
    }
};
} // namespace

TEST_F(LevelConstruction, ValueIsTheLargerMagnitude)
{
    auto level = Level(MakeRun(1850, {-37, 20, 5}), 2);
    EXPECT_EQ(level->value, 37);
    EXPECT_EQ(level->maxValue, 20);
    EXPECT_EQ(level->minValue, -37);
    EXPECT_EQ(level->start, 1850);
    EXPECT_EQ(level->end, 1852);
    EXPECT_EQ(level->absCoord, 1851);
    EXPECT_EQ(level->dpp, 18510);
    EXPECT_EQ(level->start_dpp, 18500);
    EXPECT_EQ(level->end_dpp, 18520);
    EXPECT_EQ(level->length, 2);
    EXPECT_EQ(level->type, 9u);
    EXPECT_EQ(level->degree, 2u);
    EXPECT_EQ(level->wayCoord.km, 2);
    EXPECT_EQ(Level(MakeRun(1850, {37.5}), 2)->value, 38);
    // A single point is 1 m long.
    EXPECT_EQ(Level(MakeRun(1850, {20}), 2)->length, 1);
}

TEST_F(LevelConstruction, ZeroLineCorrectionOutside617)
{
    // The smoothed zero line lies 3 mm above the plain one at 2550: 48
    // becomes 51, above 50 (degree 4 at 15 km/h), as computed.
    auto corrected = Level(FlatRun(2550, 3, 48.2), 2);
    EXPECT_DOUBLE_EQ(corrected->value, 51);
    EXPECT_TRUE(corrected->HasComment(L"!"));
    auto notCorrected = Level(FlatRun(2550, 3, 46), 2);
    EXPECT_EQ(notCorrected->value, 46);
    EXPECT_FALSE(notCorrected->HasComment(L"!"));
    // Where the two agree the same 48 stays.
    auto agree = Level(FlatRun(2450, 3, 48.2), 2);
    EXPECT_EQ(agree->value, 48);
    EXPECT_FALSE(agree->HasComment(L"!"));
    Use("ЦП-617");
    EXPECT_FALSE(Level(FlatRun(2550, 3, 48.2), 2)->HasComment(L"!"));
}

TEST_F(LevelConstruction, RestrictionAndClosenessUnder617)
{
    Use("ЦП-617");
    // Degree 4 down the ladder: above 20, 25, 30 and 35 down to 40 km/h,
    // at 25 the 16-40 band still (above 35), at 15 not above 50.
    EXPECT_EQ(Level(FlatRun(1850, 3, 40), 4)->spdRestriction, VSpeeds(15, 15, 15));
    // Test run of kind 1 from the temporary 80/60/60: 45 is above 40.
    auto testRun = Level(FlatRun(750, 3, 45), 2);
    EXPECT_EQ(testRun->spdRestriction, VSpeeds(0, 0, 0));
    EXPECT_TRUE(testRun->HasComment(L"о"));
    // Closeness: degree 3 one more is degree 4 (above 20); degree 2 above
    // the quarter of 6-16 (13).
    EXPECT_TRUE(Level(FlatRun(1850, 3, 20), 3)->closeToUpper);
    EXPECT_FALSE(Level(FlatRun(1850, 3, 19), 3)->closeToUpper);
    EXPECT_TRUE(Level(FlatRun(1850, 3, 14), 2)->closeToUpper);
    EXPECT_FALSE(Level(FlatRun(1850, 3, 13), 2)->closeToUpper);
    // Bridge: "м", and degree 3 searches with degrees 3 and 4 (18 is
    // degree 3 at 140, nothing at 120/80/80 where degree 3 begins above 20).
    auto bridge = Level(FlatRun(112, 5, 18), 3);
    EXPECT_TRUE(bridge->HasComment(L"м"));
    EXPECT_EQ(bridge->type, 9u);
    EXPECT_EQ(bridge->spdRestriction, VSpeeds(120, 80, 80));
}

TEST_F(LevelConstruction, RestrictionAndClosenessOutside617)
{
    // Test run (reason 9) on the set speeds by 5 down to 25, where 30 is
    // not above 30.
    auto testRun = Level(FlatRun(750, 3, 30), 2);
    EXPECT_EQ(testRun->spdRestriction, VSpeeds(25, 25, 25));
    EXPECT_TRUE(testRun->HasComment(L"о"));
    EXPECT_FALSE(Level(FlatRun(950, 3, 30), 2)->HasComment(L"о"));
    // Bridge: 40 exceeds the level limit row of 34 (0 km/h); no modifier.
    auto bridge = Level(FlatRun(112, 5, 40), 3);
    EXPECT_TRUE(bridge->HasComment(L"м"));
    EXPECT_EQ(bridge->type, 9u);
    EXPECT_EQ(bridge->spdRestriction, VSpeeds(0, 0, 0));
    // Degree 2 by the table: 15-16 at 121-140.
    EXPECT_TRUE(Level(FlatRun(1850, 3, 16), 2)->closeToUpper);
    EXPECT_FALSE(Level(FlatRun(1850, 3, 17), 2)->closeToUpper);
    EXPECT_TRUE(Level(FlatRun(1150, 3, 10), 1)->HasComment(L"дз"));
}

TEST_F(LevelConstruction, CalculateAfterAMergeIsAFreshRecord)
{
    // On the bridge: "м" and the limit of 0 km/h for 40 mm.
    auto merged = Level(FlatRun(110, 16, 40), 3);
    ASSERT_TRUE(merged->HasComment(L"м"));
    // The merged run ends at 160, so its middle (135) lies off the bridge.
    merged->run->Merge(*FlatRun(126, 35, 20));
    merged->Calculate(Situation());
    auto fresh = Level(VExcessPtr(new VExcess(*merged->run)), 3);
    EXPECT_EQ(merged->start, 110);
    EXPECT_EQ(merged->end, 160);
    EXPECT_EQ(merged->absCoord, 135);
    EXPECT_EQ(merged->length, 50);
    EXPECT_FALSE(merged->HasComment(L"м"));
    for (const auto& o : {merged, fresh})
    {
        EXPECT_EQ(o->value, 40);
        EXPECT_EQ(o->spdRestriction, VSpeeds(140, 90, 90));
    }
    EXPECT_EQ(merged->start, fresh->start);
    EXPECT_EQ(merged->end, fresh->end);
    EXPECT_EQ(merged->absCoord, fresh->absCoord);
    EXPECT_EQ(merged->dpp, fresh->dpp);
    EXPECT_EQ(merged->length, fresh->length);
    EXPECT_EQ(merged->comments, fresh->comments);
    EXPECT_EQ(merged->onBridgeOrTunnel, fresh->onBridgeOrTunnel);
    EXPECT_EQ(merged->degree, 3u);
    EXPECT_EQ(merged->type, 9u);
}

TEST_F(LevelConstruction, Level75ClosesTheTrack)
{
    for (double x : {1850.0, 2850.0})
    {
        auto level = std::make_shared<VLevel75Overstep>(MakeRun(x, {80, -78}), Situation());
        EXPECT_EQ(level->type, 85u);
        EXPECT_EQ(level->norma, 75);
        EXPECT_EQ(level->value, 80);
        EXPECT_EQ(level->length, 1);
        EXPECT_EQ(level->degree, 0u);
        EXPECT_TRUE(level->spdTemp.IsEmpty());
        level->spdRestriction.ForEach([&](VTrainCategory c, const VSpeedValue& v)
                                      { EXPECT_EQ(v.value, 0) << x << " " << c; });
        EXPECT_EQ(level->spdRestriction.IsEmpty(), false);
    }
    auto subgrade = std::make_shared<VLevel75Overstep>(MakeRun(1150, {80}), Situation());
    EXPECT_TRUE(subgrade->HasComment(L"дз"));
    Use("ЦП-617");
    EXPECT_FALSE(std::make_shared<VLevel75Overstep>(MakeRun(1150, {80}), Situation())
                     ->HasComment(L"дз"));
}

TEST_F(LevelConstruction, LevelOnStraightIsExcluded)
{
    auto level = std::make_shared<VLevelOnStraightOverstep>(MakeRun(1850, {12, 13, 11.5}),
                                                            Situation());
    EXPECT_EQ(level->type, 10082u);
    EXPECT_EQ(level->value, 13);
    EXPECT_EQ(level->length, 2);
    EXPECT_EQ(level->spdRestriction, VSpeeds(140, 90, 90));
    EXPECT_TRUE(level->close_to_unsafe);
    EXPECT_TRUE(level->HasComment(L"?"));
    EXPECT_TRUE(level->IsExcluded());
    EXPECT_EQ(level->GetExclusionReason(), L"Близкое к предельному");
}

TEST_F(LevelConstruction, PassportLevel)
{
    auto make = [&](double a, int n, double value)
    { return std::make_shared<VPassportLevelOverstep>(FlatRun(a, n, value), Situation()); };
    // Within the norm (above 15 at 140) and 20 m long: kept.
    auto kept = make(1520, 21, 20);
    EXPECT_EQ(kept->type, 76u);
    EXPECT_EQ(kept->length, 20);
    EXPECT_FALSE(kept->IsExcluded());
    EXPECT_FALSE(kept->close_to_unsafe);
    // 19 m, or a value within the passport band: excluded.
    auto shortRun = make(1520, 20, 20);
    EXPECT_EQ(shortRun->length, 19);
    EXPECT_TRUE(shortRun->IsExcluded());
    EXPECT_TRUE(shortRun->HasComment(L"?"));
    EXPECT_TRUE(make(1520, 21, 15)->IsExcluded());

    // The circular part of the passport curve is 150 m long, that of the
    // zero line fitted here 120 m: a run of 300 m counts 120.
    rtkit::Calc();
    constructfix::FitLevelZeroLine(*situation, 1450, 50, 122, 60);
    ASSERT_EQ(Situation().GetZeroLineLevelElementLength(1560), 120);
    ASSERT_EQ(Situation().GetPassportLevelElementLength(1560), 150);
    EXPECT_EQ(make(1410, 301, 20)->length, 120);
    // Off the curve the run's own extent.
    EXPECT_EQ(make(1850, 31, 20)->length, 30);
}

TEST_F(LevelConstruction, PassportLevelByTheRunAlone)
{
    const auto root = testprofile::MakeTempFolder("passportlevel");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug",
                           "PASSPORT_LEVEL_LENGTH_CALUCLATION_METHOD=2\n");
    EXPECT_EQ(testprofile::RunChildTest("LevelConstruction.DISABLED_RunLengthChild", root), 0);
    std::filesystem::remove_all(root);
}

TEST_F(LevelConstruction, DISABLED_RunLengthChild)
{
    rtkit::Calc();
    constructfix::FitLevelZeroLine(*situation, 1450, 50, 122, 60);
    EXPECT_EQ(std::make_shared<VPassportLevelOverstep>(FlatRun(1410, 301, 20), Situation())->length,
              300);
    testprofile::MarkChildRan();
}

TEST_F(LevelConstruction, BadInputGivesADefinedRecord)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const char* instruction : {"ЦДИ-436/р", "ЦП-617"})
    {
        Use(instruction);
        std::shared_ptr<VLevelOverstep> level;
        ASSERT_NO_THROW(level = Level(MakeRun(112, {nan, nan}), 4)) << instruction;
        EXPECT_EQ(level->spdRestriction, VSpeeds(140, 90, 90)) << instruction;
        ASSERT_NO_THROW(level = Level(MakeRun(750, {nan}), 2)) << instruction;
        EXPECT_FALSE(level->closeToUpper);
    }
    // No main speed: no restriction.
    EXPECT_TRUE(Level(FlatRun(1950, 3, 60), 4)->spdRestriction.IsEmpty());
    UnloadOptions();
    EXPECT_THROW(Level(FlatRun(1850, 3, 20), 2), std::runtime_error);
    EXPECT_THROW(std::make_shared<VPassportLevelOverstep>(FlatRun(1520, 21, 20), Situation()),
                 std::runtime_error);
}
