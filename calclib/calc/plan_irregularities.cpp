#include "calclib/calc/plan_irregularities.h"

#include "baselib/geometry.h"
#include "baselib/search.h"
#include "baselib/singleton.h"
#include "calclib/calc/derived_parameters.h"
#include "calclib/calc/frame_stages.h"
#include "calclib/calc/irregularity_stages.h"
#include "calclib/calc/plan_elements.h"
#include "calclib/calc/series_walks.h"
#include "calclib/dataset/data_set.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/calc/derived_tuning.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/speed_base.h"
#include "calclib/oversteps/jaggy_plan_overstep.h"
#include "calclib/oversteps/overstep_lists.h"
#include "calclib/oversteps/ride_quality_oversteps.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace
{
// A half-wave whose course turns this much or more is a curve, not an
// irregularity.
const double JaggyPlanMaxTurn = VAngle(0, 20, 0).Value();

bool JaggyPlanOnCurves()
{
    const VDetectOptions& options =
        VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
    return options.GetOption(L"JAGGY_PLAN_ON_CURVES")->Is(L"Да");
}

// The degree code of a half-wave: 0 none, 1 or 2.
int32_t JaggyPlanDegree(int32_t speed, double length, double value)
{
    double low;
    double high;
    if (speed >= 141 && speed <= 160)
    {
        low = 35;
        high = 60;
    }
    else if (speed >= 161 && speed <= 200)
    {
        low = length < 100 ? 25 : 30;
        high = length < 100 ? 50 : 80;
    }
    else if (speed >= 201 && speed <= 250)
    {
        low = length < 150 ? 30 : 45;
        high = length < 150 ? 60 : 90;
    }
    else
        return 0;
    if (value >= high)
        return 2;
    return value >= low ? 1 : 0;
}
} // namespace

namespace
{
// The irregularity of one frame from its window [a, e]; the two window
// ends are walked along the frames from where the previous frame left them.
struct VJaggyWindow
{
    const std::vector<double>& x;
    const std::vector<float>& g;
    const VWindowMeans& means;
    float* out;
    uint64_t from = 0;
    uint64_t to = 0;

    void Put(uint64_t i, double a, double e)
    {
        const int64_t j = FrameAtOrBefore(x, a, from);
        const int64_t k = FrameAtOrBefore(x, e, to);
        if (j < 0 || k < 0)
            return;
        const double mean = means.Mean(static_cast<uint64_t>(j), static_cast<uint64_t>(k));
        if (mean != 0)
            out[i] = static_cast<float>(10.0 * (g[i] - mean));
    }
};

// Frame by frame, for plan elements out of order: 'blocked(a, e)' tells
// whether the window [a, e] meets an element where the irregularity is not
// computed.
template <class Blocked>
void JaggyPlanFrames(VJaggyWindow& window, VFaultMarks& faults, VSpeedBaseMean& base,
                     uint64_t first, uint64_t last, Blocked&& blocked)
{
    const std::vector<double>& x = window.x;
    for (uint64_t i = first; i < last;)
    {
        uint64_t runEnd;
        const double half = base.AtRun(x, i, last, runEnd, false) / 2;
        for (; i < runEnd; ++i)
        {
            const double a = x[i] - half;
            const double e = x[i] + half;
            if (blocked(a, e))
                faults.Mark(i);
            else
                window.Put(i, a, e);
        }
    }
}

// The same for the stopping ranges in order, by stretches: within a run of
// one speed base the frames whose first range ending at or after a stays
// the same either all meet it (marked at once) or, up to the first that
// reaches its start, all miss it (computed without a test of the ranges).
void JaggyPlanStretches(VJaggyWindow& window, VFaultMarks& faults, VSpeedBaseMean& base,
                        uint64_t first, uint64_t last, const VElementRanges& stops)
{
    const double* x = window.x.data();
    const std::vector<double>& lo = stops.firsts;
    const std::vector<double>& hi = stops.lasts;
    const uint64_t m = hi.size();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    uint64_t at = 0; // the first range ending at or after a
    const bool ordered = IsInOrder(window.x);
    for (uint64_t i = first; i < last;)
    {
        uint64_t runEnd;
        const double half = base.AtRun(window.x, i, last, runEnd, ordered) / 2;
        while (i < runEnd)
        {
            const double a = x[i] - half;
            const double e = x[i] + half;
            if (at > 0 && hi[at - 1] >= a)
                at = static_cast<uint64_t>(std::lower_bound(hi.begin(), hi.end(), a) - hi.begin());
            while (at < m && hi[at] < a)
                ++at;
            // Frames with hiBefore < a <= hiAt keep the same first range.
            const double hiBefore = at > 0 ? hi[at - 1] : -Inf;
            const double hiAt = at < m ? hi[at] : Inf;
            const double loAt = at < m ? lo[at] : Inf;
            if (at < m && loAt <= e && a <= e)
            {
                uint64_t k = i + 1;
                // In order, the frames after i keep a above hiBefore, e at or
                // past loAt and a <= e (it held at i, so half >= 0): they stay
                // while a <= hiAt.
                if (ordered)
                    k = static_cast<uint64_t>(
                        std::partition_point(x + k, x + runEnd,
                                             [&](double c) { return c - half <= hiAt; }) -
                        x);
                for (; k < runEnd; ++k)
                {
                    const double ak = x[k] - half;
                    const double ek = x[k] + half;
                    if (!(ak > hiBefore && ak <= hiAt && loAt <= ek && ak <= ek))
                        break;
                }
                faults.MarkRange(i, k);
                i = k;
                // Along a coordinate in order, the window ends of the next
                // computed frame are found by a search rather than walked
                // over the whole stretch: the same frames.
                if (ordered)
                    window.from = window.to = window.x.size();
                continue;
            }
            window.Put(i, a, e);
            for (++i; i < runEnd; ++i)
            {
                const double ak = x[i] - half;
                const double ek = x[i] + half;
                if (!(ek < loAt && ak > hiBefore && ak <= hiAt))
                    break;
                window.Put(i, ak, ek);
            }
        }
    }
}
} // namespace

