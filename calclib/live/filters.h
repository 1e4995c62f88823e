// Frame elements at the head of the live chain: two filters that drop
// frames, a counter of bad time stamps, the GPS time interpolator and a
// fixed-distance delay. Each is a processor of frames whose output is a plain
// queue (Ready when it is not empty); Finish does nothing. They run on the
// ride thread and live for one chain (one ride section).
//
// The two filters and the interpolator log their class name followed by
// ": Необработанные данные..." at error level when output is still queued at
// destruction.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>

// Drops a frame whose pits, width, alignments and level are all corrupt (as
// their getters tell); the checks stop at the first valid one.
class VTrashFilter : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VTrashFilter() override;
    void Put(const VRtParameterPtr& frame) override;
};

// Passes only frames inside the loaded direction.
class VInvalidCoordFilter : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VInvalidCoordFilter() override;
    void Put(const VRtParameterPtr& frame) override;
};

// Counts the frames whose measuring-computer time or GPS time cannot be
// right, passing every frame on unchanged. At destruction it logs, at warn
// level, each error count that is not 0 as a whole percentage of the frames.
class VVerifyTime : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VVerifyTime() override;
    void Put(const VRtParameterPtr& frame) override;

    uint64_t GetFrameCount() const { return frameCount; }
    uint64_t GetComputerTimeErrors() const { return computerTimeErrors; }
    uint64_t GetGpsTimeErrors() const { return gpsTimeErrors; }

private:
    double startGpsTime = 0.0;
    bool started = false;
    uint64_t frameCount = 0;
    uint64_t computerTimeErrors = 0;
    uint64_t gpsTimeErrors = 0;
};

// Makes the GPS time continuous: frames wait while their GPS time equals the
// oldest waiting one (at most MAX_GPS_TIME_BUFFER_SIZE frames); when it
// changes, the frames between get times on the line through the oldest and
// the newest by coordinate, and all but the newest leave. Flush releases the
// waiting frames unchanged.
class VGPSTimeInterpolation : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    ~VGPSTimeInterpolation() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    std::deque<VRtParameterPtr> pending;
};

// Releases a frame once a frame more than the distance away has arrived;
// Flush releases the rest.
class VRtParameterDelay : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    explicit VRtParameterDelay(double distance) : distance(distance) {}
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    double distance;
    std::deque<VRtParameterPtr> pending;
};
