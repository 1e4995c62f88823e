// Rail cant and inclination areas: the stretches of a ride over which the
// a-priori rail type and rail fastening stay the same, each with the
// minimum, mean and maximum of the four rail-profile channels (cant and
// inclination of both rails), the share of faulty frames and the lengths
// beyond the limits 100/11 and 100/61.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/dataset/index_list.h"

#include <array>
#include <cstdint>
#include <string>

class VAbsCoordData;
class VAprinfo;
class VDataSet;
class VParameter;
class VSituation;

// Limits of the cant and inclination values ("рад*100"), both strict.
constexpr double RAIL_CANT_UPPER_LIMIT = 100.0 / 11.0;
constexpr double RAIL_CANT_LOWER_LIMIT = 100.0 / 61.0;

// The statistics of one channel over an area.
struct VPrNgrStatistics
{
    double min = 0;
    double mean = 0;
    double max = 0;
    double corruptPercent = 0;
    // Metres with the value above the upper or below the lower limit.
    double aboveUpper = 0;
    double belowLower = 0;
};

struct VPrNgrAreaDescr
{
    double absBegin = 0;
    double absEnd = 0;
    int32_t reserved = 20;
    VWayCoord wayBegin;
    VWayCoord wayEnd;
    int64_t railType = 0;
    int64_t railBrace = 0;
    std::wstring railTypeDescr;
    std::wstring railBraceDescr;
    int16_t maxSpeed = 0;
    // In the channel order PPR_POD_LEFT, PPR_POD_RIGHT, PPR_NAK_LEFT,
    // PPR_NAK_RIGHT.
    std::array<VPrNgrStatistics, 4> stats{};
};

class VPrNgrAreas : public VIndexList<VPrNgrAreaDescr>
{
public:
    // Takes the inputs from the data set, which has loaded them.
    bool Load(VDataSet& dataSet);
    // Appends an area for each stretch between consecutive rail-type and
    // fastening boundaries that has exactly one record of each with a
    // description. False, with "Необходимый параметр не загружен" and the
    // list unchanged, when an input is not loaded. The parameters come in
    // the order of the statistics.
    bool Load(const VAprinfo& aprinfo, const VAbsCoordData& absCoord,
              const std::array<const VParameter*, 4>& parameters, const VSituation& situation,
              const VSidewayList& sideways);
};
