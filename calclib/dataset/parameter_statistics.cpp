// The statistics of VParameter over frame ranges, around a frame and over
// the frames a predicate accepts.
#include "baselib/search.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/count.hpp>
#include <boost/accumulators/statistics/max.hpp>
#include <boost/accumulators/statistics/mean.hpp>
#include <boost/accumulators/statistics/median.hpp>
#include <boost/accumulators/statistics/min.hpp>
#include <boost/accumulators/statistics/stats.hpp>
#include <boost/accumulators/statistics/variance.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// The window of t seconds at the frame's speed, in metres.
double SpeedWindow(const VParameter& speed, uint64_t i, double seconds)
{
    // The factor 1000 / 3600 turns km/h into m/s: 72 km/h over 2 s gives 40 m. The absolute value
    // keeps the window positive when the speed is recorded as negative.
    return std::abs(static_cast<double>(speed.GetItem(i)) * seconds * 1000 / 3600);
}

// A search result as a frame index; NoFrame for -1.
uint64_t AsFrame(int64_t index)
{
    // Callers pass the result straight on without testing it, so they rely on NoFrame lying past
    // the last frame and failing their bounds checks.
    return index < 0 ? VParameter::NoFrame : static_cast<uint64_t>(index);
}
} // namespace

// Mean of frames a to b, both included, corrupt ones too. The range needs at least two frames and
// must lie inside the non-zero span, otherwise the answer is 0. With runningSumOn the sum of the
// last window is kept between calls, so the call changes the object, and reuse is right only while
// the values in that window stay unchanged.
double VParameter::GetMean(uint64_t a, uint64_t b)
{
    const uint64_t n = values.size();
    if (a >= b || a >= n || b >= n)
        return 0;
    // The cached span is read in place: this runs once per window of a slide.
    const uint64_t first = firstNonZero < n ? firstNonZero : GetFirstNonZero();
    // A cached index that is not below n counts as not computed yet, and the getter is asked
    // instead.
    const uint64_t last = lastNonZero < n ? lastNonZero : GetLastNonZero();
    if (a < first || b > last)
        return 0;
    if (!runningSumOn)
    {
        double sum = 0;
        for (uint64_t i = a; i <= b; ++i)
            sum += values[i];
        return sum / static_cast<double>(b - a + 1);
    }
    if (a == runningFirst && b == runningLast)
        return runningSum / static_cast<double>(b - a + 1);
    // The old sum can be carried forward only if the new window starts inside the old one and does
    // not end before it. From 10..20 to 12..23, the paired loop adds 21 and 22 while dropping 10
    // and 11, then the last loop adds 23.
    if (runningFirst != NoFrame && a >= runningFirst && a < runningLast && b >= runningLast)
    {
        // Both ends moving: one add per frame keeps the dependency chain short.
        while (runningFirst < a && runningLast < b)
            runningSum += static_cast<double>(values[++runningLast]) - values[runningFirst++];
        while (runningFirst < a)
            runningSum -= values[runningFirst++];
        while (runningLast < b)
            runningSum += values[++runningLast];
    }
    else
    {
        // A first call, a step back, a jump past the old window or an earlier end sums afresh,
        // which also discards rounding error gathered while sliding.
        runningSum = 0;
        for (uint64_t i = a; i <= b; ++i)
            runningSum += values[i];
        runningFirst = a;
        runningLast = b;
    }
    return runningSum / static_cast<double>(b - a + 1);
}

double VParameter::GetMean()
{
    if (values.empty())
        return 0;
    // A span of a single non-zero frame gives 0, since the ranged overload wants a < b.
    return GetMean(GetFirstNonZero(), GetLastNonZero());
}

// Unlike GetMeanValid, this accepts a == b and reads through GetItem without checking b against
// the frame count. It sums in float, so the two can differ in the last digits.
double VParameter::GetMeanNoCorrupt(uint64_t a, uint64_t b) const
{
    if (b < a)
        return 0;
    float sum = 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        const float v = GetItem(i);
        if (!IsCorrupt(i))
        {
            sum += v;
            ++count;
        }
    }
    return count == 0 ? 0 : static_cast<double>(sum) / static_cast<double>(count);
}

