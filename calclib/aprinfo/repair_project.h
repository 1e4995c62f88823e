// The design data of one track repair on the way (in the operator's terms
// the repair project): where and when the repair takes place, its kind, the
// way category before and after, and the design speeds, curves, level norms,
// km ratings and profile marks. The loader fills it and the repair statement
// shows it; the a-priori container only creates, copies and resets it.
#pragma once

#include "baselib/date_time.h"
#include "baselib/way_coord.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <string>
#include <vector>

struct VRepairSpeedSection
{
    VWayCoord start;
    VWayCoord end;
    int32_t value = 0;
    VSpeeds spd;
};

struct VRepairDesignCurve
{
    VWayCoord start;
    VWayCoord end; // km 0, metre 0: no end given
    int32_t transition1 = 0;
    int32_t transition2 = 0;
    float level = 0.0f;
    float radius = 0.0f;
    int32_t number = 0;
    int32_t radiusCount = 0;
    int32_t orientation = 0; // side code
    float widthNorm = 0.0f;
};

struct VRepairLevelNorm
{
    VWayCoord start;
    VWayCoord end;
    int32_t norm = 0;
};

struct VRepairKmRating
{
    int64_t km = 0;
    int64_t degree2 = 0;
    int64_t degree3 = 0;
    int64_t degree4 = 0;
    int64_t score = 0;
    int64_t grade = 0;
    int32_t speed = 0;
};

struct VRepairProfileMark
{
    VWayCoord coord;
    float value = 0.0f;
};

class VAprinfoRepairProject
{
public:
    std::wstring text;
    // Identifier in the database; below 0 when there is no repair project.
    int64_t id = -1;
    std::wstring dirCode;
    std::wstring wayName;
    std::wstring dirName;
    VWaySection section;
    int64_t value1 = 0;
    int64_t value2 = 0;
    std::wstring categoryBefore;
    std::wstring categoryAfter;
    int64_t value3 = 0;
    std::wstring repairType;
    VDateTime startDate;
    VDateTime endDate;
    std::vector<VRepairSpeedSection> speeds;
    std::vector<VRepairDesignCurve> curves;
    std::vector<VRepairLevelNorm> levelNorms;
    std::vector<VRepairKmRating> kmRatings;
    std::vector<VRepairProfileMark> designProfileMarks;
    std::vector<VRepairProfileMark> referenceProfileMarks;

    VAprinfoRepairProject() = default;
    explicit VAprinfoRepairProject(int64_t id) : id(id) {}
};
