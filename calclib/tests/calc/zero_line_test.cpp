/*
 * Checks a function of the coordinate given by points joined with straight elements: its queries,
 * the ways to construct it and the operations that build it up. Most query tests put hand-written
 * points between two sentinels at the ends of the double range, so that a finite coordinate falls
 * into some element; others leave the sentinels out to reach the default value. Expected numbers
 * are worked out by hand, except where queries are compared with an independent binary search,
 * because the line remembers the element it found last. The building tests merge curves, attach
 * marks and split the line again, comparing the points without their sentinels.
 */
#include "calclib/calc/zero_line.h"

#include "calclib/tests/calc/point_pairs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A line with sentinels over the given points.
VZeroLine WithSentinels(const VZeroLine::VPointSequence& pts)
{
    // The sentinels have ordinate 0 like those of a default line, so index 0 is a sentinel and the
    // given points start at index 1.
    VZeroLine::VPointSequence all;
    all.push_back({-std::numeric_limits<double>::max(), 0});
    all.insert(all.end(), pts.begin(), pts.end());
    all.push_back({std::numeric_limits<double>::max(), 0});
    return VZeroLine(all);
}

// Takes the curve's bounds from its first and last labels, so the labels must not be empty.
VAprinfoLevelCurve LevelCurve(bool present, std::vector<VAprinfoCrvLabel> labels)
{
    VAprinfoLevelCurve c;
    c.isThere = present;
    c.base = labels.front().coord;
    c.end = labels.back().coord;
    // Moved last, because front() and back() above still need the labels.
    c.label = std::move(labels);
    return c;
}

// Like LevelCurve, but the curve is marked as present in all cases; the labels must not be empty
// here either.
VAprinfoPlanCurve PlanCurve(std::vector<VAprinfoCrvLabel> labels)
{
    VAprinfoPlanCurve c;
    c.isThere = true;
    c.base = labels.front().coord;
    c.end = labels.back().coord;
    c.label = std::move(labels);
    return c;
}
} // namespace

TEST(ZeroLineFunction, DefaultLineHoldsOnlyItsSentinelsAndAnswersZero)
{
    VZeroLine line;
    EXPECT_EQ(line.GetPoints().size(), 2u);
    EXPECT_FALSE(line.IsBuilt());
    // Both sentinels have ordinate 0, so the single element between them gives 0 with kind 1.
    EXPECT_EQ(line.GetValue(123.0), 0.0);
    EXPECT_EQ(line.GetElementKind(123.0), 1);
    EXPECT_EQ(line.GetChannel(), 2u);
    ASSERT_NE(line.GetTraits(), nullptr);
}

// The elements are 100 to 200 rising from 0 to 10, 200 to 300 level at 10, and 300 to 400 falling
// back to 0. The middle of the rise gives 5, and 325, a quarter into the fall, gives 7.5.
TEST(ZeroLineFunction, ValuesAroundAndAtThePoints)
{
    // 0 before the first real point (0 there), a ramp, a circular part.
    VZeroLine line = WithSentinels({{100, 0}, {200, 10}, {300, 10}, {400, 0}});
    EXPECT_EQ(line.GetValue(50), 0.0);
    EXPECT_EQ(line.GetElementKind(50), 1);
    EXPECT_DOUBLE_EQ(line.GetValue(150), 5.0);
    // At a point's coordinate the element ending there answers.
    EXPECT_DOUBLE_EQ(line.GetValue(200), 10.0);
    // 200 is shared by the rise and the level part. Kind 2 shows that the rise, which ends there,
    // answers; the value 10 would be the same for both.
    EXPECT_EQ(line.GetElementKind(200), 2);
    EXPECT_EQ(line.GetElementKind(250), 3);
    EXPECT_DOUBLE_EQ(line.GetMaxAbsValue(150), 10.0);
    EXPECT_DOUBLE_EQ(line.GetMinAbsValue(150), 0.0);
    // The peak is the end with the larger absolute ordinate: the right end on the rise, the left
    // end on the fall.
    EXPECT_EQ(line.GetPeakPoint(150).x, 200.0);
    EXPECT_EQ(line.GetPeakPoint(350).x, 300.0);
    EXPECT_DOUBLE_EQ(line.GetElementLine(350).GetY(325), 7.5);
    VInterval r = line.GetElementRange(250);
    EXPECT_EQ(r.begin, 200);
    EXPECT_EQ(r.end, 300);
    EXPECT_TRUE(r.beginClosed && r.endClosed);
    EXPECT_EQ(line.GetElementLength(250), 100);
    EXPECT_EQ(line.GetSide(250), 1);
    // NaN lies in no element.
    double nan = std::numeric_limits<double>::quiet_NaN();
    // Comparisons with NaN are false, so no element contains it: the value is the default and the
    // kind is 0.
    EXPECT_EQ(line.GetValue(nan), 0.0);
    EXPECT_EQ(line.GetElementKind(nan), 0);
}

