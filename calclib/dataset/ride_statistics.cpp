/*
 * Computes the track statistics of a ride for each picket and each km from the measured channels.
 * Load checks the channels, turns them once into frame arrays with masks of usable frames, and
 * then walks the kms and their pickets. StatPicket averages moments over windows of about 100 m
 * and hands its raw sums back, so that a km can be averaged over its windows and not over its
 * pickets. Extremes and lengths of a km are combined from its pickets, while its cant classes are
 * counted again from the frames. The masks and series live in one StatInputs, which must outlast
 * the picket calls.
 */
#include "calclib/dataset/ride_statistics.h"

#include "baselib/interval.h"
#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/dataset/parameter.h"
#include "calclib/dataset/series_data.h"
#include "calclib/options/debug_values.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// Sample spacing within a picket and the half width of a sample's window (m).
constexpr int32_t StatSampleStep = 20;
// A picket from 1000 to 1100 m is sampled at 1010, 1030, 1050, 1070 and 1090. With 50 m to each
// side the windows overlap and reach into the neighbouring pickets.
constexpr double StatSampleOffset = 10;
constexpr double StatWindowHalf = 50;
// A window must reach further than this to both sides of its sample (m).
constexpr double StatWindowReach = 49;

// The (Q, km/h) points of the quality speed.
constexpr std::array<std::pair<double, double>, 12> StatSpeedTable = {{{0.4, 250},
                                                                       {0.44, 220},
                                                                       {0.51, 200},
                                                                       {0.59, 180},
                                                                       {0.68, 160},
                                                                       {0.8, 140},
                                                                       {1.0, 120},
                                                                       {1.28, 100},
                                                                       {1.55, 80},
                                                                       {1.85, 60},
                                                                       {2.25, 40},
                                                                       {2.75, 15}}};

// The five rail-cant classes (per cent).
const std::array<VInterval, 5> StatCantClasses = {
    VInterval(-VInterval::Unbounded, 100.0 / 61, true, false),
    VInterval(100.0 / 61, 100.0 / 31, true, false),
    VInterval(100.0 / 31, 100.0 / 15, true, true),
    VInterval(100.0 / 15, 100.0 / 11, false, true),
    VInterval(100.0 / 11, VInterval::Unbounded, false, true)};

// 1 for each frame whose fault bit is clear (frames past the bits count as
// clear, as with no bits at all).
std::vector<uint8_t> StatClearFrames(const VParameter& p, uint64_t n)
{
    // Starts with every frame usable and clears only those with a fault bit. The bound is the
    // smallest of the declared size, the ride length and the bits really held. Frame 40 is bit 8
    // of word 1.
    std::vector<uint8_t> ok(n, 1);
    const VParameterCorrupt& bits = *p.GetCorrupt();
    const std::vector<uint32_t>& words = bits.GetWords();
    const uint64_t size = std::min<uint64_t>({bits.GetSize(), n, words.size() * 32});
    for (uint64_t i = 0; i < size; ++i)
        if ((words[i / 32] >> (i % 32)) & 1u)
            ok[i] = 0;
    return ok;
}

// A per-frame series with its usable frames, read from raw arrays so that
// the window loops stay tight.
template <class T> struct StatSeries
{
    // Both pointers refer to arrays owned elsewhere, so those vectors must not be resized or
    // destroyed while the series is in use.
    const T* value = nullptr;
    const uint8_t* ok = nullptr;
};

struct StatMoments
{
    // A count of 0 means that nothing was usable; mean and sd are then 0 and are no measurement.
    uint64_t count = 0;
    double mean = 0;
    double sd = 0;
};

// Mean and standard deviation (divisor n) over the usable frames a..b that
// also pass the extra mask when one is given.
template <class T>
StatMoments StatWindowMoments(const StatSeries<T>& s, uint64_t a, uint64_t b,
                              const uint8_t* extra = nullptr)
{
    // Two passes over the same frames: the mean first, then the squared distances from it. The end
    // b is included. Values 1 and 3 give mean 2 and sd 1.
    StatMoments m;
    double sum = 0;
    for (uint64_t i = a; i <= b; ++i)
        if (s.ok[i] && (!extra || extra[i]))
        {
            sum += static_cast<double>(s.value[i]);
            ++m.count;
        }
    // Returns before the division by a zero count.
    if (m.count == 0)
        return m;
    m.mean = sum / static_cast<double>(m.count);
    double squares = 0;
    for (uint64_t i = a; i <= b; ++i)
        if (s.ok[i] && (!extra || extra[i]))
        {
            const double d = static_cast<double>(s.value[i]) - m.mean;
            squares += d * d;
        }
    m.sd = std::sqrt(squares / static_cast<double>(m.count));
    return m;
}

