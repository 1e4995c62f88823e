/*
 * Turns a measured profile into the nodes of a first zero line. DetectZeroLineNodes pads the
 * profile and runs NodesSlideWindow twice, first to smooth it and then to get its slopes.
 * FindTransitionBounds groups those slopes into runs and answers where the strongest begin and
 * end. These coordinates then pick profile points, whose values are levelled in pairs. The passes
 * rely on coordinates that do not decrease, which is checked before the first one.
 */
#include "calclib/calc/zero_line_nodes.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/statistics.h"
#include "calclib/calc/gauss_window.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <queue>

namespace
{
// Zeros added at each end of the profile before smoothing (m, both ends).
constexpr double NODES_EXTENSION = 95;
// More added points than this at one end means a spacing no ride has.
constexpr double NODES_MAX_EXTENSION_POINTS = 100000;
// Smoothing and slope fitting drop their half windows at both ends, 40 + 7.5 = 47.5 m together,
// which is half of NODES_EXTENSION. Widening either one alone makes the slopes end farther inside
// the profile.
constexpr double NODES_SMOOTHING_HALF_WINDOW = 40;
constexpr double NODES_GAUSS_WIDTH = 500;
constexpr double NODES_SLOPE_HALF_WINDOW = 7.5;
constexpr double NODES_RANGE_HALF_WINDOW = 40;
// A run continues while its slopes keep this share of the local slope range.
constexpr double NODES_RUN_SHARE = 0.3;
constexpr double NODES_MIN_RUN_SUM = 1;
constexpr double NODES_COMPOUND_RUN_SUM = 15;

// Walks the points; for each, first adds the following points less than
// half a window ahead, then drops the points more than half a window behind,
// and emits (x, answer of the window) unless x lies within half a window of
// the first or the last coordinate.
template <class Window, class Put, class Pop, class Answer>
VNodeSequence NodesSlideWindow(const VNodeSequence& points, double half, Window& window, Put put,
                          Pop pop, Answer answer)
{
    // Both indices only move forward, so the coordinates must not decrease. Point j itself is
    // inside the window whenever answer is called.
    VNodeSequence out;
    if (points.empty())
        return out;
    const double first = points.front().x;
    const double last = points.back().x;
    size_t next = 0;
    size_t front = 0;
    for (size_t j = 0; j < points.size(); ++j)
    {
        const double x = points[j].x;
        while (next < points.size() && points[next].x - x < half)
            put(window, points[next++]);
        while (front < next && x - points[front].x > half)
        {
            pop(window);
            ++front;
        }
        if (x - first > half && last - x > half)
            out.push_back({x, answer(window)});
    }
    return out;
}

struct VNodesSlopeRun
{
    double first = 0;
    double last = 0;
    double sum = 0;
};

bool NodesAreStronger(const VNodesSlopeRun& a, const VNodesSlopeRun& b)
{
    // The queue keeps its greatest element on top, so this order brings out the largest absolute
    // sum, rise or fall alike.
    return std::fabs(a.sum) < std::fabs(b.sum);
}

bool NodesNonNegative(double v)
{
    return v >= 0;
}
} // namespace

VNodeSequence DetectZeroLineNodes(const VNodeSequence& profile)
{
    const size_t n = profile.size();
    if (n <= 9)
        return {};
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(profile[i].x) || (i > 0 && profile[i].x < profile[i - 1].x))
        {
            VLogMessage(2) << L"Узлы нулевой линии не найдены: координаты профиля не возрастают";
            return {};
        }
    const double d = (profile.back().x - profile.front().x) / static_cast<double>(n);
    if (IsEqual(d, 0))
    {
        VLogMessage(2) << L"Узлы нулевой линии не найдены: все точки профиля на одной координате";
        return {};
    }
    const double added = std::floor(NODES_EXTENSION / (2 * std::fabs(d)));
    if (added > NODES_MAX_EXTENSION_POINTS)
    {
        VLogMessage(2) << L"Узлы нулевой линии не найдены: слишком частые точки профиля";
        return {};
    }

    std::deque<point_t> extended(profile.begin(), profile.end());
    for (size_t k = 0; k < static_cast<size_t>(added); ++k)
    {
        extended.push_back({extended.back().x + d, 0});
        extended.push_front({extended.front().x - d, 0});
    }
    const VNodeSequence source(extended.begin(), extended.end());

    VGaussWindow gauss(NODES_GAUSS_WIDTH);
    const VNodeSequence smoothed = NodesSlideWindow(
        source, NODES_SMOOTHING_HALF_WINDOW, gauss,
        [](VGaussWindow& w, const point_t& p) { w.Push({p.x, p.y}); },
        [](VGaussWindow& w) { w.PopFront(); },
        [](const VGaussWindow& w) { return w.GetWeightedMean(); });

    VLinearRegression regression;
    const VNodeSequence slopes = NodesSlideWindow(
        smoothed, NODES_SLOPE_HALF_WINDOW, regression,
        [](VLinearRegression& w, const point_t& p) { w.Put(p); },
        [](VLinearRegression& w) { w.PopFront(); },
        [](const VLinearRegression& w) { return w.GetLine().GetSlope(); });

    VNodeSequence nodes;
    for (double c : FindTransitionBounds(slopes))
    {
        // The passes hand coordinates on unchanged, so a bound inside the profile finds its own
        // point again; one beyond the profile's ends gives no node. The value taken is the
        // measured one, not the smoothed.
        auto found = std::find_if(profile.begin(), profile.end(),
                                  [c](const point_t& p) { return IsEqual(p.x, c); });
        if (found != profile.end())
            nodes.push_back({c, found->y});
    }
    if (nodes.empty())
        return nodes;
    nodes.front().y = 0;
    nodes.back().y = 0;
    // Inner nodes pair up as the two ends of a circular part and get one common value: 0, 80, 84,
    // 40, 44, 0 becomes 0, 82, 82, 42, 42, 0.
    for (size_t j = 1; j + 1 < nodes.size() - 1; j += 2)
        nodes[j].y = nodes[j + 1].y = (nodes[j].y + nodes[j + 1].y) / 2;
    return nodes;
}

