/*
 * Integrates the course into a trajectory, derives an idealised trajectory from it element by
 * element, and measures the distance between the two. VPlan::Build sums steps along the course;
 * VIdealPlan::Build writes the points of each element, ties them to the measured ones and rounds
 * the junctions last; VPlanOffset::Build then compares both point by point. The ideal plan
 * therefore needs a loaded plan, and the offset needs both. A loaded ideal plan or offset returns
 * true without recomputing, so changed inputs have no effect on it until the loaded flag is
 * cleared.
 */
#include "calclib/calc/plan.h"

#include "baselib/geometry.h"
#include "calclib/calc/curves.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/data_set.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Moves the points [s, e] of a stretch so that it starts at the measured
// point s, and tilts it linearly so that it ends at the measured point e;
// the ends become the measured points. at(i) answers the stretch's point i
// before the move: the points already in place, or points computed on the
// way, so that a stretch is computed and fitted in one pass. Each point is
// shifted first and tilted after, as two passes would.
template <class Source>
void FitIdealPointsToPlan(std::vector<point_t>& points, const std::vector<point_t>& measured,
                          uint64_t s, uint64_t e, const Source& at)
{
    // Both ends are copied before any write, because at may read the very array that the loop
    // overwrites. Inside the loops point i is likewise read before it is replaced.
    const point_t first = at(s);
    const point_t last = at(e);
    const point_t shift{measured[s].x - first.x, measured[s].y - first.y};
    const point_t mismatch{last.x - measured[e].x, last.y - measured[e].y};
    // With one or two steps only the shift is applied, and s == e skips the loop, so span is never
    // 0. The unsigned difference requires s <= e.
    if (e - s > 2)
    {
        const double span = static_cast<double>(e - s);
        for (uint64_t i = s; i < e; ++i)
        {
            // The share of the mismatch grows from 0 at s towards 1 at e: with s = 100 and e =
            // 104, frame 102 has t = 0.5 and gives up half of it.
            const double t = static_cast<double>(i - s) / span;
            const point_t p = at(i);
            points[i].x = (p.x + shift.x) - mismatch.x * t;
            points[i].y = (p.y + shift.y) - mismatch.y * t;
        }
    }
    else
        for (uint64_t i = s; i < e; ++i)
        {
            const point_t p = at(i);
            points[i].x = p.x + shift.x;
            points[i].y = p.y + shift.y;
        }
    // The loops stop before e, and rounding may leave s slightly off. Setting both ends exactly
    // makes neighbouring elements that share a frame meet in one point.
    points[s] = measured[s];
    points[e] = measured[e];
}
} // namespace

point_t& VPointSequence::GetItem(uint64_t index)
{
    if (index >= points.size())
        throw std::out_of_range("invalid vector subscript");
    return points[index];
}

const point_t& VPointSequence::GetItem(uint64_t index) const
{
    if (index >= points.size())
        throw std::out_of_range("invalid vector subscript");
    return points[index];
}

void VPointSequence::Unload()
{
    // Swapping with an empty vector releases the memory, which clear() would not have to do.
    std::vector<point_t>().swap(points);
    loaded = false;
}

bool VPlan::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    if (!dataSet.Load(113) || !dataSet.Load(4))
    {
        SetStatus(dataSet.message);
        return false;
    }
    return Build(dataSet.GetParameter(113), dataSet.absCoord);
}

bool VPlan::Build(VParameter& course, const VAbsCoordData& absCoord)
{
    // The cached span refers to the old points and must be dropped before new ones are computed.
    firstNonZero = lastNonZero = NotComputed;
    const uint64_t n = absCoord.GetCount();
    points.assign(n, point_t());
    const uint64_t first = course.GetFirstNonZero();
    const uint64_t last = course.GetLastNonZero();
    // A course without non-zero frames, or one that reaches past the coordinates, leaves every
    // point at (0, 0); the plan still counts as loaded.
    if (first != VParameter::NoFrame && last < n)
    {
        const std::vector<float>& a = course.GetValues();
        const std::vector<double>& c = absCoord.GetValues();
        for (uint64_t i = first + 1; i <= last; ++i)
        {
            // Each step uses the mean of the courses at its two ends, in radians. Courses 0 and
            // 0.2 over 0.5 m give the angle 0.1, so x grows by about 0.0499 and y by 0.4975. The
            // span's first frame stays at (0, 0) as the origin.
            const double angle = (static_cast<double>(a[i]) + a[i - 1]) / 2;
            const double d = c[i] - c[i - 1];
            points[i].x = points[i - 1].x + std::sin(angle) * d;
            points[i].y = points[i - 1].y + std::cos(angle) * d;
        }
    }
    loaded = true;
    return true;
}

uint64_t VPlan::GetFirstNonZero()
{
    if (firstNonZero == NotComputed)
    {
        // Stored before the search, so that a search without a hit is cached too and not repeated.
        firstNonZero = VParameter::NoFrame;
        // Both coordinates must differ from 0, so the origin is passed over, and so is a point
        // such as (0, 12.5) on a course of exactly 0.
        for (uint64_t i = 0; i < points.size(); ++i)
            if (points[i].x != 0 && points[i].y != 0)
            {
                firstNonZero = i;
                break;
            }
    }
    return firstNonZero;
}

