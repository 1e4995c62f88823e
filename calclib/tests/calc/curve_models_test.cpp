// The model of a curve: level marks from the plan, paired, rounded and
// aligned levels, the fits to measured data, the scaling to the course, the
// speeds and the unbalanced accelerations at the marks.
#include "calclib/calc/curves.h"

#include "baselib/geometry.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
// An in-memory data set of n frames 1 m apart from 0 m.
void CurveModelsRide(VDataSet& ds, uint64_t n)
{
    ds.absCoord.Create(n, 0, 0.0);
    for (uint64_t i = 0; i < n; ++i)
        ds.absCoord.GetItem(i) = static_cast<double>(i);
    ds.absCoord.SetLoaded(true);
}

// The function value is called once per frame in ascending order, and callers may rely on it: the
// course of CurveModelsFitRide is a running sum kept inside its lambda. Create starts the
// parameter anew, so a test can fill the same one twice. The cache is reset after the writes, as
// the items are changed directly.
void CurveModelsFill(VParameter& p, uint64_t n, const std::function<double(uint64_t)>& value)
{
    p.Create(n, 0, 0.0f);
    for (uint64_t i = 0; i < n; ++i)
        p.GetItem(i) = static_cast<float>(value(i));
    p.ResetCache();
    p.SetLoaded(true);
}

VCurve CurveModelsCurve(const std::vector<std::pair<uint64_t, double>>& plan,
                        const std::vector<std::pair<uint64_t, double>>& level)
{
    // Marks go straight into the vectors, in the order given and with no check, so that tests can
    // build curves with unsorted frames, too few marks or unequal counts.
    VCurve c;
    for (auto [f, v] : plan)
        c.GetPlanMarks().push_back({f, v});
    for (auto [f, v] : level)
        c.GetLevelMarks().push_back({f, v});
    return c;
}

std::vector<double> CurveModelsValues(const VCurveMarks& marks)
{
    std::vector<double> v;
    for (const VCurveMark& m : marks)
        v.push_back(m.value);
    return v;
}

std::vector<uint64_t> CurveModelsFrames(const VCurveMarks& marks)
{
    std::vector<uint64_t> v;
    for (const VCurveMark& m : marks)
        v.push_back(m.index);
    return v;
}

VCurve CurveModelsLevels(const std::vector<double>& values)
{
    // The frames rise as 10, 20, 30 and so on, which keeps the marks in order.
    VCurve c;
    for (size_t i = 0; i < values.size(); ++i)
        c.GetLevelMarks().push_back({10 * i + 10, values[i]});
    return c;
}
} // namespace

// Inner marks are taken two by two and both get the mean, while the first and last mark become 0.
// The pair 4 and 5 has a mean of 4.5, below the minimum, and turns into 0; -20 and -30 give -25,
// so the minimum applies to the size and the sign stays. An odd count such as 1, 40, 2 has no full
// pairs and is left unchanged, like an empty list.
TEST(CurveModels, AverageLevelPairs)
{
    struct Case
    {
        std::vector<double> levels, expected;
    };
    // MIN_LEVEL is 5.
    const Case cases[] = {
        {{0, 4, 5, 0}, {0, 0, 0, 0}},
        {{0, 6, 8, 0}, {0, 7, 7, 0}},
        {{3, 6, 8, -2}, {0, 7, 7, 0}},
        {{0, -20, -30, 10, 12, 0}, {0, -25, -25, 11, 11, 0}},
        {{1, 40, 2}, {1, 40, 2}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        VCurve curve = CurveModelsLevels(c.levels);
        curve.AverageLevelPairs();
        EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), c.expected) << c.levels.size();
    }
    // Marks out of order are left alone.
    VCurve curve = CurveModelsCurve({}, {{10, 1}, {30, 6}, {20, 8}, {40, 1}});
    // Were the order ignored, the result would be 0, 7, 7, 0.
    curve.AverageLevelPairs();
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{1, 6, 8, 1}));
}

