// Frame value getters: the one way every consumer of a processed frame
// (detectors, tapes, live calculators, the situation's zero-line builder)
// reads one measured quantity.
//
// A getter is a small function object holding at most a side (-1 left rail,
// 1 right rail, 0 no side or both) and one operation: frame in, VPoint out.
// It picks the channel that the quantity comes from, applies the operator's
// channel switch ("USE_..." options, "Да"/"Нет") and source choices
// ("WIDTH_SOURCE" and its kin) of the detection options, and fills the
// point: coordinate absCoord, the value, the corrupt flag, sideway as the
// second flag, dpp and the two PPR codes, the satellite position and the
// frame time (GetFrameTime).
//
// Rules every getter follows unless its comment says otherwise:
// - a channel's value is widened to double, and its corrupt flag is the
//   channel's hand-corrupt mark (never the plain corrupt mark);
// - a switched-off channel gives 0, corrupt;
// - a side for which the getter has no channel gives 0, corrupt.
//
// Options and the situation are read at every call, so a change of the
// option files takes effect at the next frame. A getter that reads the
// situation or an option group before it is loaded raises the singleton's
// error ("Object ... is not initialaized."). Getters hold no state, take no
// lock of their own and may be called any number of times for one frame.
#pragma once

#include "baselib/points.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <functional>
#include <string>

// A getter as a consumer keeps it.
using VFrameGetterFn = std::function<VPoint(const VRtParameter&)>;

// The side a getter was made with.
class VFrameGetter
{
public:
    VFrameGetter() = default;
    explicit VFrameGetter(int32_t side) : side(side) {}
    int32_t GetSide() const { return side; }

protected:
    int32_t side = 0;
};

#define V_FRAME_GETTER(NAME)                                                                       \
    class NAME : public VFrameGetter                                                               \
    {                                                                                              \
    public:                                                                                        \
        using VFrameGetter::VFrameGetter;                                                          \
        VPoint operator()(const VRtParameter& frame) const;                                        \
        VPoint operator()(const VRtParameterPtr& frame) const { return (*this)(*frame); }          \
    }