// The step at 200 has no width to interpolate over. The element ending there answers at 200
// itself, with 10; just past it the element starting from the second point takes over, with 20.
TEST(ZeroLineFunction, TwoPointsAtOneCoordinateFormNoSelectedElement)
{
    VZeroLine line = WithSentinels({{100, 0}, {200, 10}, {200, 20}, {300, 20}});
    EXPECT_DOUBLE_EQ(line.GetValue(200), 10.0);
    EXPECT_DOUBLE_EQ(line.GetValue(250), 20.0);
    EXPECT_DOUBLE_EQ(line.GetValue(199), 9.9);
}

// Each record gives a point at its begin and the last one also at its end: (100, 1530), (200,
// 1520), (300, 1524). Halfway, 150 gives 1525 and 250 gives 1522.
TEST(ZeroLineFunction, LineWithoutSentinelsAnswersItsDefaultOutsideAndAtItsFirstPoint)
{
    VAprinfoParameter<VAprinfoWidthRecord> records;
    VAprinfoWidthRecord a;
    a.base = 100;
    a.end = 200;
    a.width_begin = 1530;
    a.width_end = 9999; // not the last record: unused
    a.wear_begin = 4;
    VAprinfoWidthRecord b;
    b.base = 200;
    b.end = 300;
    b.width_begin = 1520;
    b.width_end = 1524;
    b.wear_begin = 6;
    b.wear_end = 8;
    records.Add(a);
    records.Add(b);
    VZeroLine width(records, 1520, &VAprinfoWidthRecord::width_begin,
                    &VAprinfoWidthRecord::width_end);
    ASSERT_EQ(width.GetPoints().size(), 3u);
    EXPECT_EQ(width.GetValue(99), 1520);
    // No element ends at the first point, so the default 1520 is returned and not the record's
    // 1530.
    EXPECT_EQ(width.GetValue(100), 1520);
    EXPECT_DOUBLE_EQ(width.GetValue(150), 1525);
    EXPECT_DOUBLE_EQ(width.GetValue(250), 1522);
    EXPECT_EQ(width.GetValue(301), 1520);
    EXPECT_EQ(width.GetElementKind(301), 0);
    // An open begin is how the range tells that no element was found.
    EXPECT_EQ(width.GetElementRange(301).beginClosed, false);
    EXPECT_EQ(width.GetElementLength(301), 0);
    EXPECT_EQ(width.GetPeakPoint(301).y, 1520);

    // The member pointers choose the fields, so the same records give a second line, through 4, 6
    // and 8 with default 0.
    VZeroLine wear(records, 0, &VAprinfoWidthRecord::wear_begin, &VAprinfoWidthRecord::wear_end);
    EXPECT_DOUBLE_EQ(wear.GetValue(300), 8);
    EXPECT_EQ(wear.GetValue(400), 0);

    // Without records there are no points, not even sentinels, and the default answers everywhere.
    VZeroLine none(VAprinfoParameter<VAprinfoWidthRecord>(), 1520,
                   &VAprinfoWidthRecord::width_begin, &VAprinfoWidthRecord::width_end);
    EXPECT_TRUE(none.GetPoints().empty());
    EXPECT_EQ(none.GetValue(0), 1520);
}