// The sums of one picket or km over its valid windows, in the order of the
// record's fields from widthMean to tiltRightSd, then Q and V(Q).
enum StatSum
{
    // Each channel takes two places, the mean and after it the deviation, hence the steps of 2.
    // The pairs fill 0 to 21, quality is 22, speed is 23, and the size comes to 24.
    StatWidth,
    StatLevelToZero = StatWidth + 2,
    StatLevelToMean = StatLevelToZero + 2,
    StatPitLeft = StatLevelToMean + 2,
    StatPitRight = StatPitLeft + 2,
    StatRichLeft = StatPitRight + 2,
    StatRichRight = StatRichLeft + 2,
    StatCantLeft = StatRichRight + 2,
    StatCantRight = StatCantLeft + 2,
    StatTiltLeft = StatCantRight + 2,
    StatTiltRight = StatTiltLeft + 2,
    StatQuality = StatTiltRight + 2,
    StatSpeed,
    StatSumCount
};

using StatSums = std::array<double, StatSumCount>;

// Turns sums over windows into the means of the record. With no windows the fields become 0, with
// no division.
void StatStoreMeans(VStatData& r, const StatSums& sums, uint64_t windows)
{
    StatSums m{};
    if (windows > 0)
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = sums[i] / static_cast<double>(windows);
    // The order must follow StatSum place by place, because the loop below pairs the two by index
    // alone.
    float* fields[] = {&r.widthMean,      &r.widthSd,       &r.levelToZeroMean, &r.levelToZeroSd,
                       &r.levelToMeanMean, &r.levelToMeanSd, &r.pitLeftMean,     &r.pitLeftSd,
                       &r.pitRightMean,   &r.pitRightSd,    &r.richLeftMean,    &r.richLeftSd,
                       &r.richRightMean,  &r.richRightSd,   &r.cantLeftMean,    &r.cantLeftSd,
                       &r.cantRightMean,  &r.cantRightSd,   &r.tiltLeftMean,    &r.tiltLeftSd,
                       &r.tiltRightMean,  &r.tiltRightSd,   &r.qualityIndex,    &r.qualitySpeed};
    for (size_t i = 0; i < m.size(); ++i)
        *fields[i] = static_cast<float>(m[i]);
    r.qualityIndex2 = r.qualityIndex;
    r.qualitySpeed2 = r.qualitySpeed;
}

// Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
double StatRound(double x)
{
    return std::floor(x + 0.5);
}

// What the statistics read, checked and turned into frame arrays once.
struct StatInputs
{
    // The parameters and coordinates are borrowed from the caller of Load. The series below point
    // into vectors of this same struct, so a copy would still refer to the vectors of the
    // original.
    const VAprinfo* aprinfo = nullptr;
    const VAbsCoordData* coord = nullptr;
    const double* c = nullptr;
    uint64_t n = 0;
    // When set, D1 uses the sliding mean in place of the level itself, and its deviation weighs
    // more in the quality index.
    bool experiment = false;

    // The window channels: width, D1, D2, pits, alignments.
    StatSeries<float> width, pitLeft, pitRight, richLeft, richRight;
    // D1 is the level minus the zero line, D2 the level minus its sliding mean, D3 the sliding
    // mean minus the zero line.
    StatSeries<double> d1, d2, d3;
    // Rail cant and tilt, when all four are measured.
    bool hasCant = false;
    StatSeries<float> cantLeft, cantRight, tiltLeft, tiltRight;
    // Set for each side on its own, so the cant classes of one side can be counted even when
    // hasCant is false.
    const VParameter* cantLeftParam = nullptr;
    const VParameter* cantRightParam = nullptr;
    std::vector<uint8_t> okClassLeft, okClassRight;
    const VParameter* ballastLeft = nullptr;
    const VParameter* ballastRight = nullptr;
    std::vector<uint8_t> okBallastLeft, okBallastRight;