uint64_t VPlan::GetLastNonZero()
{
    if (lastNonZero == NotComputed)
    {
        lastNonZero = VParameter::NoFrame;
        for (uint64_t i = points.size(); i-- > 0;)
            if (points[i].x != 0 && points[i].y != 0)
            {
                lastNonZero = i;
                break;
            }
    }
    return lastNonZero;
}

bool VIdealPlan::Load(VDataSet& dataSet)
{
    return LoadFrom(dataSet, dataSet.GetPlanElemList(model ? 97 : 93));
}

bool VIdealPlan::LoadWhole(VDataSet& dataSet)
{
    // Load and LoadWhole fill the same points: once either has succeeded, the other returns true
    // and leaves them as they are. Unload has to come between them to switch lists.
    return LoadFrom(dataSet, dataSet.GetPlanElemListWhole(model ? 97 : 93));
}

bool VIdealPlan::LoadFrom(VDataSet& dataSet, const VPlanElemList& elements)
{
    return Build(dataSet.GetParameter(113), dataSet.plan, dataSet.absCoord, elements,
                 dataSet.GetCurveList(model ? 23 : 22));
}

bool VIdealPlan::Build(const VParameter& course, const VPlan& plan,
                       const VAbsCoordData& absCoord, const VPlanElemList& elements,
                       const VCurveList& curves)
{
    if (loaded)
        return true;
    if (!course.IsLoaded() || !plan.IsLoaded() || !absCoord.IsLoaded() || !elements.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const uint64_t n = absCoord.GetCount();
    const std::vector<point_t>& measured = plan.GetPoints();
    // Frames that no element covers keep (0, 0), apart from frame 0, which takes the measured
    // point.
    points.assign(n, point_t());
    if (n > 0 && !measured.empty())
        points[0] = measured[0];
    // Only frames that every input holds are touched.
    const uint64_t limit = std::min<uint64_t>({n, measured.size(), course.GetCount()});

    for (const VPlanElement& element : elements.GetItems())
    {
        const uint64_t s = element.first;
        const uint64_t e = element.last;
        // An element that reaches past the shortest input is left out whole, not cut short.
        if (e >= limit || s > e)
            continue;
        switch (element.kind)
        {
        case PLAN_ELEMENT_STRAIGHT:
        case PLAN_ELEMENT_INCOMPLETE_STRAIGHT:
        case PLAN_ELEMENT_COMPOUND_STRAIGHT:
            // Linear in the frame index, not in the coordinate; fitted as
            // it is computed.
            if (s != e && measured[s].x != measured[e].x)
            {
                // The source works from the two measured ends and not from points, so shift and
                // tilt vanish but for rounding. With x = 2 at frame 100 and x = 6 at frame 104,
                // frame 101 gets 3.
                const point_t a = measured[s];
                const point_t b = measured[e];
                const double span = static_cast<double>(e - s);
                FitIdealPointsToPlan(points, measured, s, e,
                                     [&](uint64_t i)
                                     {
                                         const double t = static_cast<double>(i - s) / span;
                                         return point_t{a.x + (b.x - a.x) * t,
                                                        a.y + (b.y - a.y) * t};
                                     });
            }
            else
                FitToPlan(plan, s, e);
            break;
        case PLAN_ELEMENT_CURVE:
            // The curve is integrated onwards from the point already standing at its first mark;
            // the fit then ties its ends to the measured plan.
            BuildCurve(course, absCoord, curves, element.curve);
            FitToPlan(plan, s, e);
            break;
        default:
            std::copy(measured.begin() + static_cast<std::ptrdiff_t>(s),
                      measured.begin() + static_cast<std::ptrdiff_t>(e) + 1,
                      points.begin() + static_cast<std::ptrdiff_t>(s));
            break;
        }
    }
    // Smoothing waits until the loop is done, since a junction needs finished points on both
    // sides.
    if (elements.GetCount() != 0)
        SmoothJunctions(elements);
    loaded = true;
    return true;
}

// Integrates twice: plan values give the course, the course gives the points. The start course is
// the measured one at the first mark. Elements without a curve carry the number -1 and end at the
// first test.
void VIdealPlan::BuildCurve(const VParameter& course, const VAbsCoordData& absCoord,
                            const VCurveList& curves, int64_t number)
{
    if (number < 0 || static_cast<uint64_t>(number) >= curves.GetCount())
        return;
    const VCurve& curve = curves.GetItem(static_cast<uint64_t>(number));
    if (!curve.IsPlanMarkupValid(true))
        return;
    const uint64_t f = curve.GetPlanMarks().front().index;
    const uint64_t l = curve.GetPlanMarks().back().index;
    if (l >= points.size() || l >= course.GetCount())
        return;
    const std::vector<double>& c = absCoord.GetValues();
    double b = course.GetValues()[f];
    double previousK = curve.GetPlanValue(f, absCoord);
    for (uint64_t i = f + 1; i <= l; ++i)
    {
        const double d = c[i] - c[i - 1];
        const double k = curve.GetPlanValue(i, absCoord);
        // The trapezoid rule: the course changes by the mean plan value times d / 50000, the
        // halving being folded into 100000. Two values of 50 over 1 m add 0.001 rad, the bend of a
        // 1000 m radius.
        const double h = b + (previousK + k) * d / 100000;
        // The mean course of the step, as in VPlan::Build, so that both trajectories are
        // integrated by the same rule.
        const double m = (h + b) / 2;
        points[i].x = points[i - 1].x + std::sin(m) * d;
        points[i].y = points[i - 1].y + std::cos(m) * d;
        b = h;
        previousK = k;
    }
}

void VIdealPlan::FitToPlan(const VPlan& plan, uint64_t s, uint64_t e)
{
    FitIdealPointsToPlan(points, plan.GetPoints(), s, e,
                         [this](uint64_t i) { return points[i]; });
}

// Replaces the points around each junction by a quadratic Bezier curve with the junction as its
// middle control point. Windows end at the elements' midpoints at the latest, so those of
// successive junctions share at most one point, which the end weights 1 and 0 leave unchanged.
void VIdealPlan::SmoothJunctions(const VPlanElemList& elements)
{
    const int64_t distance = BEZIER_POINTS_DISTANCE::Instance().value;
    const std::vector<VPlanElement>& items = elements.GetItems();
    const int64_t n = static_cast<int64_t>(points.size());
    for (size_t k = 1; k < items.size(); ++k)
    {
        const int64_t s1 = items[k - 1].first;
        const int64_t e1 = items[k - 1].last;
        const int64_t s2 = items[k].first;
        const int64_t e2 = items[k].last;
        // The distance counts frames. For elements 0-100 and 100-400 and a distance of 20, h =
        // max(80, 50) = 80 and v = min(250, 120) = 120; an element 0-20 would give h = 10.
        const int64_t h = std::max(e1 - distance, (s1 + e1) / 2);
        const int64_t v = std::min((s2 + e2) / 2, s2 + distance);
        // v = h leaves the point as it is (the Bezier parameter would be 0 / 0).
        if (v <= h || h < 0 || v >= n || e1 >= n)
            continue;
        // Copies, because the loop overwrites all three points. In a symmetric window the junction
        // itself moves to (p0 + 2 p1 + p2) / 4, off the measured point.
        const point_t p0 = points[h];
        const point_t p1 = points[e1];
        const point_t p2 = points[v];
        const double span = static_cast<double>(v - h);
        for (int64_t i = h; i <= v; ++i)
        {
            const double t = static_cast<double>(i - h) / span;
            const double a = (1 - t) * (1 - t);
            const double b = 2 * t * (1 - t);
            const double c = t * t;
            points[i].x = a * p0.x + b * p1.x + c * p2.x;
            points[i].y = a * p0.y + b * p1.y + c * p2.y;
        }
    }
}

bool VPlanOffset::Load(VDataSet& dataSet)
{
    return Build(dataSet.plan, dataSet.GetIdealPlan(model ? 95 : 92));
}

bool VPlanOffset::Build(VPlan& plan, const VIdealPlan& ideal)
{
    if (loaded)
        return true;
    if (!plan.IsLoaded() || !ideal.IsLoaded())
    {
        SetStatus(STATUS_PARAMETER_NOT_LOADED);
        return false;
    }
    const uint64_t count = plan.GetCount();
    Create(count, 0, 0.0f);
    // These searches fill the plan's cache, which is why the plan is not passed as const.
    const uint64_t b = plan.GetFirstNonZero();
    const uint64_t last = plan.GetLastNonZero();
    if (b != VParameter::NoFrame)
    {
        const std::vector<point_t>& measured = plan.GetPoints();
        const std::vector<point_t>& line = ideal.GetPoints();
        // The line needs the ideal point after the frame.
        const uint64_t end = std::min<uint64_t>(last, line.size() == 0 ? 0 : line.size() - 1);
        // Starting at 1 keeps i - 1 valid, and the exclusive end keeps i + 1 valid: with 500 ideal
        // points the last frame is at most 498, which reads point 499. The factor 100 turns metres
        // into centimetres.
        for (uint64_t i = std::max<uint64_t>(b, 1); i < end; ++i)
            values[i] = static_cast<float>(
                PointLineDistance(measured[i], VLine(line[i - 1], line[i + 1])) * 100);
    }
    loaded = true;
    SetStatus(std::wstring());
    return true;
}

// The root removes the scale of the coefficients, and the sign is kept to tell the sides apart.
// For 3x + 4y - 10 = 0 the point (2, 6) gives 20 / 5 = 4 and the origin gives -2.
double PointLineDistance(const point_t& point, const VLine& line)
{
    const double a = line.GetA();
    const double b = line.GetB();
    return (a * point.x + b * point.y + line.GetC()) / std::sqrt(a * a + b * b);
}
