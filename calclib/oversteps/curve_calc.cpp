/*
 * Answers questions about one curve element from a window of frames, each reduced to a few channel
 * points when it is added. Adding a frame also feeds the running curvature mean, whose sign later
 * makes accelerations towards the element's own side positive. Most queries are a single pass over
 * the frames, while rates and ramps slide a sub-window along them. Private templates hold the
 * shared loops, and the public variants pass in where the speed comes from and which coordinates
 * count. The run finders feed points to a VFindExcess and keep the long runs. FindPsiRuns looks
 * frames up by coordinate, so it needs coordinates that run in one direction along the window.
 */
#include "calclib/oversteps/curve_calc.h"

#include "baselib/geometry.h"
#include "calclib/detection/anp_conditions.h"
#include "calclib/live/getters.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/speed_base.h"
#include "calclib/situation/situation.h"

#include <boost/accumulators/accumulators.hpp>
#include <boost/accumulators/statistics/p_square_quantile.hpp>
#include <boost/accumulators/statistics/stats.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
// floor(x * 100 + 0.5) / 100
double CurveCalcNear2(double x)
{
    // Halves go towards plus infinity, so the sign matters: 0.125 gives 0.13 but -0.125 gives
    // -0.12.
    return std::floor(x * 100 + 0.5) / 100;
}

// Runs shorter than this (m) are not reported.
constexpr double CURVE_CALC_MIN_RUN_LENGTH = 10.0;

std::deque<VExcessPtr> CurveCalcLongRuns(VFindExcess& finder)
{
    // Flushing comes before the draining loop so that a run still open at the last frame is
    // reported too.
    finder.Flush();
    std::deque<VExcessPtr> runs;
    while (finder.Ready())
    {
        if (finder.Front()->GetLength() >= CURVE_CALC_MIN_RUN_LENGTH)
            runs.push_back(finder.Front());
        finder.Pop();
    }
    return runs;
}

// The median of a few coordinates, exactly.
double CurveCalcExactMedian(std::vector<double> values)
{
    // Works on its own copy, so the caller's order survives. The list must not be empty, since n /
    // 2 - 1 would wrap around. Four values 10, 20, 30, 40 give (20 + 30) / 2 = 25.
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
} // namespace

bool IsFastCategory(VTrainCategory category)
{
    return (category >= 4 && category <= 10) || category == 13;
}

VSpeeds GetTapSpeeds(double x, const VSituation& situation)
{
    // Unlike GetFrameSpeed, value 2 gets no smoothing here: both 1 and 2 take the plain speed set
    // at x.
    const int32_t algorithm = SPEED_CHANGE_ALGORITHM::Instance().value;
    if (algorithm == 1 || algorithm == 2)
        return situation.GetSpeeds(x);
    const VInterval element = situation.GetZeroLinePlanElementRange(x);
    return situation.GetMinSpeedsOnRange(element.begin, element.end);
}

// --- Frame

VCurveCalcFrame::VCurveCalcFrame(const VRtParameter& frame)
    : course(GetFrameKurs()(frame)), curvatureF(GetFrameAnpCurvatureHs()(frame)),
      levelF(GetFrameAnpLevelHs()(frame)), curvatureS(GetFrameAnpCurvature()(frame)),
      levelS(GetFrameLevelVariant()(frame)), wear(GetFrameWear(0)(frame)),
      wearPpr(GetFrameWearPpr(0)(frame)), curvature(GetFrameCurvature()(frame)),
      level(GetFrameLevel()(frame))
{
}

const VPoint& VCurveCalcFrame::GetCurvature(VTrainCategory category) const
{
    return IsFastCategory(category) ? curvatureF : curvatureS;
}

const VPoint& VCurveCalcFrame::GetLevel(VTrainCategory category) const
{
    return IsFastCategory(category) ? levelF : levelS;
}

bool VCurveCalcFrame::IsCorrupt(VTrainCategory category) const
{
    // Looks at the category's own channel pair, not at the main curvature and level that
    // CountValidFrames tests, so the two can disagree about the same frame.
    return GetCurvature(category).corrupt || GetLevel(category).corrupt;
}

double VCurveCalcFrame::GetAnp(VTrainCategory category, int32_t speed) const
{
    return CalcAnp(speed, GetCurvature(category).value, GetLevel(category).value);
}

// --- Filling

void VCurveCalc::AddFrame(const VRtParameter& frame)
{
    AddFrame(VCurveCalcFrame(frame));
}

