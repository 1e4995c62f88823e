// The way of the replay kit: a builder of synthetic a-priori information and
// the standard way that detector tests and benchmarks replay frames over,
// made the process-wide situation.
//
// The standard way (MakeReplayWay), coordinates in metres:
//   kms        1 [0, 1000), 2 [1000, 2000), 3 [2000, 2600) (600 m), 4 [2600,
//              3600), 5 [3600, 4600), 6 [4600, 5600)
//   divisions  ПЧ-12 (ПЧУ-3) [0, 1500), ПЧ-14 (ПЧУ-1) [1500, 5600): the
//              division changes inside km 2
//   speeds     140/90/90 [0, 2000), 60/60/60 [2000, 2600), 160/90/90 [2600,
//              3600), none on km 5 [3600, 4600), 140/90/90 [4600, 5600)
//   curve      plan and level [1100, 1700], transitions [1100, 1250] and
//              [1550, 1700], radius 800 m, cant 100 mm, on the right; its
//              plan and level zero lines fitted to frames over the curve
//   switches   "1/11" at 300, "1/22" at 2800, "1/18п" at 4800
//   bridge     [2700, 2760] (60 m: a long structure)
//   joints     chamfered [3000, 3001), insulated at 3100
//   control    gauge (type 1) and level (type 0) sections [3200, 3300]
//   side rails left [3400, 3500], right [4000, 4100]
//   temporary  reason 2 [500, 600] at 100/80/80; 9 [3700, 3750], 10 [3800,
//              3850], 11 [3900, 3950] at 60/60/60; 12 [4700, 4750] at 80/60/60
//   subgrade   [5000, 5100]
#pragma once

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/situation/situation.h"

#include <cstdint>
#include <deque>
#include <string>

namespace replaykit
{
// Builds a way km by km; every other record is placed by coordinate.
class VWayBuilder
{
public:
    VWayBuilder();

    // Appends a km of the length after the last one.
    VWayBuilder& Km(int32_t number, double length);
    VWayBuilder& Division(double base, double end, const std::wstring& pch, const std::wstring& pchu);
    VWayBuilder& Speeds(double base, double end, const VSpeeds& speeds);
    VWayBuilder& TempSpeeds(double base, double end, const VSpeeds& speeds, int32_t reason);
    // A plan and level curve over [base, end] whose circular part is
    // [circularBase, circularEnd].
    VWayBuilder& Curve(double base, double circularBase, double circularEnd, double end,
                       double radius, float level);
    VWayBuilder& Switch(double coord, const std::wstring& mark, int32_t dir, int32_t side);
    VWayBuilder& Bridge(double base, double end);
    VWayBuilder& ChamferedJoint(double base, double end);
    VWayBuilder& InsulatedJoint(double coord);
    VWayBuilder& ControlSection(int32_t type, double base, double end);
    VWayBuilder& SideRails(int32_t side, double base, double end);
    VWayBuilder& Subgrade(double base, double end);

    // The way from 0 to the end of the last km.
    VAprinfo Build() const;
    double GetEnd() const { return end; }

private:
    VAprinfo aprinfo;
    double end = 0;
    int32_t switches = 0;
};

VAprinfo MakeReplayWay();

// Makes the way the process-wide situation and marks it initialised. The
// detection options must be loaded (the situation reads them).
VSituation& UseReplayWay(const VAprinfo& way);
// The standard way, its curve's zero lines fitted as a ride over it would
// (the calculation options must be loaded too).
VSituation& UseReplayWay();

// Fits the plan and level zero lines of the situation to frames a metre
// apart over a right-hand curve [base, end] whose level and curvature rise
// linearly to their full values at circularBase, stay there, and fall back
// to 0 at end.
void FitCurveZeroLines(VSituation& situation, double base, double circularBase, double circularEnd,
                       double end, double radius, float level);
// The frames those fits take (a radius of infinity: a plan that stays
// straight), for fitting one zero line alone or the two to different
// curves.
std::deque<VRtParameterPtr> CurveFitFrames(double base, double circularBase, double circularEnd,
                                           double end, double radius, float level);
} // namespace replaykit
