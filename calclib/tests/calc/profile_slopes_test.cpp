// The slope lists of the profile over a-priori kms and pickets and over
// profile marks, a vertical curve's circle against the geometry worked out
// here, the value lookup, the ideal profile's junction smoothing against the
// quadratic Bezier curve and the deviations from the ideal profile.
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/mark_lists.h"
#include "calclib/tests/dataset/file_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Takes the length from the two ends, so base, end and len of a picket can't disagree.
VAprinfoPkRecord SlopePk(int32_t km, int32_t pk, double a, double b)
{
    VAprinfoPkRecord r;
    r.km = km;
    r.pk = pk;
    r.base = a;
    r.end = b;
    r.len = static_cast<float>(b - a);
    return r;
}

VAprinfoKmRecord SlopeKm(int32_t number, double a, double b, std::vector<VAprinfoPkRecord> pk)
{
    VAprinfoKmRecord km;
    km.km = number;
    km.base = a;
    km.end = b;
    km.len = static_cast<float>(b - a);
    km.pk = std::move(pk);
    return km;
}

// Places the mark at 100 m plus its frame number, which matches the fixture's frames of 1 m
// starting at 100 m: frame 50 stands at 150 m. If the ride's start or step changes, this has to
// change with it. The height is in cm.
VProfileMark SlopeMark(uint64_t frame, double height, bool curve = false)
{
    VProfileMark m;
    m.index = frame;
    m.absCoord = 100.0 + static_cast<double>(frame);
    m.value = height;
    m.isCurve = curve;
    return m;
}

// 400 frames 1 m apart from 100 m; km 1 [0, 300] with pickets of 100, 120
// and 80 m, km 2 [300, 500] with pickets of 130 and 70 m; a wavy profile.
struct SlopeRide
{
    SlopeRide() : file(400)
    {
        dsfix::ProgramOptions();
        ds.OpenFile(file.Name(), 1);
        ds.aprinfo.isLoaded = true;
        ds.aprinfo.absCoordBase = 0;
        ds.aprinfo.absCoordEnd = 500;
        ds.aprinfo.kmList.Add(SlopeKm(
            1, 0, 300, {SlopePk(1, 1, 0, 100), SlopePk(1, 2, 100, 220), SlopePk(1, 3, 220, 300)}));
        ds.aprinfo.kmList.Add(
            SlopeKm(2, 300, 500, {SlopePk(2, 1, 300, 430), SlopePk(2, 2, 430, 500)}));
        VParameter& p = ds.profile;
        p.Create(400, 0, 0.0f);
        // Frame 0 comes out as exactly 0, and the quadratic term lifts the wave towards the end,
        // so slopes taken at different places get different heights.
        for (size_t i = 0; i < 400; ++i)
            p.GetValues()[i] = static_cast<float>(300 * std::sin(i / 60.0) + 0.01 * i * i);
        p.SetLoaded(true);
    }

    // Declared before ds, so the ride file is created before the data set opens it and is
    // destroyed after it.
    dsfix::RideFile file;
    VDataSet ds;
};

// Keeps the list's own order, so comparing the result with a literal checks the number and the
// order of the slopes as well as their starts.
std::vector<double> SlopeStarts(const VSlopeList& list)
{
    std::vector<double> x;
    for (const VSlope& s : list.GetItems())
        x.push_back(s.x1);
    return x;
}
} // namespace

TEST(ProfileSlopes, KmPicketAndPicketPartLists)
{
    SlopeRide ride;
    VSlopeList km(105), pk(106), parts(107);
    for (VSlopeList* list : {&km, &pk, &parts})
    {
        ASSERT_TRUE(list->Build(ride.ds.profile, ride.ds.profMarks, ride.ds.absCoord, ride.ds.aprinfo));
        ASSERT_TRUE(list->IsLoaded());
        // The last frame, 399, stands at 499 m, so the slope of a km or picket that ends at 500 m
        // is cut at the ride's end.
        EXPECT_EQ(list->GetItems().back().x2, 499.0);
    }
    EXPECT_EQ(SlopeStarts(km), (std::vector<double>{100, 300}));
    // Picket 1 of km 1 spans 0 to 100 m and touches the ride only at its first frame, so it yields
    // no slope and the list begins with picket 2.
    EXPECT_EQ(SlopeStarts(pk), (std::vector<double>{100, 220, 300, 430}));
    // 120 m: cut at 50 only; 80 m: at 50; 130 m: at 50 and 100; 70 m: not.
    EXPECT_EQ(SlopeStarts(parts), (std::vector<double>{100, 150, 220, 270, 300, 350, 400, 430}));
    const VSlope& first = km.GetItems().front();
    EXPECT_EQ(first.first, 0u);
    // Km 1 is entered at 100 m and ends at 300 m, hence frames 0 to 200.
    EXPECT_EQ(first.last, 200u);
    // Slope heights are whole numbers with halves going up. Below zero this differs from
    // std::round: -80.5 would give -80, not -81.
    EXPECT_EQ(first.y1, std::floor(ride.ds.profile.GetValues()[0] + 0.5));
    EXPECT_EQ(first.y2, std::floor(ride.ds.profile.GetValues()[200] + 0.5));
    EXPECT_FALSE(first.isCurve);
}

