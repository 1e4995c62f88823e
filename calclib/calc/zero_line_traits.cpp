/*
 * Decides which elements of a fitted zero line are too weak to keep and rewrites the node sequence
 * without them. The simplification steps slide a window of four neighbouring nodes along the line:
 * a sloped middle is a transition whose two sides can be merged into one flat part, a flat middle
 * is an element that can be cut out. A successful step removes one element or clears a level line,
 * because erasing nodes shifts the indices of the other candidates; the caller repeats it to go
 * on. Plan rules judge curvature by radius or turning angle, level rules judge elevation against
 * curvature and curve side.
 */
#include "calclib/calc/zero_line_traits.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/statistics.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/calc/zero_line_nodes.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace
{
constexpr double TRAITS_LARGEST = std::numeric_limits<double>::max();
constexpr double TRAITS_PI = 3.14159265358979323846;
constexpr double TRAITS_SCALE = 1.4017381553125878;

// Candidates of one simplification step: the window index under its key,
// ascending; the first window found keeps a key.
using VTraitsCandidates = std::map<double, size_t>;

bool TraitsAbove140(const VSpeeds& speeds)
{
    // An unset top speed counts as not above 140, and so does exactly 140, so both get the
    // low-speed thresholds.
    const int32_t top = speeds.GetMaxSpeed();
    return IsSpeedSet(top) && top > 140;
}

bool TraitsOptionIsYes(const wchar_t* name)
{
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    return options.GetOption(name)->IsYes();
}

// The four nodes i .. i + 3 and their lengths.
struct VTraitsWindow
{
    // Points into the node sequence itself, so a window must not be used after nodes are erased.
    // Building one needs i + 3 to be a valid index.
    const point_t* p;
    double la, lt, lb;

    VTraitsWindow(const VNodeSequence& nodes, size_t i)
        : p(&nodes[i]), la(std::fabs(nodes[i + 1].x - nodes[i].x)),
          lt(std::fabs(nodes[i + 2].x - nodes[i + 1].x)),
          lb(std::fabs(nodes[i + 3].x - nodes[i + 2].x))
    {
    }
    bool FlatMiddle() const { return p[1].y == p[2].y; }
    // A flat middle between its neighbours rather than a peak or a valley.
    bool IsShelf() const
    {
        return FlatMiddle() && std::min(p[0].y, p[3].y) <= p[1].y &&
               p[1].y <= std::max(p[0].y, p[3].y);
    }
    // The outer values merged by the lengths of the outer elements.
    double Merge() const { return (la * p[0].y + lb * p[3].y) / (la + lb); }
    // How far the four nodes are from one straight line.
    double Area() const
    {
        // The four nodes count equally in the regression, whatever their spacing. The areas are
        // then summed element by element, so that deviations above and below the fitted line add
        // up instead of cancelling.
        VLinearRegression regression;
        for (int k = 0; k < 4; ++k)
            regression.Put(p[k]);
        const VLine fitted = regression.GetLine();
        double area = 0;
        for (int k = 0; k < 3; ++k)
            area += AreaBetweenLines(fitted, VLine(p[k], p[k + 1]), p[k].x, p[k + 1].x);
        return std::fabs(area);
    }
};

// The outer nodes of window i take value, its middle nodes go.
void TraitsRemoveMiddle(VNodeSequence& nodes, size_t i)
{
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i + 1),
                nodes.begin() + static_cast<std::ptrdiff_t>(i + 3));
}

void TraitsMergeAndRemove(VNodeSequence& nodes, size_t i)
{
    // The merged value has to be computed before either outer node is overwritten, since the
    // window reads both through its pointer. With outer lengths 100 and 50 and values 10 and 4 it
    // is (1000 + 200) / 150 = 8, and nodes i and i + 3 become one flat element at 8.
    const double merged = VTraitsWindow(nodes, i).Merge();
    nodes[i].y = merged;
    nodes[i + 3].y = merged;
    TraitsRemoveMiddle(nodes, i);
}

