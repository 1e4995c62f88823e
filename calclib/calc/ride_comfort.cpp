/*
 * Derives per-frame tilt angles and a comfort indicator from loaded parameters. CalcTilt works
 * frame by frame and marks frames without a usable angle. CalcComfortIndicator first builds a
 * VRangeStatistics over the acceleration, then turns each frame's speed into a window of frames
 * and asks for its mean and range. The statistics refer to the source's values instead of copying
 * them, so the source must outlive them unchanged.
 */
#include "calclib/calc/ride_comfort.h"

#include "calclib/dataset/series_data.h"

#include <algorithm>
#include <cmath>

namespace
{
// A frame past the end of the values is faulty, while one past the end of a shorter fault mask is
// not.
bool ComfortFault(const VParameter& p, uint64_t i)
{
    return i >= p.GetCount() || (i < p.GetCorrupt()->GetSize() && p.IsCorrupt(i));
}

uint64_t ComfortFrame(int64_t index)
{
    return index < 0 ? VParameter::NoFrame : static_cast<uint64_t>(index);
}
} // namespace

void CalcTilt(const VParameter& level, const VParameter& width, VParameter& output)
{
    std::vector<float>& out = output.GetValues();
    VParameterCorrupt& bits = *output.GetCorrupt();
    for (uint64_t i = 0; i < out.size(); ++i)
    {
        const bool fault = ComfortFault(level, i) || ComfortFault(width, i);
        const double w = fault ? 0.0 : width.GetValues()[i];
        const double ratio = w == 0 ? 0.0 : level.GetValues()[i] / w;
        // The negated comparison also catches a ratio that is NaN, which a plain "> 1" would let
        // through to asin.
        if (fault || w == 0 || !(std::fabs(ratio) <= 1))
        {
            out[i] = 0;
            bits.Set(i, true);
            continue;
        }
        out[i] = static_cast<float>(std::asin(ratio));
    }
}

VRangeStatistics::VRangeStatistics(VParameter& source)
    : values(source.GetValues()), first(source.GetFirstNonZero()), last(source.GetLastNonZero()),
      entries(std::make_unique_for_overwrite<Entry[]>(source.GetValues().size() + 1))
{
    const uint64_t n = values.size();
    Entry* e = entries.get();
    double sum = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        // The sum is stored before the frame's own value is added, so a difference of two entries
        // leaves out the upper frame.
        e[i].sum = sum;
        sum += values[i];
    }
    e[n] = Entry{sum, 0, 0, 0, 0};
    // Rounded up, so 130 values make three blocks and the last holds only frames 128 and 129.
    const uint64_t blocks = (n + Block - 1) / Block;
    blockMax.resize(blocks);
    blockMin.resize(blocks);
    for (uint64_t k = 0; k < blocks; ++k)
    {
        const uint64_t from = k * Block;
        const uint64_t to = std::min(n, from + Block);
        float hi = values[from];
        float lo = hi;
        for (uint64_t i = from; i < to; ++i)
        {
            hi = std::max(hi, values[i]);
            lo = std::min(lo, values[i]);
            e[i].prefixMax = hi;
            e[i].prefixMin = lo;
        }
        blockMax[k] = hi;
        blockMin[k] = lo;
        hi = lo = values[to - 1];
        for (uint64_t i = to; i-- > from;)
        {
            hi = std::max(hi, values[i]);
            lo = std::min(lo, values[i]);
            e[i].suffixMax = hi;
            e[i].suffixMin = lo;
        }
    }
}

double VRangeStatistics::Mean(uint64_t a, uint64_t b) const
{
    const uint64_t n = values.size();
    // A window of a single frame also answers 0, as does one that reaches outside the non-zero
    // span. For a = 2 and b = 4 the mean is (entries[5].sum - entries[2].sum) / 3; the extra last
    // entry serves b = n - 1.
    if (a >= b || a >= n || b >= n || a < first || b > last)
        return 0;
    return (entries[b + 1].sum - entries[a].sum) / static_cast<double>(b - a + 1);
}

double VRangeStatistics::Range(uint64_t a, uint64_t b) const
{
    const uint64_t n = values.size();
    if (a >= n || b >= n || a >= b)
        return 0;
    // Frames a .. b - 1.
    const uint64_t z = b - 1;
    const uint64_t ka = a / Block;
    const uint64_t kz = z / Block;
    float hi, lo;
    if (ka == kz)
    {
        hi = lo = values[a];
        for (uint64_t i = a + 1; i <= z; ++i)
        {
            hi = std::max(hi, values[i]);
            lo = std::min(lo, values[i]);
        }
    }
    else
    {
        // For a = 60 and b = 200 the last frame is 199: the suffix covers 60 to 63, the prefix 192
        // to 199, and the loop adds blocks 1 and 2.
        hi = std::max(entries[a].suffixMax, entries[z].prefixMax);
        lo = std::min(entries[a].suffixMin, entries[z].prefixMin);
        for (uint64_t k = ka + 1; k < kz; ++k)
        {
            hi = std::max(hi, blockMax[k]);
            lo = std::min(lo, blockMin[k]);
        }
    }
    return static_cast<double>(hi) - static_cast<double>(lo);
}

void CalcComfortIndicator(VParameter& uskIntegral, const VParameter& speed,
                          const VAbsCoordData& coords, VParameter& output)
{
    const VRangeStatistics stats(uskIntegral);
    const std::vector<double>& c = coords.GetValues();
    const std::vector<float>& v = speed.GetValues();
    std::vector<float>& out = output.GetValues();
    const uint64_t n = std::min<uint64_t>(out.size(), c.size());
    for (uint64_t i = 0; i < n; ++i)
    {
        double m = 0;
        double r = 0;
        if (i < v.size())
        {
            // The distance covered in 2 s.
            const double half = std::abs(static_cast<double>(v[i]) * 2 * 1000 / 3600) / 2;
            // At 90 km/h the window is 50 m, so it runs from 25 m before the frame to 25 m after
            // it. A bound that is not found makes both statistics 0.
            const uint64_t a = ComfortFrame(coords.FindIndex(c[i] - half, false));
            const uint64_t b = ComfortFrame(coords.FindIndex(c[i] + half, false));
            m = stats.Mean(a, b);
            r = stats.Range(a, b);
        }
        // A range of 0.5 and a mean of -0.2 give 100 * (0.0423 + 0.0261) = 6.84. With 0.0 as the
        // first argument, max also turns a NaN into 0.
        out[i] = static_cast<float>(100 * std::max(0.0, 0.0846 * r + 0.1305 * std::fabs(m)));
    }
}
