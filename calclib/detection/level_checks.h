// The fixed-limit checks of the cross level:
// - VLevel75OverstepDetector: a level above 75 mm on a switch whose
//   position was not corrected; runs survive the frames below 75 mm and
//   invalid frames, which are not put at all;
// - VLevel150OverstepDetector: a level above 150 mm, or just below it (147
//   to 150 mm), where the passport level is below 150 mm; an episode ends
//   at the first point outside both bands, and its records are sorted and
//   merged then;
// - VPassportLevelOverstepDetector: the level zero line departing from the
//   passport level on straight and circular elements;
// - VLevelOnStraightOverstepDetector: a superelevation of the level zero
//   line on straight plan;
// - VReverseLevelOverstepDetector: a level against the curve on a switch in
//   a curve of radius below 450 m.
// The passport-level, level-150 and reverse-level detectors serve one curve
// each; the other two live in the geometry set for the ride.
//
// The detectors read the options and the situation (their singletons'
// errors while those are not loaded). Ride thread only; no lock.
#pragma once

#include "baselib/data_chain.h"
#include "baselib/overstep_condition.h"
#include "baselib/search.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/live/parameter_ptr.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_lists.h"

#include <algorithm>
#include <cstdint>
#include <deque>

// With r = floor(value + 0.5): |r| > 75 while enabled (a switch without a
// position correction), never otherwise.
class VLevel75Condition : public VOverstepCondition
{
public:
    explicit VLevel75Condition(bool enabled) : enabled(enabled) {}
    bool Check(double value, double length) const override;

private:
    bool enabled;
};

// Near: 147 < |r| <= 150; over: |r| > 150.
class VLevel150Condition : public VOverstepCondition
{
public:
    explicit VLevel150Condition(bool near) : near(near) {}
    bool Check(double value, double length) const override;

private:
    bool near;
};

// The bound b is 40 mm when the highest speed is below 15 km/h (an unset
// speed counts as -1), else 20 mm. Near: b - 5 < |r| <= b; over: |r| > b.
class VReverseLevelCondition : public VOverstepCondition
{
public:
    VReverseLevelCondition(const VSpeeds& speeds, bool near) : speeds(speeds), near(near) {}
    bool Check(double value, double length) const override;

private:
    VSpeeds speeds;
    bool near;
};

// Moves the records that do not restrict speed or are at least 5 m long to
// the front, in their order, and returns the new end.
template <class It> It RemoveShortRestricted(It first, It last)
{
    return std::remove_if(first, last,
                          [](const VBasicOverstepPtr& record)
                          { return record->HasRestriction() && record->GetLength() < 5; });
}

// The same for the records that restrict no speed.
template <class It> It RemoveShortUnrestricted(It first, It last)
{
    return std::remove_if(first, last,
                          [](const VBasicOverstepPtr& record)
                          { return !record->HasRestriction() && record->GetLength() < 5; });
}

using VLevelCheckBase = VQueuedProcessor<VRtParameterPtr, VBasicOverstepPtr>;

class VLevel75OverstepDetector : public VLevelCheckBase
{
public:
    ~VLevel75OverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    // Runs longer than 5 m become records.
    void Collect();
    VFindExcess finder;
};

class VLevel150OverstepDetector : public VLevelCheckBase
{
public:
    ~VLevel150OverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    // The closed runs (near, then over) where the passport level is below
    // 150 mm become records; the output is sorted by coordinate and merged.
    void CollectOversteps();
    // Restricting records under 5 m go; neighbouring records that both
    // restrict nothing join, however far apart; then those under 5 m go.
    void MergeOversteps();

private:
    VFindExcess nearFinder;
    VFindExcess overFinder;
};

class VPassportLevelOverstepDetector : public VLevelCheckBase
{
public:
    ~VPassportLevelOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void CollectOversteps();

private:
    VFindExcess finder;
};

class VLevelOnStraightOverstepDetector : public VLevelCheckBase
{
public:
    ~VLevelOnStraightOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;
    void CollectOversteps();

private:
    VFindExcess finder;
};

class VReverseLevelOverstepDetector : public VLevelCheckBase
{
public:
    // Reads REVERSE_LEVEL_SOURCE once: 1 the level variant, else the level.
    VReverseLevelOverstepDetector();
    ~VReverseLevelOverstepDetector() override;
    void Put(const VRtParameterPtr& frame) override;
    void Flush() override;

private:
    void Collect();
    bool levelVariant;
    VFindExcess nearFinder;
    VFindExcess overFinder;
};
