// The plan types of a ride loaded from a measurement file: elements, plan,
// ideal plans and offsets, and their rebuild after a change of curve marks.
#include "calclib/calc/plan.h"

#include "calclib/calc/plan_elements.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// 200 frames 1 m apart; the course turns at 1/400 m between frames 60 and
// 120.
struct PlanDataSetRide
{
    PlanDataSetRide()
        : file(200, 60.0f, [this](VBaseDataFile& f) { dsfix::SaveType<float>(f, 26, kurs); })
    {
    }

    static std::vector<float> Kurs()
    {
        std::vector<float> k(200);
        for (size_t i = 0; i < k.size(); ++i)
            k[i] = static_cast<float>(0.3 + (std::clamp<double>(i, 60, 120) - 60) / 400);
        return k;
    }

    // Opens the ride with curves (and model curves) in memory and a-priori
    // information that converts coordinates.
    void Open(VDataSet& ds, uint64_t curveStart = 60) const
    {
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        for (int32_t code : {22, 23})
        {
            VCurveList& curves = ds.GetCurveList(code);
            VCurve curve(code == 23);
            for (auto [frame, value] :
                 {std::pair{curveStart, 125.0}, {curveStart + 10, 125.0}, {110, 125.0},
                  {120, 125.0}})
                curve.AddPlanMark(frame, value);
            curves.AddItem(curve);
            curves.SetLoaded(true);
        }
        ds.sideways.SetLoaded(true);
        VLineMark mark;
        mark.index = 30;
        ds.lineMarks.AddItem(mark);
        ds.lineMarks.SetLoaded(true);
    }

    std::vector<float> kurs = Kurs();
    dsfix::RideFile file;
};

std::vector<std::pair<int32_t, uint32_t>> PlanDataSetKinds(const VPlanElemList& list)
{
    std::vector<std::pair<int32_t, uint32_t>> kinds;
    for (const VPlanElement& e : list.GetItems())
        kinds.emplace_back(e.kind, e.first);
    return kinds;
}
} // namespace

TEST(PlanDataSet, EachTypeLoadsThroughTheDataSet)
{
    dsfix::ProgramOptions();
    PlanDataSetRide ride;
    VDataSet ds;
    ride.Open(ds);

    for (int32_t type : {93, 97, 91, 92, 95, 96, 109})
        EXPECT_TRUE(ds.Load(type)) << type << " " << ds.message;

    using Kinds = std::vector<std::pair<int32_t, uint32_t>>;
    const Kinds expected = {{0, 0}, {0, 30}, {3, 60}, {0, 120}};
    EXPECT_EQ(PlanDataSetKinds(ds.planElemList), expected);
    EXPECT_EQ(PlanDataSetKinds(ds.modelPlanElemList), expected);

    // The plan follows the course from frame 0 at the origin.
    const VPlan& plan = ds.plan;
    ASSERT_EQ(plan.GetCount(), 200u);
    EXPECT_EQ(plan.GetItem(0).x, 0);
    EXPECT_NEAR(plan.GetItem(30).x, 30 * std::sin(0.3), 1e-6);
    EXPECT_NEAR(plan.GetItem(30).y, 30 * std::cos(0.3), 1e-6);

    // The ideal plans meet the plan at the ride's ends; the offsets vanish
    // where the ideal plan is the plan's own straight, outside the smoothing
    // of the junctions with the curve (frames 45 to 159).
    for (const VIdealPlan* ideal : {static_cast<const VIdealPlan*>(&ds.idealPlan),
                                    static_cast<const VIdealPlan*>(&ds.modelIdealPlan)})
    {
        ASSERT_TRUE(ideal->IsLoaded());
        for (uint64_t i : {0, 199})
        {
            EXPECT_EQ(ideal->GetItem(i).x, plan.GetItem(i).x) << i;
            EXPECT_EQ(ideal->GetItem(i).y, plan.GetItem(i).y) << i;
        }
    }
    for (int32_t type : {96, 109})
    {
        const std::vector<float>& offset = ds.GetParameter(type).GetValues();
        ASSERT_EQ(offset.size(), 200u);
        EXPECT_EQ(ds.GetParameter(type).GetStatus(), L"");
        for (size_t i = 1; i + 1 < offset.size(); ++i)
        {
            if (i < 45 || i > 159)
            {
                EXPECT_NEAR(offset[i], 0.0f, 1e-3) << type << " frame " << i;
            }
        }
    }

    // Without a course, the plan reports what stopped it.
    dsfix::RideFile bare(20);
    VDataSet none;
    none.OpenFile(bare.Name(), 1);
    EXPECT_FALSE(none.Load(91));
    EXPECT_FALSE(none.plan.IsLoaded());
}

TEST(PlanDataSet, ChangedCurveMarksRebuildTheListsAndTheWholeStraightPlan)
{
    dsfix::ProgramOptions();
    PlanDataSetRide ride;
    VDataSet ds;
    ride.Open(ds);
    ASSERT_TRUE(ds.Load(96)) << ds.message;
    ASSERT_EQ(PlanDataSetKinds(ds.planElemList)[2], (std::pair<int32_t, uint32_t>{3, 60}));
    const std::vector<float> before = ds.GetParameter(96).GetValues();

    // The curve now starts at frame 50.
    VCurve& curve = ds.curveMarks.GetItems().front();
    curve.GetPlanMarks().front().index = 50;

    ds.RebuildPlan(false);

    EXPECT_TRUE(ds.planElemList.IsLoaded());
    EXPECT_EQ(PlanDataSetKinds(ds.planElemList),
              (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {0, 30}, {3, 50}, {0, 120}}));
    // The second list keeps its straights whole: one compound straight.
    EXPECT_EQ(PlanDataSetKinds(ds.planElemListWhole),
              (std::vector<std::pair<int32_t, uint32_t>>{{2, 0}, {3, 50}, {0, 120}}));
    EXPECT_TRUE(ds.idealPlan.IsLoaded());
    EXPECT_TRUE(ds.planOffset.IsLoaded());
    EXPECT_NE(ds.GetParameter(96).GetValues(), before);

    // The whole-straight ideal plan is the chord over frames 0..50.
    const VIdealPlan& whole = ds.idealPlanWhole;
    ASSERT_TRUE(whole.IsLoaded());
    const point_t a = ds.plan.GetItem(0);
    const point_t b = ds.plan.GetItem(50);
    const double t = 10.0 / 50;
    EXPECT_NEAR(whole.GetItem(10).x, a.x + (b.x - a.x) * t, 1e-9);
    EXPECT_NEAR(whole.GetItem(10).y, a.y + (b.y - a.y) * t, 1e-9);
}
