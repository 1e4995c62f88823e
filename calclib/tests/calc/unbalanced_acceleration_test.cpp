// Unbalanced acceleration, its rate, the model acceleration, the level
// weight and the weighted level over a ride opened from a measurement file,
// the smoothed inputs filled in memory; each against a direct computation.
#include "baselib/geometry.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/tests/dataset/file_fixture.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace
{
VAprinfoSpeedRecord AnpSpeeds(double a, double b, int32_t passenger, int32_t freight)
{
    VAprinfoSpeedRecord r;
    r.base = a;
    r.end = b;
    r.spd = VSpeeds(passenger, freight);
    return r;
}

void FillAnpParameter(VParameter& p, const std::vector<float>& v)
{
    p.Create(v.size(), 0, 0.0f);
    p.GetValues() = v;
    p.SetLoaded(true);
}

// 300 frames 1 m apart from 100 m with a curvature channel; smoothed
// curvature and level (all trains and without the fast ones) in memory.
// Freight runs at 90 km/h up to 200 m, 70 up to 350 m, unset beyond.
struct AnpRide
{
    AnpRide()
        : file(300, 60.0f,
               [](VBaseDataFile& f)
               { dsfix::SaveType<float>(f, 30, std::vector<float>(300, 1.0f)); })
    {
        dsfix::ProgramOptions();
        for (size_t i = 0; i < 300; ++i)
        {
            curv.push_back(static_cast<float>(20 + 10 * std::sin(i / 20.0)));
            level.push_back(static_cast<float>(60 - 0.2 * i));
        }
    }

    void Open(VDataSet& ds) const
    {
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        ds.aprinfo.speedList.Add(AnpSpeeds(0, 200, 120, 90));
        ds.aprinfo.speedList.Add(AnpSpeeds(200, 350, 100, 70));
        for (int32_t type : {119, 121})
            FillAnpParameter(ds.GetParameter(type), curv);
        for (int32_t type : {120, 122})
            FillAnpParameter(ds.GetParameter(type), level);
    }

    dsfix::RideFile file;
    std::vector<float> curv;
    std::vector<float> level;
};
} // namespace

TEST(UnbalancedAcceleration, CategorySpeedsUnsetSpeedsAndSideElements)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    VPlanElement side;
    side.kind = PLAN_ELEMENT_SIDEWAY;
    side.absFirst = 150;
    side.absLast = 160;
    ds.GetPlanElemList(93).AddItem(side);
    ds.GetPlanElemList(93).SetLoaded(true);
    struct Case
    {
        uint16_t category;
        int32_t first;  // up to 200 m
        int32_t second; // 200 to 350 m
    };
    // Category 3 runs at 0.75 of category 1, halves to even: 67.5 -> 68,
    // 52.5 -> 52.
    for (const Case c : {Case{1, 90, 70}, {3, 68, 52}})
    {
        SCOPED_TRACE(c.category);
        VAnpReal anp;
        ASSERT_TRUE(anp.Load(ds, c.category));
        for (uint64_t i = 0; i < 300; ++i)
        {
            const double x = 100.0 + i;
            double expected = 0;
            bool faulty = false;
            if (i > 0 && x < 350)
            {
                if (x >= 150 && x <= 160)
                    faulty = true;
                else
                    expected = CalcAnp(x < 200 ? c.first : c.second, ride.curv[i], ride.level[i]);
            }
            ASSERT_NEAR(anp.GetValues()[i], expected, 1e-5) << i;
            ASSERT_EQ(anp.IsCorrupt(i), faulty) << i;
        }
    }
}