TEST(CurveModels, RoundLevelMarksToTheStandardLevels)
{
    dsfix::ProgramOptions();
    struct Case
    {
        float mean;
        double expected;
    };
    // The levels are 0 and then 15 to 150 in steps of 5, on both sides; 10 is not among them, so
    // 7.6 already goes to 15. A tie goes to the smaller number: 7.5 to 0 and 42.5 to 40, but -7.5
    // to -15. Anything past 150 is held at 150.
    const Case cases[] = {{7.5f, 0},   {7.6f, 15},     {12.5f, 15}, {-12.5f, -15}, {-7.5f, -15},
                          {42.5f, 40}, {43.f, 45},     {200, 150},  {-151, -150},  {0, 0},
                          {15, 15},    {-97.4f, -95}};
    for (const Case& c : cases)
    {
        VDataSet ds;
        CurveModelsRide(ds, 100);
        // The mean over the circular part's frames only.
        CurveModelsFill(ds.GetParameter(29), 100,
                        [&](uint64_t i) { return i >= 20 && i <= 30 ? c.mean : 99.0; });
        // The inner marks start at 1 so that a value left untouched would show. Frames 20 to 30
        // count with both ends; a single extra frame of 99 would lift a mean of 7.5 to about 15.1
        // and change the rounded level.
        VCurve curve = CurveModelsCurve({}, {{10, 0}, {20, 1}, {30, 1}, {40, 0}});
        curve.RoundLevelMarks(ds);
        EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()),
                  (std::vector<double>{0, c.expected, c.expected, 0}))
            << c.mean;
    }
}

TEST(CurveModels, AlignLevelMarks)
{
    dsfix::ProgramOptions();
    VDataSet ds;
    CurveModelsRide(ds, 200);

    // A level against the plan's side becomes 0.
    VCurve curve = CurveModelsCurve({{10, 0}, {20, -300}, {80, -300}, {100, 0}},
                                    {{12, 0}, {22, 40}, {78, -50}, {98, 0}});
    // At frame 22 the level is 40 where the plan is -300, so the signs disagree. The -50 at frame
    // 78 agrees and stays, and since the curve keeps some elevation, the level frames are not
    // moved.
    curve.AlignLevelMarks(ds);
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{0, 0, -50, 0}));
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{12, 22, 78, 98}));

    // Without elevation the level marks move onto the plan's free frames.
    curve = CurveModelsCurve({{10, 0}, {20, 300}, {80, 300}, {100, 0}},
                             {{12, 0}, {22, -4}, {78, 0}, {98, 0}});
    curve.AlignLevelMarks(ds);
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{10, 20, 80, 100}));
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{0, 0, 0, 0}));

    // A side way blocks frame 10: level mark 0 stays at 30, past mark 1 at
    // 20, and the invalid result rolls back.
    ds.sideways.GetItems() = {{5, 15, 1}};
    curve = CurveModelsCurve({{10, 0}, {20, 300}, {80, 300}, {100, 0}},
                             {{30, 0}, {40, 0}, {85, 0}, {90, 0}});
    // Taking over only the free plan frames would give 30, 20, 80, 100, which is out of order. The
    // rollback must restore all four frames, also those that could have moved. The side way stays
    // in ds for the case after this one.
    curve.AlignLevelMarks(ds);
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{30, 40, 85, 90}));
    EXPECT_EQ(CurveModelsFrames(curve.GetPlanMarks()), (std::vector<uint64_t>{10, 20, 80, 100}));

    // Counts that differ leave everything.
    curve = CurveModelsCurve({{10, 0}, {20, -300}, {80, -300}, {100, 0}}, {{12, 0}, {22, 40}});
    curve.AlignLevelMarks(ds);
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{0, 40}));
}