    // Owners of the masks that the series point to.
    std::vector<uint8_t> okWidth, okPitLeft, okPitRight, okRichLeft, okRichRight;
    std::vector<uint8_t> okCantLeft, okCantRight, okTiltLeft, okTiltRight;
    std::vector<double> d1Values, d2Values, d3Values;
    std::vector<uint8_t> okD1, okD2, okD3;
    // Frames off every switch; frames off every switch and sideway.
    std::vector<uint8_t> offSwitch, offSwitchAndSideway;
    // Plan elements of kinds 4 and 5: absolute start and end.
    std::vector<std::pair<double, double>> curveElements;
};

// M, the level's mean over the frames within half the base on either side
// of each frame (sliding over the coordinates), and from it D1, D2 and D3.
void StatLevelSeries(StatInputs& in, const VParameter& level, const VParameter& zline)
{
    // Takes linear time: the window bounds only move forward, and prefix sums give the sum of a
    // window by one subtraction.
    const uint64_t n = in.n;
    const double* c = in.c;
    const float* lv = level.GetValues().data();
    const float* zv = zline.GetValues().data();
    const std::vector<uint8_t> okLevel = StatClearFrames(level, n);
    const std::vector<uint8_t> okZ = StatClearFrames(zline, n);
    const double half = MEAN_PARAMETER_BASE::Instance().value / 2;

    // Entry i sums the usable frames before i, hence n + 1 entries. Levels 2, faulty, 4 give sums
    // 0, 2, 2, 6 and counts 0, 1, 1, 2, so a window over the three frames has the mean 6 / 2 = 3.
    std::vector<double> prefix(n + 1, 0.0);
    std::vector<uint64_t> counts(n + 1, 0);
    for (uint64_t i = 0; i < n; ++i)
    {
        prefix[i + 1] = prefix[i] + (okLevel[i] ? static_cast<double>(lv[i]) : 0.0);
        counts[i + 1] = counts[i] + okLevel[i];
    }
    in.d1Values.assign(n, 0.0);
    in.d2Values.assign(n, 0.0);
    in.d3Values.assign(n, 0.0);
    in.okD1.assign(n, 0);
    in.okD2.assign(n, 0);
    in.okD3.assign(n, 0);
    uint64_t lo = 0;
    uint64_t hi = 0;
    for (uint64_t k = 0; k < n; ++k)
    {
        // Coordinates rise along the ride; the bounds never pass k, so a
        // series that does not rise gives other means but no bad index.
        lo = std::min(lo, k);
        // Frames at exactly half the base belong to the window on both sides. With a base of 40 m
        // and frames 10 m apart, the frame at 100 m uses those from 80 to 120 m.
        while (lo < k && c[lo] < c[k] - half)
            ++lo;
        hi = std::max(hi, k);
        while (hi + 1 < n && c[hi + 1] <= c[k] + half)
            ++hi;
        // Only usable frames count towards the divisor, so a faulty stretch does not pull the mean
        // towards 0.
        const uint64_t used = counts[hi + 1] - counts[lo];
        const bool hasMean = used > 0;
        const double m = hasMean ? (prefix[hi + 1] - prefix[lo]) / static_cast<double>(used) : 0.0;
        // In experiment mode the mean stands in for the level, so D1 becomes equal to D3.
        const double own = in.experiment ? m : static_cast<double>(lv[k]);
        const bool ownOk = in.experiment ? hasMean : okLevel[k] != 0;
        in.d1Values[k] = own - zv[k];
        in.okD1[k] = ownOk && okZ[k];
        // D2 needs a usable level in this very frame. D3 needs only the mean and the zero line, so
        // it can bridge a single faulty level frame.
        in.d2Values[k] = static_cast<double>(lv[k]) - m;
        in.okD2[k] = okLevel[k] && hasMean;
        in.d3Values[k] = m - zv[k];
        in.okD3[k] = hasMean && okZ[k];
    }
    // Bound last, because the assign calls above may move the arrays.
    in.d1 = {in.d1Values.data(), in.okD1.data()};
    in.d2 = {in.d2Values.data(), in.okD2.data()};
    in.d3 = {in.d3Values.data(), in.okD3.data()};
}

// The mask is stored in the caller's vector because the returned series keeps a pointer to it.
StatSeries<float> StatBind(const VParameter& p, std::vector<uint8_t>& ok, uint64_t n)
{
    ok = StatClearFrames(p, n);
    return {p.GetValues().data(), ok.data()};
}

