// The plan, the ideal plan and the plan offset on inputs held in memory.
#include "calclib/calc/plan.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
// Uneven steps tell code that works by distance from code that counts frames. Five frames cover 5
// m: 250, 250.5, 251.25, 252.25, 253.5, 255. The steps are multiples of 0.25, so with the default
// start the sums carry no rounding.
VAbsCoordData PlanTestCoords(size_t n, double start = 250)
{
    VAbsCoordData c;
    c.Create(n, 0, 0.0);
    double x = start;
    for (size_t i = 0; i < n; ++i)
    {
        c.GetItem(i) = x;
        x += 0.5 + 0.25 * static_cast<double>(i % 5); // steps 0.5 .. 1.5 m
    }
    c.SetLoaded(true);
    return c;
}

// The course in radians grows with the distance from the first frame, not with the frame number.
// Values are stored as float, so a reference must start from the stored value and not from the
// double passed in.
VParameter PlanTestCourse(const VAbsCoordData& c, double start, double curvature)
{
    VParameter p;
    p.Create(c.GetCount(), 0, 0.0f);
    for (size_t i = 0; i < c.GetCount(); ++i)
        p.GetItem(i) = static_cast<float>(start + curvature * (c.GetItem(i) - c.GetItem(0)));
    p.SetLoaded(true);
    return p;
}

// Sets the junction span for one test and restores it.
struct PlanTestBezierDistance
{
    // The span is a process-wide value. Restoring it in the destructor also covers a test that
    // leaves early through a failed ASSERT.
    explicit PlanTestBezierDistance(int32_t d) : saved(BEZIER_POINTS_DISTANCE::Instance().value)
    {
        BEZIER_POINTS_DISTANCE::Instance().value = d;
    }
    ~PlanTestBezierDistance() { BEZIER_POINTS_DISTANCE::Instance().value = saved; }
    int32_t saved;
};

// Sets frame numbers and leaves the coordinates at their defaults; the ideal plan tests work on
// frames. Both end frames belong to the element, so neighbours share a frame.
void PlanTestAddElement(VPlanElemList& list, int32_t kind, uint32_t first, uint32_t last)
{
    VPlanElement e;
    e.kind = kind;
    e.first = first;
    e.last = last;
    list.AddItem(e);
    list.SetLoaded(true);
}

// The radius is the product of the sides over four times the area, and area2 is already twice the
// area. Sides 3, 4 and 5 give area2 = 12 and 60 / 24 = 2.5. The three points must not lie on one
// line, or the division is by zero.
double PlanTestCircumradius(const point_t& a, const point_t& b, const point_t& c)
{
    const double ab = std::hypot(a.x - b.x, a.y - b.y);
    const double bc = std::hypot(b.x - c.x, b.y - c.y);
    const double ca = std::hypot(c.x - a.x, c.y - a.y);
    const double area2 = std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    return ab * bc * ca / (2 * area2);
}
} // namespace

TEST(Plan, StraightAndCircleFromTheCourse)
{
    const VAbsCoordData coords = PlanTestCoords(400);
    {
        VParameter course = PlanTestCourse(coords, 0.3, 0);
        VPlan plan;
        ASSERT_TRUE(plan.Build(course, coords));
        EXPECT_TRUE(plan.IsLoaded());
        const double angle = 0.3f; // as the course holds it
        for (size_t i = 0; i < 400; ++i)
        {
            // The course is measured from the y axis, so x goes with the sine and y with the
            // cosine. The first point is the origin.
            const double s = coords.GetItem(i) - coords.GetItem(0);
            EXPECT_NEAR(plan.GetItem(i).x, std::sin(angle) * s, 1e-9) << i;
            EXPECT_NEAR(plan.GetItem(i).y, std::cos(angle) * s, 1e-9) << i;
        }
    }
    {
        // Curvature 1 / 512 m (courses exact in float): every point on the
        // circle of that radius.
        const double radius = 512;
        // The steps are multiples of 1/4 m, so the course moves in multiples of 1/2048 and stays
        // below 1, which a float holds without rounding. The radius is then not blurred by the
        // input.
        VParameter course = PlanTestCourse(coords, 0.125, 1 / radius);
        VPlan plan;
        ASSERT_TRUE(plan.Build(course, coords));
        const std::vector<point_t>& p = plan.GetPoints();
        EXPECT_NEAR(PlanTestCircumradius(p[0], p[200], p[399]), radius, 1e-6 * radius);
        EXPECT_NEAR(PlanTestCircumradius(p[0], p[100], p[250]), radius, 1e-6 * radius);
    }
}

