/*
 * Splits a stream of ride frames into runs of one-sided curvature and marks the runs that are
 * curves. Put collects matching frames in pending; the first frame that does not match makes
 * Evaluate judge the run, then Release moves it to output, and Flush does the same for a run still
 * open at the end. Evaluate takes the angle from GetCurveAngle, derives length and radius, and
 * asks the acceptance functions, which read their limits from the calculation options. The current
 * situation must be initialised before a detector is built.
 */
#include "calclib/live/curve_detector.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/way_texts.h"
#include "calclib/live/getters.h"
#include "calclib/options/calc_options.h"
#include "calclib/options/debug_values.h"
#include "calclib/options/detect_options.h"
#include "calclib/oversteps/overstep_functions.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

namespace
{
const VCalcOptions& CurveCalcOptions()
{
    return VSingleton<VCalcOptions>::CheckInitialized(VSingleton<VCalcOptions>::Instance());
}

// The minimal curve angle times the factor, cut to whole arc minutes, in
// radians.
double MinCurveAngleRadians(bool highSpeed, double factor)
{
    // The cast drops the fraction of a minute: a minimal angle of 25 minutes with factor 0.5 gives
    // 12.5 and is tested as 12 minutes.
    const double minutes = CurveCalcOptions().GetMinCurveAngle(highSpeed) * factor;
    return VAngle(0, static_cast<int32_t>(minutes), 0).Value();
}

double MinCurveLength()
{
    return CurveCalcOptions().GetOption(L"MIN_CURVE_LENGTH")->GetDouble();
}

// The course of a frame when it can be trusted.
bool CurveCourse(const VRtParameter& frame, double& course)
{
    // The course is written even when the result is false, so a caller may use it only after true.
    const VPoint p = GetFrameKurs()(frame);
    course = p.value;
    return !p.corrupt && std::isfinite(p.value);
}

std::wstring CurveNumberText(double v)
{
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}
} // namespace

double GetCurveAngle(const std::deque<VRtParameterPtr>& run)
{
    if (run.empty())
        return 0.0;
    double first = 0.0, last = 0.0;
    // The courses are read only with the option on, and one bad end is enough to fall through to
    // the integral.
    if (CheckedDetectOptions().GetOption(L"USE_COURSE")->IsYes() &&
        CurveCourse(*run.front(), first) && CurveCourse(*run.back(), last))
        return last - first;
    if (run.size() < 2)
        return 0.0;
    // Each step adds the mean of two neighbouring curvatures times the signed coordinate step. A
    // constant 50 over 100 m sums to 5000, and 5000 / 50000 is 0.1 rad, from which Evaluate gets a
    // radius of 1000.
    const GetFrameCurvature curvature;
    double sum = 0.0;
    double x0 = run.front()->absCoord;
    double y0 = curvature(*run.front()).value;
    for (size_t k = 1; k < run.size(); ++k)
    {
        const double x1 = run[k]->absCoord;
        const double y1 = curvature(*run[k]).value;
        sum += (y0 + y1) * (x1 - x0) / 2.0;
        x0 = x1;
        y0 = y1;
    }
    return sum / 50000.0;
}

bool IsCurveCut(const VRtParameter& first, const VRtParameter& last, double range)
{
    const GetFrameMidCurvature mid;
    return 4 * range < std::fabs(mid(first).value) || 4 * range < std::fabs(mid(last).value);
}

bool IsCurveAccepted(double angle, double length, bool highSpeed)
{
    return std::fabs(angle) > MinCurveAngleRadians(highSpeed, 1.0) && length > MinCurveLength();
}

bool IsCutCurveAccepted(double angle, bool highSpeed)
{
    // There is no length test here, since a cut run shows only part of its curve.
    return std::fabs(angle) > MinCurveAngleRadians(highSpeed, 0.5);
}

bool IsZeroLineCurveAccepted(double angle, double length, bool highSpeed)
{
    return IsSignificantCurve(angle, length, highSpeed);
}

