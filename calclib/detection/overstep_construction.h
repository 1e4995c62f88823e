// The steps that every overstep kind's constructor shares to turn one finding
// of a detector (a half-wave or a run of points) into a complete record:
// where it lies, the speeds in force there, the a-priori attributes of the
// place (VBasicOverstep::AttachSituation), the search of the speed
// restriction it imposes, and the marks of closeness to the next degree.
//
// Every restriction search lowers a speed set one step at a time while a
// test holds; all of them run through LowerSpeeds, which also stops when a
// step leaves the set unchanged: a set whose only high speed lies in a
// category that no rung of the ladder carries would otherwise be lowered
// forever.
//
// The steps read the situation and, through the norm lookups and the speed
// ladder, the detection options; they raise what those raise (the
// singletons' error while nothing is loaded) and validate nothing else.
#pragma once

#include "baselib/interval.h"
#include "baselib/search_records.h"
#include "calclib/aprinfo/speed_range.h"
#include "calclib/aprinfo/speeds.h"
#include "calclib/detection/overstep_conditions.h"
#include "calclib/oversteps/basic_overstep.h"

#include <cstdint>
#include <functional>
#include <span>

class VSituation;

// --- Position

// start and end from the wave's ends, with their frame counters and
// satellite positions. When the wave has points and its ends lie within
// them, the point nearest the middle gives absCoord, the frame counters,
// position and time; otherwise absCoord is the middle of the ends and the
// rest keeps its defaults.
void SetPositionFromWave(VBasicOverstep& overstep, const VWave& wave);
// start and end from the first and last points of a non-empty run, the
// point nearest the middle (the first of equals) for absCoord and the point
// fields; maxValue and minValue from the run and value = floor(m + 0.5) of
// the larger magnitude m.
void SetPositionFromRun(VBasicOverstep& overstep, const VExcess& run);
// start and end, with their frame counters and satellite positions, from
// two points that bound the finding (where they are not the run's own ends).
void SetEndsFromPoints(VBasicOverstep& overstep, const VPoint& first, const VPoint& last);
// wayCoord of absCoord rounded to whole metres.
void SetWayCoord(VBasicOverstep& overstep, const VSituation& situation);
// spdPrk (and, when asked, spdTemp) at absCoord rounded to whole metres;
// spdRestriction starts as a copy of spdPrk.
void SetSpeeds(VBasicOverstep& overstep, const VSituation& situation, bool withTemp);

// --- Lowering speeds

enum class VSpeedStep
{
    // One rung down the speed-category ladder of the instruction in force.
    Ladder,
    // Every speed above the highest minus 5 km/h cut to that, never below 0.
    By5,
    // One rung down the rail-wear ladder of the instruction in force.
    WearLadder,
};

VSpeeds StepSpeedsDown(const VSpeeds& speeds, VSpeedStep step);

using VSpeedsTest = std::function<bool(const VSpeeds&)>;

// While the highest speed of the set is set and above 'above' and the test
// holds for the set, replaces the set by its next step down; stops as well
// when a step changes nothing. Returns whether the set was lowered.
bool LowerSpeeds(VSpeeds& speeds, VSpeedStep step, int32_t above, const VSpeedsTest& test);

// A lowering step of a kind's own.
using VSpeedsStepDown = std::function<VSpeeds(const VSpeeds&)>;
// LowerSpeeds with that step, under the same stops.
bool LowerSpeeds(VSpeeds& speeds, const VSpeedsStepDown& step, int32_t above,
                 const VSpeedsTest& test);
// One category lowered by 5 km/h, never below 0 (VSpeeds::ReduceCategory);
// the other categories stay.
VSpeedsStepDown CategoryStepBy5(VTrainCategory category);

// Down the ladder while the highest speed is set and above the limit; an
// unset limit leaves the set alone.
void LowerSpeedsToLimit(VSpeeds& speeds, int32_t limit);

