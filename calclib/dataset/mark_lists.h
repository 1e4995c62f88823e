// The mark and area lists of a ride that the curve and profile work edits
// (marks on straights, profile marks, control areas), the areas of the
// rail-profile irregularities. Their stored forms and
// computations arrive with those subsystems; until then every reader,
// writer and computation answers false and leaves the list not loaded.
#pragma once

#include "calclib/dataset/index_list.h"
#include "calclib/options/multi_data.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VAbsCoordData;
class VAprinfo;
class VDataSet;

struct VLineMark
{
    uint64_t index = 0;
};

class VLineMarkList : public VIndexList<VLineMark>
{
public:
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord,
                      const VAprinfo& storedAprinfo);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
};

struct VProfileMark
{
    uint64_t index = 0;
    double absCoord = 0;
    double value = 0;
    bool isCurve = false;
};

class VProfileMarkList : public VIndexList<VProfileMark>
{
public:
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord,
                      const VAprinfo& storedAprinfo);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType, const VAbsCoordData& absCoord);
};

struct VControlArea
{
    uint64_t first = 0;
    uint64_t last = 0;
    double absFirst = 0;
    double absLast = 0;
    double value = 0;
    int32_t kind = 0;
};

class VControlAreaList : public VIndexList<VControlArea>
{
public:
    bool LoadFromFile(VDataSet& dataSet, int32_t blockType, uint64_t frameCount);
    bool SaveToFile(VDataSet& dataSet, int32_t blockType);
};

struct VZvRailgap
{
    VMultiData data;
    int64_t index = 0;
};

class VZvRailgapList : public VIndexList<VZvRailgap>
{
public:
    bool LoadFromFile(VDataSet& dataSet);
    bool SaveToFile(VDataSet& dataSet);

private:
    std::wstring text;
};
