#include "calclib/calc/param_processing.h"

#include "baselib/exception.h"
#include "baselib/fft_filter.h"
#include "baselib/geometry.h"
#include "baselib/statistics.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/speed_base.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
const char* const paramNotLoadedText =
    "Не удалось выполнить расчет параметра. Исходные данные не загружены.";
const char* const paramSizeMismatchText =
    "Не удалось выполнить расчет параметра. Не совпадают размеры входного и выходного массивов.";

#define PARAM_REQUIRE_LOADED(p)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(p).IsLoaded())                                                                       \
            V_FAULT(paramNotLoadedText);                                                           \
    } while (false)
#define PARAM_REQUIRE_SIZE(cond)                                                                   \
    do                                                                                             \
    {                                                                                              \
        if (!(cond))                                                                               \
            V_FAULT(paramSizeMismatchText);                                                        \
    } while (false)

// Reads the storage itself: the routines ask once per frame, and the call
// would keep their running sums in memory.
bool ParamFaultAt(const VParameter& p, uint64_t i)
{
    const VParameterCorrupt& bits = *p.GetCorrupt();
    const std::vector<uint32_t>& words = bits.GetWords();
    return i < bits.GetSize() && !words.empty() && ((words[i / 32] >> (i % 32)) & 1u) != 0;
}

// A parameter without fault bits ignores writes of them.
void ParamSetFault(VParameter& p, uint64_t i, bool value)
{
    VParameterCorrupt& bits = *p.GetCorrupt();
    if (i < bits.GetSize() && (value || !bits.GetWords().empty()))
        bits.Set(i, value);
}
} // namespace

void SlidingRegressionSlope(VParameter& input, VParameter& output, const VAbsCoordData& coords,
                            double base)
{
    PARAM_REQUIRE_LOADED(input);
    const uint64_t frames = input.GetCount();
    PARAM_REQUIRE_SIZE(output.GetCount() == frames && coords.GetCount() >= frames);
    const uint64_t s = input.GetFirstNonZero();
    const uint64_t e = input.GetLastNonZero();
    if (s == VParameter::NoFrame)
        return;
    const std::vector<double>& c = coords.GetValues();
    const std::vector<float>& u = input.GetValues();
    std::vector<float>& out = output.GetValues();
    const double half = base / 2;

    // Without fault bits on either side there is nothing to count or clear:
    // the common case runs the sums alone.
    const bool faults = !input.GetCorrupt()->GetWords().empty() ||
                        !output.GetCorrupt()->GetWords().empty();
    VSlidingRegression window;
    window.Reset(c[s]);
    uint64_t k = s;
    uint64_t i = s;
    uint64_t faulty = 0;
    for (uint64_t j = s; j <= e; ++j)
    {
        while (k < j && std::fabs(c[j] - c[k]) > half)
        {
            if (k < i)
            {
                window.Remove(c[k], u[k]);
                if (faults)
                    faulty -= ParamFaultAt(input, k) ? 1 : 0;
            }
            ++k;
        }
        if (i < k)
            i = k;
        while (i <= e && std::fabs(c[i] - c[j]) < half)
        {
            window.Add(c[i], u[i]);
            if (faults)
                faulty += ParamFaultAt(input, i) ? 1 : 0;
            ++i;
        }
        out[j] = static_cast<float>(window.GetSlope());
        if (faults)
            ParamSetFault(output, j, faulty != 0);
    }
}