// The radius of the mean curvature over [a, b]; 50000 with no point there.
double TraitsMeanRadius(const VNodeSequence& curvature, double a, double b)
{
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    // The binary search needs the curvature profile in ascending order of x. Points lying exactly
    // on either end of the interval are counted.
    auto first = std::lower_bound(curvature.begin(), curvature.end(), lo,
                                  [](const point_t& p, double v) { return p.x < v; });
    double sum = 0;
    size_t count = 0;
    for (auto it = first; it != curvature.end() && it->x <= hi; ++it)
    {
        sum += it->y;
        ++count;
    }
    // Curvatures are averaged first and the mean is converted once; averaging radii instead would
    // let nearly straight points dominate the result.
    return count == 0 ? 50000 : CurvatureToRadius(sum / static_cast<double>(count));
}

double TraitsRadiusOfScaled(double v)
{
    return std::fabs(CurvatureToRadius(ScaleUp1_4017(v)));
}
} // namespace

double AreaBetweenLines(const VLine& l1, const VLine& l2, double a, double b)
{
    auto part = [&](double from, double to)
    {
        // The difference of two trapezoids, which equals the enclosed area only while the lines do
        // not cross between from and to.
        return std::fabs((to - from) * (l1.GetY(to) + l1.GetY(from)) / 2 -
                         (to - from) * (l2.GetY(to) + l2.GetY(from)) / 2);
    };
    // Without the split the two sides of a crossing would cancel. For y = 0 and y = x - 1 over [0,
    // 2] the lines cross at 1 and give 0.5 + 0.5 = 1, while a single trapezoid would give 0. The
    // crossing is found only when a is not above b.
    if (!l1.IsParallel(l2))
    {
        const double c = l1.Intersect(l2).x;
        if (a <= c && c <= b)
            return part(a, c) + part(c, b);
    }
    return part(a, b);
}

double AccumulatedDeviation(const VNodeSequence& nodes, const VNodeSequence& profile)
{
    if (profile.empty() || nodes.size() < 2)
        return 0;
    // The line is read piece by piece going forward, so the profile coordinates must not decrease.
    VFlatEndedLine line(nodes);
    double largest = 0;
    double sum = 0;
    bool lastPositive = true;
    for (size_t k = 0; k < profile.size(); ++k)
    {
        const double r = profile[k].y - line.At(profile[k].x).GetY(profile[k].x);
        const bool positive = r >= 0;
        // At a turn of sign the sum still covers points 0 to k - 1 only, hence the distance to
        // point k - 1 and the count k. The sum is not restarted afterwards. Residuals 2, 2, -3 at
        // x = 0, 10, 20 give 4 * 10 / 2 = 20 at the turn and 1 * 20 / 3, about 6.7, at the end, so
        // the result is 20.
        if (k > 0 && positive != lastPositive)
            largest = std::max(largest, std::fabs(sum) *
                                            std::fabs(profile[0].x - profile[k - 1].x) /
                                            static_cast<double>(k));
        sum += r;
        lastPositive = positive;
    }
    // The last run of equal sign meets no further turn, so it is measured here over the whole
    // profile.
    const size_t k = profile.size();
    return std::max(largest, std::fabs(sum) * std::fabs(profile[0].x - profile[k - 1].x) /
                                 static_cast<double>(k));
}

// ---------------------------------------------------------------- base

bool VZeroLineTraits::ZeroWeakElements(VNodeSequence&, const VNodeSequence&, const VSpeeds&,
                                       bool) const
{
    return false;
}

bool VZeroLineTraits::SimplifyStep(VNodeSequence&, const VNodeSequence&, const VSpeeds&,
                                   const VNodeSequence&, bool) const
{
    return false;
}

bool VZeroLineTraits::CheckMissedElement(const VNodeSequence&, const VNodeSequence&) const
{
    return false;
}

// ---------------------------------------------------------------- plan