// Per cent of the channel's frames a..b in each cant class among the frames
// whose fault bit is clear and that pass the filter (0 for a range of fewer
// than two frames); the line of the log when the classes do not add up. One
// pass for all five classes.
void StatCantClassesOf(const VParameter* channel, const std::vector<uint8_t>& clear, uint64_t a,
                       uint64_t b, const uint8_t* filter, float (&out)[5], const wchar_t* side,
                       int32_t km, const int32_t* picket)
{
    // Cleared first, so each early return leaves five zeros.
    std::fill(std::begin(out), std::end(out), 0.0f);
    if (!channel || !(a < b && b < channel->GetCount()))
        return;
    const float* v = channel->GetValues().data();
    uint64_t used = 0;
    uint64_t inside[5] = {};
    for (uint64_t i = a; i <= b; ++i)
    {
        if (!clear[i] || !filter[i])
            continue;
        // Counted before the class is looked up: a value that fits no class, such as NaN, lowers
        // the total below 100.
        ++used;
        const double x = v[i];
        // The bounds are 1/61, 1/31, 1/15 and 1/11 in per cent. The first two belong to the class
        // above them and the last two to the class below, so the middle class includes both its
        // ends. A cant of 1/20, that is 5 per cent, falls into the middle class, between 3.23 and
        // 6.67.
        for (size_t k = 0; k < StatCantClasses.size(); ++k)
        {
            const VInterval& c = StatCantClasses[k];
            const bool afterBegin = (x == c.begin && c.beginClosed) || x > c.begin;
            const bool beforeEnd = (x == c.end && c.endClosed) || x < c.end;
            if (afterBegin && beforeEnd)
            {
                ++inside[k];
                break;
            }
        }
    }
    if (used == 0)
        return;
    double sum = 0;
    for (size_t k = 0; k < StatCantClasses.size(); ++k)
    {
        const double percent =
            100.0 * static_cast<double>(inside[k]) / static_cast<double>(used);
        out[k] = static_cast<float>(percent);
        sum += percent;
    }
    // The comparison is exact, so rounding in the five quotients alone can also produce the line.
    // A total of 0 means that no value fitted a class, and it is not logged.
    if (sum > 0 && sum != 100)
    {
        VLogMessage line(4);
        line << L"Потеря точности при расчете статистики подуклонки (" << side << L"): " << km
             << L" км";
        // Given for a picket and null for a whole km.
        if (picket)
            line << *picket << L" пк";
        line << L" [" << sum << L"]";
    }
}

void StatLogStep(const wchar_t* text)
{
    VLog::Instance().Write(VLogRecord(text, 4));
}

// The picket or km frame range: first and last frame found for its ends.
struct StatRange
{
    // When frames is 0 the two indexes mean nothing and must not be used.
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t frames = 0; // last - first + 1, or 0
};

// Accepts the two ends in either order.
StatRange StatRangeOf(const VAbsCoordData& coord, double start, double end)
{
    StatRange r;
    const int64_t a = coord.FindIndex(std::min(start, end), true);
    const int64_t b = coord.FindIndex(std::max(start, end), true);
    // A negative index means no frame was found. As a is not negative here, b < a also catches a
    // negative b.
    if (a < 0 || b < a)
        return r;
    r.first = static_cast<uint64_t>(a);
    r.last = static_cast<uint64_t>(b);
    r.frames = r.last - r.first + 1;
    return r;
}