std::vector<double> FindTransitionBounds(const VNodeSequence& slopes)
{
    std::priority_queue<VNodesSlopeRun, std::vector<VNodesSlopeRun>, decltype(&NodesAreStronger)> heap(
        &NodesAreStronger);
    VNodesSlopeRun run;
    bool open = false;
    double lastSlope = 0;
    auto close = [&]
    {
        if (open && std::fabs(run.sum) > NODES_MIN_RUN_SUM)
            heap.push(run);
        open = false;
    };

    // The largest and the smallest slope within 40 m each way, kept in two
    // monotonic queues of indices.
    std::deque<size_t> highs;
    std::deque<size_t> lows;
    size_t next = 0;
    for (size_t u = 0; u < slopes.size(); ++u)
    {
        const double x = slopes[u].x;
        while (next < slopes.size() && slopes[next].x <= x + NODES_RANGE_HALF_WINDOW)
        {
            const double s = slopes[next].y;
            // An earlier slope no larger than the new one cannot be the maximum again, since it
            // leaves the window first. The front of highs is thus the largest slope, and that of
            // lows the smallest.
            while (!highs.empty() && slopes[highs.back()].y <= s)
                highs.pop_back();
            highs.push_back(next);
            while (!lows.empty() && slopes[lows.back()].y >= s)
                lows.pop_back();
            lows.push_back(next);
            ++next;
        }
        // Point u has been added already, so it or a later point remains and front() stays valid.
        while (slopes[highs.front()].x < x - NODES_RANGE_HALF_WINDOW)
            highs.pop_front();
        while (slopes[lows.front()].x < x - NODES_RANGE_HALF_WINDOW)
            lows.pop_front();
        const double range = slopes[highs.front()].y - slopes[lows.front()].y;

        const double s = slopes[u].y;
        // With a local range of 2 a slope must reach 0.6 in size to continue the run; zero counts
        // with the positive ones. The point that ends a run also opens the next.
        if (open && !(NodesNonNegative(s) == NodesNonNegative(lastSlope) &&
                      std::fabs(s) >= NODES_RUN_SHARE * range))
            close();
        if (!open)
        {
            run = {x, x, 0};
            open = true;
        }
        run.last = x;
        run.sum += s;
        lastSlope = s;
    }
    close();

    std::vector<double> bounds;
    if (heap.size() <= 1)
        return bounds;
    for (int taken = 0; !heap.empty(); ++taken)
    {
        const VNodesSlopeRun& top = heap.top();
        // Sums come out in falling size, so the first one too small ends the loop: 40, -38, 12
        // give four bounds, 40, -38, 16 give six. top refers into the heap and must be read before
        // pop.
        if (taken >= 2 && !(std::fabs(top.sum) > NODES_COMPOUND_RUN_SUM))
            break;
        bounds.push_back(top.first);
        bounds.push_back(top.last);
        heap.pop();
    }
    // Runs do not overlap, so sorting the mixed ends puts each start next to its own end.
    std::sort(bounds.begin(), bounds.end());
    return bounds;
}

void TrimZeroEnds(VNodeSequence& nodes)
{
    if (nodes.size() < 5)
        return;
    // Values 0, 0, 0, 80, 80, 0 lose their first two nodes; at four nodes both loops stop.
    while (nodes.size() > 4 && nodes[1].y == 0)
        nodes.erase(nodes.begin());
    while (nodes.size() > 4 && nodes[nodes.size() - 2].y == 0)
        nodes.pop_back();
}
