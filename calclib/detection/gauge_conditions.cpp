/*
 * Decides whether a track width belongs to one degree of widening, narrowing or taper. Widening
 * and narrowing round the width, take the degree's row from the norm tables, shift its ends by the
 * instruction in force, and test the deviation and the run length against the result. The taper
 * check has no such corrections and only rounds, adds its offset and looks up the band.
 */
#include "calclib/detection/gauge_conditions.h"

#include "baselib/interval.h"
#include "baselib/singleton.h"
#include "calclib/aprinfo/speed_range.h"
#include "calclib/detection/overstep_rounding.h"
#include "calclib/norms/norm_lookups.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"

#include <algorithm>
#include <cmath>

namespace
{
const VDetectOptions& GaugeConditionOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// The common part of two rows: the larger lower end, the smaller upper end,
// the exclusive end where two ends are equal. Nothing passes (0, 0, both
// open) when they share no point.
VInterval IntersectGaugeRows(const VInterval& a, const VInterval& b)
{
    VInterval r;
    if (a.begin > b.begin)
        r.begin = a.begin, r.beginClosed = a.beginClosed;
    else if (b.begin > a.begin)
        r.begin = b.begin, r.beginClosed = b.beginClosed;
    else
        r.begin = a.begin, r.beginClosed = a.beginClosed && b.beginClosed;
    if (a.end < b.end)
        r.end = a.end, r.endClosed = a.endClosed;
    else if (b.end < a.end)
        r.end = b.end, r.endClosed = b.endClosed;
    else
        r.end = a.end, r.endClosed = a.endClosed && b.endClosed;
    // Equal ends leave a single point only if both are closed: [10, 10] holds 10, while [10, 10)
    // holds nothing.
    const bool empty =
        r.begin > r.end || (r.begin == r.end && !(r.beginClosed && r.endClosed));
    return empty ? VInterval(0, 0, false, false) : r;
}

// Open at 60 and closed at 140: a top speed of 60 gets no wear correction, 61 and 140 do.
constexpr SpeedRange WIDEN_WEAR_SPEEDS{60, false, 140, true};
constexpr SpeedRange NARROW_SLEEPER_SPEEDS_160{140, false, 160, true};
constexpr SpeedRange NARROW_SLEEPER_SPEEDS_200{160, false, 200, true};
} // namespace

bool VWidenCondition::Check(double value, double length) const
{
    if (!speeds.HasMainSpeed())
        return false;
    const double v = RoundOverstepValue(value);
    // This return comes before the length test, so above 1548 the length plays no part.
    if (v > 1548)
        return degree == 4;
    const auto d = static_cast<int64_t>(degree);
    // A copy, because the corrections below change its ends and must not reach the table.
    VInterval row = FindWidenNorm(d, speeds, tableNorm, passportRadius);
    const VDetectOptions& options = GaugeConditionOptions();
    const int32_t top = speeds.GetMaxSpeed();
    if (options.IsInstruction617())
    {
        if (degree == 2)
        {
            if (passportRadius < 1200)
                return false;
            if (top <= 50 && tableNorm != 1540)
                row.begin = 10;
        }
    }
    else if (options.IsInstruction436p() && WIDEN_WEAR_SPEEDS.Contains(top) &&
             (tableNorm == 1520 || tableNorm == 1524))
    {
        const double w = wearAllowance;
        if (WIDEN_WEAR_EXPERIMENTAL::Instance().value)
        {
            // The uncorrected start of degree 4 caps the raised ends, so wear never pushes a lower
            // degree into degree 4. With a degree-1 end of 8, wear of 10 and m = 16, the end
            // becomes 16, not 18.
            const double m = FindWidenNorm(4, speeds, tableNorm, passportRadius).begin;
            if (degree == 1)
                row.end = std::min(row.end + w, m);
            else if (degree == 2)
            {
                row.begin += w;
                row.end = std::min(row.end + w, m);
            }
            else if (degree == 3)
                row.begin += w;
        }
        else if (degree == 1)
            row.end += w;
        else if (degree == 2 || degree == 3)
        {
            const VInterval& row2 = FindWidenNorm(2, speeds, tableNorm, passportRadius);
            const VInterval& row4 = FindWidenNorm(4, speeds, tableNorm, passportRadius);
            // With wear 6, a degree-2 start of 8 and a degree-4 end of 28, the allowed band starts
            // at 14. A degree-3 row from 12 to 20 shrinks to 14 to 20; a degree-2 row from 8 to 12
            // shares nothing with the band, so no width passes.
            const VInterval allowed(w + row2.begin, row4.end, row2.beginClosed, row4.endClosed);
            row = IntersectGaugeRows(row, allowed);
        }
    }
    return row.Contains(v - deviationNorm) && length <= 300;
}

bool VNarrowCondition::Check(double value, double length) const
{
    if (!speeds.HasMainSpeed())
        return false;
    const double v = RoundNarrowOverstepValue(value);
    VInterval row = FindNarrowNorm(static_cast<int64_t>(degree), speeds, tableNorm);
    const VDetectOptions& options = GaugeConditionOptions();
    auto raise = [&row](double lower, double upper)
    {
        row.begin += lower;
        row.end += upper;
    };
    if (options.IsInstruction617())
    {
        if (degree == 2 && passportRadius < 1200)
            return false;
        if (sleepers1520)
            raise(2, 2);
    }
    else if (options.IsInstruction436p() && sleepers1520)
    {
        const int32_t s = speeds.GetMaxSpeed();
        if (s <= 140)
        {
            // The end of degree 3 and the start of degree 4 move together: a border at 8 goes to
            // 10 and no gap opens between the degrees.
            if (degree == 3)
                raise(0, 2);
            else if (degree == 4)
                raise(2, 0);
        }
        else if (NARROW_SLEEPER_SPEEDS_160.Contains(s))
        {
            // Indexed by degree, row 0 being a filler; the test of degree below keeps the index
            // inside the array. Each upper shift equals the lower shift of the next degree, so
            // adjoining rows stay adjoining.
            const double shifts[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 0}};
            if (degree <= 4)
                raise(shifts[degree][0], shifts[degree][1]);
        }
        else if (NARROW_SLEEPER_SPEEDS_200.Contains(s))
        {
            const double shifts[5][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {0, 0}};
            if (degree <= 4)
                raise(shifts[degree][0], shifts[degree][1]);
        }
    }
    // The deviation is taken as norm minus width, so a narrowing is positive. A run of exactly 300
    // m fails here, though it passes for a widening.
    return row.Contains(deviationNorm - v) && length < 300;
}

bool VOtvodWidthCondition::Check(double value, double) const
{
    // The sign is dropped, so rising and falling tapers are judged alike: -2.346 becomes 2.35, and
    // with an offset of 0.5 the band is asked about 2.85.
    const double x = std::floor(std::fabs(value) * 100 + 0.5) / 100 + offset;
    return FindOtvodWidthNorm(speeds).Contains(x);
}