void ApplyFilter(const VParameter& input, VParameter& output, const VAbsCoordData& coords,
                 const boost::shared_ptr<VFIRFilter>& filter)
{
    VFFTFilter processor(filter);
    const uint64_t outputs = output.GetCount();
    const uint64_t frames = std::min<uint64_t>(coords.GetCount(), input.GetCount());
    const std::vector<double>& c = coords.GetValues();
    const std::vector<float>& in = input.GetValues();
    std::vector<float>& out = output.GetValues();
    uint64_t o = filter->GetCount() / 2;
    for (uint64_t j = 0; j < frames; ++j)
    {
        processor.Put(VPoint(c[j], in[j], ParamFaultAt(input, j)));
        while (processor.Ready())
        {
            // A filter that delivers more points than frames remain stops at
            // the last frame.
            if (o < outputs)
            {
                const VPoint& p = processor.Front();
                out[o] = static_cast<float>(p.value);
                ParamSetFault(output, o, p.corrupt);
            }
            processor.Pop();
            ++o;
        }
    }
}

void Magnitude3(const VParameter& a, const VParameter& b, const VParameter& c, VParameter& output)
{
    if (!a.IsLoaded() || !b.IsLoaded() || !c.IsLoaded())
        return;
    const uint64_t n = output.GetCount();
    PARAM_REQUIRE_SIZE(a.GetCount() == n && b.GetCount() == n && c.GetCount() == n);
    const std::vector<float>& va = a.GetValues();
    const std::vector<float>& vb = b.GetValues();
    const std::vector<float>& vc = c.GetValues();
    std::vector<float>& out = output.GetValues();
    for (uint64_t i = 0; i < n; ++i)
    {
        const float bc = std::sqrt(vb[i] * vb[i] + vc[i] * vc[i]);
        out[i] = std::sqrt(bc * bc + va[i] * va[i]);
        ParamSetFault(output, i,
                      ParamFaultAt(a, i) || ParamFaultAt(b, i) || ParamFaultAt(c, i));
    }
}

void Magnitude2(const VParameter& a, const VParameter& b, VParameter& output)
{
    if (!a.IsLoaded() || !b.IsLoaded())
        return;
    const uint64_t n = output.GetCount();
    PARAM_REQUIRE_SIZE(a.GetCount() == n && b.GetCount() == n);
    const std::vector<float>& va = a.GetValues();
    const std::vector<float>& vb = b.GetValues();
    std::vector<float>& out = output.GetValues();
    for (uint64_t i = 0; i < n; ++i)
    {
        out[i] = std::sqrt(va[i] * va[i] + vb[i] * vb[i]);
        ParamSetFault(output, i, ParamFaultAt(a, i) || ParamFaultAt(b, i));
    }
}

bool CalcMovingMean(const VParameter& source, VParameter& target, const VAbsCoordData& coords,
                    double base)
{
    PARAM_REQUIRE_LOADED(source);
    PARAM_REQUIRE_LOADED(coords);
    const uint64_t n = source.GetCount();
    PARAM_REQUIRE_SIZE(target.GetCount() == n && coords.GetCount() >= n);
    const std::vector<double>& c = coords.GetValues();
    const std::vector<float>& in = source.GetValues();
    std::vector<float>& out = target.GetValues();
    const double half = base / 2;
    double sum = 0;
    uint64_t j = 0;
    uint64_t i = 0;
    for (uint64_t k = 0; k < n; ++k)
    {
        while (i < n && c[i] < c[k] + half)
            sum += in[i++];
        while (j < k && c[j] < c[k] - half)
            sum -= in[j++];
        // A window without frames (a base of 0) leaves the frame alone.
        if (i > j)
            out[k] = static_cast<float>(sum / static_cast<double>(i - j));
    }
    return true;
}

namespace
{
// The ANP base of the highest line speed at a coordinate, as the speed list
// answers it, with the record of the last answer kept: the window walks the
// way forward, so most lookups fall into the record of the one before. The
// kept record answers only where the list's own search would find it too:
// x within it and beyond the end of the record before (the list is ordered
// by end).
class VAwmaSpeedBases
{
public:
    VAwmaSpeedBases(const VAprinfo& aprinfo, const SPEED_DEPENDED_BASE& base, bool allCategories)
        : list(aprinfo.speedList), base(base), allCategories(allCategories)
    {
    }