// Needs a < b and b within the values; the non-zero span plays no part here, so leading and
// trailing zeros count towards the mean.
double VParameter::GetMeanValid(uint64_t a, uint64_t b) const
{
    if (a >= b || b >= values.size())
        return 0;
    double sum = 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (!IsCorrupt(i))
        {
            sum += values[i];
            ++count;
        }
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

// The flag lets the first usable frame replace the initial 0, so -5 and -3 give -3 and not 0. A
// result of 0 can also mean that every frame was corrupt.
double VParameter::GetMaxNoCorrupt(uint64_t a, uint64_t b) const
{
    if (b < a)
        return 0;
    bool any = false;
    double best = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        const double v = GetItem(i);
        if (!IsCorrupt(i) && (!any || v > best))
        {
            best = v;
            any = true;
        }
    }
    return best;
}

// Root mean square of the distance from reference, not from the mean: values 3 and 5 with
// reference 1 give sqrt((4 + 16) / 2), about 3.16. Corrupt frames count neither in the sum nor in
// the divisor.
double VParameter::GetRms(uint64_t a, uint64_t b, double reference) const
{
    if (a >= b || b >= values.size())
        return 0;
    double sum = 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (!IsCorrupt(i))
        {
            const double d = values[i] - reference;
            sum += d * d;
            ++count;
        }
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// The end is exclusive here, unlike in the means: a = 2 and b = 5 read frames 2, 3 and 4. A b past
// the end is cut to the frame count, and corrupt frames take part.
double VParameter::GetMax(uint64_t a, uint64_t b) const
{
    b = std::min<uint64_t>(b, values.size());
    if (a >= b)
        return 0;
    return *std::max_element(values.begin() + a, values.begin() + b);
}

double VParameter::GetMin(uint64_t a, uint64_t b) const
{
    b = std::min<uint64_t>(b, values.size());
    if (a >= b)
        return 0;
    return *std::min_element(values.begin() + a, values.begin() + b);
}

// Both indexes must be real frames, yet frame b only bounds the range, because GetMax and GetMin
// stop before it. With a >= b both return 0, and so does the range.
double VParameter::GetRange(uint64_t a, uint64_t b) const
{
    if (a >= values.size() || b >= values.size())
        return 0;
    return GetMax(a, b) - GetMin(a, b);
}

// Signed change from a to b; the indexes may come in either order, and swapping them flips the
// sign.
double VParameter::GetDifference(uint64_t a, uint64_t b) const
{
    if (a >= values.size() || b >= values.size())
        return 0;
    return static_cast<double>(values[b]) - static_cast<double>(values[a]);
}

// Counts both ends, and a == b is a valid range of one frame.
uint64_t VParameter::GetCorruptCount(uint64_t a, uint64_t b) const
{
    if (a >= values.size() || b >= values.size() || b < a)
        return 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
        count += IsCorrupt(i) ? 1 : 0;
    return count;
}

int VParameter::GetSign() const
{
    if (!loaded)
        return 0;
    return SampledSign(reinterpret_cast<const uint8_t*>(values.data()), values.size());
}

// Here n counts floats, not bytes. The step is n / 10 but at least 1: 105 frames are read at every
// 10th, 11 samples in all, and fewer than 20 are all read. The sign is that of the sum, so
// opposite samples can cancel to 0.
int VParameter::SampledSign(const uint8_t* data, uint64_t n)
{
    if (n == 0)
        return 0;
    const uint64_t step = std::max<uint64_t>(1, n / 10);
    double sum = 0;
    for (uint64_t i = 0; i < n; i += step)
    {
        float v;
        // Copying the bytes avoids reading a float through a pointer that may not be aligned for
        // it.
        std::memcpy(&v, data + i * sizeof(float), sizeof(float));
        sum += v;
    }
    return sum > 0 ? 1 : (sum < 0 ? -1 : 0);
}

// The window is length metres wide, centred on the coordinate of frame i. Both ends are looked up
// as frames and handed to the ranged mean, whose limits on the span and on a < b apply.
double VParameter::GetMean(uint64_t i, double length, const VAbsCoordData& c)
{
    if (i >= c.GetCount())
        return 0;
    const double x = c.GetValues()[i];
    return GetMean(AsFrame(c.FindIndex(x - length / 2, false)),
                   AsFrame(c.FindIndex(x + length / 2, false)));
}

// Only the speed at frame i sets the width, even if speed varies within the window. The check on i
// here covers the speed; GetMean checks it against the coordinates.
double VParameter::GetMeanBySpeed(uint64_t i, double seconds, const VAbsCoordData& c,
                                  const VParameter& speed)
{
    if (i >= speed.GetCount())
        return 0;
    return GetMean(i, SpeedWindow(speed, i, seconds), c);
}

double VParameter::GetDeviationFromMean(uint64_t i, double length, const VAbsCoordData& c)
{
    const double mean = GetMean(i, length, c);
    // A mean of 0 is taken as no usable window, so the result is then 0 and not the value itself.
    if (mean == 0 || i >= values.size())
        return 0;
    return values[i] - mean;
}

double VParameter::GetMax(uint64_t i, double length, const VAbsCoordData& c) const
{
    if (i >= c.GetCount())
        return 0;
    const double x = c.GetValues()[i];
    // The frame found for the upper end is itself left out, as the ranged maximum ends before b.
    return GetMax(AsFrame(c.FindIndex(x - length / 2, true)),
                  AsFrame(c.FindIndex(x + length / 2, true)));
}

double VParameter::GetRangeBySpeed(uint64_t i, double seconds, const VAbsCoordData& c,
                                   const VParameter& speed) const
{
    if (i >= c.GetCount() || i >= speed.GetCount())
        return 0;
    // The window is split evenly around frame i: 40 m of travel reaches 20 m to each side.
    const double half = SpeedWindow(speed, i, seconds) / 2;
    const double x = c.GetValues()[i];
    return GetRange(AsFrame(c.FindIndex(x - half, false)), AsFrame(c.FindIndex(x + half, false)));
}

uint64_t VParameter::GetCorruptCount(uint64_t i, double length, const VAbsCoordData& c) const
{
    if (i >= c.GetCount())
        return 0;
    const double x = c.GetValues()[i];
    return GetCorruptCount(AsFrame(c.FindIndex(x - length / 2, true)),
                           AsFrame(c.FindIndex(x + length / 2, true)));
}

// Slope of the straight line between the two window ends; the value at frame i itself is not used.
double VParameter::GetDerivative(uint64_t i, double length, const VAbsCoordData& c) const
{
    if (i >= c.GetCount())
        return 0;
    const auto& coord = c.GetValues();
    const double x = coord[i];
    const uint64_t j = AsFrame(c.FindIndex(x - length / 2, false));
    const uint64_t k = AsFrame(c.FindIndex(x + length / 2, false));
    // Equal ends would divide by a zero distance, so j must be strictly below k.
    if (j >= k || k >= values.size() || k >= coord.size())
        return 0;
    // Divides by the distance between the frames found, which need not equal length: values 4 and
    // 9 at 100 m and 110 m give 0.5.
    return (static_cast<double>(values[k]) - values[j]) / (coord[k] - coord[j]);
}

// Central second difference. Here length is the step to each side, so the window is twice as wide
// as in GetDerivative. Values 1, 2 and 5 with length 10 give (1 - 4 + 5) / 100 = 0.02.
double VParameter::GetSecondDerivative(uint64_t i, double length, const VAbsCoordData& c)
{
    if (i >= c.GetCount() || i >= values.size())
        return 0;
    const double x = c.GetValues()[i];
    const uint64_t j = AsFrame(c.FindIndex(x - length, false));
    const uint64_t k = AsFrame(c.FindIndex(x + length, false));
    if (j >= k || !IsInNonZeroSpan(j) || !IsInNonZeroSpan(k))
        return 0;
    return (static_cast<double>(values[j]) - 2.0 * values[i] + values[k]) / (length * length);
}

// Runs the window through two stages: its points go to the extremum finder, whose queue then feeds
// the wave finder. Returns the highest wave, the earliest one on equal heights, or null when no
// wave came out.
VWavePtr VParameter::FindLargestWave(uint64_t i, double length, const VAbsCoordData& c,
                                     double extremumThreshold, double waveThreshold) const
{
    if (i >= c.GetCount())
        return VWavePtr();
    const auto& coord = c.GetValues();
    const double x = coord[i];
    const uint64_t a = AsFrame(c.FindIndex(x - length / 2, true));
    const uint64_t b = std::min<uint64_t>(AsFrame(c.FindIndex(x + length / 2, true)),
                                          std::min(coord.size(), values.size()) - 1);
    VFindExtremum extrema(extremumThreshold, length / 2);
    VFindWave waves(waveThreshold, 0, VFindWave::CheckInRange);
    // With no values the size minus 1 above wraps to a huge number, so the second condition is
    // what ends the loop.
    for (uint64_t j = a; j <= b && j < values.size(); ++j)
        extrema.Put(VPoint(coord[j], values[j], IsCorrupt(j)));
    extrema.Flush();
    extrema.Finish();
    while (!extrema.Empty())
    {
        waves.Put(extrema.Front());
        extrema.Pop();
    }
    waves.Flush();
    VWavePtr best;
    while (!waves.Empty())
    {
        const VWavePtr& w = waves.Front();
        // Takes its own copy of the shared pointer before Pop removes the front element.
        if (!best || w->GetHeight() > best->GetHeight())
            best = w;
        waves.Pop();
    }
    waves.Finish();
    return best;
}

// The predicate receives the frame index, not the value, and is called once per frame in ascending
// order. Corrupt frames count unless it rejects them.
double VParameter::CountIf(uint64_t a, uint64_t b, const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
        count += p(i) ? 1 : 0;
    return static_cast<double>(count);
}

// A result of 0 may mean that no frame was accepted; CountIf tells the cases apart.
double VParameter::MeanIf(uint64_t a, uint64_t b, const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    double sum = 0;
    uint64_t count = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (p(i))
        {
            sum += values[i];
            ++count;
        }
    }
    return count == 0 ? 0 : sum / static_cast<double>(count);
}