bool VJaggyPlan::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    VParameter& offset = dataSet.GetParameter(96);
    const VAbsCoordData& coord = dataSet.absCoord;
    if (!offset.IsLoaded() || !coord.IsLoaded())
        return false;
    dataSet.Load(93);
    const bool onCurves = JaggyPlanOnCurves();

    const uint64_t n = coord.GetCount();
    Create(n, 0, 0.0f);
    const std::vector<float>& g = offset.GetValues();
    const std::vector<double>& x = coord.GetValues();
    VWindowMeans means(g);
    const uint64_t first = means.GetFirstNonZero();
    const uint64_t last = std::min<uint64_t>(means.GetLastNonZero(), std::min(n, g.size()));
    const JAGGY_BASE jaggyBase;
    VSpeedBaseMean base(dataSet.aprinfo, jaggyBase);
    const VPlanElemList& elements = dataSet.GetPlanElemList(93);
    // Side elements always stop the irregularity, curves unless allowed.
    const VElementRanges stops = CollectElementRanges(
        elements,
        [onCurves](int32_t kind)
        {
            const bool curve = kind == PLAN_ELEMENT_CURVE || kind == PLAN_ELEMENT_CIRCULAR ||
                               kind == PLAN_ELEMENT_TRANSITION;
            const bool side = kind == PLAN_ELEMENT_SIDEWAY || kind == PLAN_ELEMENT_INCOMPLETE_CURVE;
            return side || (curve && !onCurves) ? 1 : -1;
        });
    VFaultMarks faults(n);
    VJaggyWindow window{x, g, means, values.data()};
    if (first != NoFrame && stops.ordered)
        JaggyPlanStretches(window, faults, base, first, last, stops);
    else if (first != NoFrame)
    {
        VPlanElementCursor cursor(elements);
        JaggyPlanFrames(window, faults, base, first, last,
                        [&](double a, double e) {
                            return (!onCurves && cursor.IntersectsCurve(a, e)) ||
                                   cursor.IntersectsSideElement(a, e);
                        });
    }
    faults.ApplyTo(*corrupt);
    info.clear();
    SetStatus(std::wstring());
    loaded = true;
    return true;
}

void RateJaggyPlanWave(VOverstepList& list, double start, double end, double position,
                       double value, double largestSlope, const VAprinfo& aprinfo)
{
    const int32_t speed = aprinfo.GetSpeeds((start + end) / 2).GetMaxSpeed();
    const int32_t degree = JaggyPlanDegree(speed, std::fabs(end - start), std::fabs(value));
    if (degree == 0)
        return;
    list.GetRecords().push_back(std::make_shared<VJaggyPlanOverstep>(
        start, end, position, value, largestSlope, degree, aprinfo));
}

