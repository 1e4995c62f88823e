/*
 * Turns a run of points into slopes or smallest values placed at a centre point. The two
 * processors share Slide, which keeps a window of recent points and emits a result when a new
 * point lies too far from the oldest one; they differ only in the slope function they pass. The
 * two calculators keep no state: they take ready-made ranges, find the centre, look outwards to
 * about half the base and append one point.
 */
#include "baselib/slope.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/statistics.h"

#include <cmath>

namespace
{
// A result point: the centre's coordinate and identification, the given value
// and flags.
VPoint ResultAt(const VPoint& centre, double value, bool corrupt, bool sideway)
{
    VPoint r = centre;
    r.value = value;
    r.corrupt = corrupt;
    r.sideway = sideway;
    return r;
}

// Emits results before p joins, so each slope covers only points that were in the window already.
// With length 10, points at 0, 5, 10 and p at 12, the front is 12 away: the slope over all three
// goes out at 5, 0 is dropped, and 5 stays because it is only 7 away. After a long gap the loop
// empties the window, giving one result for each point dropped.
template <class Slope>
void Slide(std::deque<VPoint>& window, std::deque<VPoint>& output, double windowLength,
           const VPoint& p, Slope slope)
{
    while (!window.empty() && std::fabs(window.front().coordinate - p.coordinate) > windowLength)
    {
        const VPoint& centre = window[window.size() / 2];
        bool corrupt = false, sideway = false;
        for (const auto& q : window)
        {
            corrupt = corrupt || q.corrupt;
            sideway = sideway || q.sideway;
        }
        // The centre is a reference into the window, so its copy must be made before pop_front,
        // which may remove that very point.
        output.push_back(ResultAt(centre, slope(window), corrupt, sideway));
        window.pop_front();
    }
    window.push_back(p);
}

const VPoint& Centre(const std::deque<VPoint>& forward, const std::deque<VPoint>& backward)
{
    // The centre sits at the front of the forward range and at the back of the backward one, so
    // either range alone is enough to find it.
    if (!forward.empty())
        return forward.front();
    if (!backward.empty())
        return backward.back();
    ThrowItemNotFound(__FILE__, __LINE__);
}

// Index of the point nearest half the base from the centre; of equally near
// points the one nearer the centre. 'at(k)' is the k-th point from the centre.
template <class At> size_t Partner(size_t count, double h, const VPoint& c, At at)
{
    // Point 0 is read unconditionally, so count must be at least 1. With h = 5 and points 0, 4 and
    // 6 away, the misses are 5, 1 and 1; the strict comparison keeps index 1.
    size_t best = 0;
    double bestMiss = std::fabs(std::fabs(at(0).coordinate - c.coordinate) - h);
    for (size_t k = 1; k < count; ++k)
    {
        double miss = std::fabs(std::fabs(at(k).coordinate - c.coordinate) - h);
        if (miss < bestMiss)
        {
            best = k;
            bestMiss = miss;
        }
    }
    return best;
}
} // namespace

VFindLSQ::~VFindLSQ()
{
    // Results nobody has taken are lost with the object. This is only logged, since an exception
    // leaving a destructor would end the program.
    if (!output.empty())
        WriteLogNoThrow(L"VFindLSQ: output buffer is not empty", 1);
}

void VFindLSQ::Put(const VPoint& p)
{
    Slide(window, output, windowLength, p,
          [](const std::deque<VPoint>& w)
          {
              // Built afresh for each window, so no rounding error carries over from one result to
              // the next.
              VLinearRegression regression;
              for (const auto& q : w)
                  regression.Put({q.coordinate, q.value});
              return regression.GetLine().GetSlope();
          });
}

VFindOtvod::~VFindOtvod()
{
    if (!output.empty())
        WriteLogNoThrow(L"VFindOtvod: output buffer is not empty", 1);
}

void VFindOtvod::Put(const VPoint& p)
{
    Slide(window, output, windowLength, p,
          [](const std::deque<VPoint>& w) {
              return (w.back().value - w.front().value) /
                     (w.back().coordinate - w.front().coordinate);
          });
}

void VAbsMinCalculator::Calculate(double base, const std::deque<VPoint>& forward,
                                  const std::deque<VPoint>& backward, std::deque<VPoint>& output)
{
    const VPoint& c = Centre(forward, backward);
    double h = base / 2;
    auto ahead = [&](size_t k) -> const VPoint& { return forward[k]; };
    auto behind = [&](size_t k) -> const VPoint& { return backward[backward.size() - 1 - k]; };

    bool corrupt = false, sideway = false;
    // Smallest magnitude from the centre outwards; of equal magnitudes the
    // one nearer the centre.
    auto smallest = [&](size_t count, auto at)
    {
        size_t f = Partner(count, h, c, at);
        double best = at(0).value;
        for (size_t k = 0; k <= f; ++k)
        {
            // Magnitudes are compared but the signed value is kept: from 3, -1, 2 the result is
            // -1.
            if (std::fabs(at(k).value) < std::fabs(best))
                best = at(k).value;
            corrupt = corrupt || at(k).corrupt;
            sideway = sideway || at(k).sideway;
        }
        return best;
    };
    double result;
    if (forward.empty())
        result = smallest(backward.size(), behind);
    else if (backward.empty())
        result = smallest(forward.size(), ahead);
    else
    {
        // Both calls add to the same two flags. The centre belongs to both ranges and is visited
        // twice, which changes neither a minimum nor an "or".
        double fwd = smallest(forward.size(), ahead);
        double bwd = smallest(backward.size(), behind);
        // On equal magnitudes the forward value wins: 2 ahead and -2 behind give 2.
        result = std::fabs(fwd) > std::fabs(bwd) ? bwd : fwd;
    }
    output.push_back(ResultAt(c, result, corrupt, sideway));
}

void VOtvodCalculator::Calculate(double base, const std::deque<VPoint>& forward,
                                 const std::deque<VPoint>& backward, std::deque<VPoint>& output)
{
    const VPoint& c = Centre(forward, backward);
    double h = base / 2;
    auto ahead = [&](size_t k) -> const VPoint& { return forward[k]; };
    auto behind = [&](size_t k) -> const VPoint& { return backward[backward.size() - 1 - k]; };

    bool corrupt = false, sideway = false;
    // The partners themselves are not tested.
    auto flagsUpTo = [&](size_t partner, auto at)
    {
        for (size_t k = 0; k < partner; ++k)
        {
            corrupt = corrupt || at(k).corrupt;
            sideway = sideway || at(k).sideway;
        }
    };
    double result = 0;
    if (!forward.empty())
    {
        size_t f = Partner(forward.size(), h, c, ahead);
        flagsUpTo(f, ahead);
        if (!backward.empty())
        {
            size_t b = Partner(backward.size(), h, c, behind);
            flagsUpTo(b, behind);
            // With half base 5, partners at 105 (value 4) and 95 (value 0) give 4 / 10 = 0.4.
            const VPoint &F = forward[f], &B = behind(b);
            result = (F.value - B.value) / (F.coordinate - B.coordinate);
        }
    }
    else
        flagsUpTo(Partner(backward.size(), h, c, behind), behind);
    output.push_back(ResultAt(c, result, corrupt, sideway));
}