TEST(ProfileSlopes, MarkListsAndTheVerticalCurveCircle)
{
    SlopeRide ride;
    std::vector<VProfileMark>& marks = ride.ds.profMarks.GetItems();
    // The curve flag belongs to the mark where the curve starts, so the curve runs from frame 50
    // to the next mark at frame 250, that is from 150 to 350 m.
    marks = {SlopeMark(10, 20.4), SlopeMark(50, 120.5, true), SlopeMark(250, -80.2),
             SlopeMark(300, -60), SlopeMark(330, -50), SlopeMark(399, 10)};
    ride.ds.profMarks.SetLoaded(true);
    VSlopeList elements(104), reduced(108);
    ASSERT_TRUE(elements.Build(ride.ds.profile, ride.ds.profMarks, ride.ds.absCoord, ride.ds.aprinfo));
    ASSERT_TRUE(reduced.Build(ride.ds.profile, ride.ds.profMarks, ride.ds.absCoord, ride.ds.aprinfo));
    EXPECT_EQ(SlopeStarts(elements), (std::vector<double>{110, 150, 350, 400, 430}));
    // The reduced marks: the first, the curve's two and the last.
    EXPECT_EQ(SlopeStarts(reduced), (std::vector<double>{110, 150, 350}));
    // The marks at 400 and 430 m are passed over, so the third slope runs from 350 m straight to
    // the last mark.
    EXPECT_EQ(reduced.GetItems().back().x2, 499.0);

    const VSlope& curve = elements.GetItems()[1];
    ASSERT_TRUE(curve.isCurve);
    EXPECT_EQ(curve.y1, 121.0) << "halves round up";
    EXPECT_EQ(curve.y2, -80.0);
    // The circumcentre of the three points (m), from the perpendicular
    // bisectors.
    const double ax = 150, ay = 1.21, bx = 250, by = ride.ds.profile.GetValues()[150] / 100.0;
    const double cx = 350, cy = -0.80;
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    const double ux = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) +
                       (cx * cx + cy * cy) * (ay - by)) / d;
    const double uy = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) +
                       (cx * cx + cy * cy) * (bx - ax)) / d;
    EXPECT_NEAR(curve.cx, ux, 1e-6 * std::fabs(ux));
    // The centre is stored in mixed units: cx in metres like the coordinates, cy in centimetres
    // like the heights.
    EXPECT_NEAR(curve.cy, uy * 100, 1e-6 * std::fabs(uy * 100));
    const double r = std::hypot(ax - ux, ay - uy);
    // The angle between the radii to the two ends comes from their dot product; T is then the
    // tangent length r * tan(theta / 2), here a little over 100 m for a 200 m curve.
    const double theta = std::acos(((ax - ux) * (cx - ux) + (ay - uy) * (cy - uy)) / (r * r));
    EXPECT_NEAR(curve.T, r * std::tan(theta / 2), 1e-6 * r);
    // On the circle at the middle; the ends are the marks' heights.
    EXPECT_NEAR(elements.GetValue(250), by * 100, 1e-6);
    EXPECT_NEAR(elements.GetValue(150), 121.0, 1e-6);
}

TEST(ProfileSlopes, ValueLookupTakesTheLaterSlopeAndGivesZeroOutside)
{
    VSlopeList list(104);
    VSlope a, b, c;
    // The slopes deliberately disagree where they meet: at 10 the first ends at 10 and the second
    // starts at 50, so the result shows which one was used.
    a.x1 = 0, a.y1 = 0, a.x2 = 10, a.y2 = 10;
    b.x1 = 10, b.y1 = 50, b.x2 = 20, b.y2 = 70;
    // A slope of zero length: a lookup at 20 must give its start height 5, not the 70 of the slope
    // before it, and must not divide by the zero length.
    c.x1 = 20, c.y1 = 5, c.x2 = 20, c.y2 = 9;
    for (const VSlope& s : {a, b, c})
        list.AddItem(s);
    EXPECT_EQ(list.GetValue(5), 0.0) << "not loaded";
    list.SetLoaded(true);
    // The last two cases go back to earlier coordinates after a lookup past the end, so a result
    // must not depend on the lookup before it.
    const std::pair<double, double> cases[] = {{-1, 0},  {5, 5},   {10, 50}, {15, 60},
                                               {20, 5},  {20.5, 0}, {10, 50}, {0, 0}};
    for (const auto& [x, v] : cases)
        EXPECT_EQ(list.GetValue(x), v) << "x " << x;
    // A curve reaching past its circle stays on the circle's top.
    VSlope arc;
    arc.isCurve = true;
    arc.x1 = 0, arc.y1 = 0, arc.x2 = 10, arc.y2 = 0;
    // The centre lies 5 m below the chord, written as -500 cm, which makes the radius sqrt(50),
    // about 7.07 m.
    arc.cx = 5, arc.cy = -500;
    EXPECT_NEAR(arc.ValueAt(0), 0.0, 1e-9);
    const double r = std::hypot(5.0, 5.0);
    // At 7 the point is 2 m from the centre, so the height is sqrt(50 - 4) - 5 = 1.782 m, or 178.2
    // cm.
    EXPECT_NEAR(arc.ValueAt(7), (std::sqrt(r * r - 4) - 5) * 100, 1e-9);
    // 95 m from the centre is far beyond the radius; the expected value is the centre's own
    // height, as if the root were zero, and not the root of a negative number.
    EXPECT_EQ(arc.ValueAt(100), -500.0);
}