// In these cases equal ends give kind 1 up to an absolute value of 1 and kind 3 above it;
// differing ends give 2 when one of them is within 1 of zero and 4 otherwise. The side is 1 as
// soon as one end is positive, even for -3 and 2, where the negative end is the larger; it is -1
// for two negative ends and 0 for two zeros.
TEST(ZeroLineFunction, ElementKindAndSideTable)
{
    struct Case
    {
        double yl, yr;
        int32_t kind, side;
    };
    const Case cases[] = {{0.5, 8, 2, 1}, {8, 8, 3, 1},    {0.5, 0.5, 1, 1}, {5, 8, 4, 1},
                          {-1, 1, 2, 1},  {3, -2, 4, 1},   {-3, 2, 4, 1},    {-3, -2, 4, -1},
                          {0, 0, 1, 0},   {-1, -1, 1, -1}, {1.5, 1.5, 3, 1}};
    for (const Case& c : cases)
    {
        // The query at 5 lies inside the single element from 0 to 10, so no sentinels are needed.
        VZeroLine line(VZeroLine::VPointSequence{{0, c.yl}, {10, c.yr}});
        EXPECT_EQ(line.GetElementKind(5), c.kind) << c.yl << " " << c.yr;
        EXPECT_EQ(line.GetSide(5), c.side) << c.yl << " " << c.yr;
    }
}

// A point on an end counts when that end is closed: 100 to 300 holds three points closed and just
// the one at 200 open. A reversed interval holds none.
TEST(ZeroLineFunction, PointCountsAndSidesHonourTheIntervalEnds)
{
    VZeroLine line = WithSentinels({{100, 0}, {200, 10}, {300, -10}, {400, 0}});
    EXPECT_EQ(line.CountPoints(VInterval(100, 300)), 3u);
    EXPECT_EQ(line.CountPoints(VInterval(100, 300, false, false)), 1u);
    EXPECT_EQ(line.CountPoints(VInterval(300, 100)), 0u);
    EXPECT_TRUE(line.HasPointOfSide(VInterval(150, 250), 1));
    EXPECT_FALSE(line.HasPointOfSide(VInterval(150, 250), -1));
    EXPECT_FALSE(line.HasPointOfSide(VInterval(200, 300, false, false), 1));
    // Closing the right end brings in the point at 300 with -10, which the open interval before it
    // left out.
    EXPECT_TRUE(line.HasPointOfSide(VInterval(200, 300, false, true), -1));
    EXPECT_TRUE(line.HasPointOfSide(VInterval(350, 450), 0));
}

// The flag decides where the curves go: true turns the labels into points of the line, false
// stores each present curve as a sequence in the main repository. The curve that is not present is
// skipped both ways.
TEST(ZeroLineFunction, CurveConstructorsFillPointsOrRepositories)
{
    VAprinfoParameter<VAprinfoLevelCurve> level;
    level.Add(LevelCurve(true, {{300, 0}, {350, 50}, {450, 50}, {500, 0}}));
    level.Add(LevelCurve(false, {{600, 0}, {650, 70}, {700, 0}}));
    level.Add(LevelCurve(true, {{100, 0}, {150, -20}, {150, -20}, {200, 0}}));

    VZeroLine direct(level, true);
    // Sentinels plus the 8 labels of the present curves, sorted.
    ASSERT_EQ(direct.GetPoints().size(), 10u);
    EXPECT_DOUBLE_EQ(direct.GetValue(400), 50);
    EXPECT_DOUBLE_EQ(direct.GetValue(125), -10);
    // 650 would give 70 from the absent curve; instead it lies between the last label at 500 and
    // the end sentinel, both 0.
    EXPECT_EQ(direct.GetValue(650), 0);
    EXPECT_TRUE(direct.GetMainRepository().empty());

    VZeroLine candidates(level, false);
    EXPECT_FALSE(candidates.IsBuilt());
    ASSERT_EQ(candidates.GetMainRepository().size(), 2u);
    // The repeated label is dropped from the candidate.
    EXPECT_EQ(candidates.GetMainRepository()[1].size(), 3u);

    VAprinfoParameter<VAprinfoPlanCurve> plan;
    plan.Add(PlanCurve({{1000, 0}, {1100, 100}, {1200, 0}}));
    VZeroLine passportPlan(plan, true);
    // Plan ordinates are scaled on the way in, 100 becoming 71.34, while the level labels above
    // keep their values.
    EXPECT_NEAR(passportPlan.GetValue(1100), 100 * 17.4 * 4.1 / 100, 1e-9);

    // Dividing by 1.4017381553125878 gives the same 71.34, so the repository built with these
    // traits agrees with the direct line above.
    VZeroLine scaled(plan, std::make_shared<VZeroLineTraitsPlan>(true));
    ASSERT_EQ(scaled.GetMainRepository().size(), 1u);
    EXPECT_NEAR(scaled.GetMainRepository()[0][1].y, 100 / 1.4017381553125878, 1e-9);
    EXPECT_NE(dynamic_cast<VZeroLineTraitsPlan*>(scaled.GetTraits().get()), nullptr);

    // With two parameter lists the first fills the main repository and the second the additional
    // one; the line itself keeps just its sentinels.
    VZeroLine levelTraits(level, plan, std::make_shared<VZeroLineTraitsLevel>());
    EXPECT_EQ(levelTraits.GetMainRepository().size(), 2u);
    ASSERT_EQ(levelTraits.GetAdditionalRepository().size(), 1u);
    EXPECT_NEAR(levelTraits.GetAdditionalRepository()[0][1].y, 100 / 1.4017381553125878, 1e-9);
    EXPECT_EQ(levelTraits.GetPoints().size(), 2u);
}