TEST(CurveModels, SaveMarkupStateSkipsARepeatedState)
{
    VCurve curve = CurveModelsCurve({{10, 0}, {20, 300}, {80, 300}, {100, 0}},
                                    {{10, 0}, {20, 50}, {80, 50}, {100, 0}});
    // Plan and level have separate histories, and a sequence is appended only where it differs
    // from the last one saved. That is why changing a level value to 60 lengthens the level
    // history to 2 and leaves the plan history at 1.
    curve.SaveMarkupState();
    curve.SaveMarkupState();
    EXPECT_EQ(curve.GetPlanHistory().size(), 1u);
    EXPECT_EQ(curve.GetLevelHistory().size(), 1u);
    curve.GetLevelMarks()[1].value = 60;
    curve.SaveMarkupState();
    EXPECT_EQ(curve.GetPlanHistory().size(), 1u);
    EXPECT_EQ(curve.GetLevelHistory().size(), 2u);
    // An invalid sequence is not saved.
    curve.GetPlanMarks().pop_back();
    curve.SaveMarkupState();
    EXPECT_EQ(curve.GetPlanHistory().size(), 1u);

    // Each restore takes the newest entry off both histories. The first one brings back the
    // removed plan mark and the level 60, and the second finds only a level entry, the 50. From
    // then on both are empty.
    curve.RestoreMarkupState();
    EXPECT_EQ(curve.GetPlanMarks().size(), 4u);
    EXPECT_EQ(curve.GetLevelMarks()[1].value, 60);
    curve.RestoreMarkupState();
    EXPECT_EQ(curve.GetLevelMarks()[1].value, 50);
    EXPECT_TRUE(curve.GetPlanHistory().empty());
    curve.RestoreMarkupState();
    EXPECT_EQ(curve.GetLevelMarks()[1].value, 50) << "empty histories change nothing";
}

TEST(CurveModels, BuildLevelMarksFromPlanWithFewLevelMarks)
{
    dsfix::ProgramOptions();
    VDataSet ds;
    CurveModelsRide(ds, 200);
    const std::vector<std::pair<uint64_t, double>> plan = {
        {10, 0}, {30, 500}, {80, 500}, {100, 0}};

    // No WEIGHTED_LEVEL: every level 0.
    VCurve curve = CurveModelsCurve(plan, {{1, 5}});
    curve.BuildLevelMarksFromPlan(ds);
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{10, 30, 80, 100}));
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{0, 0, 0, 0}));

    // The weighted level where its side is the plan's; marks on blocked
    // frames move towards the middle (55).
    CurveModelsFill(ds.GetParameter(140), 200, [](uint64_t i) { return i < 50 ? 70.0 - i : -20.0; });
    ds.sideways.GetItems() = {{5, 15, 1}, {95, 105, 1}};
    curve = CurveModelsCurve(plan, {});
    curve.BuildLevelMarksFromPlan(ds);
    // The side ways cover plan frames 10 and 100, and the marks stop at 15 and 95, so the border
    // frames of a side way count as free. The values are read at the new frames: 70 - 15 = 55 and
    // 70 - 30 = 40. At 80 and 95 the weighted level is -20 against a positive plan, which gives 0.
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{15, 30, 80, 95}));
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{55, 40, 0, 0}));
}

TEST(CurveModels, BuildLevelMarksFromPlanWithManyLevelMarks)
{
    dsfix::ProgramOptions();
    VDataSet ds;
    CurveModelsRide(ds, 300);
    CurveModelsFill(ds.GetParameter(29), 300, [](uint64_t i) { return i < 100 ? 30.0 : -30.0; });
    const std::vector<std::pair<uint64_t, double>> levels = {{5, 0},   {15, 20},  {150, 20},
                                                             {160, 1}, {170, 1},  {200, 0}};
    // Inner plan marks 2..5: frames 40 (+, LEVEL 30), 60 (-, LEVEL 30:
    // against), 120 (-, LEVEL -30) and 140 (+ against -30).
    VCurve curve = CurveModelsCurve({{10, 0},
                                     {20, 100},
                                     {40, 100},
                                     {60, -100},
                                     {120, -100},
                                     {140, 100},
                                     {180, 100},
                                     {190, 0}},
                                    levels);
    // With enough level marks the first two and the last two are kept as they are, and those
    // between them, here 150 and 160, are replaced by the inner plan marks. The replacements take
    // their values from LEVEL, parameter 29, and not from the weighted level used when there are
    // few marks.
    curve.BuildLevelMarksFromPlan(ds);
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()),
              (std::vector<uint64_t>{5, 15, 40, 60, 120, 140, 170, 200}));
    EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()),
              (std::vector<double>{0, 20, 30, 0, -30, 0, 1, 0}));

    // Fewer than 4 plan marks: the outer two pairs of level marks stay.
    curve = CurveModelsCurve({{10, 0}, {20, 100}, {40, 100}}, levels);
    // Three plan marks leave no inner ones once two are set aside at either end, so nothing is put
    // between the kept pairs.
    curve.BuildLevelMarksFromPlan(ds);
    EXPECT_EQ(CurveModelsFrames(curve.GetLevelMarks()), (std::vector<uint64_t>{5, 15, 170, 200}));
}