void VCurveCalc::AddFrame(const VCurveCalcFrame& frame)
{
    // The frame is stored even when its curvature is not finite; just the running mean leaves it
    // out. The mean therefore may cover fewer samples than there are frames.
    frames.push_back(frame);
    // One unreadable curvature would otherwise turn the element's sign for
    // good.
    if (std::isfinite(frame.curvature.value))
        curvatureMean.Put(frame.curvature.value);
    // The cached answer depends on the window's ends, which this frame has just moved.
    switchCached = false;
}

void VCurveCalc::Clear()
{
    // Since the mean survives, frames added afterwards continue the same sign; Reset is the call
    // that starts a new element.
    frames.clear();
}

void VCurveCalc::Reset()
{
    curvatureMean.Clear();
    Clear();
}

int32_t VCurveCalc::GetSign() const
{
    return curvatureMean.GetMean() >= 0 ? 1 : -1;
}

int32_t VCurveCalc::GetFrameSpeed(double x, VTrainCategory category, const VSituation& situation)
{
    // The choice matters to callers that scan frames: values 1 and 2 follow the speed along the
    // window, while the fallback takes one lowest speed for the whole plan element around x.
    const int32_t algorithm = SPEED_CHANGE_ALGORITHM::Instance().value;
    if (algorithm == 1)
        return situation.GetSpeeds(x).GetSpeed(category);
    if (algorithm == 2)
        return situation.GetSmoothedSpeed(x, category);
    const VInterval element = situation.GetZeroLinePlanElementRange(x);
    return situation.GetMinSpeedsOnRange(element.begin, element.end).GetSpeed(category);
}

// --- Extent

double VCurveCalc::GetLength() const
{
    if (frames.empty())
        return 0;
    return std::fabs(frames.front().GetCoord() - frames.back().GetCoord());
}

double VCurveCalc::GetFirstCoord() const
{
    return First().GetCoord();
}

double VCurveCalc::GetLastCoord() const
{
    return Last().GetCoord();
}

double VCurveCalc::GetMiddleCoord() const
{
    // With an even count this is the later of the two central frames: index 2 of 4.
    return frames.at(frames.size() / 2).GetCoord();
}

VSpeeds VCurveCalc::GetSituationSpeeds(const VSituation& situation) const
{
    // Coordinates may fall along the window, so the ends are put in order before they are used as
    // a range.
    const double a = First().GetCoord();
    const double b = Last().GetCoord();
    return situation.GetMaxSpeedsOnRange(std::min(a, b), std::max(a, b));
}

VSpeeds VCurveCalc::GetSituationMinSpeeds(const VSituation& situation) const
{
    const double a = First().GetCoord();
    const double b = Last().GetCoord();
    return situation.GetMinSpeedsOnRange(std::min(a, b), std::max(a, b));
}

// --- Unbalanced acceleration

VPoint VCurveCalc::GetMaxAnp(VTrainCategory category, const VSituation& situation) const
{
    VPoint result(0, 0);
    const int32_t sign = GetSign();
    for (const VCurveCalcFrame& frame : frames)
    {
        if (frame.IsCorrupt(category))
            continue;
        const int32_t speed = GetFrameSpeed(frame.GetCoord(), category, situation);
        if (!IsSpeedSet(speed))
            continue;
        // The sign turns an element of negative curvature positive: -0.456 with sign -1 counts as
        // 0.46. Rounding comes before the comparison, so 0.451 and 0.449 tie at 0.45 and the
        // earlier frame stays.
        const double v = CurveCalcNear2(frame.GetAnp(category, speed) * sign);
        if (v > result.value)
            result = VPoint(frame.GetCoord(), v);
    }
    return result;
}

template <class Accept>
VPoint VCurveCalc::MaxAnpAtSpeed(VTrainCategory category, int32_t speed, Accept accept) const
{
    VPoint result(0, 0);
    if (!IsSpeedSet(speed))
        return result;
    const int32_t sign = GetSign();
    for (const VCurveCalcFrame& frame : frames)
    {
        // The test by coordinate lets the whole-window and in-range queries share this loop; a
        // rejected frame has no other effect on the search.
        if (frame.IsCorrupt(category) || !accept(frame.GetCoord()))
            continue;
        const double v = CurveCalcNear2(frame.GetAnp(category, speed) * sign);
        if (v > result.value)
            result = VPoint(frame.GetCoord(), v);
    }
    return result;
}