void WalkIrregularityHalfWaves(const VParameter& jaggy, VDataSet& dataSet,
                               const std::function<void(const VHalfWave&, uint64_t)>& rate)
{
    const VAbsCoordData& coord = dataSet.absCoord;
    const std::vector<double>& x = coord.GetValues();
    const std::vector<float>& g = jaggy.GetValues();
    const uint64_t n = std::min<uint64_t>(x.size(), g.size());
    const JAGGY_OTVOD_BASE slopeBase;
    VSpeedCursor speeds(dataSet.aprinfo);
    VHalfWaveWalk walk;
    VHalfWave wave;
    for (uint64_t i = 0; i < n; ++i)
    {
        const int64_t r = speeds.Find(x[i]);
        const int32_t s = r < 0 ? UNSET_SPEED
                                : dataSet.aprinfo.speedList.GetItem(static_cast<uint64_t>(r))
                                      .spd.GetMaxSpeed();
        const double slope = jaggy.GetDerivative(i, slopeBase.GetBase(s), coord);
        if (walk.Put(x[i], g[i], slope, wave))
            rate(wave, i);
    }
}

void FindJaggyPlanOversteps(VOverstepList& list, VDataSet& dataSet)
{
    const VParameter& jaggy = dataSet.GetParameter(111);
    const VParameter& course = dataSet.GetParameter(113);
    const std::vector<float>& kurs = course.GetValues();
    VFrameCursor startFrame(dataSet.absCoord);
    WalkIrregularityHalfWaves(
        jaggy, dataSet,
        [&](const VHalfWave& wave, uint64_t i)
        {
            // The half-wave ends at frame i and started at the frame of wave.start.
            const int64_t k = startFrame.Find(wave.start);
            double turn = 0;
            if (k >= 0 && static_cast<uint64_t>(k) < kurs.size() && i < kurs.size())
                turn = std::fabs(static_cast<double>(kurs[i]) - kurs[static_cast<uint64_t>(k)]);
            if (turn < JaggyPlanMaxTurn)
                RateJaggyPlanWave(list, wave.start, wave.end, wave.ExtremeAt(), wave.Extreme(),
                                  wave.slope, dataSet.aprinfo);
        });
}

bool CalculateJaggyPlanOversteps(VOverstepList& list, VDataSet& dataSet)
{
    if (list.IsLoaded())
        return true;
    FindJaggyPlanOversteps(list, dataSet);
    list.RebuildShown();
    list.SetLoaded(true);
    return true;
}

bool VAccelerationHorizontal::Load(VDataSet& dataSet)
{
    if (loaded)
        return true;
    VParameter& jaggy = dataSet.GetParameter(111);
    const VAbsCoordData& coord = dataSet.absCoord;
    if (!jaggy.IsLoaded() || !coord.IsLoaded())
        return false;
    dataSet.Load(93);
    CalculateIrregularityAcceleration(*this, jaggy, coord, dataSet.aprinfo);
    return true;
}

namespace
{
// Whether a fault bit is set among frames [lo, hi) of the first withBits
// frames (the frames past them count as sound).
bool AnyFaultIn(const std::vector<uint32_t>& words, uint64_t withBits, uint64_t lo, uint64_t hi)
{
    hi = std::min(hi, withBits);
    if (words.empty() || lo >= hi)
        return false;
    for (uint64_t w = lo / 32; w <= (hi - 1) / 32; ++w)
    {
        uint32_t bits = words[w];
        if (w == lo / 32)
            bits &= ~0u << (lo % 32);
        if (w == (hi - 1) / 32 && hi % 32 != 0)
            bits &= ~0u >> (32 - hi % 32);
        if (bits != 0)
            return true;
    }
    return false;
}
} // namespace