TEST(CurveModels, SpeedsFromTheAprinfo)
{
    dsfix::ProgramOptions();
    VDataSet ds;
    CurveModelsRide(ds, 300);
    auto record = [](double a, double b, const VSpeeds& s)
    {
        VAprinfoSpeedRecord r;
        r.base = a;
        r.end = b;
        r.spd = s;
        return r;
    };
    VSpeeds first(120, 90);
    first.SetSpeed(11, 110);
    first.SetSpeed(12, 80);
    VSpeeds second(140, 70);
    second.SetSpeed(11, 120);
    second.SetSpeed(12, 60);
    ds.aprinfo.speedList.Add(record(0, 100, first));
    ds.aprinfo.speedList.Add(record(100, 300, second));
    // The body runs from plan mark 1 to plan mark n - 2: 50 to 150.
    VCurve curve = CurveModelsCurve({{10, 0}, {50, 100}, {150, 100}, {250, 0}}, {});
    // Speeds of 10 in advance show that old values are replaced, and that category 2, which
    // neither record sets, is removed and not left at 10.
    curve.SetSpeeds(VSpeeds(10, 10, 10));

    VCalcOptions& options = VSingleton<VCalcOptions>::Instance();
    // The largest is chosen for each category by itself: 140 for category 0 comes from the second
    // record and 90 for category 1 from the first. Category 3 is derived from categories 11 and
    // 12, whose largest speed is 120 here; with the minimum below it is 60.
    options.SetValue(L"INITIAL_SPEEDS", L"максимальная на кривой");
    curve.SetSpeedsFromAprinfo(ds);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(0), 140);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(1), 90);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(3), 90) << "0.75 of 120";
    EXPECT_FALSE(curve.GetSpeeds().Contains(2)) << "an unset speed removes the category";

    options.SetValue(L"INITIAL_SPEEDS", L"минимальная на кривой");
    curve.SetSpeedsFromAprinfo(ds);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(0), 120);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(1), 70);
    EXPECT_EQ(curve.GetSpeeds().GetSpeed(3), 45) << "0.75 of 60";
    // Called again because the changed INITIAL_SPEEDS would otherwise remain in the shared options
    // for later tests.
    dsfix::ProgramOptions();

    // Below two plan marks the container's range error.
    VCurve one = CurveModelsCurve({{10, 0}}, {});
    EXPECT_THROW(one.SetSpeedsFromAprinfo(ds), std::out_of_range);
    VCurve none;
    EXPECT_THROW(none.ScalePlanToCourse(ds), std::out_of_range);
}

TEST(CurveModels, AnpMarksSortedByFrame)
{
    VAbsCoordData coords;
    coords.Create(200, 0, 0.0);
    for (uint64_t i = 0; i < 200; ++i)
        coords.GetItem(i) = static_cast<double>(i);
    coords.SetLoaded(true);
    VCurve curve = CurveModelsCurve({{10, 0}, {30, 100}, {80, 100}, {100, 0}},
                                    {{20, 0}, {40, 60}, {70, 60}, {90, 0}});
    VSpeeds speeds(120, 80);
    speeds.SetSpeed(3, -1);
    curve.SetSpeeds(speeds);
    // Each of the 4 plan and 4 level marks gives one entry, at frames 10, 20, 30, 40, 70, 80, 90
    // and 100. The quantity that a mark does not carry is interpolated from the other sequence at
    // its frame.
    const auto marks = curve.GetAnpMarks(coords, 0);
    ASSERT_EQ(marks.size(), 8u);
    for (size_t i = 1; i < marks.size(); ++i)
        EXPECT_LE(marks[i - 1].first, marks[i].first);
    // Plan mark at 30: level there 60 * 10 / 20 = 30.
    EXPECT_DOUBLE_EQ(marks[2].second, CalcAnp(120, 100, 30));
    EXPECT_EQ(marks[2].first, 30u);
    // Level mark at 40: plan there 100.
    EXPECT_DOUBLE_EQ(marks[3].second, CalcAnp(120, 100, 60));
    // Category 3 was set to -1, which means no speed, so there is nothing to compute at its marks.
    EXPECT_TRUE(curve.GetAnpMarks(coords, 3).empty());
}