double VParameter::MaxIf(uint64_t a, uint64_t b, const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    bool any = false;
    double best = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (p(i) && (!any || values[i] > best))
        {
            best = values[i];
            any = true;
        }
    }
    return best;
}

double VParameter::MinIf(uint64_t a, uint64_t b, const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    // Without this flag positive values could never fall below the initial 0, and the minimum
    // would stay 0.
    bool any = false;
    double best = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (p(i) && (!any || values[i] < best))
        {
            best = values[i];
            any = true;
        }
    }
    return best;
}

// The divisor is the whole range, not the accepted frames: 3 accepted in 10..19 give 30.
double VParameter::PercentIf(uint64_t a, uint64_t b, const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    return 100.0 * CountIf(a, b, p) / static_cast<double>(b - a + 1);
}

double VParameter::GetCorruptPercent(uint64_t a, uint64_t b) const
{
    if (b < a)
        return 0;
    return PercentIf(a, b, [this](uint64_t i) { return IsCorrupt(i); });
}

// Unlike PercentIf, the divisor holds only frames that are not corrupt and that p accepts: of 10
// frames with 2 corrupt and p accepting the rest, 6 inside give 75. The predicate is not called
// for corrupt frames.
double VParameter::PercentInInterval(uint64_t a, uint64_t b, const VInterval& range,
                                     const VFramePredicate& p) const
{
    if (!PredicateRangeValid(a, b))
        return 0;
    uint64_t used = 0;
    uint64_t inside = 0;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (IsCorrupt(i) || !p(i))
            continue;
        ++used;
        const double v = values[i];
        // A value equal to an end counts only if that end is closed.
        const bool afterBegin = (v == range.begin && range.beginClosed) || v > range.begin;
        const bool beforeEnd = (v == range.end && range.endClosed) || v < range.end;
        if (afterBegin && beforeEnd)
            ++inside;
    }
    return used == 0 ? 0 : 100.0 * static_cast<double>(inside) / static_cast<double>(used);
}

// Gathers everything in one pass without storing samples. The median therefore comes from the
// P-square estimator and is approximate, and the variance divides by the count, not by the count
// less one.
VParameterStatistics VParameter::GetStatistics(uint64_t a, uint64_t b,
                                               const VFramePredicate& p) const
{
    namespace acc = boost::accumulators;
    VParameterStatistics result;
    if (!PredicateRangeValid(a, b))
        return result;
    acc::accumulator_set<double, acc::stats<acc::tag::count, acc::tag::mean,
                                            acc::tag::median(acc::with_p_square_quantile),
                                            acc::tag::min, acc::tag::max, acc::tag::variance>>
        set;
    for (uint64_t i = a; i <= b; ++i)
    {
        if (p(i))
            set(static_cast<double>(values[i]));
    }
    result.count = acc::count(set);
    // With no accepted frame, the other fields keep their defaults instead of statistics of an
    // empty set.
    if (result.count == 0)
        return result;
    result.mean = acc::mean(set);
    result.median = acc::median(set);
    result.max = acc::max(set);
    result.min = acc::min(set);
    result.variance = acc::variance(set);
    return result;
}
