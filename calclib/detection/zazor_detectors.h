// Rail gaps at the joints, one detector of each kind per rail side:
// - VZazorOverstepDetector reports a gap that breaks the norm of the set
//   speeds, with the restriction it imposes;
// - VZazorExpressDetector reports every gap above EXPRESS_ZAZOR_THRESHOLD;
// - VZeroZazorOverstepDetector reports series of fused joints (gaps of 0):
//   joints at most 26 m apart, counted when two of them lie more than 24 m
//   apart or when there are at least four. A series still open at the end
//   of the data is not reported.
// A gap reading of 0 or below outside a joint, and a NaN reading, is no
// joint. Flush and Finish do nothing. Ride thread only; the options and the
// situation must be loaded (their singletons' errors otherwise).
#pragma once

#include "baselib/data_chain.h"
#include "baselib/overstep_condition.h"
#include "baselib/points.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>

// The gap (mm) breaks the norm of the speeds. A joint recorded with a gap
// size of 40 mm takes every threshold 2 mm higher. In detection mode a gap
// above 24 mm (20 at a switch) breaks it above 100 km/h, above 26 (24)
// above 60 km/h; in restriction mode only gaps above 30 mm count. Between
// 30 and 35 mm: above 15 km/h at a switch and 40 elsewhere under
// ENABLE_1291, else above 25; above 35 mm always. False without a main
// speed. The length plays no part.
class VZazorCondition : public VOverstepCondition
{
public:
    VZazorCondition(const VSpeeds& speeds, double gapSize, bool restriction, bool atSwitch)
        : speeds(speeds), gapSize(gapSize), restriction(restriction), atSwitch(atSwitch)
    {
    }
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    double gapSize;
    bool restriction;
    bool atSwitch;
};

class VSituation;

// A switch whose frog lies on the side's rail within SWITCH_X_TOLERANCE of x.
bool IsZazorAtSwitch(double x, int32_t side, const VSituation& situation);

// A detector of one rail side whose Flush and Finish do nothing.
class VRailSideDetector : public VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>
{
public:
    // side: -1 left rail, 1 right rail.
    explicit VRailSideDetector(int32_t side) : side(side) {}
    void Flush() override {}
    void Finish() override {}

    int32_t GetSide() const { return side; }

protected:
    int32_t side;
};

class VZazorOverstepDetector : public VRailSideDetector
{
public:
    using VRailSideDetector::VRailSideDetector;
    ~VZazorOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
};

class VZeroZazorOverstepDetector : public VRailSideDetector
{
public:
    using VRailSideDetector::VRailSideDetector;
    ~VZeroZazorOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;

private:
    // The open series, as far as its record needs it: on jointed track whose
    // joints all stay fused a series can run the whole ride, and a list of
    // its joints would grow with it.
    struct VSeries
    {
        size_t count = 0;
        double first = 0;
        double last = 0;
        // Two neighbouring joints lie more than 24 m apart.
        bool wide = false;
    };
    VSeries series;
};

class VZazorExpressDetector : public VRailSideDetector
{
public:
    using VRailSideDetector::VRailSideDetector;
    ~VZazorExpressDetector() override;
    void Put(const VRtParameterPtr& frame) override;

private:
    // The threshold option and the stamp of the group it was read under.
    uint64_t thresholdStamp = 0;
    float threshold = 0;
};