TEST(UnbalancedAcceleration, RateKeepsTheEndsAndMatchesItsDefinition)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    VPsiReal psi;
    ASSERT_TRUE(psi.Load(ds, 1));
    for (uint64_t i = 0; i < 300; ++i)
    {
        const double x = 100.0 + i;
        double expected = 0;
        // Frames whose 35 m window leaves the ride keep 0; so do frames
        // without a speed over their window's first point.
        if (i >= 18 && i + 18 < 300)
        {
            const uint64_t e = i - 18; // last frame at or before x - 17.5
            const uint64_t f = i + 17;
            const double xe = 100.0 + e;
            const double xf = 100.0 + f;
            // The lowest set speed of the records overlapping the window
            // (touching is not overlapping).
            const int32_t v = xf <= 200 ? 90 : xe < 350 ? 70 : -1;
            if (v > 0)
            {
                const double a1 = CalcAnp(v, ride.curv[e], ride.level[e]);
                const double a2 = CalcAnp(v, ride.curv[f], ride.level[f]);
                expected = CalcPsi(v, a1, a2, xe, xf);
            }
        }
        ASSERT_NEAR(psi.GetValues()[i], expected, 1e-6) << x;
        ASSERT_FALSE(psi.IsCorrupt(i)) << x;
    }
}

TEST(UnbalancedAcceleration, ModelNeedsTheModelCurves)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    VAnpModel model;
    EXPECT_FALSE(model.Load(ds, 1));
    EXPECT_EQ(model.GetStatus(), L"Необходимый параметр не загружен");
    ds.GetCurveList(23).SetLoaded(true);
    EXPECT_TRUE(model.Load(ds, 1));
    EXPECT_TRUE(model.IsLoaded());
    EXPECT_EQ(model.GetCount(), 0u);
    model.Clear();
    EXPECT_FALSE(model.IsLoaded());
    EXPECT_EQ(model.GetStatus(), L"Загрузка не производилась");
}

namespace
{
// Category 3 runs at 0.75 of category 1, halves to even.
int32_t AnpCategorySpeed(uint16_t category, int32_t speed)
{
    if (category != 3 || speed < 0)
        return speed;
    return static_cast<int32_t>(std::nearbyint(speed * 0.75));
}

// With SPEED_CHANGE_ALGORITHM 2 the acceleration and the rate take the
// smoothed a-priori speed at the frame; the checks run in the child below.
void CheckAnpWithSmoothedSpeeds()
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    const VAprinfo& aprinfo = ds.aprinfo;
    // The smoothed speed ramps down ahead of the 70 km/h record, so the
    // checks below tell it from the record's own speed.
    EXPECT_LT(aprinfo.GetSmoothedSpeed(1, 190), 90);
    for (uint16_t category : {1, 3})
    {
        SCOPED_TRACE(category);
        VAnpReal anp;
        ASSERT_TRUE(anp.Load(ds, category));
        VPsiReal psi;
        ASSERT_TRUE(psi.Load(ds, category));
        for (uint64_t i = 1; i < 300; ++i)
        {
            const double x = 100.0 + i;
            const int32_t v = AnpCategorySpeed(category, aprinfo.GetSmoothedSpeed(1, x));
            const double anpExpected = v < 0 ? 0 : CalcAnp(v, ride.curv[i], ride.level[i]);
            ASSERT_NEAR(anp.GetValues()[i], anpExpected, 1e-5) << x;
            double psiExpected = 0;
            if (v >= 0 && i >= 18 && i + 18 < 300)
            {
                const uint64_t e = i - 18;
                const uint64_t f = i + 17;
                psiExpected = CalcPsi(v, CalcAnp(v, ride.curv[e], ride.level[e]),
                                      CalcAnp(v, ride.curv[f], ride.level[f]), 100.0 + e,
                                      100.0 + f);
            }
            ASSERT_NEAR(psi.GetValues()[i], psiExpected, 1e-6) << x;
        }
    }
}
} // namespace

// Tuning values are read once per process: SPEED_CHANGE_ALGORITHM 2 in a
// child with a ".debug" of its own.
TEST(UnbalancedAcceleration, SmoothedSpeedsWithTheSecondSpeedAlgorithm)
{
    const auto root = testprofile::MakeTempFolder("profile");
    testprofile::WriteFile(root / "Kolvet3" / "config" / ".debug", "SPEED_CHANGE_ALGORITHM=2\n");
    EXPECT_EQ(testprofile::RunChildTest("AnpSpeedChild.DISABLED_SmoothedSpeeds", root), 0);
    std::filesystem::remove_all(root);
}