bool VZeroLineTraitsPlan::ZeroWeakElements(VNodeSequence& nodes, const VNodeSequence&,
                                           const VSpeeds& speeds, bool passportMode) const
{
    if (nodes.size() < 5)
        return false;
    // Below 140 km/h the threshold is negative and clears nothing on an
    // unscaled line: such lines keep their values there.
    double t = TraitsAbove140(speeds) ? (passportMode ? 50000.0 / 15000 : 50000.0 / 13000)
                                      : (passportMode ? -(50000.0 / 10000) : -(50000.0 / 5000));
    // Taking the magnitude makes the low-speed threshold effective on a scaled line: -10 becomes
    // about 7.13 and, in passport mode, -5 becomes about 3.57.
    if (scaled)
        t = std::fabs(t / TRAITS_SCALE);
    bool changed = false;
    for (point_t& node : nodes)
        if (std::fabs(node.y) < t)
        {
            // Only a value that was not yet 0 counts as a change, so a second call on the same
            // line returns false.
            changed = changed || node.y != 0;
            node.y = 0;
        }
    return changed;
}

bool VZeroLineTraitsPlan::SimplifyStep(VNodeSequence& nodes, const VNodeSequence&,
                                       const VSpeeds& speeds, const VNodeSequence& passportNodes,
                                       bool) const
{
    if (nodes.size() < 5)
        return false;
    const bool passport = !passportNodes.empty();

    // The radius rules act on the first window that qualifies, going from the start of the line,
    // whereas the angle rules below collect candidates and take the smallest.
    if (!TraitsOptionIsYes(L"ZERO_LINE_CHECK_ANGLE"))
    {
        for (size_t i = 0; i + 3 < nodes.size(); ++i)
        {
            const VTraitsWindow w(nodes, i);
            if (w.FlatMiddle())
            {
                // Only a short step between a lower and a higher neighbour is cut out. A peak or a
                // valley stays however short it is, as removing it would lose a whole curve or
                // straight.
                if (w.IsShelf() && w.lt < (passport ? 5 : 15))
                {
                    TraitsRemoveMiddle(nodes, i);
                    return true;
                }
                continue;
            }
            const double m = w.Merge();
            const double radius = TraitsRadiusOfScaled(m);
            const double shorter = std::min(w.la, w.lb);
            // The tolerated difference depends on the radius the merged part would have: tighter
            // for small radii with both sides longer than 40, wider for large radii with both
            // sides longer than 100. A radius equal to the largest double keeps 20.
            double limit = 20;
            if (radius <= 650 && shorter > 40)
                limit = 10;
            else if (2000 < radius && radius < TRAITS_LARGEST && shorter > 100)
                limit = 30;
            const double r1 = TraitsRadiusOfScaled(w.p[1].y);
            const double r2 = TraitsRadiusOfScaled(w.p[2].y);
            if (RelativeDifference(r2, r1) < limit)
            {
                TraitsMergeAndRemove(nodes, i);
                return true;
            }
        }
        return false;
    }

    const double minutes = TraitsAbove140(speeds) ? ZERO_LINE_MIN_ANGLE_HIGH_SPEEDS::Instance().value
                                                  : ZERO_LINE_MIN_ANGLE_LOW_SPEEDS::Instance().value;
    // The cast drops the fraction after the passport factor: 15 minutes become 10.5 and then 10.
    const VAngle limit(0, static_cast<int32_t>(minutes * (passport ? 0.7 : 1.0)), 0);
    const double scale = scaled ? TRAITS_SCALE : 1.0;

    VTraitsCandidates transitions;
    for (size_t i = 0; i + 3 < nodes.size(); ++i)
    {
        const VTraitsWindow w(nodes, i);
        if (w.FlatMiddle())
            continue;
        // The flat line that would replace the window, at the mean of the two middle values
        // weighted by the outer lengths. The area between it and the present nodes measures how
        // much the merge would alter the turning.
        const VLine level((w.la * w.p[1].y + w.lb * w.p[2].y) / (w.la + w.lb));
        double area = 0;
        for (int k = 0; k < 3; ++k)
            area += AreaBetweenLines(level, VLine(w.p[k], w.p[k + 1]), w.p[k].x, w.p[k + 1].x);
        // Values are 50000 / R, so area divided by 50000 is length over radius, an angle in
        // radians. A difference of 10 over 20 m gives 200 / 50000 = 0.004, about 13.75 minutes of
        // arc. The scale factor first restores values held in the zero line's scale.
        const double angle = area * scale / 50000;
        if (angle < limit.Value())
        {
            VLogMessage(4) << L"Изменение угла поворота меньше порога. "
                           << AngleToDmsTextCompact(VAngle(angle))
                           << L". Переходная может быть удалена.";
            transitions.emplace(angle, i);
        }
    }
    // Transitions take precedence: flat elements are examined only when no transition falls below
    // the limit.
    if (!transitions.empty())
    {
        TraitsMergeAndRemove(nodes, transitions.begin()->second);
        return true;
    }

    VTraitsCandidates circulars;
    for (size_t i = 0; i + 3 < nodes.size(); ++i)
    {
        const VTraitsWindow w(nodes, i);
        if (!w.IsShelf())
            continue;
        const double angle = w.Area() * scale / 50000;
        if (angle < limit.Value())
        {
            VLogMessage(4) << L"Изменение угла поворота меньше порога. "
                           << AngleToDmsTextCompact(VAngle(angle))
                           << L". Круговая может быть удалена.";
            circulars.emplace(angle, i);
        }
    }
    if (!circulars.empty())
    {
        TraitsRemoveMiddle(nodes, circulars.begin()->second);
        return true;
    }
    return false;
}

