// Items that belong to a rail joint but arrive on other frames than the
// optical gap, because their sensors sit elsewhere on the car: the magnetic
// gap, the rail length and the butt-strap mark (button flags 13 and 14). One
// calculator per item and side moves the item onto the frame of its joint
// when the two lie within a tuning distance of each other; the gap validator
// of a side then decides whether the optical gap of a frame is trusted.
//
// Calculator, Put: the frame joins the pending frames; idle frames (neither
// item nor joint) at their front leave at once; when the newest frame brings
// the item and the oldest is a joint, or the oldest brings the item and the
// newest is a joint, the item is exchanged between them and every pending
// frame leaves; otherwise they all leave once the oldest and the newest are
// more than the distance apart. A channel is exchanged whole except its type
// code (value, previous value, repeat count, both marks); a mark as its flag.
//
// All run on the ride thread and live for one chain; each logs its class name
// followed by ": Необработанные данные..." at error level when frames are
// still held at destruction.
#pragma once

#include "baselib/data_chain.h"
#include "calclib/live/parameter_ptr.h"

#include <cstdint>
#include <deque>

// What one calculator moves and where to.
struct VJointItemKind
{
    const char* className;
    bool (*hasItem)(const VRtParameter&);
    bool (*isTarget)(const VRtParameter&);
    bool (*isIdle)(const VRtParameter&);
    void (*exchange)(VRtParameter&, VRtParameter&);
    double (*distance)();
};

class VJointItemCalculator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    explicit VJointItemCalculator(const VJointItemKind& kind) : kind(kind) {}
    ~VJointItemCalculator() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

    const std::deque<VRtParameterPtr>& GetPending() const { return pending; }

private:
    const VJointItemKind& kind;
    std::deque<VRtParameterPtr> pending;
};

// magZazorLeft (>= 0) onto zazorLeft (>= 0); ZAZOR_CORRECTION_DISTANCE.
class VZazorCalculatorLeft : public VJointItemCalculator
{
public:
    VZazorCalculatorLeft();
};
class VZazorCalculatorRight : public VJointItemCalculator
{
public:
    VZazorCalculatorRight();
};
// railLenLeft (> 0) onto zazorLeft or magZazorLeft (>= 0);
// RAIL_LENGTH_CORRECTION_DISTANCE. A rail length of exactly 0 is neither an
// item nor idle: it holds back the frames behind it.
class VRailCalculatorLeft : public VJointItemCalculator
{
public:
    VRailCalculatorLeft();
};
class VRailCalculatorRight : public VJointItemCalculator
{
public:
    VRailCalculatorRight();
};
// The left joint mark (flag 13) onto zazorLeft or magZazorLeft (>= 0);
// BUTTSTRAP_CORRECTION_DISTANCE.
class VButtstrapCalculatorLeft : public VJointItemCalculator
{
public:
    VButtstrapCalculatorLeft();
};
class VButtstrapCalculatorRight : public VJointItemCalculator
{
public:
    VButtstrapCalculatorRight();
};

// Put (side -1 left, 1 right): counts the side's indications (optical gap
// >= 0, magnetic gap > 0, joint mark); with one or more a negative optical
// gap becomes 0; with fewer than two the optical gap's hand-corrupt mark is
// set when the detection option ZAZOR_CORRUPT_DETECTION is "Да" and cleared
// otherwise.
class VZazorValidator : public VQueuedProcessor<VRtParameterPtr, VRtParameterPtr>
{
public:
    explicit VZazorValidator(int32_t side) : side(side) {}
    ~VZazorValidator() override;
    void Put(const VRtParameterPtr& frame) override;

private:
    int32_t side;
};