// Index 1 is the end sentinel, a valid point without a mark; index 2 is past the last point and
// raises instead of reading beyond it.
TEST(ZeroLineFunction, MarkOfAPointBeyondTheLineRaises)
{
    VZeroLine line;
    EXPECT_EQ(line.GetMark(1), 0);
    EXPECT_THROW(line.GetMark(2), std::out_of_range);
}

// ---------------------------------------------------------------- building

namespace
{
std::vector<point_t> LinePoints(const VZeroLine& line)
{
    return std::vector<point_t>(line.GetPoints().begin(), line.GetPoints().end());
}

// Drops the first and last points without checking, so the line must hold at least its two
// sentinels.
std::vector<point_t> Inner(const VZeroLine& line)
{
    auto p = LinePoints(line);
    return std::vector<point_t>(p.begin() + 1, p.end() - 1);
}
} // namespace

namespace
{
// The element a binary search over the points gives for x, as the range and
// the value the line must answer: the queries remember the element found
// last, and must answer as if they had not.
void ExpectSearchedElement(const VZeroLine& line, double x, const char* walk)
{
    SCOPED_TRACE(std::string(walk) + " at " + std::to_string(x));
    const std::deque<point_t>& pts = line.GetPoints();
    // Written as a negated range test so that NaN, for which both comparisons are false, also
    // counts as outside.
    if (pts.empty() || !(pts.front().x <= x && x <= pts.back().x))
    {
        EXPECT_FALSE(line.GetElementRange(x).beginClosed);
        EXPECT_EQ(line.GetValue(x), line.GetDefaultValue());
        return;
    }
    // Finds the first point not left of x, so at a point's own coordinate the element ending there
    // is meant. The check above ensures that such a point exists in a sorted line.
    const size_t r = static_cast<size_t>(
        std::lower_bound(pts.begin(), pts.end(), x,
                         [](const point_t& p, double v) { return p.x < v; }) -
        pts.begin());
    // At the first point there is nothing to the left; both indices are then equal and the element
    // is not a proper one.
    const size_t l = r == 0 ? 0 : r - 1;
    const VInterval range = line.GetElementRange(x);
    // The bounds are ordered here because in the line with unsorted points the left index can hold
    // the larger coordinate.
    EXPECT_EQ(range.begin, std::min(pts[l].x, pts[r].x));
    EXPECT_EQ(range.end, std::max(pts[l].x, pts[r].x));
    // Two points that do not differ, such as one given twice, define no straight line, so the
    // default value is expected in place of an interpolated one.
    const bool proper = l + 1 == r && PointsDiffer(pts[l], pts[r]);
    EXPECT_EQ(line.GetValue(x), proper ? VLine(pts[l], pts[r]).GetY(x) : line.GetDefaultValue());
}

// Steps of 25 over [from, to] either way: every point's coordinate, the
// middles of the elements and the ends.
std::vector<double> Walk(double from, double to)
{
    // Steps of 25 are exact in a double, so the walk meets coordinates such as 100 and 200
    // exactly; 0 to 700 gives 29 values. The sign of the step follows the direction.
    std::vector<double> xs;
    const double step = from <= to ? 25 : -25;
    for (double x = from; from <= to ? x <= to : x >= to; x += step)
        xs.push_back(x);
    return xs;
}
} // namespace

