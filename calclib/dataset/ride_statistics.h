// Track-quality statistics of a loaded ride, per picket and per km.
//
// Samples every 20 m of a picket (from its start + 10 m) look at a window of
// the frames within 50 m on either side; a window reaching more than 49 m to
// both sides is valid. Over the valid windows the record keeps the means of
// the window means and deviations of the width, the level against its zero
// line (D1) and its running mean (D2), pits, alignment and, when all four
// are measured, rail cant and tilt; a quality index Q from the deviations and
// the speed V(Q) it allows. Over the picket's frames: the deviation of the
// running-mean level from the zero line (D3), the ballast shoulder and the
// rail-cant classes. A km combines its valid pickets; a picket without a
// valid window is not kept.
//
// Corrupt frames are skipped by every window statistic and filter.
#pragma once

#include "baselib/way_coord.h"
#include "calclib/dataset/index_list.h"

#include <cstdint>
#include <string>

class VAbsCoordData;
class VAprinfo;
class VParameter;
class VPlanElemList;
class VSidewayList;

struct VStatData
{
    double start = 0;
    double end = 0;
    int32_t step = 20;
    VWayCoord startCoord;
    VWayCoord endCoord;
    int16_t km = 0;
    int16_t picket = 0;
    uint64_t sampleCount = 0;
    uint64_t windowCount = 0;
    // Windows overlapping an incomplete curve or a sideway of the plan.
    uint64_t curveSampleCount = 0;
    float widthMean = 0;
    float widthSd = 0;
    float levelToZeroMean = 0;
    float levelToZeroSd = 0;
    float levelToMeanMean = 0;
    float levelToMeanSd = 0;
    float pitLeftMean = 0;
    float pitLeftSd = 0;
    float pitRightMean = 0;
    float pitRightSd = 0;
    float richLeftMean = 0;
    float richLeftSd = 0;
    float richRightMean = 0;
    float richRightSd = 0;
    uint8_t hasCant = 0;
    float cantLeftMean = 0;
    float cantLeftSd = 0;
    float cantRightMean = 0;
    float cantRightSd = 0;
    float tiltLeftMean = 0;
    float tiltLeftSd = 0;
    float tiltRightMean = 0;
    float tiltRightSd = 0;
    float qualityIndex = 0;
    float qualitySpeed = 0;
    float qualityIndex2 = 0;
    float qualitySpeed2 = 0;
    float zeroDevMax = 0;
    float zeroDevMin = 0;
    float zeroDevOver4 = 0;
    float zeroDevOver6 = 0;
    float ballastLeftMin = 0;
    float ballastLeftLength = 0;
    float ballastRightMin = 0;
    float ballastRightLength = 0;
    // Per cent of the rail-cant values in each of the five classes.
    float cantLeftClasses[5] = {};
    float cantRightClasses[5] = {};
};

class VStatList : public VIndexList<VStatData>
{
};

// The speed (km/h) that a quality index allows: linear between the points
// of the table, constant beyond its ends.
double QualitySpeed(double q);

class VStatistics
{
public:
    VStatList picketStats;
    VStatList kmStats;
    // The result of the last Load: empty, or why it failed.
    std::wstring message;

    // True at once while both lists hold records. False, the lists left as
    // they are, when the a-priori information, the coordinates, the level,
    // its zero line, the pits, the width, the alignments or the plan
    // elements are not loaded (or hold fewer values than frames). Rail cant,
    // tilt and ballast channels that are missing count as 0.
    bool Load(const VAprinfo& aprinfo, const VAbsCoordData& coord, const VParameter& level,
              const VParameter& levelZLine, const VParameter& pitLeft, const VParameter& pitRight,
              const VParameter& width, const VParameter& richLeft, const VParameter& richRight,
              const VParameter& cantLeft, const VParameter& cantRight,
              const VParameter& tiltLeft, const VParameter& tiltRight,
              const VParameter& ballastLeft, const VParameter& ballastRight,
              const VPlanElemList& planElements, const VSidewayList& sideways);

    // Both lists empty and not loaded.
    void Unload();
};