bool VZeroLineTraitsPlan::CheckMissedElement(const VNodeSequence& nodes,
                                             const VNodeSequence& profile) const
{
    // The result is converted from radians to degrees, so the 0.5 limit corresponds to an
    // accumulated deviation of about 436.
    const double degrees = AccumulatedDeviation(nodes, profile) / 50000 * 180 / TRAITS_PI;
    if (!(degrees > 0.5))
        return false;
    VLogMessage(2) << L"Отклонение кривизны от нулевой линии на " << degrees
                   << L". Возможно пропущен радиус.";
    return true;
}

// ---------------------------------------------------------------- level

double VZeroLineTraitsLevel::GetTransitionWeight() const
{
    return LEVEL_TRANSITION_SKO_WEIGHT::Instance().value;
}

bool VZeroLineTraitsLevel::ZeroWeakElements(VNodeSequence& nodes, const VNodeSequence& sides,
                                            const VSpeeds&, bool) const
{
    if (nodes.size() < 5)
        return false;
    // Work goes on in a copy so that the trimmed result can be compared with the untouched input
    // at the end.
    VNodeSequence copy = nodes;
    for (size_t j = 0; j + 1 < copy.size(); ++j)
    {
        if (copy[j].y != copy[j + 1].y)
            continue;
        const int32_t side = copy[j].y > 0 ? 1 : (copy[j].y < 0 ? -1 : 0);
        auto first = std::lower_bound(sides.begin(), sides.end(), copy[j].x,
                                      [](const point_t& p, double v) { return p.x < v; });
        int64_t all = 0;
        int64_t agreeing = 0;
        for (auto it = first; it != sides.end() && it->x <= copy[j + 1].x; ++it)
        {
            ++all;
            agreeing += it->y == side ? 1 : 0;
        }
        // The division is between integers: with 10 points the bound is 3, so 2 agreeing points
        // clear the element and 3 keep it. With fewer than 3 points the bound is 0 and the element
        // always stays.
        if (agreeing < all / 3)
            copy[j].y = copy[j + 1].y = 0;
    }
    TrimZeroEnds(copy);
    // The sizes must be compared first, because std::equal takes its length from the copy alone.
    // Trimming without any cleared element also counts as a change.
    if (copy.size() == nodes.size() &&
        std::equal(copy.begin(), copy.end(), nodes.begin(),
                   [](const point_t& a, const point_t& b) { return a.x == b.x && a.y == b.y; }))
        return false;
    nodes = copy;
    return true;
}

