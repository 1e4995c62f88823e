// The steps shared by the constructors of the oversteps that the data set
// computes from finished runs: position (R1), way coordinate (R2), extremes
// (R3), length (R4) and speeds (R5). Fields a step does not name keep what
// they hold; the time is never set.
#pragma once

#include "baselib/search_records.h"

class VAprinfo;
class VBasicOverstep;

// start and end from the first and last point; frame counter, rail-profile
// frame code and GNSS position from the middle point, the first and the last
// point; absCoord the middle of the first and last coordinate. The run must
// not be empty.
void FillRunPosition(VBasicOverstep& record, const VExcess& run);
// wayCoord at absCoord.
void FillRunWayCoord(VBasicOverstep& record, const VAprinfo& aprinfo);
// maxValue and minValue of the run.
void FillRunExtremes(VBasicOverstep& record, const VExcess& run);
// max(1, whole metres of |end - start| to nearest).
double GetRangeLength(double start, double end);
// spdPrk at the whole metre of absCoord, spdRestriction a copy, spdTemp
// left empty.
void FillRunSpeeds(VBasicOverstep& record, const VAprinfo& aprinfo);