TEST(AnpSpeedChild, DISABLED_SmoothedSpeeds)
{
    CheckAnpWithSmoothedSpeeds();
    testprofile::MarkChildRan();
}

// The model follows the model curves: ReloadModelAnp rebuilds the model of
// every category after the curves change.
TEST(UnbalancedAcceleration, ModelIsRebuiltFromTheModelCurves)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    VCurve curve;
    curve.SetModel(true);
    curve.GetPlanMarks() = {{20, 0}, {60, 40}, {120, 40}, {160, 0}};
    curve.GetLevelMarks() = {{25, 0}, {65, 50}, {115, 50}, {155, 0}};
    curve.SetSpeeds(VSpeeds(120, 90));
    VCurveList& models = ds.GetCurveList(23);
    models.AddItem(curve);
    models.SetLoaded(true);

    auto expectModel = [&](uint16_t category, int32_t speed)
    {
        SCOPED_TRACE(category);
        ASSERT_TRUE(ds.anpModelPsp.contains(category));
        const VAnpModel& model = *ds.anpModelPsp.at(category);
        ASSERT_TRUE(model.IsLoaded());
        if (speed < 0)
        {
            EXPECT_EQ(model.GetCount(), 0u);
            return;
        }
        // The curve's own marks for the category (one per plan and level
        // mark, by frame).
        const auto expected = models.GetItem(0).GetAnpMarks(ds.absCoord, category);
        ASSERT_EQ(expected.size(), 8u);
        ASSERT_EQ(model.GetCount(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(model.GetItem(i).frame, expected[i].first) << i;
            EXPECT_NEAR(model.GetItem(i).value, expected[i].second, 1e-12) << i;
        }
    };

    ASSERT_TRUE(ds.Load(99, 1)) << ds.message;
    expectModel(1, 90);
    EXPECT_FALSE(ds.anpModelPsp.contains(0));
    const std::shared_ptr<VAnpModel> before = ds.anpModelPsp.at(1);

    models.GetItems()[0].SetSpeeds(VSpeeds(100, 60));
    models.GetItems()[0].GetPlanMarks()[1].value = 55;
    ds.ReloadModelAnp();
    EXPECT_NE(ds.anpModelPsp.at(1), before);
    for (VTrainCategory category : GetAllTrainCategories())
        expectModel(category, VSpeeds(100, 60).GetSpeed(category));
    // The edited mark at frame 60 (second point, after the level mark at 25).
    EXPECT_EQ(ds.anpModelPsp.at(1)->GetItem(2).frame, 60u);
    EXPECT_NEAR(ds.anpModelPsp.at(1)->GetItem(2).value,
                CalcAnp(60, 55, std::fabs(models.GetItem(0).GetLevelValue(60, ds.absCoord))),
                1e-12);
}

// The wheel-rise speed: the level's slope over 20 m times the highest
// a-priori speed; 0 where the speed is unset or the window leaves the ride.
TEST(ClimbingSpeed, LevelSlopeTimesTheHighestSpeed)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    std::vector<float> level(300);
    for (size_t i = 0; i < 300; ++i)
        level[i] = static_cast<float>(30 * std::sin(i / 15.0));
    FillAnpParameter(ds.GetParameter(29), level);
    ASSERT_TRUE(ds.Load(145)) << ds.message;
    const VParameter& climbing = ds.GetParameter(145);
    ASSERT_EQ(climbing.GetCount(), 300u);
    for (uint64_t i = 0; i < 300; ++i)
    {
        const double x = 100.0 + i;
        const int32_t v = x < 200 ? 120 : x < 350 ? 100 : -1;
        double expected = 0;
        if (v > 0 && i >= 10 && i + 10 < 300)
            expected = (double(level[i + 10]) - level[i - 10]) / 20 * v / 3.6;
        ASSERT_NEAR(climbing.GetValues()[i], expected, 1e-4) << x;
    }
}