bool VZeroLineTraitsLevel::SimplifyStep(VNodeSequence& nodes, const VNodeSequence& curvature,
                                        const VSpeeds& speeds, const VNodeSequence& passportNodes,
                                        bool skipRadius) const
{
    const bool passport = !passportNodes.empty();
    if (nodes.size() >= 5)
    {
        const bool above140 = TraitsAbove140(speeds);
        const double smallChange = above140 ? (passport ? 5 : 10) : (passport ? 10 : 15);
        const bool checkRadius = TraitsOptionIsYes(L"ZERO_LINE_CHECK_RADIUS_FOR_LEVEL");
        VTraitsCandidates transitions;
        for (size_t i = 0; i + 3 < nodes.size(); ++i)
        {
            const VTraitsWindow w(nodes, i);
            if (w.FlatMiddle())
                continue;
            const double y1 = w.p[1].y;
            const double y2 = w.p[2].y;
            const double change = std::fabs(y1 - y2);
            // A small change between two clear elevations is enough by itself, so the radius rules
            // below are not consulted for this window.
            if (change < smallChange && std::fabs(y1) > levelThreshold &&
                std::fabs(y2) > levelThreshold)
            {
                VLogMessage(4) << L"Изменение возвышения меньше порога: " << change
                               << L". Переходная может быть удалена.";
                transitions.emplace(change, i);
                continue;
            }
            if (skipRadius || !checkRadius || passport)
                continue;
            // Each mean covers one outer element together with the transition, so the two ranges
            // overlap over the middle element.
            const double r1 = TraitsMeanRadius(curvature, w.p[0].x, w.p[2].x);
            const double r2 = TraitsMeanRadius(curvature, w.p[1].x, w.p[3].x);
            if (RelativeDifference(r1, r2) < 5)
            {
                // On nearly one radius the change survives only if both sides reach 1300, each
                // taken as its length plus half the transition, times the change. With a change of
                // 20, a length of 50 and a transition of 20, one side gives 60 * 20 = 1200 and the
                // transition becomes a candidate.
                if (!((w.la + w.lt * 0.5) * change >= 1300 && change * (w.lt * 0.5 + w.lb) >= 1300))
                {
                    VLogMessage(4) << L"Различное возвышение на одном радиусе."
                                   << L" Переходная может быть удалена.";
                    transitions.emplace(change, i);
                }
                continue;
            }
            // Elevation and radius moving the same way marks the transition, for example 60 on
            // radius 800 beside 40 on radius 600. The signed values are compared.
            if ((y1 - y2 >= 0) == (r1 - r2 >= 0))
            {
                VLogMessage(4) << L"Большее возвышение на большем радиусе."
                               << L" Переходная может быть удалена.";
                transitions.emplace(change, i);
            }
        }
        if (!transitions.empty())
        {
            TraitsMergeAndRemove(nodes, transitions.begin()->second);
            return true;
        }

        if (TraitsOptionIsYes(L"ZERO_LINE_CHECK_DIFF_LEVEL"))
        {
            const double limit = passport ? ZERO_LINE_LEVEL_DIFF_AREA_PASSPORT::Instance().value
                                          : ZERO_LINE_LEVEL_DIFF_AREA::Instance().value;
            VTraitsCandidates shelves;
            for (size_t i = 0; i + 3 < nodes.size(); ++i)
            {
                const VTraitsWindow w(nodes, i);
                if (!w.IsShelf())
                    continue;
                const double area = w.Area();
                if (area < limit)
                {
                    VLogMessage(4)
                        << L"Элементы нулевой линии по уровню могут быть удалены. Площадь: "
                        << area;
                    // The area decides whether a shelf qualifies, but the key is its length, so
                    // the shortest qualifying shelf goes first.
                    shelves.emplace(w.lt, i);
                }
            }
            if (!shelves.empty())
            {
                TraitsRemoveMiddle(nodes, shelves.begin()->second);
                return true;
            }
        }
    }
    // A line whose elevations all stay this small is no line.
    const double small = passport ? 5 : 9;
    // Reached only when no element was removed above, and also for lines of fewer than 5 nodes.
    // One node beyond the bound keeps the line and ends the caller's loop.
    for (const point_t& node : nodes)
        if (std::fabs(node.y) > small)
            return false;
    nodes.clear();
    return true;
}