// One picket: its windows, its zero-line deviations, ballast and cant
// classes. sums receives the picket's window sums.
VStatData StatPicket(const StatInputs& in, const VPkInfo& pk, StatSums& sums)
{
    const VAprinfo& aprinfo = *in.aprinfo;
    const VAbsCoordData& coord = *in.coord;
    const double* c = in.c;
    VStatData r;
    r.start = pk.absStart;
    r.end = pk.absEnd;
    r.step = StatSampleStep;
    r.startCoord = aprinfo.GetRealCoord(r.start);
    r.endCoord = aprinfo.GetRealCoord(r.end);
    r.km = static_cast<int16_t>(pk.km);
    r.picket = static_cast<int16_t>(pk.pk);
    r.hasCant = in.hasCant ? 1 : 0;
    // Cleared here, so the caller may pass uninitialised sums.
    sums.fill(0);

    // The loop has no bound of its own and ends at the first sample past the picket's end. A
    // picket shorter than 10 m therefore has no samples.
    for (uint64_t j = 0;; ++j)
    {
        const double q = r.start + StatSampleOffset + StatSampleStep * static_cast<double>(j);
        if (q > r.end)
            break;
        ++r.sampleCount;
        int64_t a = coord.FindIndex(q - StatWindowHalf, true);
        const int64_t b = coord.FindIndex(q + StatWindowHalf, true);
        // Moves the start one frame inwards, unless it is already the last frame of the ride.
        if (a + 1 < static_cast<int64_t>(in.n))
            ++a;
        const double s = c[a];
        const double u = c[b];
        // Counted before the reach of the window is tested, so a sample may count as lying in a
        // curve without giving a valid window. The comparisons are strict: an element that only
        // touches the window does not count. The break keeps a sample from being counted twice.
        for (const auto& [first, last] : in.curveElements)
            if (first < u && last > s)
            {
                ++r.curveSampleCount;
                break;
            }
        // For a sample at 1010 m the first frame must lie before 961 m and the last one after 1059
        // m. This drops windows cut short by the ends of the ride.
        if (!(q - s > StatWindowReach && u - q > StatWindowReach) || a > b)
            continue;
        const uint64_t ua = static_cast<uint64_t>(a);
        const uint64_t ub = static_cast<uint64_t>(b);
        const StatMoments moments[] = {StatWindowMoments(in.width, ua, ub),
                                       StatWindowMoments(in.d1, ua, ub),
                                       StatWindowMoments(in.d2, ua, ub),
                                       StatWindowMoments(in.pitLeft, ua, ub),
                                       StatWindowMoments(in.pitRight, ua, ub),
                                       StatWindowMoments(in.richLeft, ua, ub),
                                       StatWindowMoments(in.richRight, ua, ub)};
        // A window without one usable frame of any channel measured nothing.
        if (std::all_of(std::begin(moments), std::end(moments),
                        [](const StatMoments& m) { return m.count == 0; }))
            continue;
        ++r.windowCount;
        // The order of the moments matches the first seven pairs of StatSum, so index 3, the left
        // pit, goes to places 6 and 7.
        for (size_t i = 0; i < std::size(moments); ++i)
        {
            sums[StatWidth + 2 * i] += moments[i].mean;
            sums[StatWidth + 2 * i + 1] += moments[i].sd;
        }
        if (in.hasCant)
        {
            // Same order as the pairs from StatCantLeft on. Frames on a switch are left out of
            // these four channels only.
            const StatSeries<float>* cant[] = {&in.cantLeft, &in.cantRight, &in.tiltLeft,
                                               &in.tiltRight};
            for (size_t i = 0; i < std::size(cant); ++i)
            {
                const StatMoments m =
                    StatWindowMoments(*cant[i], ua, ub, in.offSwitch.data());
                if (m.count == 0)
                    continue;
                sums[StatCantLeft + 2 * i] += m.mean;
                sums[StatCantLeft + 2 * i + 1] += m.sd;
            }
        }
        // With deviations of 2 for D2, 3 for D1 and 2.1 for each pit, the index is (1 + 1 + 1 + 1)
        // / 4 = 1, which gives 120 km/h. In experiment mode the D1 term would be 1.5 and the index
        // 1.125.
        const double d1Term = in.experiment ? moments[1].sd * 0.5 : moments[1].sd / 3;
        const double q1 =
            (0.5 * moments[2].sd + d1Term + moments[3].sd / 2.1 + moments[4].sd / 2.1) / 4;
        sums[StatQuality] += q1;
        // The speed is taken for each window and then averaged. The table is not linear over its
        // whole range, so the speed of the mean index could differ.
        sums[StatSpeed] += QualitySpeed(q1);
    }
    StatStoreMeans(r, sums, r.windowCount);

    StatLogStep(L"Статистика: Отклонения от нулевой");
    const StatRange range = StatRangeOf(coord, r.start, r.end);
    const double length = std::fabs(r.end - r.start);
    if (range.frames > 0)
    {
        // The first usable frame sets both extremes; otherwise a picket with only negative
        // deviations would report a maximum of 0.
        bool any = false;
        double high = 0;
        double low = 0;
        for (uint64_t i = range.first; i < range.last; ++i)
        {
            if (!in.okD3[i])
                continue;
            const double v = in.d3Values[i];
            if (!any || v > high)
                high = v;
            if (!any || v < low)
                low = v;
            any = true;
        }
        uint64_t over4 = 0;
        uint64_t over6 = 0;
        for (uint64_t i = range.first; i <= range.last; ++i)
        {
            if (!in.okD3[i])
                continue;
            // A frame beyond 6 is counted in both totals, so the length over 4 includes the length
            // over 6.
            const double v = std::fabs(in.d3Values[i]);
            over4 += v > 4 ? 1 : 0;
            over6 += v > 6 ? 1 : 0;
        }
        r.zeroDevMax = static_cast<float>(high);
        r.zeroDevMin = static_cast<float>(low);
        // The share of frames is converted to metres: 25 of 500 frames in a 100 m picket give 5 m.
        // Faulty frames stay in the divisor.
        r.zeroDevOver4 = static_cast<float>(static_cast<double>(over4) * length /
                                            static_cast<double>(range.frames));
        r.zeroDevOver6 = static_cast<float>(static_cast<double>(over6) * length /
                                            static_cast<double>(range.frames));
    }

    StatLogStep(L"Статистика: Плечо балластной призмы");
    auto ballast = [&](const VParameter* p, const std::vector<uint8_t>& ok, float& min,
                       float& valid)
    {
        // Without the channel or any frames, both fields keep the values they had in the new
        // record.
        if (!p || range.frames == 0)
            return;
        min = static_cast<float>(StatRound(p->GetMin(range.first, range.last)));
        const float* v = p->GetValues().data();
        const uint8_t* clear = ok.data();
        // Only frames with a clear fault bit and a value strictly between -400 and 400 count;
        // their share becomes a length in whole metres.
        const double count =
            p->CountIf(range.first, range.last, [v, clear](uint64_t i)
                       { return clear[i] && v[i] > -400.0f && v[i] < 400.0f; });
        valid = static_cast<float>(
            StatRound(count * length / static_cast<double>(range.frames)));
    };
    ballast(in.ballastLeft, in.okBallastLeft, r.ballastLeftMin, r.ballastLeftLength);
    ballast(in.ballastRight, in.okBallastRight, r.ballastRightMin, r.ballastRightLength);

    StatLogStep(L"Статистика: Подуклонка");
    // The picket classes leave out switches only, whereas those of the km leave out sideways too.
    if (range.frames > 0)
    {
        const int32_t number = pk.pk;
        StatCantClassesOf(in.cantLeftParam, in.okClassLeft, range.first, range.last,
                          in.offSwitch.data(), r.cantLeftClasses, L"левая", pk.km, &number);
        StatCantClassesOf(in.cantRightParam, in.okClassRight, range.first, range.last,
                          in.offSwitch.data(), r.cantRightClasses, L"правая", pk.km, &number);
    }
    return r;
}
} // namespace