    double At(double x) const
    {
        if (Kept(x, x))
            return keptBase;
        kept = list.FindItem(x);
        if (kept == BAD_INDEX)
            keptBase = base.GetBase(VSpeeds().GetMax(allCategories));
        else
        {
            const VAprinfoSpeedRecord& r = list.GetItem(kept);
            keptBase = base.GetBase(r.spd.GetMax(allCategories));
            keptFrom = r.base;
            keptEnd = r.end;
            keptAfter = kept == 0 ? -std::numeric_limits<double>::infinity()
                                  : list.GetItem(kept - 1).end;
        }
        return keptBase;
    }

    // Whether the kept record answers every x of [a, b]; its base then is
    // the answer of At for each.
    bool Kept(double a, double b) const
    {
        return kept != BAD_INDEX && keptFrom <= a && b < keptEnd && keptAfter < a;
    }
    double KeptBase() const { return keptBase; }

private:
    const VAprinfoParameter<VAprinfoSpeedRecord>& list;
    const SPEED_DEPENDED_BASE& base;
    bool allCategories;
    mutable size_t kept = BAD_INDEX;
    mutable double keptBase = 0;
    // The kept record's base and end, and the end of the record before it.
    mutable double keptFrom = 0;
    mutable double keptEnd = 0;
    mutable double keptAfter = 0;
};

// The coordinate series' own FindIndex, answered without its call where the
// answer is sure, and by the series where it is not. That search is
// interpolating from the whole series: on a ride of near-even steps its
// first probe lands on the frame or next to it, and its answer there (the
// probe, or the neighbour it compares with next) is read off here with the
// same arithmetic. A probe whose quotient lies within rounding of a whole
// number is settled without the division only where both possible probes
// give the same answer; every other case asks the series.
class VAwmaFrameSearch
{
public:
    explicit VAwmaFrameSearch(const VAbsCoordData& coords)
        : coords(coords), c(coords.GetValues().data()), n(coords.GetValues().size())
    {
        if (n >= 2)
        {
            first = c[0];
            last = c[n - 1];
            span = last - first;
            inverse = 1 / span;
            steps = static_cast<double>(n - 1);
        }
    }

    int64_t Find(double x) const
    {
        // Outside the series (and NaN) answers -1, the ends their frames,
        // as the search does before its first probe.
        if (!(n >= 2 && n <= maxFrames && span > 0 && first < x && x < last))
            return coords.FindIndex(x, false);
        const double t = steps * (x - first);
        const double guess = t * inverse;
        // The quotient t / span differs from the guess by a few units in its
        // last place: 1e-6 of a frame is far beyond that on any ride.
        const int64_t whole = static_cast<int64_t>(guess + 0.5);
        if (std::fabs(guess - static_cast<double>(whole)) < 1e-6)
        {
            // The probe is whole - 1 or whole; with c[whole] == x > c[whole - 1]
            // both answer whole (the first directly, the other by its
            // neighbour).
            const uint64_t w = static_cast<uint64_t>(whole);
            if (whole >= 1 && w < n && c[w] == x && c[w - 1] < x)
                return whole;
            return AfterProbe(x, std::floor(t / span));
        }
        return AfterProbe(x, std::floor(guess));
    }

private:
    // Keeps the guess's error far below the margin of Find.
    static constexpr uint64_t maxFrames = uint64_t(1) << 30;

    int64_t AfterProbe(double x, double offset) const
    {
        const uint64_t m = static_cast<uint64_t>(std::clamp(offset, 0.0, steps));
        const double at = c[m];
        if (x > at)
        {
            // Next: lo = m + 1, hi = n - 1 (c[hi] != x).
            const uint64_t lo = m + 1;
            if (lo >= n || !(c[lo] <= x))
                return static_cast<int64_t>(m);
            if (c[lo] == x)
                return static_cast<int64_t>(lo);
        }
        else if (x < at)
        {
            // Next: lo = 0 (c[0] < x), hi = m - 1.
            if (m == 0 || !(x <= c[m - 1]))
                return static_cast<int64_t>(m);
            if (c[m - 1] == x)
                return static_cast<int64_t>(m - 1);
        }
        else
            return static_cast<int64_t>(m);
        return coords.FindIndex(x, false);
    }