void CalculateIrregularityAcceleration(VParameter& target, VParameter& jaggy,
                                       const VAbsCoordData& coord, const VAprinfo& aprinfo)
{
    const uint64_t n = coord.GetCount();
    target.Create(n, 0, 0.0f);
    std::vector<float>& values = target.GetValues();
    const VParameterCorruptPtr& corrupt = target.GetCorrupt();
    const std::vector<double>& x = coord.GetValues();
    const std::vector<float>& g = jaggy.GetValues();
    const double d = ACCELERATION_DERIVATE_BASE::Instance().value;
    const uint64_t first = jaggy.GetFirstNonZero();
    const uint64_t last = std::min<uint64_t>(jaggy.GetLastNonZero(), std::min(n, g.size()));
    // The input's faulty frames, read from the fault words directly.
    const VParameterCorrupt& bits = *jaggy.GetCorrupt();
    const std::vector<uint32_t>& words = bits.GetWords();
    const uint64_t withBits = std::min<uint64_t>(n, g.size());
    if (!bits.IsEmpty() && withBits > bits.GetSize())
        bits.Test(withBits - 1); // past the fault bits: fails as a frame's own test does
    // The first faulty frame at or after 'from', withBits for none.
    auto nextFault = [&](uint64_t from)
    {
        for (uint64_t w = from / 32; !words.empty() && w * 32 < withBits; ++w)
        {
            const uint32_t b = w == from / 32 ? words[w] & (~0u << (from % 32)) : words[w];
            if (b != 0)
                return std::min(withBits, w * 32 + static_cast<uint64_t>(__builtin_ctz(b)));
        }
        return withBits;
    };
    auto isFaulty = [&](uint64_t i)
    { return i < withBits && !words.empty() && ((words[i / 32] >> (i % 32)) & 1u) != 0; };
    VSpeedCursor speeds(aprinfo);
    // The speed of each record in m/s, once per record instead of per frame.
    const double unsetSpeed = KmhToMetresPerSecond(UNSET_SPEED);
    std::vector<double> speedOfRecord(aprinfo.speedList.GetCount());
    for (uint64_t r = 0; r < speedOfRecord.size(); ++r)
        speedOfRecord[r] = KmhToMetresPerSecond(aprinfo.speedList.GetItem(r).spd.GetMaxSpeed());
    // The frames to mark faulty, gathered as words and set at the end.
    VFaultMarks faultyMarks(n);
    VFrameWalk back(x), ahead(x), windowFirst(x), windowLast(x);
    // The value at a frame whose window [x - D/2, x + D/2] is free of faults,
    // its speed asked only for a frame that has a value.
    auto put = [&](uint64_t i, auto speed)
    {
        const int64_t j = back.Find(x[i] - d);
        const int64_t k = ahead.Find(x[i] + d);
        // The second difference needs both frames within the non-zero span.
        if (j < 0 || k < 0 || static_cast<uint64_t>(j) < first || static_cast<uint64_t>(k) > last ||
            j >= k)
            return;
        const double second =
            (static_cast<double>(g[static_cast<uint64_t>(j)]) - 2.0 * g[i] + g[static_cast<uint64_t>(k)]) /
            (d * d);
        const double v = speed();
        values[i] = static_cast<float>(second * v * v / 1000.0);
    };
    // Along coordinates that never go back, stretches of one speed record
    // whose windows hold no faulty frame skip the window's frames: a faulty
    // frame strictly outside [x - D/2, x + D/2] lies outside its frames.
    const bool staged =
        d > 0 && std::isfinite(d) && IsInOrder(x) && RecordsInOrder(aprinfo.speedList);
    // Any frame, the window's fault found by its frames (which a stretch
    // may have left far behind).
    auto frame = [&](uint64_t i)
    {
        int64_t a = staged ? windowFirst.FindAhead(x[i] - d / 2) : windowFirst.Find(x[i] - d / 2);
        if (a < 0 || x[static_cast<uint64_t>(a)] < x[i] - d / 2)
            ++a;
        int64_t b = staged ? windowLast.FindAhead(x[i] + d / 2) : windowLast.Find(x[i] + d / 2);
        if (b < 0)
            b = static_cast<int64_t>(n) - 1;
        const uint64_t lo = static_cast<uint64_t>(std::min(a, b + 1));
        const uint64_t hi = static_cast<uint64_t>(std::max(a, b + 1));
        if (AnyFaultIn(words, withBits, lo, hi))
        {
            faultyMarks.Mark(i);
            return;
        }
        put(i,
            [&]
            {
                const int64_t r = speeds.Find(x[i]);
                return r < 0 ? unsetSpeed : speedOfRecord[static_cast<uint64_t>(r)];
            });
    };
    const double c0 = n > 0 ? x[0] : 0;
    const double cLast = n > 0 ? x[n - 1] : 0;
    uint64_t q = nextFault(0);
    for (uint64_t i = first; first != VParameter::NoFrame && i < last;)
    {
        frame(i);
        ++i;
        if (!staged)
            continue;
        // A faulty frame lies within its own window, which it spoils: runs
        // of them are marked without looking for their windows' frames.
        while (i < last && isFaulty(i) && x[i] - d / 2 < x[i] && x[i] < x[i] + d / 2)
        {
            faultyMarks.Mark(i);
            ++i;
        }
        if (i >= last)
            continue;
        const int64_t r = speeds.Find(x[i]);
        if (r < 0)
            continue;
        const double end = speeds.End(r);
        const double v = speedOfRecord[static_cast<uint64_t>(r)];
        // q: the first faulty frame not behind this frame's window; the
        // stretch ends before the first window that reaches it.
        if (q < withBits && x[q] < x[i] - d / 2)
            q = nextFault(static_cast<uint64_t>(
                std::lower_bound(x.begin() + static_cast<int64_t>(q), x.end(), x[i] - d / 2) -
                x.begin()));
        const double fault = q < withBits ? x[q] : std::numeric_limits<double>::infinity();
        if (!(fault > x[i] + d / 2))
            continue;
        // The stretch's frames, then those whose frames D behind or ahead
        // lie outside the ride, which are asked alone.
        const auto at = [&](auto it) { return static_cast<uint64_t>(it - x.begin()); };
        const uint64_t stop = at(std::partition_point(
            x.begin() + static_cast<int64_t>(i), x.begin() + static_cast<int64_t>(last),
            [&](double c) { return c < end && fault > c + d / 2; }));
        const uint64_t inside = at(std::partition_point(
            x.begin() + static_cast<int64_t>(i), x.begin() + static_cast<int64_t>(stop),
            [&](double c) { return !(c - d >= c0); }));
        const uint64_t outside = at(std::partition_point(
            x.begin() + static_cast<int64_t>(inside), x.begin() + static_cast<int64_t>(stop),
            [&](double c) { return !(c + d > cLast); }));
        for (; i < inside; ++i)
            put(i, [v] { return v; });
        if (i < outside)
        {
            uint64_t j = back.Within(x[i] - d);
            uint64_t k = ahead.Within(x[i] + d);
            const float* input = g.data();
            float* out = values.data();
            for (;;)
            {
                if (j >= first && k <= last && j < k)
                {
                    const double second =
                        (static_cast<double>(input[j]) - 2.0 * input[i] + input[k]) / (d * d);
                    out[i] = static_cast<float>(second * v * v / 1000.0);
                }
                if (++i >= outside)
                    break;
                j = back.Walk(x[i] - d);
                k = ahead.Walk(x[i] + d);
            }
        }
        for (; i < stop; ++i)
            put(i, [v] { return v; });
    }
    faultyMarks.ApplyTo(*corrupt);
    target.SetStatus(std::wstring());
    target.SetLoaded(true);
}