double QualitySpeed(double q)
{
    if (q <= StatSpeedTable.front().first)
        return StatSpeedTable.front().second;
    for (size_t i = 1; i < StatSpeedTable.size(); ++i)
    {
        const auto& [q1, v1] = StatSpeedTable[i];
        if (q <= q1)
        {
            // The search starts at 1, so there is a point before this one. The indexes of the
            // table rise strictly, so the divisor is not 0.
            const auto& [q0, v0] = StatSpeedTable[i - 1];
            return v0 + (v1 - v0) * (q - q0) / (q1 - q0);
        }
    }
    return StatSpeedTable.back().second;
}

void VStatistics::Unload()
{
    picketStats.Unload();
    kmStats.Unload();
}

// Needs the coordinates, level, zero line, pits, width, alignments and plan elements. Cant, tilt
// and ballast are optional, and their results are left out when a channel is missing or too short.
bool VStatistics::Load(const VAprinfo& aprinfo, const VAbsCoordData& coord,
                       const VParameter& level, const VParameter& levelZLine,
                       const VParameter& pitLeft, const VParameter& pitRight,
                       const VParameter& width, const VParameter& richLeft,
                       const VParameter& richRight, const VParameter& cantLeft,
                       const VParameter& cantRight, const VParameter& tiltLeft,
                       const VParameter& tiltRight, const VParameter& ballastLeft,
                       const VParameter& ballastRight, const VPlanElemList& planElements,
                       const VSidewayList& sideways)
{
    // Both lists must hold something to be reused; a ride that gave no valid picket is calculated
    // again on the next call.
    if (picketStats.GetCount() > 0 && kmStats.GetCount() > 0)
        return true;
    const uint64_t n = coord.GetCount();
    // A channel shorter than the ride cannot answer for every frame.
    auto usable = [n](const VParameter& p) { return p.IsLoaded() && p.GetCount() >= n; };
    if (!aprinfo.isLoaded || !coord.IsLoaded() || !usable(level) || !usable(levelZLine) ||
        !usable(pitLeft) || !usable(pitRight) || !usable(width) || !usable(richLeft) ||
        !usable(richRight) || !planElements.IsLoaded())
    {
        message = L"Необходимый параметр не загружен";
        return false;
    }

    // One list may still be filled when the other is empty, and adding to it would double its
    // records.
    picketStats.GetItems().clear();
    kmStats.GetItems().clear();
    if (n > 0)
    {
        StatInputs in;
        in.aprinfo = &aprinfo;
        in.coord = &coord;
        in.c = coord.GetValues().data();
        in.n = n;
        in.experiment = SSSP_LEVEL_EXPERIMENT::Instance().value;
        StatLevelSeries(in, level, levelZLine);
        in.width = StatBind(width, in.okWidth, n);
        in.pitLeft = StatBind(pitLeft, in.okPitLeft, n);
        in.pitRight = StatBind(pitRight, in.okPitRight, n);
        in.richLeft = StatBind(richLeft, in.okRichLeft, n);
        in.richRight = StatBind(richRight, in.okRichRight, n);
        // The moments of cant and tilt are taken for all four channels or for none, as one flag in
        // the record speaks for them together.
        in.hasCant = usable(cantLeft) && usable(cantRight) && usable(tiltLeft) && usable(tiltRight);
        if (in.hasCant)
        {
            in.cantLeft = StatBind(cantLeft, in.okCantLeft, n);
            in.cantRight = StatBind(cantRight, in.okCantRight, n);
            in.tiltLeft = StatBind(tiltLeft, in.okTiltLeft, n);
            in.tiltRight = StatBind(tiltRight, in.okTiltRight, n);
        }
        // The classes need only the channel of their own side, so this does not depend on hasCant.
        if (usable(cantLeft))
        {
            in.cantLeftParam = &cantLeft;
            in.okClassLeft = StatClearFrames(cantLeft, n);
        }
        if (usable(cantRight))
        {
            in.cantRightParam = &cantRight;
            in.okClassRight = StatClearFrames(cantRight, n);
        }
        if (usable(ballastLeft))
        {
            in.ballastLeft = &ballastLeft;
            in.okBallastLeft = StatClearFrames(ballastLeft, n);
        }
        if (usable(ballastRight))
        {
            in.ballastRight = &ballastRight;
            in.okBallastRight = StatClearFrames(ballastRight, n);
        }
        in.offSwitch.assign(n, 1);
        in.offSwitchAndSideway.assign(n, 1);
        for (uint64_t i = 0; i < n; ++i)
        {
            // Switches are looked up by coordinate, sideways by frame number.
            in.offSwitch[i] = aprinfo.IsOnSwitch(in.c[i]) ? 0 : 1;
            in.offSwitchAndSideway[i] = in.offSwitch[i] && !sideways.IsOnSideway(i);
        }
        for (const VPlanElement& e : planElements.GetItems())
            if (e.kind == 4 || e.kind == 5)
                in.curveElements.emplace_back(e.absFirst, e.absLast);

        // Ordered by min and max below, so the range is valid whichever end of the ride has the
        // greater coordinate.
        const double first = in.c[0];
        const double last = in.c[n - 1];
        for (const VAprinfoKmRecord& km :
             aprinfo.GetKms(std::min(first, last), std::max(first, last), false))
        {
            VStatData kr;
            kr.start = km.base;
            kr.end = km.end;
            kr.step = StatSampleStep;
            kr.startCoord = aprinfo.GetRealCoord(kr.start);
            kr.endCoord = aprinfo.GetRealCoord(kr.end);
            kr.km = static_cast<int16_t>(km.km);
            kr.picket = 0;
            kr.hasCant = in.hasCant ? 1 : 0;
            StatSums kmSums{};
            std::vector<VStatData> valid;
            for (const VPkInfo& pk : aprinfo.GetKmRecords(km.base, km.end, false))
            {
                // Pickets that the range returns but that carry another km number are left out of
                // this km.
                if (pk.km != km.km)
                    continue;
                StatSums sums;
                VStatData pr = StatPicket(in, pk, sums);
                // Pickets without a valid window still add their samples to the km, but they stay
                // out of the valid list and so out of the results.
                kr.sampleCount += pr.sampleCount;
                kr.windowCount += pr.windowCount;
                kr.curveSampleCount += pr.curveSampleCount;
                for (size_t i = 0; i < kmSums.size(); ++i)
                    kmSums[i] += sums[i];
                if (pr.windowCount > 0)
                    valid.push_back(pr);
            }
            // Each window weighs the same: pickets with 5 and 2 windows are divided by 7 together,
            // not averaged one against the other.
            StatStoreMeans(kr, kmSums, kr.windowCount);

            // The combined values start from the first valid picket: a
            // zero-filled start would stand for a minimum nobody measured.
            for (size_t i = 0; i < valid.size(); ++i)
            {
                const VStatData& p = valid[i];
                if (i == 0)
                {
                    kr.zeroDevMax = p.zeroDevMax;
                    kr.zeroDevMin = p.zeroDevMin;
                    kr.zeroDevOver4 = p.zeroDevOver4;
                    kr.zeroDevOver6 = p.zeroDevOver6;
                    kr.ballastLeftMin = p.ballastLeftMin;
                    kr.ballastRightMin = p.ballastRightMin;
                    kr.ballastLeftLength = p.ballastLeftLength;
                    kr.ballastRightLength = p.ballastRightLength;
                    continue;
                }
                kr.zeroDevMax = std::max(kr.zeroDevMax, p.zeroDevMax);
                kr.zeroDevMin = std::min(kr.zeroDevMin, p.zeroDevMin);
                // Lengths add up over the pickets, while the maxima and minima are compared.
                kr.zeroDevOver4 += p.zeroDevOver4;
                kr.zeroDevOver6 += p.zeroDevOver6;
                kr.ballastLeftMin = std::min(kr.ballastLeftMin, p.ballastLeftMin);
                kr.ballastRightMin = std::min(kr.ballastRightMin, p.ballastRightMin);
                kr.ballastLeftLength += p.ballastLeftLength;
                kr.ballastRightLength += p.ballastRightLength;
            }

            // The percentages of the pickets cannot simply be averaged, since pickets may hold
            // different numbers of usable frames, so the frames of the km are counted anew.
            const StatRange range = StatRangeOf(coord, kr.start, kr.end);
            if (range.frames > 0)
            {
                const uint8_t* off = in.offSwitchAndSideway.data();
                StatCantClassesOf(in.cantLeftParam, in.okClassLeft, range.first, range.last,
                                  off, kr.cantLeftClasses, L"левая", km.km, nullptr);
                StatCantClassesOf(in.cantRightParam, in.okClassRight, range.first, range.last,
                                  off, kr.cantRightClasses, L"правая", km.km, nullptr);
            }

            // Lowers the km speed by half the spread of its pickets, using the divisor count - 1,
            // which needs at least two pickets. Two pickets of 5 windows each at 120 and 100 km/h
            // have the mean 110 and sd 14.14, so the km gets about 102.93.
            if (valid.size() > 1)
            {
                const double mean = kmSums[StatSpeed] / static_cast<double>(kr.windowCount);
                double squares = 0;
                for (const VStatData& p : valid)
                    squares += (p.qualitySpeed - mean) * (p.qualitySpeed - mean);
                const double sd = std::sqrt(squares / static_cast<double>(valid.size() - 1));
                kr.qualitySpeed = static_cast<float>(kr.qualitySpeed - sd / 2);
                // StatStoreMeans copied the speed before it was lowered, so the copy is renewed.
                kr.qualitySpeed2 = kr.qualitySpeed;
            }

            // The km is stored even when none of its pickets had a valid window; pickets are
            // stored only when they had one.
            kmStats.AddItem(kr);
            for (const VStatData& p : valid)
                picketStats.AddItem(p);
        }
    }
    // Also reached for a ride without frames, which leaves both lists empty but loaded.
    picketStats.SetLoaded(true);
    kmStats.SetLoaded(true);
    picketStats.SetStatus(L"");
    kmStats.SetStatus(L"");
    message.clear();
    return true;
}