    const VAbsCoordData& coords;
    const double* c;
    uint64_t n;
    double first = 0;
    double last = 0;
    double span = 0;
    double inverse = 0;
    double steps = 0;
};
} // namespace

bool CalcAwma(VParameter& source, VParameter& target, const VAbsCoordData& coords,
              const VAprinfo& aprinfo, bool allCategories)
{
    PARAM_REQUIRE_LOADED(source);
    const uint64_t n = source.GetCount();
    PARAM_REQUIRE_SIZE(target.GetCount() == n && coords.GetCount() >= n);
    const uint64_t first = source.GetFirstNonZero();
    const uint64_t last = source.GetLastNonZero();
    if (first == VParameter::NoFrame)
        return true;

    // Fault counts over frame ranges from one running count.
    std::vector<uint32_t> faultsBefore;
    if (!source.GetCorrupt()->GetWords().empty())
    {
        faultsBefore.assign(n + 1, 0);
        for (uint64_t i = 0; i < n; ++i)
            faultsBefore[i + 1] = faultsBefore[i] + (ParamFaultAt(source, i) ? 1 : 0);
    }
    // Without fault bits on either side no frame's bit changes.
    const bool faults = !faultsBefore.empty() || !target.GetCorrupt()->GetWords().empty();
    const ANP_BASE anpBase;
    const VAwmaSpeedBases bases(aprinfo, anpBase, allCategories);
    auto baseAt = [&](double x) { return bases.At(x); };
    const VAwmaFrameSearch search(coords);

    const std::vector<double>& c = coords.GetValues();
    std::vector<float>& out = target.GetValues();
    source.SetRunningSum(true);
    for (uint64_t f = first; f < last; ++f)
    {
        const double d = c[f];
        double length;
        if (bases.Kept(d - 10, d + 10))
            length = bases.KeptBase();
        else if (baseAt(d - 10) != baseAt(d + 10))
        {
            VMovingAverage mean;
            for (double x = d - 10; x <= d + 10; x += 1)
                mean.Put(baseAt(x));
            length = mean.GetMean();
        }
        else
            length = baseAt(d);
        const int64_t m = search.Find(d - length / 2);
        const int64_t o = search.Find(d + length / 2);
        if (m < 0 || o < 0)
        {
            out[f] = 0;
            continue;
        }
        const uint64_t a = static_cast<uint64_t>(m);
        const uint64_t b = static_cast<uint64_t>(o);
        out[f] = static_cast<float>(source.GetMean(a, b));
        if (faults)
            ParamSetFault(target, f,
                          !faultsBefore.empty() && a <= b && b < n &&
                              faultsBefore[b + 1] != faultsBefore[a]);
    }
    source.SetRunningSum(false);
    return true;
}

bool InverseRadiusFromVersine(VParameter& input, VParameter& output)
{
    PARAM_REQUIRE_LOADED(input);
    PARAM_REQUIRE_SIZE(output.GetCount() == input.GetCount());
    const uint64_t first = input.GetFirstNonZero();
    if (first == VParameter::NoFrame)
        return true;
    const uint64_t last = input.GetLastNonZero();
    const std::vector<float>& in = input.GetValues();
    std::vector<float>& out = output.GetValues();
    const bool faults = !input.GetCorrupt()->GetWords().empty() ||
                        !output.GetCorrupt()->GetWords().empty();
    for (uint64_t i = first; i <= last; ++i)
    {
        out[i] = static_cast<float>(1.0 / VersineToRadius(in[i]));
        if (faults)
            ParamSetFault(output, i, ParamFaultAt(input, i));
    }
    return true;
}

#undef PARAM_REQUIRE_LOADED
#undef PARAM_REQUIRE_SIZE