VPoint VCurveCalc::GetMaxAnpAtSpeed(VTrainCategory category, int32_t speed) const
{
    return MaxAnpAtSpeed(category, speed, [](double) { return true; });
}

VPoint VCurveCalc::GetMaxAnpAtSpeedInRange(VTrainCategory category, int32_t speed,
                                           const VInterval& range) const
{
    return MaxAnpAtSpeed(category, speed, [&range](double x) { return range.Contains(x); });
}

// --- Rate of change

// The sub-window is frames[first..i]: every frame joins it at the back, and
// each time it reaches the base one frame leaves at the front.
template <class SpeedOf, class Accept>
VPoint VCurveCalc::MaxPsi(VTrainCategory category, SpeedOf speedOf, Accept accept,
                          bool laterOnTie) const
{
    VPoint result(0, 0);
    const PSI_BASE psiBase;
    size_t first = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // The span runs from the oldest frame kept to the newest. With frames 1 m apart and a base
        // of 20 m, the first sub-window is frames 0 to 20, the next 1 to 21.
        const VCurveCalcFrame& a = frames[first];
        const VCurveCalcFrame& b = frames[i];
        const double xa = a.GetCoord();
        const double xb = b.GetCoord();
        const double middle = (xa + xb) / 2;
        // The speed belongs to the middle of the sub-window, so the base it must reach can change
        // from one step to the next.
        const int32_t speed = speedOf(middle);
        // Written as a negated comparison so that a span that is not a number is skipped as well;
        // no frame leaves the front until the base is reached.
        if (!(psiBase.GetBase(speed) <= std::fabs(xa - xb)))
            continue;
        if (accept(middle))
        {
            const double psi = CalcPsi(speed, a.GetAnp(category, speed),
                                       b.GetAnp(category, speed), xa, xb);
            const double v = CurveCalcNear2(std::fabs(psi));
            // Both comparisons are false for a value that is not a number. With laterOnTie a rate
            // of 0 also replaces the starting point, so the result then carries a real coordinate
            // instead of 0.
            if (laterOnTie ? result.value <= v : v > result.value)
                result = VPoint(middle, v);
        }
        // Advances even when the middle was not accepted; otherwise a range would change which
        // sub-windows are formed instead of just filtering them.
        ++first;
    }
    return result;
}

VPoint VCurveCalc::GetMaxPsi(VTrainCategory category, const VSituation& situation) const
{
    return MaxPsi(
        category, [&](double x) { return GetFrameSpeed(x, category, situation); },
        [](double) { return true; }, true);
}

VPoint VCurveCalc::GetMaxPsiAtSpeed(VTrainCategory category, int32_t speed) const
{
    if (!IsSpeedSet(speed))
        return VPoint(0, 0);
    return MaxPsi(
        category, [speed](double) { return speed; }, [](double) { return true; }, false);
}

VPoint VCurveCalc::GetMaxPsiAtSpeedInRange(VTrainCategory category, int32_t speed,
                                           const VInterval& range) const
{
    if (!IsSpeedSet(speed))
        return VPoint(0, 0);
    return MaxPsi(
        category, [speed](double) { return speed; },
        [&range](double x) { return range.Contains(x); }, false);
}

// --- Level ramp

VPoint VCurveCalc::GetMaxTapSlope(VTrainCategory category) const
{
    VPoint result(0, 0);
    // Capping by the window's length lets a short element still give an answer: at 18 m the limit
    // is 18 m, which the last frame reaches, so the ramp is taken end to end.
    const double limit = std::min(GetLength(), LEVEL_OTVOD_BASE::GetFixedBase());
    const bool slow = category <= 3;
    size_t first = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const VCurveCalcFrame& a = frames[first];
        const VCurveCalcFrame& b = frames[i];
        const double span = std::fabs(a.GetCoord() - b.GetCoord());
        if (!(span >= limit))
            continue;
        // A sub-window of no span has no slope.
        if (span > 0)
        {
            const double la = slow ? a.levelS.value : a.levelF.value;
            const double lb = slow ? b.levelS.value : b.levelF.value;
            // A level going from 12 to 57 over 30 m gives 45 / 30 = 1.5. Corrupt flags are not
            // consulted here.
            const double v = CurveCalcNear2(std::fabs(la - lb) / span);
            if (v > result.value)
                result = VPoint((a.GetCoord() + b.GetCoord()) / 2, v);
        }
        // Stays outside the span test so that the front moves on past frames sharing one
        // coordinate.
        ++first;
    }
    return result;
}

// --- Means and medians

