// The rail canting and rail inclination records built from hand-made runs of
// slope points: codes and norms by the level of the zero line and the
// alignment rail, the steep and the flat value, the comments and the
// exclusion every canting record carries.
#include "calclib/oversteps/rail_oversteps.h"
#include "calclib/tests/detection/kind_construction_kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using constructfix::MakeRun;
using kindfix::MakePointRun;

// The level zero line fitted to 85 mm over [3160, 3360] and to 85.5 mm over
// [3660, 3860] (frames whose level climbs to 2 mm less); the left rail is the
// alignment rail on km 4.
class RailSlopeConstruction : public kindfix::KindConstructionTest
{
protected:
    void SetUp() override
    {
        KindConstructionTest::SetUp();
        rtkit::Calc();
        constructfix::FitLevelZeroLine(*situation, 3100, 50, 200, 83);
        constructfix::FitLevelZeroLine(*situation, 3600, 50, 200, 83.5);
    }

    VCantingOverstep Canting(const VExcessPtr& run, int32_t side)
    {
        return VCantingOverstep(run, side, Situation());
    }
    VNPKOverstep Inclination(const VExcessPtr& run, int32_t side)
    {
        return VNPKOverstep(run, side, Situation());
    }
};

constexpr double LEVEL_85_AT = 3250;
constexpr double LEVEL_85_5_AT = 3750;
} // namespace

TEST_F(RailSlopeConstruction, TheFittedLevels)
{
    EXPECT_DOUBLE_EQ(Situation().GetZeroLineLevel(LEVEL_85_AT), 85);
    EXPECT_DOUBLE_EQ(Situation().GetZeroLineLevel(LEVEL_85_5_AT), 85.5);
    EXPECT_EQ(Situation().GetRichSide(LEVEL_85_AT), -1);
    EXPECT_EQ(Situation().GetRichSide(LEVEL_85_5_AT), -1);
}

TEST_F(RailSlopeConstruction, CantingCodesAndNormsByLevelAndRail)
{
    struct Case
    {
        double x;
        int32_t side;
        uint32_t type;
        double norma;
        bool highLevelComment;
    };
    const double flat = 100.0 / 30;
    const double flatHigh = 100.0 / 60;
    for (const Case& c : std::vector<Case>{{LEVEL_85_AT, -1, 10039, flat, false},
                                           {LEVEL_85_AT, 1, 10040, flat, false},
                                           {LEVEL_85_5_AT, -1, 10039, flatHigh, false},
                                           {LEVEL_85_5_AT, 1, 10042, flatHigh, true},
                                           {LEVEL_85_5_AT, 0, 10006, flatHigh, true},
                                           {200, 1, 10040, flat, false}})
    {
        VCantingOverstep canting = Canting(MakeRun(c.x, {2, 1.5, 2}), c.side);
        EXPECT_EQ(canting.type, c.type) << c.x << " " << c.side;
        EXPECT_DOUBLE_EQ(canting.norma, c.norma) << c.x << " " << c.side;
        EXPECT_EQ(canting.HasComment(L">85 мм"), c.highLevelComment) << c.x << " " << c.side;
        EXPECT_EQ(canting.side, c.side);
        // Never restricting, always close to the limit and excluded.
        EXPECT_TRUE(canting.HasComment(L"?"));
        EXPECT_TRUE(canting.close_to_unsafe);
        EXPECT_EQ(canting.GetExclusionReason(), L"Близкое к предельному");
        EXPECT_EQ(canting.GetStatusLevel(), 0);
        EXPECT_EQ(canting.spdRestriction, canting.spdPrk);
        EXPECT_EQ(canting.degree, 0u);
    }
    EXPECT_EQ(Canting(MakeRun(LEVEL_85_5_AT, {2}), -1).zeroLineLevel, 85.5);
}

TEST_F(RailSlopeConstruction, CantingSteepOrFlatValue)
{
    // The steepest point only above 100/11.
    VCantingOverstep steep = Canting(MakeRun(200, {9.2, 3.456}), 1);
    EXPECT_DOUBLE_EQ(steep.value, 9.2);
    EXPECT_DOUBLE_EQ(steep.norma, 100.0 / 12);
    VCantingOverstep atLimit = Canting(MakeRun(200, {100.0 / 11, 3.456}), 1);
    EXPECT_DOUBLE_EQ(atLimit.value, 3.46);
    EXPECT_DOUBLE_EQ(atLimit.norma, 100.0 / 30);
    EXPECT_DOUBLE_EQ(atLimit.extraValue, (100.0 / 11 + 3.456) / 2);
    EXPECT_DOUBLE_EQ(atLimit.GetExtraValue(), atLimit.extraValue);
    // A run of 0.3 m is 1 m long and counts no amount.
    VCantingOverstep shortRun = Canting(MakePointRun({{200, 1}, {200.3, 1.2}}), 1);
    EXPECT_EQ(shortRun.length, 1);
    EXPECT_EQ(shortRun.GetAmount(), 0u);
    EXPECT_EQ(Canting(MakeRun(1150, {1}), 1).HasComment(L"дз"), true);
}

TEST_F(RailSlopeConstruction, InclinationCodesNormsAndComment)
{
    VNPKOverstep inner = Inclination(MakeRun(LEVEL_85_5_AT, {9.0, 1.2}), 1);
    EXPECT_DOUBLE_EQ(inner.value, 1.2);
    EXPECT_DOUBLE_EQ(inner.norma, 100.0 / 60);
    EXPECT_EQ(inner.type, 10079u);
    EXPECT_TRUE(inner.HasComment(L"H>85"));
    EXPECT_DOUBLE_EQ(inner.GetExtraValue(), 85.5);
    EXPECT_FALSE(inner.IsExcluded());
    EXPECT_EQ(inner.spdRestriction, inner.spdPrk);

    VNPKOverstep alignmentRail = Inclination(MakeRun(LEVEL_85_5_AT, {9.0, 1.2}), -1);
    EXPECT_EQ(alignmentRail.type, 10076u);
    EXPECT_TRUE(alignmentRail.HasComment(L"H>85"));
    EXPECT_EQ(Inclination(MakeRun(LEVEL_85_5_AT, {2}), 0).type, 108u);

    VNPKOverstep level85 = Inclination(MakeRun(LEVEL_85_AT, {9.1, 2}), 1);
    EXPECT_DOUBLE_EQ(level85.value, 9.1);
    EXPECT_DOUBLE_EQ(level85.norma, 100.0 / 12);
    EXPECT_EQ(level85.type, 10077u);
    EXPECT_FALSE(level85.HasComment(L"H>85"));
    EXPECT_EQ(Inclination(MakeRun(LEVEL_85_AT, {2}), -1).type, 10076u);
    EXPECT_EQ(Inclination(MakePointRun({{200, 1}, {200.3, 1.2}}), 1).length, 1);
}
