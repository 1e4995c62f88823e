// VCurveDetector: the live chain element that finds the curves of one side
// of the track.
//
// It holds back a run of consecutive frames whose mean curvature
// (GetFrameMidCurvature) lies strictly beyond the detection range on its
// side and that no earlier detector has given a side. A frame that does not
// extend the run ends it: the run is evaluated and leaves, in order, ahead of
// that frame. A run is a curve when, tested in this order,
// - the passport test is on and the situation has a passport curve of the
//   side over the run's coordinates;
// - its radius is below 15000 m on a high-speed section (10000 m elsewhere)
//   and IsCurveAccepted holds;
// - it is cut by the start or end of the ride (IsCurveCut) and
//   IsCutCurveAccepted holds.
// Every frame of a curve gets curveSide = side; while the ride goes on the
// end frames get the curve-end marks the coordinate correction binds (kind 2
// on the smaller coordinate, kind 3 on the other, both with the turning
// angle in radians rounded to an integer, signed by the run's direction);
// each curve is logged at debug level. Nothing else of a frame changes.
//
// The detection range is fixed at construction from the current situation
// (CURVE_DETECTION_RANGE_HIGH where the situation has high-speed trains,
// else CURVE_DETECTION_RANGE_LOW). Flush evaluates an open run without marks
// and releases it. Ride thread only; lives for one chain; logs
// "VCurveDetector: Необработанные данные..." when destroyed with frames
// still queued for output.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/interval.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>
#include <string>

// The turning angle (radians) of a run of frames in ride order: with
// USE_COURSE "Да" and a valid, finite kurs at both ends the course
// difference last minus first; otherwise the trapezoid integral of
// GetFrameCurvature over absCoord divided by 50000; 0 for fewer than two
// frames. NaN values give a NaN angle, which no acceptance test passes.
double GetCurveAngle(const std::deque<VRtParameterPtr>& run);
// A run cut by the start or end of the ride: the mean curvature of its first
// or last frame lies beyond four times the detection range.
bool IsCurveCut(const VRtParameter& first, const VRtParameter& last, double range);
// |angle| above the minimal curve angle (VCalcOptions::GetMinCurveAngle for
// the high-speed flag, whole arc minutes) and length above MIN_CURVE_LENGTH.
bool IsCurveAccepted(double angle, double length, bool highSpeed);
// |angle| above half the minimal curve angle (whole arc minutes).
bool IsCutCurveAccepted(double angle, bool highSpeed);
// |angle| above half the minimal curve angle and length above
// MIN_CURVE_LENGTH: the test of a curve that gets a zero line.
bool IsZeroLineCurveAccepted(double angle, double length, bool highSpeed);
// The detection range of the current situation (raises the singleton's error
// while it is not initialised).
double GetCurveDetectionRange();

class VCurveDetector : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    // side: -1 or 1. The current situation must be initialised.
    VCurveDetector(int32_t side, bool passportTest);
    ~VCurveDetector() override;
    VCurveDetector(const VCurveDetector&) = delete;
    VCurveDetector& operator=(const VCurveDetector&) = delete;

    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    double GetRange() const { return range; }
    size_t GetPendingCount() const { return pending.size(); }

private:
    void Evaluate(const wchar_t* cutText, bool marks);
    void Release();

    std::deque<VRtParameterPtr> pending;
    double range;
    int32_t side;
    VInterval interval;
    bool passportTest;
};