template <class SpeedOf>
double VCurveCalc::MeanAnp(VTrainCategory category, int32_t cap, SpeedOf speedOf) const
{
    if (frames.empty() || !IsSpeedSet(cap))
        return 0;
    const int32_t sign = GetSign();
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const VCurveCalcFrame& frame = frames[i];
        if (frame.IsCorrupt(category))
            continue;
        const int32_t speed = speedOf(i, frame);
        if (!IsSpeedSet(speed))
            continue;
        // The cap can lower a frame's speed but not raise it: with a cap of 80, a frame at 100
        // counts at 80 and one at 60 stays at 60.
        const double anp = frame.GetAnp(category, cap < speed ? cap : speed) * sign;
        // One such value would spoil the whole sum, so it is left out of the count too.
        if (!std::isfinite(anp))
            continue;
        sum += anp;
        ++count;
    }
    // The sum holds unrounded accelerations and is rounded once, after dividing by the frames that
    // really counted.
    return count == 0 ? 0 : CurveCalcNear2(sum / static_cast<double>(count));
}

double VCurveCalc::GetMeanAnp(VTrainCategory category, int32_t cap,
                              const VSituation& situation) const
{
    return MeanAnp(category, cap, [&](size_t, const VCurveCalcFrame& frame)
                   { return GetFrameSpeed(frame.GetCoord(), category, situation); });
}

double VCurveCalc::GetMeanAnp(VTrainCategory category, int32_t cap,
                              const std::vector<int32_t>& frameSpeeds) const
{
    // The index is the position in the window, counted over skipped frames as well, so the list
    // must line up with the frames one to one.
    return MeanAnp(category, cap,
                   [&](size_t i, const VCurveCalcFrame&) { return frameSpeeds.at(i); });
}

std::vector<int32_t> VCurveCalc::GetFrameSpeeds(VTrainCategory category,
                                                const VSituation& situation) const
{
    // Corrupt frames and unset speeds get an entry too; dropping them would shift the indexes that
    // the list-taking queries rely on.
    std::vector<int32_t> speeds;
    speeds.reserve(frames.size());
    for (const VCurveCalcFrame& frame : frames)
        speeds.push_back(GetFrameSpeed(frame.GetCoord(), category, situation));
    return speeds;
}

template <class SpeedOf>
double VCurveCalc::MedianCoordAboveSpeed(int32_t speed, SpeedOf speedOf) const
{
    namespace acc = boost::accumulators;
    acc::accumulator_set<double, acc::stats<acc::tag::p_square_quantile>> median(
        acc::quantile_probability = 0.5);
    // The estimator's markers are its first five samples: below five it
    // answers a sample or 0, so a few coordinates give their exact median.
    std::vector<double> few;
    // Counts the frames that pass the speed test, not those in the window; it decides below which
    // of the three answers is given.
    size_t fed = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const VCurveCalcFrame& frame = frames[i];
        if (!IsSpeedHigher(speedOf(i, frame), speed))
            continue;
        median(frame.GetCoord());
        // Keeping five is enough, because the list is read only when fewer than five frames
        // passed.
        if (fed < 5)
            few.push_back(frame.GetCoord());
        ++fed;
    }
    if (fed == 0)
        return (First().GetCoord() + Last().GetCoord()) / 2;
    if (fed < 5)
        return CurveCalcExactMedian(few);
    return acc::p_square_quantile(median);
}

double VCurveCalc::GetMedianCoordAboveSpeed(VTrainCategory category, int32_t speed,
                                            const VSituation& situation) const
{
    return MedianCoordAboveSpeed(speed, [&](size_t, const VCurveCalcFrame& frame)
                                 { return GetFrameSpeed(frame.GetCoord(), category, situation); });
}

double VCurveCalc::GetMedianCoordAboveSpeed(VTrainCategory /*category*/, int32_t speed,
                                            const std::vector<int32_t>& frameSpeeds) const
{
    // The category is not needed here, since the speeds in the list were already looked up for
    // one; the caller must pass a list made for the category it means.
    return MedianCoordAboveSpeed(speed,
                                 [&](size_t i, const VCurveCalcFrame&) { return frameSpeeds.at(i); });
}

