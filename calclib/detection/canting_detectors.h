// Rail canting (the inward slope of a rail, "Подуклонка") and rail
// inclination ("НПК"), one detector of each per rail side, and their per-km
// summaries.
//
// VCantingOverstepDetector and VNPKOverstepDetector give every frame's
// value of their rail (hundredths of a radian) to a run finder whose band
// depends on the level zero line and on whether the rail is the alignment
// rail there (VCantingCondition). A closed run with no corrupt point that is
// longer than 4 m (canting) or 1 m (inclination) becomes a record; a run
// whose coordinate range touches a switch instead feeds the control buffer
// while ENABLE_CONTROL_CANTING is set (and gives nothing otherwise): the
// run that brings the buffer above 500 points turns it into one control
// record and empties it. A NaN value closes the open run. Flush closes the
// open run and collects; Finish does nothing.
//
// VSummaryCantingOverstepDetector and VSummaryNPKOverstepDetector serve the
// rating of one km: Put sorts the canting (inclination) records into four
// member queues by side and value (above 5 or not), Flush makes one summary
// record of every queue that holds records. The queues are not emptied: a
// summary detector is flushed once.
//
// Ride thread only; the detection options and the situation must be loaded
// (their singletons' errors otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/points.h"
#include "baselib/search.h"
#include "calclib/detection/zazor_detectors.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <array>
#include <cstdint>
#include <deque>

class VRtParameter;
class VSituation;

// What the canting and the inclination detectors share.
class VRailSlopeDetector : public VRailSideDetector
{
public:
    void Put(const VRtParameterPtr& frame) override;
    // Closes the open run, then collects.
    void Flush() override;
    // Turns the closed runs into records or control points.
    void CollectOversteps();
    size_t GetControlBufferSize() const { return controlBuffer.size(); }

protected:
    // side: -1 left rail, 1 right rail; minLength: the length a run must
    // exceed.
    VRailSlopeDetector(int32_t side, double minLength) : VRailSideDetector(side), minLength(minLength) {}

    virtual VPoint GetPoint(const VRtParameter& frame) const = 0;
    virtual VBasicOverstepPtr MakeRecord(const VExcessPtr& run, const VSituation& situation) const = 0;
    virtual VBasicOverstepPtr MakeControlRecord(const std::deque<VPoint>& buffer,
                                                const VSituation& situation) const = 0;

private:
    double minLength;
    VFindExcess finder;
    std::deque<VPoint> controlBuffer;
};

class VCantingOverstepDetector : public VRailSlopeDetector
{
public:
    explicit VCantingOverstepDetector(int32_t side);
    ~VCantingOverstepDetector() override;

protected:
    VPoint GetPoint(const VRtParameter& frame) const override;
    VBasicOverstepPtr MakeRecord(const VExcessPtr& run, const VSituation& situation) const override;
    VBasicOverstepPtr MakeControlRecord(const std::deque<VPoint>& buffer,
                                        const VSituation& situation) const override;
};

class VNPKOverstepDetector : public VRailSlopeDetector
{
public:
    explicit VNPKOverstepDetector(int32_t side);
    ~VNPKOverstepDetector() override;

protected:
    VPoint GetPoint(const VRtParameter& frame) const override;
    VBasicOverstepPtr MakeRecord(const VExcessPtr& run, const VSituation& situation) const override;
    VBasicOverstepPtr MakeControlRecord(const std::deque<VPoint>& buffer,
                                        const VSituation& situation) const override;
};

// What the two summary detectors share.
class VSlopeSummaryDetector : public VQueuedProcessor<VBasicOverstepPtr, VBasicOverstepPtr>
{
public:
    // Records of other base types are ignored.
    void Put(const VBasicOverstepPtr& overstep) override;
    // One summary per member queue that holds records, in queue order.
    void Flush() override;
    void Finish() override {}

    // The queues in order: left above 5, left 5 or less, the other side
    // above 5, the other side 5 or less.
    const std::deque<VBasicOverstepPtr>& GetMembers(size_t queue) const { return members.at(queue); }

protected:
    // The four base types of the records summed up.
    explicit VSlopeSummaryDetector(const std::array<uint32_t, 4>& types) : types(types) {}
    virtual VBasicOverstepPtr MakeSummary(const std::deque<VBasicOverstepPtr>& queue,
                                          const VSituation& situation) const = 0;

private:
    std::array<uint32_t, 4> types;
    std::array<std::deque<VBasicOverstepPtr>, 4> members;
};

class VSummaryCantingOverstepDetector : public VSlopeSummaryDetector
{
public:
    VSummaryCantingOverstepDetector();

protected:
    VBasicOverstepPtr MakeSummary(const std::deque<VBasicOverstepPtr>& queue,
                                  const VSituation& situation) const override;
};

class VSummaryNPKOverstepDetector : public VSlopeSummaryDetector
{
public:
    VSummaryNPKOverstepDetector();

protected:
    VBasicOverstepPtr MakeSummary(const std::deque<VBasicOverstepPtr>& queue,
                                  const VSituation& situation) const override;
};
