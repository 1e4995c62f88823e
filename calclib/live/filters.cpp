/*
 * Drops, checks, retimes or delays ride frames before the rest of the chain sees them. Each
 * element takes a frame in Put and hands it on through its output queue; the interpolator and the
 * delay first hold frames in pending, so they need Flush at the end or the last frames stay
 * behind. Frames are shared pointers, and the interpolator writes its times into the frames
 * themselves.
 */
#include "calclib/live/filters.h"

#include "baselib/date_time.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "calclib/live/getters.h"
#include "calclib/options/debug_values.h"
#include "calclib/situation/situation.h"

#include <cmath>

namespace
{
// The share is cut to a whole percent: 7 errors in 200 frames log 3%, and 1 in 300 logs 0%. The
// caller must rule out zero frames, which would divide by zero.
void LogErrorShare(const wchar_t* text, uint64_t errors, uint64_t frames)
{
    if (errors != 0)
        VLogMessage(2) << text << errors * 100 / frames << L"%";
}
} // namespace

// --- VTrashFilter

VTrashFilter::~VTrashFilter()
{
    LogUnprocessedData("VTrashFilter", !output.empty());
}

void VTrashFilter::Put(const VRtParameterPtr& frame)
{
    const VRtParameter& f = *frame;
    const bool trash = GetFramePit(-1)(f).corrupt && GetFramePit(1)(f).corrupt &&
                       GetFrameWidth()(f).corrupt && GetFrameRich(-1)(f).corrupt &&
                       GetFrameRich(1)(f).corrupt && GetFrameLevel()(f).corrupt;
    if (!trash)
        output.push_back(frame);
}

// --- VInvalidCoordFilter

VInvalidCoordFilter::~VInvalidCoordFilter()
{
    LogUnprocessedData("VInvalidCoordFilter", !output.empty());
}

void VInvalidCoordFilter::Put(const VRtParameterPtr& frame)
{
    const VSituation& situation =
        VSingleton<VSituation>::CheckInitialized(VSingleton<VSituation>::Instance());
    if (situation.IsInsideDirection(frame->absCoord))
        output.push_back(frame);
}

// --- VVerifyTime

VVerifyTime::~VVerifyTime()
{
    if (frameCount == 0)
        return;
    LogErrorShare(L"Ошибки отметок времени ПЭВМ-1: ", computerTimeErrors, frameCount);
    LogErrorShare(L"Ошибки отметок времени GPS: ", gpsTimeErrors, frameCount);
}

void VVerifyTime::Put(const VRtParameterPtr& frame)
{
    const VRtParameter& f = *frame;
    if (!started)
    {
        // The first frame's GPS time is the reference for the whole section, whatever its status.
        startGpsTime = f.gpsTime.value;
        started = true;
    }
    ++frameCount;
    const uint32_t now = GetFrameClockNow();
    if (f.ortex5Time < f.rideTime || f.ortex5Time > now)
        ++computerTimeErrors;
    // Only under this status is the GPS time itself tested; any other status counts as an error.
    // With ride time 1000 and a GPS time 20 past the reference, 1020 must not lie beyond the
    // present clock.
    if (f.gpsStatus == 0xFFFF)
    {
        const double expected =
            static_cast<double>(f.rideTime) + TimeOfWeekDifference(startGpsTime, f.gpsTime.value);
        // A time that is no number cannot be right either.
        if (std::isnan(expected) || static_cast<double>(now) < expected)
            ++gpsTimeErrors;
    }
    else
    {
        ++gpsTimeErrors;
    }
    output.push_back(frame);
}

// --- VGPSTimeInterpolation

VGPSTimeInterpolation::~VGPSTimeInterpolation()
{
    LogUnprocessedData("VGPSTimeInterpolation", !output.empty());
}

void VGPSTimeInterpolation::Put(const VRtParameterPtr& frame)
{
    pending.push_back(frame);
    // With a limit of 5 the sixth waiting frame forces a release even if the time has not changed.
    // The signed comparison below lets a negative limit mean no waiting.
    const int32_t limit = MAX_GPS_TIME_BUFFER_SIZE::Instance().value;
    const VRtParameter& oldest = *pending.front();
    const VRtParameter& newest = *pending.back();
    // A NaN time never equals another, so it ends the wait.
    if (oldest.gpsTime.value == newest.gpsTime.value &&
        static_cast<int64_t>(pending.size()) <= static_cast<int64_t>(limit))
        return;

    const double x0 = oldest.absCoord;
    const double t0 = oldest.gpsTime.value;
    const double x1 = newest.absCoord;
    const double t1 = newest.gpsTime.value;
    const double dx = x1 - x0;
    // The two end frames keep their times. Between 10 s at 100 m and 12 s at 104 m, a frame at 101
    // m gets 10.5 s.
    for (size_t i = 1; i + 1 < pending.size(); ++i)
    {
        VRtParameter& f = *pending[i];
        // The time is rewritten in place: this is no new measurement, so
        // the channel's marks and stuck-value count stay as they are.
        if (t0 == t1 || dx == 0.0)
            f.gpsTime.value = t0;
        else
            f.gpsTime.value = t0 + (t1 - t0) * (f.absCoord - x0) / dx;
    }
    // The newest frame stays as the starting point of the next line.
    while (pending.size() > 1)
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

void VGPSTimeInterpolation::Flush()
{
    // Waiting frames all carry the oldest one's time, so there is no line to put them on.
    while (!pending.empty())
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

// --- VRtParameterDelay

void VRtParameterDelay::Put(const VRtParameterPtr& frame)
{
    // With a distance of 10 and frames at 0, 5 and 11, the third releases the first, while the
    // second is only 6 away and stays.
    pending.push_back(frame);
    // Written so that a coordinate that is no number releases rather than
    // holds the frames until the end of the section.
    while (!pending.empty() &&
           !(std::fabs(pending.back()->absCoord - pending.front()->absCoord) <= distance))
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}

void VRtParameterDelay::Flush()
{
    while (!pending.empty())
    {
        output.push_back(pending.front());
        pending.pop_front();
    }
}
