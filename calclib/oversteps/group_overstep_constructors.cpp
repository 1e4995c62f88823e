// Construction of the km rater's group records over member oversteps: the
// cluster of severe oversteps, the K60 and K100 sets and the gauge set W10.
#include "baselib/exception.h"
#include "calclib/detection/overstep_construction.h"
#include "calclib/oversteps/group_oversteps.h"
#include "calclib/situation/situation.h"

#include <algorithm>
#include <cmath>

namespace
{
// The span from the first to the last member (either direction of
// travel), the point one metre before its far end, and the highest speeds
// over it; no a-priori attributes.
void SpanGroupMembers(VBasicOverstep& group, const std::deque<VBasicOverstepPtr>& members,
                      uint32_t type, const VSituation& situation)
{
    if (members.empty() || !members.front() || !members.back())
        V_THROW_SIMPLE(L"Группа отступлений без элементов", L"members");
    group.start = members.front()->GetAbsCoord();
    group.end = members.back()->GetAbsCoord();
    const double low = std::min(group.start, group.end);
    const double high = std::max(group.start, group.end);
    group.absCoord = high - 1;
    SetWayCoord(group, situation);
    group.type = type;
    group.length = std::floor(high - low);
    group.spdPrk = situation.GetMaxSpeedsOnRange(low, high);
    group.spdRestriction = group.spdPrk;
    group.moveDirection = situation.GetMoveDirection();
    group.carOrientation = situation.GetCarOrientation();
}

// Above 60 km/h six severe members keep the cluster lowering, at 60 and
// below three.
constexpr int32_t CLUSTER_SPEED_BORDER = 60;
constexpr double CLUSTER_SEVERE_ABOVE_BORDER = 6;
constexpr double CLUSTER_SEVERE_AT_BORDER = 3;
constexpr int32_t K_GROUP_SPEED_LIMIT = 60;
// The gauge set lowers its speeds while the severe widenings and narrowings
// amount to more than 10, never below 25 km/h.
constexpr int32_t W10_SPEED_FLOOR = 25;
constexpr double W10_SEVERE_AMOUNT = 10;
} // namespace

VD3Overstep::VD3Overstep(const std::deque<VBasicOverstepPtr>& d3Members,
                         const VSituation& situation)
    : members(d3Members)
{
    SpanGroupMembers(*this, members, 81, situation);
    LowerSpeeds(spdRestriction, VSpeedStep::Ladder, 0,
                [&](const VSpeeds& speeds)
                {
                    const double severe = GetSevereAmount(speeds, situation);
                    return speeds.GetMaxSpeed() > CLUSTER_SPEED_BORDER
                               ? severe >= CLUSTER_SEVERE_ABOVE_BORDER
                               : severe >= CLUSTER_SEVERE_AT_BORDER;
                });
}

VK60Overstep::VK60Overstep(const std::deque<VBasicOverstepPtr>& kMembers,
                           const VSituation& situation)
    : members(kMembers)
{
    SpanGroupMembers(*this, members, 55, situation);
    LowerSpeedsToLimit(spdRestriction, K_GROUP_SPEED_LIMIT);
}

VK100Overstep::VK100Overstep(const std::deque<VBasicOverstepPtr>& kMembers,
                             const VSituation& situation)
    : members(kMembers)
{
    SpanGroupMembers(*this, members, 54, situation);
    LowerSpeedsToLimit(spdRestriction, K_GROUP_SPEED_LIMIT);
}

VW10Overstep::VW10Overstep(const std::deque<VBasicOverstepPtr>& w10Members,
                           const VSituation& situation)
    : members(w10Members)
{
    SpanGroupMembers(*this, members, 53, situation);
    LowerSpeeds(spdRestriction, VSpeedStep::Ladder, W10_SPEED_FLOOR,
                [&](const VSpeeds& speeds)
                { return GetSevereAmount(speeds, situation) > W10_SEVERE_AMOUNT; });
}
