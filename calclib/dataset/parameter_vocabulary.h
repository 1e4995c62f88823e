// Process-wide constants of the parameter model: the sets that classify
// overstep kinds, plan-element kinds and sideway kinds, the overstep groups,
// the names of the sources of coordinate marks, the value intervals by speed
// band that flag an overstep close to the next degree, and default texts of
// the a-priori model and of the graph setup.
//
// They are built during static initialisation and never change afterwards,
// so every thread reads them without a lock. The train-category sets live
// with the speed sets (calclib/aprinfo/speeds.h).
#pragma once

#include "baselib/interval.h"
#include "calclib/aprinfo/speeds.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

// Overstep type codes: the low 16 bits are the base kind; the flag bits add
// the short-name prefixes "м ", "ис " and "гр ".
constexpr int32_t OVERSTEP_FLAG_M = 0x1000000;
constexpr int32_t OVERSTEP_FLAG_IS = 0x2000000;
constexpr int32_t OVERSTEP_FLAG_GR = 0x4000000;

using VOverstepTypeSet = std::unordered_set<int32_t>;

extern const VOverstepTypeSet GeometryOverstepTypes;
extern const VOverstepTypeSet AnpOverstepTypes;
extern const VOverstepTypeSet ExtraOverstepTypes;
extern const VOverstepTypeSet ReportedOverstepTypes;
extern const VOverstepTypeSet MeanControlOverstepTypes;
extern const VOverstepTypeSet DeviationControlOverstepTypes;
extern const VOverstepTypeSet ControlOverstepTypes;
extern const VOverstepTypeSet CantStarOverstepTypes;
extern const VOverstepTypeSet NpkStarOverstepTypes;
extern const VOverstepTypeSet TwistOverstepTypes;
extern const VOverstepTypeSet LevelOverstepTypes;
extern const VOverstepTypeSet LeftPitOverstepTypes;
extern const VOverstepTypeSet RightPitOverstepTypes;
extern const VOverstepTypeSet PitOverstepTypes;
extern const VOverstepTypeSet StructurePitOverstepTypes;
extern const VOverstepTypeSet AlignmentOverstepTypes;
extern const VOverstepTypeSet WidthOverstepTypes;

// Groups whose oversteps leave the rating of an excluded km.
extern const std::unordered_set<int32_t> KmExclusionOverstepGroups;

// The base kind of an overstep type code (the flags dropped).
constexpr int32_t OverstepBaseKind(int32_t type)
{
    return type & 0xFFFF;
}
// 2 for an extra kind, 1 for a geometry or unbalanced-acceleration kind,
// else 0; decided on the base kind alone.
int32_t GetOverstepGroup(int32_t type);

// Plan-element kinds: 0 "прямая", 1 "неполная прямая", 2 "сложная прямая",
// 3 "кривая", 4 "неполная кривая", 5 "боковой путь", 6 "круговая кривая",
// 7 "переходная кривая".
extern const std::set<int32_t> CurvePlanElementKinds;
extern const std::set<int32_t> IncompleteOrSidewayPlanElementKinds;

// Sideway kinds that block plan marks: 1 an exit to a side track, 2 an
// incomplete curve.
extern const std::set<int32_t> BlockingSidewayKinds;

// The name of the source of a coordinate mark by its code.
extern const std::map<int32_t, std::wstring> MarkSourceNames;

// One speed band of the close-to-next-degree check.
struct VNearLimitRow
{
    // Alignment over 20 m, alignment up to 20 m, pits, twist, level.
    VInterval intervals[5];
    VOptionalIntRange freightSpeeds;
    VOptionalIntRange passengerSpeeds;
};

extern const std::vector<VNearLimitRow> NearLimitIntervals;

// The overstep kinds that the check knows.
enum class VNearLimitKind
{
    Alignment,
    Pit,
    Twist,
    Level
};

// Whether a speed lies in the range; an unset end takes no speed at all on
// that side.
bool RangeContainsSpeed(const VOptionalIntRange& range, int32_t speed);
// The first row whose passenger range holds the passenger speed (category 0)
// or, failing that, whose freight range holds the freight speed
// (category 1); -1 when no row matches.
int FindNearLimitRow(const VSpeeds& speeds);
// Whether a degree-2 overstep of the kind with the value (and, for
// alignment, the length in metres) lies close to the next degree.
bool IsCloseToUpper(VNearLimitKind kind, double value, double length, const VSpeeds& speeds);

extern const std::wstring DefaultRailType;
extern const std::wstring DefaultClassText;
extern const std::wstring DefaultDivisionCode;
extern const std::wstring UnknownDivisionName;
extern const std::wstring DefaultScaleText;
extern const std::wstring DefaultScaleStep;
extern const std::wstring DefaultScaleRange;