TEST(CurveModels, ScalePlanToCourse)
{
    dsfix::ProgramOptions();
    VDataSet ds;
    CurveModelsRide(ds, 200);
    CurveModelsFill(ds.GetParameter(113), 200, [](uint64_t i) { return 0.001 * i; });
    VCurve curve = CurveModelsCurve({{10, 0}, {30, 100}, {80, 100}, {100, 0}}, {});
    // s = (50 * 20 + 100 * 50 + 50 * 20) / 50000 = 0.14; d = 0.09.
    curve.ScalePlanToCourse(ds);
    const VParameter& course = ds.GetParameter(113);
    const double d = double(course.GetItem(100)) - double(course.GetItem(10));
    // The comparison below is exact, so the reference has to round as the scaling does: the course
    // is read back from the stored floats and the factor passes through float. It is about 0.643,
    // which takes the marks from 100 to about 64.3.
    const double k = static_cast<float>(d / 0.14);
    EXPECT_EQ(CurveModelsValues(curve.GetPlanMarks()),
              (std::vector<double>{0, 100 * k, 100 * k, 0}));

    // A constant course would give the factor 0 and flatten the curve, so the plan must stay as it
    // was.
    CurveModelsFill(ds.GetParameter(113), 200, [](uint64_t) { return 0.3; });
    curve = CurveModelsCurve({{10, 0}, {30, 100}, {80, 100}, {100, 0}}, {});
    curve.ScalePlanToCourse(ds);
    EXPECT_EQ(CurveModelsValues(curve.GetPlanMarks()), (std::vector<double>{0, 100, 100, 0}))
        << "a change of 0 scales nothing";
}

namespace
{
// A curve to the right: straight to 150 m, transition to 200 m, R 800 m to
// 350 m, transition to 400 m; level 100 mm on the circular part. The ride
// has 600 frames 1 m apart from 100 m, so frame f lies at f + 100 m.
struct CurveModelsFitRide
{
    // The trapezoid shared by plan and level, from 0 to 1, with corners at frames 150, 200, 350
    // and 400. Frame 175 gives 0.5 and frame 360 gives 0.8.
    static double Shape(double f)
    {
        if (f <= 150 || f >= 400)
            return 0;
        if (f < 200)
            return (f - 150) / 50;
        if (f <= 350)
            return 1;
        return (400 - f) / 50;
    }
    // A fixed pseudo-random noise in [-1, 1].
    static double Noise(uint64_t i) { return std::sin(i * 12.9898) * std::cos(i * 4.1414); }

    CurveModelsFitRide() : file(600)
    {
        ds.OpenFile(file.Name(), 1);
        EXPECT_TRUE(ds.Load(4));
        // Plan values are 50000 / R, so a radius of 800 m gives 62.5, and dividing by 50000
        // returns the curvature per metre.
        const double k = 50000.0 / 800;
        CurveModelsFill(ds.GetParameter(117), 600,
                        [&](uint64_t i) { return k * Shape(i) + 1.5 * Noise(i); });
        CurveModelsFill(ds.GetParameter(140), 600,
                        [&](uint64_t i) { return 100 * Shape(i) + 3 * Noise(i + 7); });
        CurveModelsFill(ds.GetParameter(29), 600,
                        [&](uint64_t i) { return 100 * Shape(i) + 3 * Noise(i + 7); });
        // The course turns by the exact curvature's integral (radians).
        double course = 0.2;
        // The trapezoid rule is exact here because the shape is linear between corners that lie on
        // whole frames. It adds up to 25 + 150 + 25 = 200 m of full curvature, a turn of 200 / 800
        // = 0.25 rad, so the course ends at 0.45. It carries no noise.
        CurveModelsFill(ds.GetParameter(113), 600,
                        [&](uint64_t i)
                        {
                            if (i > 0)
                                course += k * (Shape(i - 1) + Shape(i)) / 2 / 50000;
                            return course;
                        });
    }