// The restriction search: lowers spdRestriction while a condition of kind K
// and the degree, built with the lowered set, holds for (value, length).
template <class K>
void SearchRestriction(VBasicOverstep& overstep, uint64_t degree,
                       VSpeedStep step = VSpeedStep::Ladder)
{
    LowerSpeeds(overstep.spdRestriction, step, 0, [&](const VSpeeds& speeds)
                { return K(degree, speeds).Check(overstep.value, overstep.length); });
}

// The same while the condition of degree 3 or that of degree 4 holds.
template <class K> void SearchRestrictionDegree3Or4(VBasicOverstep& overstep)
{
    LowerSpeeds(overstep.spdRestriction, VSpeedStep::Ladder, 0,
                [&](const VSpeeds& speeds)
                {
                    return VAnyOfCondition<K, K>(K(3, speeds), K(4, speeds))
                        .Check(overstep.value, overstep.length);
                });
}

// --- Test-run sections (temporary restrictions for trial runs)

// Under "ЦП-617": on a test-run section (testrunKind not 0) a copy of the
// temporary speeds is lowered by 5 while the test holds and becomes the
// restriction when it differs from them; the comment "о" is added in any
// case there.
void ApplyTestRunOnTempSpeeds(VBasicOverstep& overstep, const VSpeedsTest& test);
// Under the other instructions: the temporary-restriction reasons 1, 3 to 7
// and 9 to 12 count as test runs (2 and 8 do not).
bool IsTestRunReason(int32_t reason);
// Where IsTestRunReason holds: spdRestriction lowered by 5 while the test
// holds, then the comment "о".
void ApplyTestRunOnRestriction(VBasicOverstep& overstep, const VSpeedsTest& test);

// --- Closeness to the upper bound of degree 2 and 3

// Degree 3: the degree-4 condition of kind K, built with spdRestriction,
// holds for one unit more.
template <class K> void SetCloseToUpperOneMore(VBasicOverstep& overstep)
{
    overstep.closeToUpper = K(4, overstep.spdRestriction).Check(overstep.value + 1, overstep.length);
}

// One row of the degree-2 closeness table: a passenger and a freight speed
// band and, per kind, the closed range of values that count as close.
struct VCloseToUpperRow
{
    SpeedRange passenger;
    SpeedRange freight;
    // Alignment waves of at most 20 m.
    VInterval rich;
    VInterval pit;
    VInterval distortion;
    VInterval level;
    // Alignment waves longer than 20 m.
    VInterval richLong;
};

// The four rows, searched in order.
std::span<const VCloseToUpperRow> CloseToUpperTable();

// Degree 2 by the table: the first row whose passenger band holds the
// passenger speed of spdPrk or whose freight band holds its freight speed;
// the value must lie in the column's range of that row; false when no row
// matches.
void SetCloseToUpperByTable(VBasicOverstep& overstep, VInterval VCloseToUpperRow::*column);
// Degree 2 by the norm: above ceil((lo + 3 hi) / 4 - 0.5) of the degree-2
// band [lo, hi]; false for a band that holds nothing (no norm applies).
void SetCloseToUpperByNorm(VBasicOverstep& overstep, const VInterval& degree2Norm);
// The deviation lies above ceil((lo + 3 hi) / 4 - 0.5) of the degree-2 band
// [lo, hi], the upper quarter; false for a band that holds nothing.
bool IsInUpperQuarter(double deviation, const VInterval& degree2Norm);

// --- Common comments
extern const wchar_t* const COMMENT_PRJ;          // "прж"
extern const wchar_t* const COMMENT_BRIDGE;       // "м"
extern const wchar_t* const COMMENT_TEST_RUN;     // "о"
extern const wchar_t* const COMMENT_SUBGRADE;     // "дз"
extern const wchar_t* const COMMENT_ZERO_LINE;    // "!"
extern const wchar_t* const COMMENT_INSULATED;    // "ис"
extern const wchar_t* const COMMENT_FREIGHT;      // "гр"
extern const wchar_t* const COMMENT_SWITCH_FRONT; // "стр.р"
extern const wchar_t* const COMMENT_SWITCH_FROG;  // "стр.к"