// Successive queries on one line are the point here: each starts from the element left by the one
// before, so the order of the coordinates matters as much as their values.
TEST(ZeroLineFunction, RememberedElementAnswersLikeAFreshSearch)
{
    const double big = std::numeric_limits<double>::max();
    // Repeated coordinates (a step and a point given twice), points one step
    // of a double apart (no proper element between them) and a point that
    // falls on the walk's grid next to one that does not.
    const double justAfter410 = std::nextafter(410.0, 500.0);
    VZeroLine line = WithSentinels({{100, 0},
                                    {200, 10},
                                    {200, 20},
                                    {300, 20},
                                    {300, 20},
                                    {410, 0},
                                    {justAfter410, 0},
                                    {500, -5},
                                    {600, 0}});
    struct Case
    {
        const char* name;
        std::vector<double> xs;
    };
    // Walks move to a neighbouring element or stay; the to-and-fro list jumps across several and
    // returns. The last list reaches the sentinels themselves, the doubles just inside them,
    // infinity and NaN, then goes back to ordinary coordinates.
    const std::vector<Case> cases = {
        {"forwards", Walk(0, 700)},
        {"backwards", Walk(700, 0)},
        {"to and fro", {150, 450, 149, 451, 200, 300, 200, 199.9, 300.1, 300, 410, justAfter410,
                        409.9, justAfter410, 450}},
        {"sentinels and beyond", {-big, 50, big, 650, -big, std::nextafter(-big, 0.0), big,
                                  std::nextafter(big, 0.0), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), 100, 99.999}},
    };
    for (const Case& c : cases)
        for (double x : c.xs)
            ExpectSearchedElement(line, x, c.name);

    // A copy and a line that changed under the remembered element.
    VZeroLine copy = line;
    ExpectSearchedElement(copy, 99.999, "copy");
    ExpectSearchedElement(copy, 590, "copy");
    // The merge adds points while an element is remembered. Walking down from 1300 starts in the
    // new curve and then passes through the old points.
    line.MergeCurve({{1000, 0}, {1100, 7}, {1200, 7}, {1300, 0}});
    for (double x : Walk(1300, 0))
        ExpectSearchedElement(line, x, "after a merge");

    // Points out of order: the binary search's answer, whatever it is.
    VZeroLine unordered({{0, 0}, {300, 3}, {100, 1}, {200, 2}, {400, 4}});
    for (double x : Walk(0, 400))
        ExpectSearchedElement(unordered, x, "unordered");
    for (double x : Walk(400, 0))
        ExpectSearchedElement(unordered, x, "unordered backwards");
}

// An overlap is resolved by moving the two end points that face each other; the inner points of
// both curves keep their coordinates.
TEST(ZeroLineBuilding, MergeCurvePullsOverlappingEndsAndKeepsOrder)
{
    VZeroLine line;
    line.MergeCurve({{100, 0}, {150, 5}});
    EXPECT_FALSE(line.IsBuilt()); // three points or fewer change nothing
    line.MergeCurve({{400, 0}, {100, 0}, {300, 5}, {200, 5}}); // sorted on the way in
    EXPECT_EQ(calctest::PointPairs(Inner(line)), calctest::PointPairs(std::vector<point_t>{{100, 0}, {200, 5}, {300, 5}, {400, 0}}));
    EXPECT_EQ(line.GetPoints().front().x, -std::numeric_limits<double>::max());
    EXPECT_EQ(line.GetPoints().back().x, std::numeric_limits<double>::max());

    // A curve that begins inside the end of the line: its first coordinate
    // and the line's last move towards each other.
    line.MergeCurve({{350, 0}, {500, -4}, {600, -4}, {700, 0}});
    EXPECT_EQ(calctest::PointPairs(Inner(line)), calctest::PointPairs(std::vector<point_t>{{100, 0}, {200, 5}, {300, 5}, {375, 0}, {387.5, 0},
                                                 {500, -4}, {600, -4}, {700, 0}}));

    // Riding backwards: a curve that ends inside the beginning.
    VZeroLine back;
    back.MergeCurve({{500, 0}, {600, 3}, {700, 3}, {800, 0}});
    // The mirror image: the overlap is 500 to 600, giving 550 as its middle and 525 as the middle
    // of 500 and 550.
    back.MergeCurve({{200, 0}, {300, -3}, {400, -3}, {600, 0}});
    EXPECT_EQ(calctest::PointPairs(Inner(back)), calctest::PointPairs(std::vector<point_t>{{200, 0}, {300, -3}, {400, -3}, {525, 0}, {550, 0},
                                                 {600, 3}, {700, 3}, {800, 0}}));
}

