// Track objects of a loaded ride with their measured values: the switches
// of the way with the wear of their frame rail, positioned by the
// operator's switch marks, and the rails of each rail line between two
// joints.
#pragma once

#include "baselib/points.h"
#include "baselib/date_time.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/switch_record.h"
#include "calclib/calc/complex_joints.h"
#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

class VAbsCoordData;
class VAprinfo;
class VDataSet;
class VDPPData;
class VParameter;

struct VRailSwitchRecord
{
    VAprinfoSwitchRecord record;
    // The switch point after the correction by the marks.
    double measured = 0;
    double reserved = 0;
    // The wear over the switch's extent, in frame order.
    std::deque<VPoint> points;
    // Of the points without a fault.
    uint64_t count = 0;
    double sum = 0;
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();

    // The wear of the switch's side (74 left, 75 right; other sides
    // nothing) over its extent shifted by the correction; nothing when an
    // end of the extent lies outside the ride.
    void CollectWear(const VParameter& wearLeft, const VParameter& wearRight,
                     const VAbsCoordData& absCoord);
};

// The present switches of the a-priori information within the way, each
// moved to the nearest switch mark closer than MAX_SWITCH_CORRECTION_DISTANCE
// (marks in list order; of equally near switches the first), with the wear
// of its frame rail. Never fails once its sources are loaded.
class VRailSwitchList : public VIndexList<VRailSwitchRecord>
{
public:
    bool Load(VDataSet& dataSet);
    // Moves the switch nearest to y when it is closer than the distance.
    void CorrectSwitch(double y, double distance);

    std::vector<VAprinfoSwitchRecord> switches;
    VDateTime rideDate;
    std::wstring wayDescription;
    std::wstring wayText;
};

// A joint side from a rail-gap item: its frame, gap, frame counter,
// coordinate, temperature and way coordinate, the joint kind given, both
// steps -1 and the second rating 3.
VJointSide MakeJointRecord(const VZazor& gap, const VDPPData& dpp, const VAbsCoordData& absCoord,
                           const VAprinfo& aprinfo, const VParameter& temperature, int32_t kind);

struct VRailRecord
{
    VJointSide startJoint;
    VJointSide endJoint;
    // The frame of the joint that closes the rail and the rail length (m).
    VZazor item;
    VWayCoord wayStart;
    VWayCoord wayEnd;
    double scale = 1;
    double start = 0;
    double reserved = 0;
    // Whole millimetres, 0 without the wear.
    double meanWear = 0;
    double maxWear = 0;
};

// The rails of one rail line (side -1 left, 1 right) from the rail-length
// list, each between the gaps nearest to its ends. With RAIL_LENGTH_SCALE
// every length is scaled so that the rails and the gaps fill the distance
// between the first and the last closing joint. A rail-length or gap frame
// at or past the frame count gives "Ошибка при загрузке длин рельсов".
class VRailList : public VIndexList<VRailRecord>
{
public:
    explicit VRailList(int32_t side) : side(side) {}
    int32_t GetSide() const { return side; }
    bool Load(VDataSet& dataSet);
    bool Build(const VZazorList& gaps, const VZazorList& lengths, const VDPPData& dpp,
               const VAbsCoordData& absCoord, const VAprinfo& aprinfo,
               const VParameter& temperature, const VParameter& wear, int direction);

private:
    int32_t side;
};