TEST(LevelWeight, MatchesABruteForceWindowAndTheWeightedLevelKeepsFaults)
{
    AnpRide ride;
    VDataSet ds;
    ride.Open(ds);
    // A curve over frames 150..219, and a mean curvature leaning against a
    // positive level over frames 180..199.
    std::vector<float> sections(300, 0.0f);
    for (size_t i = 150; i < 220; ++i)
        sections[i] = -1;
    FillAnpParameter(ds.GetParameter(138), sections);
    std::vector<float> meanCurv(300, 0.0f);
    for (size_t i = 180; i < 200; ++i)
        meanCurv[i] = -25;
    FillAnpParameter(ds.GetParameter(79), meanCurv);
    FillAnpParameter(ds.GetParameter(78), std::vector<float>(300, 5.0f));
    ASSERT_TRUE(ds.Load(139)) << ds.message;
    const VParameter& weight = ds.GetParameter(139);
    for (uint64_t i = 0; i < 300; ++i)
    {
        double sum = 0;
        double count = 0;
        for (uint64_t j = 0; j < 300; ++j)
            if (j + 50 >= i && j < i + 50)
            {
                sum += std::fabs(sections[j]);
                count += 1;
            }
        double expected = std::min(1.0, std::fabs(sum * 3 / count));
        if (i >= 180 && i < 200)
            expected /= 25;
        ASSERT_NEAR(weight.GetValues()[i], expected, 1e-6) << i;
    }
    EXPECT_EQ(weight.GetValues()[20], 0.0f);   // far from the curve
    EXPECT_EQ(weight.GetValues()[210], 1.0f);  // inside it
    EXPECT_FLOAT_EQ(weight.GetValues()[190], 1.0f / 25);

    ASSERT_TRUE(ds.Load(29));
    ds.GetParameter(29).GetCorrupt()->Set(185);
    ASSERT_TRUE(ds.Load(140)) << ds.message;
    const VParameter& weighted = ds.GetParameter(140);
    const VParameter& level = ds.GetParameter(29);
    for (uint64_t i = 0; i < 300; ++i)
    {
        ASSERT_FLOAT_EQ(weighted.GetValues()[i], weight.GetValues()[i] * level.GetValues()[i]);
        ASSERT_EQ(weighted.IsCorrupt(i), level.IsCorrupt(i)) << i;
    }
    EXPECT_TRUE(weighted.IsCorrupt(185));
}

TEST(CurveSections, AngleLengthAndAStartInsideACurve)
{
    dsfix::ProgramOptions();
    dsfix::RideFile file(600, 60.0f);
    VDataSet ds;
    ds.OpenFile(file.Name(), 1);
    ds.aprinfo.isLoaded = true;
    // Set speeds only over the third curve.
    ds.aprinfo.speedList.Add(AnpSpeeds(590, 700, 120, 90));
    std::vector<float> curv(600, 0.5f);
    std::vector<float> course(600, 0.0f);
    const double minute = VAngle(0, 1, 0).Value();
    // Course by hand: a running sum of the turns.
    std::vector<double> turnAt(600, 0.0);
    auto curve = [&](size_t a, size_t b, float value, double minutes)
    {
        for (size_t i = a; i <= b; ++i)
        {
            curv[i] = value;
            turnAt[i] = minutes * minute / static_cast<double>(b - a + 1);
        }
    };
    curve(0, 39, 30, 120);     // the ride starts inside a curve
    curve(100, 199, 30, 50);   // 50' over 99 m: a curve
    curve(300, 309, -30, 50);  // 9 m: too short
    curve(380, 459, -30, 30);  // 30' without set speeds: too small
    curve(500, 579, -30, 30);  // 30' with set speeds: a curve
    double sum = 0;
    for (size_t i = 0; i < 600; ++i)
        course[i] = static_cast<float>(sum += turnAt[i]);
    FillAnpParameter(ds.GetParameter(119), curv);
    FillAnpParameter(ds.GetParameter(113), course);
    ASSERT_TRUE(ds.Load(138)) << ds.message;
    const VParameter& sections = ds.GetParameter(138);
    for (uint64_t i = 0; i < 600; ++i)
    {
        const float expected = (i >= 100 && i <= 199) ? 1.0f : (i >= 500 && i <= 579) ? -1.0f : 0.0f;
        ASSERT_EQ(sections.GetValues()[i], expected) << i;
    }
}