    // Declared before ds so that the file exists when ds opens it and is destroyed after ds.
    dsfix::RideFile file;
    VDataSet ds;
};
} // namespace

TEST(CurveModels, FitsFindTheCurveFromRoughMarks)
{
    dsfix::ProgramOptions();
    const std::vector<uint64_t> truth = {150, 200, 350, 400};
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint64_t, double>> level;
        double tolerance;
    };
    const Case cases[] = {
        {"transitions 20 m too long", {{140, 0}, {210, 90}, {340, 90}, {410, 0}}, 3},
        {"shifted 10 m", {{160, 0}, {210, 110}, {360, 110}, {410, 0}}, 3},
        // From transitions 20 m too short and a level 10 mm low the pattern
        // search stops in the diagonal valley of the objective (transition
        // end and level must move together): no 0.4 m or 0.4 mm move of one
        // parameter alone improves it. The line found is (152, 194.4, 352,
        // 400.8) at 94 mm, with twice the objective of the true line.
        {"both ends of each transition 10 m in", {{160, 0}, {190, 90}, {360, 90}, {390, 0}}, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new ride for each case keeps anything a fit may change in the data set away from the
        // next one. The plan starts from the same rough marks each time; only the level marks
        // differ.
        CurveModelsFitRide ride;
        VCurve curve = CurveModelsCurve({{140, 0}, {210, 55}, {340, 55}, {410, 0}}, c.level);
        curve.FitPlan(ride.ds, false);
        ASSERT_EQ(curve.GetPlanMarks().size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(double(curve.GetPlanMarks()[i].index), double(truth[i]), 3) << i;
        EXPECT_NEAR(curve.GetPlanMarks()[1].value, 62.5, 62.5 * 0.02);
        EXPECT_NEAR(curve.GetPlanMarks()[2].value, 62.5, 62.5 * 0.02);

        curve.FitLevel(ride.ds);
        ASSERT_EQ(curve.GetLevelMarks().size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(double(curve.GetLevelMarks()[i].index), double(truth[i]), c.tolerance) << i;
        // The values are compared exactly even though the third case fits a line at 94 mm: LEVEL
        // averages close to 100 over the circular part, and 100 is the nearest standard level, as
        // RoundLevelMarks would choose it.
        EXPECT_EQ(CurveModelsValues(curve.GetLevelMarks()), (std::vector<double>{0, 100, 100, 0}));
        EXPECT_TRUE(curve.IsValid(true));
    }
}

TEST(CurveModels, FitPlanWaitsForTheCurvatureFromTheCourse)
{
    dsfix::ProgramOptions();
    CurveModelsFitRide ride;
    // Only the flag is cleared and the values remain in memory, so the test shows that the fit
    // goes by the flag. It must then leave both frames and values of the rough marks unchanged.
    ride.ds.GetParameter(117).SetLoaded(false);
    VCurve curve = CurveModelsCurve({{140, 0}, {210, 55}, {340, 55}, {410, 0}}, {});
    curve.FitPlan(ride.ds, true);
    EXPECT_EQ(CurveModelsFrames(curve.GetPlanMarks()), (std::vector<uint64_t>{140, 210, 340, 410}));
    EXPECT_EQ(CurveModelsValues(curve.GetPlanMarks()), (std::vector<double>{0, 55, 55, 0}));
    EXPECT_FALSE(ride.ds.GetParameter(117).IsLoaded()) << "the fit does not load it";
}