double VCurveCalc::GetZeroLineAnpRange(VTrainCategory category,
                                       const VSituation& situation) const
{
    if (frames.empty())
        return 0;
    // One speed serves the whole window, so the spread reflects the zero lines and not changes of
    // speed along the element.
    const int32_t speed = GetSituationMinSpeeds(situation).GetSpeed(category);
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    bool counted = false;
    for (const VCurveCalcFrame& frame : frames)
    {
        if (frame.IsCorrupt(category))
            continue;
        const double x = frame.GetCoord();
        // The absolute value makes the direction of the curve irrelevant: accelerations of -0.30
        // and -0.72 give a spread of 0.42.
        const double e = std::fabs(CalcAnp(speed, ScaleUp1_4017(situation.GetZeroLinePlan(x)),
                                           situation.GetZeroLineLevel(x)));
        if (!std::isfinite(e))
            continue;
        smallest = std::min(smallest, e);
        largest = std::max(largest, e);
        counted = true;
    }
    // Without a counted frame the two bounds are still infinite, and their difference would be
    // minus infinity instead of 0.
    return counted ? CurveCalcNear2(largest - smallest) : 0;
}

double VCurveCalc::GetZeroLineLevelAtMiddle(const VSituation& situation) const
{
    if (frames.empty())
        return 0;
    return situation.GetZeroLineCircularLevel((First().GetCoord() + Last().GetCoord()) / 2);
}

double VCurveCalc::GetRadius(const VSituation& situation) const
{
    const double length = GetLength();
    // A window of exactly 20 m still takes the zero line. Beyond that, 200 m with a course change
    // of 0.4 gives a radius of 500.
    if (CheckedDetectOptions().GetOption(L"USE_COURSE")->IsYes() && length > 20)
    {
        // An unchanged course gives +infinity, kept as such.
        return Round(length / std::fabs(First().course.value - Last().course.value));
    }
    return situation.GetZeroLineRadius((First().GetCoord() + Last().GetCoord()) / 2);
}

// --- Validity

size_t VCurveCalc::CountValidFrames() const
{
    return static_cast<size_t>(std::count_if(
        frames.begin(), frames.end(), [](const VCurveCalcFrame& f)
        { return !f.curvature.corrupt && !f.level.corrupt && !f.curvature.sideway; }));
}

bool VCurveCalc::IsValidShareAtLeast(double percentage) const
{
    if (frames.empty())
        return false;
    // The share is compared unrounded and the bound is inclusive: 7 valid frames of 10 satisfy 70.
    return percentage <= static_cast<double>(CountValidFrames()) * 100.0 /
                             static_cast<double>(frames.size());
}

bool VCurveCalc::IsShortOnSwitch(const VSituation& situation) const
{
    // The stored answer is not tied to the situation passed in: until a frame is added, a call
    // with another situation gets the first one's answer.
    if (switchCached)
        return switchAnswer;
    const double a = First().GetCoord();
    const double b = Last().GetCoord();
    const VInterval around(std::min(a, b) - 10, std::max(a, b) + 10);
    switchAnswer = situation.FindSwitchInRange(around).found && GetLength() < 30;
    switchCached = true;
    return switchAnswer;
}

// --- Runs

std::deque<VExcessPtr> VCurveCalc::FindHorizontalAnpRuns(VTrainCategory category,
                                                         const VSituation& situation) const
{
    VFindExcess finder;
    const int32_t sign = GetSign();
    for (const VCurveCalcFrame& frame : frames)
    {
        // An invalid point is skipped and leaves the open run open.
        if (frame.IsCorrupt(category))
            continue;
        const double x = frame.GetCoord();
        const int32_t speed = GetFrameSpeed(x, category, situation);
        // An unset speed is passed over like a corrupt frame, so it does not close the open run
        // either.
        if (!IsSpeedSet(speed))
            continue;
        const VPoint p(x, CurveCalcNear2(frame.GetAnp(category, speed) * sign));
        // The condition is made anew for each point with the radius at its coordinate, so the norm
        // may change within one run.
        finder.Put(p, VAnpHorizontalCondition(category, situation.GetZeroLineRadius(x)));
    }
    return CurveCalcLongRuns(finder);
}