// level (USE_LEVEL).
V_FRAME_GETTER(GetFrameLevel);
// GetFrameLevel minus the situation's level zero line.
V_FRAME_GETTER(GetFrameLevelFromZeroLine);
// The situation's level zero line; never corrupt.
V_FRAME_GETTER(GetFrameZeroLineLevel);
// Level zero line minus passport level; never corrupt.
V_FRAME_GETTER(GetFramePassportLevelDiff);
// midLevel, anpLevel, anpLevelHs (USE_LEVEL).
V_FRAME_GETTER(GetFrameMidLevel);
V_FRAME_GETTER(GetFrameLevelVariant);
V_FRAME_GETTER(GetFrameAnpLevelHs);
// levelWeightLeft / levelWeightRight / levelWeight by side; never corrupt.
V_FRAME_GETTER(GetFrameLevelWeight);
// The side's level weight times level (midLevel); USE_LEVEL, level's mark.
V_FRAME_GETTER(GetFrameLevelZero);
V_FRAME_GETTER(GetFrameMidLevelWeighted);
// pitLeft / pitRight (USE_PIT_LEFT / USE_PIT_RIGHT).
V_FRAME_GETTER(GetFramePit);
// richLeft / richRight; side 0 the mean of the switched-on valid ones.
V_FRAME_GETTER(GetFrameRich);
// GetFrameRich minus the situation's plan zero line.
V_FRAME_GETTER(GetFrameRichFromZeroLine);
// midRichLeft / midRichRight (USE_RICH_*).
V_FRAME_GETTER(GetFrameMidRich);
// anpRichLeft / anpRichRight (USE_RICH_*): the alignment the "ЦДИ-436/р"
// detectors judge.
V_FRAME_GETTER(GetFrameRichVariant);
// curv (USE_CURV).
V_FRAME_GETTER(GetFrameCurv);
// A curvature channel, or when it is off or hand-corrupt the alignment mean
// (single precision) times 1.4017381553125878, corrupt when either
// alignment is; 0, corrupt, when an alignment switch is off too.
V_FRAME_GETTER(GetFrameCurvature);
// The plan as the additional tape of "ЦДИ-436/р" draws it: the same rule.
using GetFramePlan = GetFrameCurvature;
V_FRAME_GETTER(GetFrameMidCurvature);
V_FRAME_GETTER(GetFrameAnpCurvature);
V_FRAME_GETTER(GetFrameAnpCurvatureHs);
// The plan in alignment units: curv / 1.4017381553125878, else the plain
// alignment mean.
V_FRAME_GETTER(GetFramePlanCurvature);
// The side's alignment, else the other side's, else the scaled-down curv.
V_FRAME_GETTER(GetFramePlanRich);
// kurs; no switch.
V_FRAME_GETTER(GetFrameKurs);
// The width chosen by WIDTH_SOURCE.
V_FRAME_GETTER(GetFrameWidth);
V_FRAME_GETTER(GetFrameWidthMain);
V_FRAME_GETTER(GetFrameWidthFront);
V_FRAME_GETTER(GetFrameWidthBack);
V_FRAME_GETTER(GetFrameWidthPpr);
// The smallest of the switched-on valid widths; 0, corrupt, when none.
V_FRAME_GETTER(GetFrameWidthAuto);
// Spread of the mean widths; corrupt with fewer than 3 of them.
V_FRAME_GETTER(GetFrameDiffWidth);
// Wear by WEAR_SOURCE less the P50 correction, never below 0.
V_FRAME_GETTER(GetFrameWear);
V_FRAME_GETTER(GetFrameWearPpr);
// pprPodLeft / pprPodRight and pprNakLeft / pprNakRight; side 0 gives 0,
// not corrupt.
V_FRAME_GETTER(GetFrameCanting);
V_FRAME_GETTER(GetFrameNpk);
// The rail gap chosen by ZAZOR_SOURCE; -1, corrupt, when not available.
V_FRAME_GETTER(GetFrameZazor);
// The rail temperature chosen by TEMPERATURE_SOURCE.
V_FRAME_GETTER(GetFrameTemperature);
// (profile - midProfile) * 10.
V_FRAME_GETTER(GetFrameProfileDiff);
// Value 0; corrupt when a pit, the width, an alignment or the level is.
V_FRAME_GETTER(GetFrameGeometryCorrupt);
// accelHorizontal, accelVertical, accelHorizontalExtra, accelVerticalExtra;
// never corrupt.
V_FRAME_GETTER(GetFrameAccelerationA);
V_FRAME_GETTER(GetFrameAccelerationB);
V_FRAME_GETTER(GetFrameAccelerationC);
V_FRAME_GETTER(GetFrameAccelerationD);

#undef V_FRAME_GETTER

// curveSide when USE_CURV is "Да", else the passport curve side at absCoord.
class GetFrameCurveSide : public VFrameGetter
{
public:
    using VFrameGetter::VFrameGetter;
    int32_t operator()(const VRtParameter& frame) const;
    int32_t operator()(const VRtParameterPtr& frame) const { return (*this)(*frame); }
};

// Seconds since 1970 of the frame by DATE_TIME_SOURCE.
class GetFrameTime : public VFrameGetter
{
public:
    using VFrameGetter::VFrameGetter;
    uint32_t operator()(const VRtParameter& frame) const;
    uint32_t operator()(const VRtParameterPtr& frame) const { return (*this)(*frame); }
};

// The display text of WIDTH_SOURCE; "авто" becomes "авто (сзади)" above
// speed 0 and "авто (спереди)" otherwise.
class GetWidthSourceText : public VFrameGetter
{
public:
    using VFrameGetter::VFrameGetter;
    std::wstring operator()(double speed) const;
};

// The current system time in whole seconds since 1970, as the frame time
// checks compare it. Tests replace the clock; nullptr restores the system's.
using VFrameClock = uint32_t (*)();
uint32_t GetFrameClockNow();
void SetFrameClock(VFrameClock clock);

// rideTime + TimeOfWeekDifference(start GPS time, gpsTime), truncated, or
// false when that is no number or falls outside 32-bit seconds.
bool GetFrameGpsTime(const VRtParameter& frame, double startGpsTime, uint32_t& result);