TEST(Plan, ZeroCourseGivesOriginPointsAndAnOffsetWithoutValues)
{
    const VAbsCoordData coords = PlanTestCoords(50);
    // A course of 0 would normally run along the y axis, as frames 5 to 12 do in the short element
    // test below. A course that is 0 in every frame is instead taken as having no values, and the
    // points stay at the origin.
    VParameter course;
    course.Create(50, 0, 0.0f);
    VPlan plan;
    ASSERT_TRUE(plan.Build(course, coords));
    for (const point_t& p : plan.GetPoints())
    {
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
    // The ideal plan is given the plan's own points, so what is checked is that the offset still
    // succeeds, with an empty status and a 0 for each frame.
    VIdealPlanReal ideal;
    ideal.GetPoints() = plan.GetPoints();
    ideal.SetLoaded(true);
    VPlanOffsetReal offset;
    ASSERT_TRUE(offset.Build(plan, ideal));
    EXPECT_EQ(offset.GetStatus(), L"");
    EXPECT_EQ(offset.GetValues(), std::vector<float>(50, 0.0f));
}

TEST(IdealPlan, AStraightIsTheChordOfThePlanLinearInFrames)
{
    const PlanTestBezierDistance bezier(50);
    const VAbsCoordData coords = PlanTestCoords(120);
    // The course bends, so the plan is an arc and its chord is clearly a different line. An ideal
    // plan that merely copied the plan would fail.
    VParameter course = PlanTestCourse(coords, 0.2, 1 / 300.0);
    VPlan plan;
    ASSERT_TRUE(plan.Build(course, coords));
    VPlanElemList elements;
    PlanTestAddElement(elements, 0, 0, 119);

    VIdealPlanReal ideal;
    ASSERT_TRUE(ideal.Build(course, plan, coords, elements, VCurveList()));

    const point_t a = plan.GetItem(0);
    const point_t b = plan.GetItem(119);
    for (size_t i = 0; i < 120; ++i)
    {
        // Points are spread evenly by frame number, not by distance. Frame 1 lies at 1/119 =
        // 0.0084 of the chord, although its 0.5 m are just 0.0042 of the 118.5 m covered.
        const double t = static_cast<double>(i) / 119;
        EXPECT_NEAR(ideal.GetItem(i).x, a.x + (b.x - a.x) * t, 1e-9) << i;
        EXPECT_NEAR(ideal.GetItem(i).y, a.y + (b.y - a.y) * t, 1e-9) << i;
    }

    // Missing inputs.
    VIdealPlanReal without;
    // This list never gets its loaded mark. Build must then refuse, name the reason in the status
    // and leave the result not loaded.
    VPlanElemList unbuilt;
    EXPECT_FALSE(without.Build(course, plan, coords, unbuilt, VCurveList()));
    EXPECT_EQ(without.GetStatus(), L"Необходимый параметр не загружен");
    EXPECT_FALSE(without.IsLoaded());
}

// Straights of every length on a curving plan: each point is bit for bit the
// chord point, shifted onto the plan's start and then tilted by the end
// mismatch, in this order. On a chord both are of rounding size, so only an
// exact comparison tells the order of the steps.
TEST(IdealPlan, StraightPointsAreTheChordShiftedThenTiltedExactly)
{
    const PlanTestBezierDistance noSmoothing(0);
    const VAbsCoordData coords = PlanTestCoords(40);
    VParameter course = PlanTestCourse(coords, 0.3, 1 / 250.0);
    VPlan plan;
    ASSERT_TRUE(plan.Build(course, coords));
    const std::vector<point_t>& m = plan.GetPoints();
    // The lengths stand on both sides of the limit for tilting: 1 and 2 steps are shifted but not
    // tilted, 3, 4 and 30 steps are both.
    for (uint32_t length : {1u, 2u, 3u, 4u, 30u})
    {
        const uint32_t s = 3;
        const uint32_t e = s + length;
        VPlanElemList elements;
        PlanTestAddElement(elements, 0, s, e);
        VIdealPlanReal ideal;
        ASSERT_TRUE(ideal.Build(course, plan, coords, elements, VCurveList()));

        const double span = static_cast<double>(e - s);
        std::vector<point_t> p(e + 1);
        for (uint32_t i = s; i <= e; ++i)
        {
            // The form of this expression matters: start plus difference times t. An algebraically
            // equal form can round differently and break the exact comparison below.
            const double t = static_cast<double>(i - s) / span;
            p[i] = {m[s].x + (m[e].x - m[s].x) * t, m[s].y + (m[e].y - m[s].y) * t};
        }
        const point_t shift{m[s].x - p[s].x, m[s].y - p[s].y};
        // The mismatch is read before the shift is applied, and the shift loop stops short of the
        // end frame. At t = 1 start plus difference can miss the plan's end by a rounding, and
        // that is what gets spread.
        const point_t mismatch{p[e].x - m[e].x, p[e].y - m[e].y};
        for (uint32_t i = s; i < e; ++i)
        {
            p[i].x += shift.x;
            p[i].y += shift.y;
        }
        if (e - s > 2)
            for (uint32_t i = s; i < e; ++i)
            {
                const double t = static_cast<double>(i - s) / span;
                p[i].x -= mismatch.x * t;
                p[i].y -= mismatch.y * t;
            }
        // Both ends are put on the plan itself at the end, so no rounding is left at the frames
        // where neighbouring elements meet.
        p[s] = m[s];
        p[e] = m[e];
        for (uint32_t i = s; i <= e; ++i)
        {
            EXPECT_EQ(ideal.GetItem(i).x, p[i].x) << length << " frame " << i;
            EXPECT_EQ(ideal.GetItem(i).y, p[i].y) << length << " frame " << i;
        }
    }
}

TEST(IdealPlan, CurveStepFittingAndShortElements)
{
    const PlanTestBezierDistance noSmoothing(0);
    const VAbsCoordData coords = PlanTestCoords(60);
    const double k = 100; // 50000 / 500 m
    // A course of 0.05 is kept up to frame 20. The loop below then adds distance / 500 as far as
    // frame 40: those 20 m add 0.04, and the remaining frames hold 0.09.
    VParameter course = PlanTestCourse(coords, 0.05, 0);
    // The course turns at 1/500 m over the circular part of the curve.
    for (size_t i = 20; i < 60; ++i)
        course.GetItem(i) = static_cast<float>(
            0.05 + (std::min(coords.GetItem(i), coords.GetItem(40)) - coords.GetItem(20)) / 500);
    VPlan plan;
    ASSERT_TRUE(plan.Build(course, coords));

    {
        // A valid curve: its step follows the marks' curvature from the
        // course at its start, then it is tied to the plan at both ends.
        VCurveList curves;
        VCurve curve;
        // Four marks make a trapezoid: curvature rises over frames 20 to 22, holds at k and falls
        // to 0 over 38 to 40. This form passes the marking check; a fifth mark, in the next block,
        // does not.
        for (auto [frame, value] : {std::pair{20, 0.0}, {22, k}, {38, k}, {40, 0.0}})
            curve.AddPlanMark(frame, value);
        curves.AddItem(curve);
        curves.SetLoaded(true);
        VPlanElemList elements;
        PlanTestAddElement(elements, 0, 0, 20);
        // The curve element is pushed straight into the list and shares frames 20 and 40 with the
        // straights around it. The list already has its loaded mark from the call before.
        elements.GetItems().push_back(VPlanElement{3, {}, 0, 0, 20, 40, 0});
        PlanTestAddElement(elements, 0, 40, 59);

        VIdealPlanReal ideal;
        ASSERT_TRUE(ideal.Build(course, plan, coords, elements, curves));

        // The reference: the curve step and the fitting written out here.
        std::vector<point_t> p(61);
        p[20] = plan.GetItem(20);
        double b = course.GetItem(20);
        for (uint64_t i = 21; i <= 40; ++i)
        {
            const double d = coords.GetItem(i) - coords.GetItem(i - 1);
            // The two mark values are averaged and divided by 50000, hence the sum over 1e5. On
            // the circular part a 1 m step gives (100 + 100) / 1e5 = 0.002 rad, the turn of a 500
            // m radius.
            const double h =
                b + (curve.GetPlanValue(i - 1, coords) + curve.GetPlanValue(i, coords)) * d / 1e5;
            // The step is taken along the mean of the headings at its two ends. Using either end
            // alone would drift to one side on a curve.
            p[i] = {p[i - 1].x + std::sin((h + b) / 2) * d, p[i - 1].y + std::cos((h + b) / 2) * d};
            b = h;
        }
        // The integrated curve misses the plan at frame 40. That miss is spread linearly over the
        // frames, none at 20 and the whole of it at 40, which ties both ends to the plan.
        const point_t m{p[40].x - plan.GetItem(40).x, p[40].y - plan.GetItem(40).y};
        for (uint64_t i = 20; i <= 40; ++i)
        {
            const double t = (i - 20) / 20.0;
            point_t expected{p[i].x - m.x * t, p[i].y - m.y * t};
            if (i == 40)
                expected = plan.GetItem(40);
            EXPECT_NEAR(ideal.GetItem(i).x, expected.x, 1e-9) << i;
            EXPECT_NEAR(ideal.GetItem(i).y, expected.y, 1e-9) << i;
        }
    }
    {
        // Five marks fail the marking check: the element's points stay as
        // they were (0, 0), spread only by the end mismatch.
        VCurveList curves;
        VCurve curve;
        for (auto [frame, value] : {std::pair{20, 0.0}, {22, k}, {30, k}, {38, k}, {40, 0.0}})
            curve.AddPlanMark(frame, value);
        curves.AddItem(curve);
        curves.SetLoaded(true);
        VPlanElemList elements;
        elements.GetItems().push_back(VPlanElement{3, {}, 0, 0, 20, 40, 0});
        // The element was pushed without the helper, so the loaded mark has to be set here or
        // Build would refuse the list.
        elements.SetLoaded(true);
        VIdealPlanReal ideal;
        ASSERT_TRUE(ideal.Build(course, plan, coords, elements, curves));
        const point_t s = plan.GetItem(20);
        const point_t e = plan.GetItem(40);
        for (uint64_t i = 20; i <= 40; ++i)
        {
            // The untouched points are (0, 0). Moving them by the plan's start gives s, and the
            // end mismatch is (0, 0) minus e, so taking away its share adds e * t. Frame 30 ends
            // up at s + e / 2.
            const double t = (i - 20) / 20.0;
            EXPECT_NEAR(ideal.GetItem(i).x, i == 40 ? e.x : s.x + e.x * t, 1e-9) << i;
            EXPECT_NEAR(ideal.GetItem(i).y, i == 40 ? e.y : s.y + e.y * t, 1e-9) << i;
        }
    }
    {
        // Straights whose ends share x: no straight step. Three frames are
        // only moved to the plan; four also get the end mismatch spread.
        VParameter north;
        north.Create(60, 0, 0.0f);
        // The zero course over frames 5 to 12 makes the plan run straight along y there, which
        // gives the element's ends the same x. The 0.4 elsewhere keeps the course from being 0
        // throughout.
        for (size_t i = 0; i < 60; ++i)
            north.GetItem(i) = i < 5 || i > 12 ? 0.4f : 0.0f;
        VPlan northPlan;
        ASSERT_TRUE(northPlan.Build(north, coords));
        const point_t p5 = northPlan.GetItem(5);
        for (uint32_t last : {7u, 8u})
        {
            VPlanElemList elements;
            PlanTestAddElement(elements, 0, 5, last);
            VIdealPlanReal ideal;
            ASSERT_TRUE(ideal.Build(north, northPlan, coords, elements, VCurveList()));
            const point_t end = northPlan.GetItem(last);
            // The whole block rests on the two x being exactly equal; if the plan ever broke that,
            // the expectations below would test another path.
            ASSERT_EQ(p5.x, end.x);
            // Frame 6 starts at (0, 0) and is moved by plan[5] - (0, 0).
            point_t expected = p5;
            // Frames 5 to 8 span three steps, enough for the mismatch to be spread. Frame 6 is one
            // step in and gets a third of it; the mismatch is minus the plan's end, so end / 3 is
            // added.
            if (last == 8)
            {
                expected.x += end.x / 3;
                expected.y += end.y / 3;
            }
            EXPECT_NEAR(ideal.GetItem(6).x, expected.x, 1e-12) << last;
            EXPECT_NEAR(ideal.GetItem(6).y, expected.y, 1e-12) << last;
            EXPECT_EQ(ideal.GetItem(last).y, end.y);
        }
    }
}

TEST(IdealPlan, JunctionsFollowTheQuadraticBezierOfPointsReadFirst)
{
    const VAbsCoordData coords = PlanTestCoords(80);
    VParameter course = PlanTestCourse(coords, 0.2, 1 / 200.0);
    VPlan plan;
    ASSERT_TRUE(plan.Build(course, coords));
    // Three junctions at 20, 30 and 36, closer than twice the span.
    VPlanElemList elements;
    for (auto [first, last] : {std::pair{0u, 20u}, {20u, 30u}, {30u, 36u}, {36u, 79u}})
        PlanTestAddElement(elements, 0, first, last);

    // A span of 0 leaves the junctions unsmoothed, which gives the starting points for the
    // reference. The inner scope restores the setting before the real span is set.
    std::vector<point_t> unsmoothed;
    {
        const PlanTestBezierDistance none(0);
        VIdealPlanReal ideal;
        ASSERT_TRUE(ideal.Build(course, plan, coords, elements, VCurveList()));
        unsmoothed = ideal.GetPoints();
    }
    const int64_t d = 6;
    const PlanTestBezierDistance bezier(static_cast<int32_t>(d));
    VIdealPlanReal ideal;
    ASSERT_TRUE(ideal.Build(course, plan, coords, elements, VCurveList()));

    std::vector<point_t> expected = unsmoothed;
    const std::vector<VPlanElement>& items = elements.GetItems();
    for (size_t j = 1; j < items.size(); ++j)
    {
        const int64_t s1 = items[j - 1].first, e1 = items[j - 1].last;
        const int64_t s2 = items[j].first, e2 = items[j].last;
        // Each side reaches d frames from the junction but no further than the middle of its
        // element. With d = 6 the three junctions cover frames 14 to 25, 25 to 33 and 33 to 42, so
        // they touch without overlapping.
        const int64_t h = std::max(e1 - d, (s1 + e1) / 2);
        const int64_t v = std::min((s2 + e2) / 2, s2 + d);
        // The three points are copied before the loop, because it overwrites frame e1 among
        // others. Later junctions read the points as the earlier ones left them, so the junctions
        // must be taken in order.
        const point_t p0 = expected[h], p1 = expected[e1], p2 = expected[v];
        for (int64_t i = h; i <= v; ++i)
        {
            // c runs from 0 at h to 1 at v. The ends of the stretch keep their points, and the old
            // corner p1 only pulls the line towards itself.
            const double c = double(i - h) / double(v - h);
            expected[i] = {(1 - c) * (1 - c) * p0.x + 2 * c * (1 - c) * p1.x + c * c * p2.x,
                           (1 - c) * (1 - c) * p0.y + 2 * c * (1 - c) * p1.y + c * c * p2.y};
        }
    }
    for (size_t i = 0; i < 80; ++i)
    {
        EXPECT_NEAR(ideal.GetItem(i).x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(ideal.GetItem(i).y, expected[i].y, 1e-12) << i;
    }
    EXPECT_NE(ideal.GetItem(28).x, unsmoothed[28].x) << "the smoothing ran";

    // Two elements of one and two frames: the junction point stays finite.
    VPlanElemList tiny;
    // With these elements h and v both come out as 11, and the formula above would divide 0 by 0.
    // The junction must give the plan's own point there.
    PlanTestAddElement(tiny, 0, 11, 11);
    PlanTestAddElement(tiny, 0, 11, 12);
    VIdealPlanReal small;
    ASSERT_TRUE(small.Build(course, plan, coords, tiny, VCurveList()));
    EXPECT_TRUE(std::isfinite(small.GetItem(11).x));
    EXPECT_EQ(small.GetItem(11).x, plan.GetItem(11).x);
}

TEST(PlanOffset, DistanceFromTheIdealLineInCentimetres)
{
    VPlan plan;
    VIdealPlanReal ideal;
    const size_t n = 30;
    plan.GetPoints().resize(n);
    ideal.GetPoints().resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        // Along a line at 30 degrees, the plan 5 cm to its left.
        const double s = 1.0 + static_cast<double>(i);
        // The direction is (sin, cos), as for a course. Turning it a quarter to the left gives
        // (-dy, dx), and 0.05 m along that is the expected 5 cm.
        const double dx = std::sin(std::numbers::pi / 6), dy = std::cos(std::numbers::pi / 6);
        ideal.GetPoints()[i] = {10 + s * dx, 20 + s * dy};
        plan.GetPoints()[i] = {10 + s * dx - 0.05 * dy, 20 + s * dy + 0.05 * dx};
    }
    // A plan point at (0, 0) counts as no point. Its offset must be 0 although the ideal point of
    // frame 0 lies more than 20 m away.
    plan.GetPoints()[0] = {0, 0};
    plan.SetLoaded(true);
    ideal.SetLoaded(true);
    VPlanOffsetReal offset;
    ASSERT_TRUE(offset.Build(plan, ideal));
    EXPECT_EQ(offset.GetValues()[0], 0.0f);
    EXPECT_EQ(offset.GetValues()[n - 1], 0.0f) << "the last frame has no line";
    for (size_t i = 1; i + 1 < n; ++i)
        EXPECT_NEAR(std::fabs(offset.GetValues()[i]), 5.0, 1e-5) << i;
    // The test does not fix which side is positive, just that the sign is the same near both ends
    // of the line.
    EXPECT_EQ(std::signbit(offset.GetValues()[1]), std::signbit(offset.GetValues()[n - 2]));

    VPlanOffsetReal missing;
    // The ideal plan given here is default-made and not loaded, so the plan alone is not enough
    // for Build.
    EXPECT_FALSE(missing.Build(plan, VIdealPlanReal()));
    EXPECT_EQ(missing.GetStatus(), L"Необходимый параметр не загружен");
}