void FindAccelerationRuns(VOverstepList& list, VDataSet& dataSet, const VParameter& acceleration,
                          bool breakOnCurves, const VAccelerationRunKind& kind)
{
    if (!dataSet.Load(97))
        dataSet.Load(93);
    const VPlanElemList& elements =
        dataSet.GetPlanElemList(dataSet.GetPlanElemList(97).IsLoaded() ? 97 : 93);
    const std::vector<double>& x = dataSet.absCoord.GetValues();
    const std::vector<float>& a = acceleration.GetValues();
    const uint64_t n = std::min<uint64_t>(x.size(), a.size());
    VPlanElementCursor places(elements);
    VSpeedCursor speeds(dataSet.aprinfo);
    VFindExcess excess;
    for (uint64_t i = 0; i < n; ++i)
    {
        if ((breakOnCurves && places.IsOnCurve(x[i])) || places.IsOnSideElement(x[i]))
            excess.Flush();
        else
        {
            const int64_t r = speeds.Find(x[i]);
            const VSpeeds spd = r < 0 ? VSpeeds()
                                      : dataSet.aprinfo.speedList.GetItem(static_cast<uint64_t>(r)).spd;
            kind.put(excess, VPoint(x[i], a[i], acceleration.IsCorrupt(i)), spd);
        }
        while (!excess.Empty())
        {
            const VExcessPtr run = excess.Front();
            if (run->GetLength() > ACCELERATION_LENGTH::Instance().value)
                list.GetRecords().push_back(kind.make(run));
            excess.Pop();
        }
    }
    list.RebuildShown();
    list.SetLoaded(true);
}

bool CalculateHorizontalAccelerationOversteps(VOverstepList& list, VDataSet& dataSet)
{
    if (list.IsLoaded())
        return true;
    const VAccelerationRunKind kind{
        [](VFindExcess& excess, const VPoint& p, const VSpeeds& speeds)
        { excess.Put(p, VAccelerationHorizontalCondition(speeds)); },
        [&](const VExcessPtr& run) -> std::shared_ptr<VBasicOverstep>
        { return std::make_shared<VAccelerationHorizontalOverstep>(run, dataSet.aprinfo); }};
    FindAccelerationRuns(list, dataSet, dataSet.GetParameter(100), true, kind);
    return true;
}