TEST(ZeroLineBuilding, SetCurveMarksFromTheNearestSourceEntry)
{
    VZeroLine line;
    // Source: (coordinate, odometer count). 150 lies 50 from both 100 and
    // 200: the earlier entry wins; values are truncated towards zero.
    const VZeroLine::VPointSequence source{{100, 10.9}, {200, 20.2}, {300, -30.7}, {400, 41}};
    // 260 is nearer to 300 (40 away) than to 200 (60 away), so -30.7 becomes -30, where rounding
    // would give -31. 390 takes 41 from 400, and so does 1000, which lies past the last entry.
    line.SetCurve({{150, 0}, {260, 5}, {390, 5}, {1000, 0}}, source);
    ASSERT_EQ(line.GetPoints().size(), 6u);
    EXPECT_EQ(line.GetMark(1), 10);
    EXPECT_EQ(line.GetMark(2), -30);
    EXPECT_EQ(line.GetMark(3), 41);
    EXPECT_EQ(line.GetMark(4), 41);
    EXPECT_EQ(line.GetMark(0), 0); // sentinels carry none

    // Three points are not merged but still marked.
    VZeroLine few;
    // Two points are too few to merge, so the line keeps just its sentinels.
    few.SetCurve({{100, 0}, {200, 3}}, source);
    EXPECT_FALSE(few.IsBuilt());
    VZeroLine withMarks = VZeroLine(VZeroLine::VPointSequence{{100, 0}, {200, 3}});
    EXPECT_EQ(withMarks.GetMark(0), 0);
    // An empty source marks nothing.
    VZeroLine unmarked;
    unmarked.SetCurve({{100, 0}, {200, 5}, {300, 5}, {400, 0}}, {});
    for (size_t i = 0; i < unmarked.GetPoints().size(); ++i)
        EXPECT_EQ(unmarked.GetMark(i), 0);
}

// The elements level at zero form runs. The run 5, 6, 7 is cut at its first element, so 5 closes
// one curve and 6 opens the next, which keeps 7. The leading zeros 1 and 2 stay with the first
// curve, and the sentinels belong to none.
TEST(ZeroLineBuilding, SplitIntoCurvesAtTheFirstElementOfEachZeroRun)
{
    const VZeroLine line = WithSentinels(
        {{1, 0}, {2, 0}, {3, 5}, {4, 5}, {5, 0}, {6, 0}, {7, 0}, {8, 3}, {9, 3}, {10, 0}});
    const auto curves = line.SplitIntoCurves();
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(calctest::PointPairs(curves[0]), calctest::PointPairs(std::vector<point_t>{{1, 0}, {2, 0}, {3, 5}, {4, 5}, {5, 0}}));
    EXPECT_EQ(calctest::PointPairs(curves[1]), calctest::PointPairs(std::vector<point_t>{{6, 0}, {7, 0}, {8, 3}, {9, 3}, {10, 0}}));
    // A line of sentinels alone and a line without points both have nothing to split.
    EXPECT_TRUE(VZeroLine().SplitIntoCurves().empty());
    EXPECT_TRUE(VZeroLine(VZeroLine::VPointSequence{}).SplitIntoCurves().empty());
}