TEST(ProfileSlopes, IdealProfileSmoothsJunctionsAndDeviationsFollowIt)
{
    SlopeRide ride;
    ride.ds.profMarks.GetItems() = {SlopeMark(0, 0), SlopeMark(40, 100), SlopeMark(200, 20),
                                    SlopeMark(399, 300)};
    ride.ds.profMarks.SetLoaded(true);
    // The order matters: the ideal profile is built from the slope elements and the deviations
    // from the ideal profile.
    ASSERT_TRUE(ride.ds.profileSlopeElement.Load(ride.ds));
    ASSERT_TRUE(ride.ds.aproxProfile.Load(ride.ds));
    const std::vector<double>& x = ride.ds.absCoord.GetValues();
    auto line = [](double x1, double y1, double x2, double y2, double v)
    { return y1 + (y2 - y1) * (v - x1) / (x2 - x1); };
    auto plain = [&](double v)
    {
        if (v < 140)
            return line(100, 0, 140, 100, v);
        if (v < 300)
            return line(140, 100, 300, 20, v);
        return line(300, 20, 499, 300, v);
    };
    // The 40 m element is smoothed from its middle; the others 35 m from the
    // junction (or the middle of the next, when nearer).
    const double junction[][3] = {{120, 140, 175}, {265, 300, 335}};
    std::vector<double> expected(400);
    for (size_t i = 0; i < 400; ++i)
    {
        expected[i] = plain(x[i]);
        for (const auto& j : junction)
            if (x[i] >= j[0] && x[i] <= j[2])
            {
                // Here t is the share of the distance covered, even where the junction is off
                // centre. At 147.5 m t is 0.5 and the height is 0.25 * 50 + 0.5 * 100 + 0.25 *
                // 82.5 = 83.125.
                const double t = (x[i] - j[0]) / (j[2] - j[0]);
                expected[i] = (1 - t) * (1 - t) * plain(j[0]) + 2 * t * (1 - t) * plain(j[1]) +
                              t * t * plain(j[2]);
            }
    }
    const std::vector<float>& ideal = ride.ds.aproxProfile.GetValues();
    for (size_t i = 0; i < 400; ++i)
        ASSERT_NEAR(ideal[i], expected[i], 1e-3) << "frame " << i;

    ASSERT_TRUE(ride.ds.diffProfile.Load(ride.ds));
    const std::vector<float>& diff = ride.ds.diffProfile.GetValues();
    const std::vector<float>& p = ride.ds.profile.GetValues();
    EXPECT_EQ(diff[0], 0.0f) << "before the ideal's first non-zero value";
    // The deviation is measured minus ideal, scaled by ten from cm to mm, so the tolerance is ten
    // times wider too.
    for (size_t i = 1; i < 400; ++i)
        ASSERT_NEAR(diff[i], (p[i] - ideal[i]) * 10.0, 1e-2) << "frame " << i;
}

TEST(ProfileSlopes, OneMarkGivesNoSlopeAndNoIdealProfile)
{
    SlopeRide ride;
    ride.ds.profMarks.GetItems() = {SlopeMark(10, 5)};
    ride.ds.profMarks.SetLoaded(true);
    // A slope needs two marks. Load still returns true here, so callers have to ask IsLoaded to
    // learn whether there are slopes.
    EXPECT_TRUE(ride.ds.profileSlopeElement.Load(ride.ds));
    EXPECT_FALSE(ride.ds.profileSlopeElement.IsLoaded());
    EXPECT_FALSE(ride.ds.aproxProfile.Load(ride.ds));
    EXPECT_EQ(ride.ds.aproxProfile.GetStatus(), L"Необходимый параметр не загружен");
    // Never filled or marked as loaded. The fixture supplies what else the km list needs, so the
    // absent profile alone makes Build fail.
    VParameter noProfile;
    VSlopeList list(105);
    EXPECT_FALSE(list.Build(noProfile, ride.ds.profMarks, ride.ds.absCoord, ride.ds.aprinfo));
    EXPECT_EQ(list.GetStatus(), L"Необходимый параметр не загружен");
}
