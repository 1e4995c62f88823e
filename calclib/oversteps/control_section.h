// Control sections: stretches on which the car tests its own measuring
// channels. A window collects the values of one channel over one section;
// when the section ends its owner turns a window with enough valid points
// into the mean and the standard-deviation records (ControlSectionHelper)
// and empties it. The canting and inclination (NPK) detectors collect the
// values measured on switches into a buffer and turn it into one control
// record of the rail's side (MakeControlCantingOverstep,
// MakeControlNPKOverstep), emptying the buffer afterwards.
#pragma once

#include "baselib/points.h"
#include "calclib/oversteps/overstep_lists.h"

#include <cstdint>
#include <deque>

class VSituation;

// The values of one channel over one control section.
struct VControlSectionWindow
{
    // The parameter whose control-section norm applies (31 gauge, 29
    // level, ...).
    int32_t dataType = 0;
    // Type codes of the mean and of the standard-deviation record.
    int32_t meanType = 0;
    int32_t deviationType = 0;
    // One point per frame.
    std::deque<VPoint> values;
};

// More than 10 of the window's points carry no corrupt flag.
bool IsMostlyValid(const VControlSectionWindow& window);

// The mean record of the window's points and, when FORCE_CONTROL_SECTION_SKO
// (".debug") is set or its norm is not 0, the standard-deviation record;
// each is logged at debug level as "<way coordinate> <short name>
// <value>/<norm>". The window is left as it is. Raises what the record's
// constructor raises (a data type without control-section norms).
std::deque<VBasicOverstepPtr> ControlSectionHelper(const VControlSectionWindow& window,
                                                   const VSituation& situation);

// The control record of a buffer of canting (NPK) values of the rail on the
// side (-1 left, else right): from the first to the last point, at the
// larger end less 1 m, the P-square median of the values / 100 to two
// decimals, type 10001 or 10002 (10003 or 10004); no a-priori attributes
// but the car orientation and the movement direction. An empty buffer
// raises std::out_of_range.
VBasicOverstepPtr MakeControlCantingOverstep(const std::deque<VPoint>& buffer, int32_t side,
                                             const VSituation& situation);
VBasicOverstepPtr MakeControlNPKOverstep(const std::deque<VPoint>& buffer, int32_t side,
                                         const VSituation& situation);