double GetCurveDetectionRange()
{
    return CheckedSituation().HasHighSpeedTrains() ? CURVE_DETECTION_RANGE_HIGH::Instance().value
                                                   : CURVE_DETECTION_RANGE_LOW::Instance().value;
}

// The interval is built from the member range, so range must stay declared before it in the class.
// Both ends are open: a curvature equal to the range is no match.
VCurveDetector::VCurveDetector(int32_t side, bool passportTest)
    : range(GetCurveDetectionRange()), side(side),
      interval(side < 0 ? VInterval(-DBL_MAX, -range, false, false)
                        : VInterval(range, DBL_MAX, false, false)),
      passportTest(passportTest)
{
}

VCurveDetector::~VCurveDetector()
{
    if (!output.empty())
        VLogMessage(1) << L"VCurveDetector: Необработанные данные...";
}

void VCurveDetector::Put(const VRtParameterPtr& frame)
{
    if (frame->curveSide == 0 && interval.Contains(GetFrameMidCurvature()(*frame).value))
    {
        pending.push_back(frame);
        return;
    }
    if (!pending.empty())
    {
        // Evaluate reads pending, so it has to run before Release empties it.
        Evaluate(L" в начале проезда", true);
        Release();
    }
    output.push_back(frame);
}

void VCurveDetector::Flush()
{
    if (pending.empty())
        return;
    Evaluate(L" в конце проезда", false);
    Release();
}

void VCurveDetector::Release()
{
    output.insert(output.end(), pending.begin(), pending.end());
    pending.clear();
}

void VCurveDetector::Evaluate(const wchar_t* cutText, bool marks)
{
    const VRtParameter& first = *pending.front();
    const VRtParameter& last = *pending.back();
    const VSituation& situation = CheckedSituation();

    const double angle = GetCurveAngle(pending);
    const double lo = std::min(first.absCoord, last.absCoord);
    const double hi = std::max(first.absCoord, last.absCoord);
    const double length = std::fabs(first.absCoord - last.absCoord);
    // A run of 300 m turning 0.2 rad gives 1500. A zero angle gives infinity, or NaN when the
    // length is 0 too, and both fail the radius test below.
    const double radius = std::round(std::fabs(length / angle));
    const VInterval span(lo, hi, true, true);
    const bool highSpeed = situation.IsHighSpeedSection(span);
    const bool cut = IsCurveCut(first, last, range);
    const bool passport = passportTest && situation.HasPassportCurveOnSide(span, side);

    const bool curve = passport ||
                       (radius < (highSpeed ? 15000.0 : 10000.0) &&
                        IsCurveAccepted(angle, length, highSpeed)) ||
                       (cut && IsCutCurveAccepted(angle, highSpeed));
    if (!curve)
        return;

    VLogMessage(4) << WayCoordToString(situation.GetRealCoord(lo)) << L" - "
                   << WayCoordToString(situation.GetRealCoord(hi)) << L" обнаружена кривая"
                   << (cut ? cutText : L"") << L", угол поворота: "
                   << AngleToDmsText(VAngle(angle)) << L", длина: " << CurveNumberText(length)
                   << L", радиус: " << CurveNumberText(radius)
                   << L", паспорт: " << (passport ? L"да" : L"нет");

    // A curve that only the passport accepts may have no angle to mark with.
    if (marks && std::isfinite(angle))
    {
        // On falling coordinates the sign flips the angle: 0.7 rad becomes -0.7 and is rounded to
        // -1.
        const double sign = last.absCoord - first.absCoord >= 0 ? 1.0 : -1.0;
        const int32_t value = static_cast<int32_t>(std::lround(sign * angle));
        VRtParameter& lower = first.absCoord < last.absCoord ? *pending.front() : *pending.back();
        VRtParameter& upper = first.absCoord < last.absCoord ? *pending.back() : *pending.front();
        lower.AddMark(2, value);
        upper.AddMark(3, value);
    }
    // A detector further down the chain skips these frames, because their side is no longer 0.
    for (const VRtParameterPtr& frame : pending)
        frame->curveSide = side;
}