namespace
{
// The partition point of 'pred' over data[0, n) (pred holds on a prefix),
// found by galloping from 'hint' and bisecting the bracket: the same index
// as std::partition_point, in a few probes when the hint is close.
template <class Pred>
size_t CurveCalcGallopPartition(const double* data, size_t n, size_t hint, Pred pred)
{
    // Callers may pass n or n + 1 as the hint when the previous search found nothing. From here on
    // pred holds everywhere below lo and fails from hi upwards, which is what the final bisection
    // needs.
    hint = std::min(hint, n);
    size_t lo = 0;
    size_t hi = n;
    if (hint < n && pred(data[hint]))
    {
        // The point lies above the hint.
        lo = hint + 1;
        // Doubling steps bracket the point. With hint 10 and the point at 17, the probes at 11 and
        // 13 hold and the one at 17 fails, leaving 14 to 16 to bisect.
        for (size_t step = 1;; step *= 2)
        {
            const size_t probe = lo + step - 1;
            // Running off the end leaves hi at n, so the tail is still bisected.
            if (probe >= n)
                break;
            if (!pred(data[probe]))
            {
                hi = probe;
                break;
            }
            lo = probe + 1;
        }
    }
    else
    {
        // The point lies at or below the hint.
        hi = hint;
        for (size_t step = 1;; step *= 2)
        {
            // Stops before the unsigned subtraction could wrap; lo stays 0 and the rest is
            // bisected. With hint 10 and the point at 4, the probes are 9, 7 and 3.
            if (hi < step)
                break;
            const size_t probe = hi - step;
            if (pred(data[probe]))
            {
                lo = probe + 1;
                break;
            }
            hi = probe;
        }
    }
    return static_cast<size_t>(std::partition_point(data + lo, data + hi, pred) - data);
}
} // namespace

size_t VCurveCalc::FindAbove(const std::vector<double>& coords, double threshold, bool strict,
                             size_t hint)
{
    auto above = [threshold, strict](double x) { return strict ? x > threshold : x >= threshold; };
    const size_t n = coords.size();
    if (n == 0)
        return 0;
    const double* data = coords.data();
    // The direction is judged from the two ends alone, so the coordinates must be ordered. A
    // single frame, or ends that are equal, takes the falling branch, which handles them too.
    if (coords.front() < coords.back())
    {
        // Rising: the frames above form a suffix, its first is the smallest.
        return CurveCalcGallopPartition(data, n, hint, [&above](double x) { return !above(x); });
    }
    // Falling: the frames above form a prefix, its last is the smallest;
    // of frames sharing that coordinate the first.
    const size_t end = CurveCalcGallopPartition(data, n, hint + 1, above);
    if (end == 0)
        return n;
    const double smallest = data[end - 1];
    // For coordinates 30, 20, 20, 10 and threshold 15 the prefix ends at 3 and the smallest is 20;
    // this second search steps back from index 2 to 1, the first of the equals.
    return CurveCalcGallopPartition(data, end, end - 1, [smallest](double x) { return x > smallest; });
}

std::deque<VExcessPtr> VCurveCalc::FindPsiRuns(VTrainCategory category,
                                               const VSituation& situation) const
{
    VFindExcess finder;
    const PSI_BASE psiBase;
    const size_t n = frames.size();
    std::vector<double> coords;
    coords.reserve(n);
    for (const VCurveCalcFrame& frame : frames)
        coords.push_back(frame.GetCoord());
    // The two thresholds lie a whole base apart, so each keeps its own hint; sharing one would
    // make the searches start far from their answers.
    size_t hintA = 0;
    size_t hintB = 0;
    for (const VCurveCalcFrame& frame : frames)
    {
        const double x = frame.GetCoord();
        const int32_t speed = GetFrameSpeed(x, category, situation);
        const double half = psiBase.GetBase(speed) / 2;
        // With frames 1 m apart, x at 110 and a base of 20 m, this finds the frame at 100 and the
        // strict search below finds 121. Near the low end the lowest frame is taken, giving a
        // shorter span.
        const size_t ia = FindAbove(coords, x - half, false, hintA);
        const size_t ib = FindAbove(coords, x + half, true, hintB);
        // Stored before the skip below, so the next frame starts close by even when this one
        // yields no point.
        hintA = ia;
        hintB = ib;
        // Frames within half a base of the highest coordinate have nothing above their upper
        // threshold and give no point.
        if (ia >= n || ib >= n)
            continue;
        const VCurveCalcFrame& a = frames[ia];
        const VCurveCalcFrame& b = frames[ib];
        const VPoint p(x,
                       CurveCalcNear2(std::fabs(CalcPsi(speed, a.GetAnp(category, speed),
                                                        b.GetAnp(category, speed),
                                                        a.GetCoord(), b.GetCoord()))),
                       a.IsCorrupt(category) || b.IsCorrupt(category));
        // A point with a corrupt end is not put at all, which leaves an open run open instead of
        // closing it.
        if (p.IsValid())
            finder.Put(p, VPsiCondition(category));
    }
    return CurveCalcLongRuns(finder);
}
