// The per-km statistics of a ride. Filled by the statistics of the reports;
// until they arrive Load answers false and leaves them not loaded.
#pragma once

#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <string>

class VDataSet;

struct VStatData
{
    int32_t km = 0;
    int32_t pk = 0;
    double absFirst = 0;
    double absLast = 0;
    double values[26] = {};
};

class VStatList : public VIndexList<VStatData>
{
};

class VRideStatistics
{
public:
    VStatList lists[2];
    std::wstring text;
    bool IsLoaded() const { return lists[0].IsLoaded(); }
    bool Load(VDataSet& dataSet);
};
