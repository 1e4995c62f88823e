/*
 * Copies the data of a finished run into an overstep record in separate steps that a constructor
 * combines. FillRunPosition leads, because the way coordinate and the speeds are looked up at the
 * absCoord it sets.
 */
#include "calclib/oversteps/run_fields.h"

#include "calclib/aprinfo/aprinfo.h"
#include "calclib/oversteps/basic_overstep.h"

#include <algorithm>
#include <cmath>

void FillRunPosition(VBasicOverstep& record, const VExcess& run)
{
    // References into the run, valid only while it lives; front and back require at least one
    // point.
    const VPoint& first = run.GetPoints().front();
    const VPoint& last = run.GetPoints().back();
    const VPoint& middle = run.GetMiddlePoint();
    record.start = run.GetFrontCoord();
    record.end = run.GetBackCoord();
    record.dpp = middle.dpp;
    record.pprCode1 = middle.pprKadrCode;
    record.latitude = middle.latitude;
    record.longitude = middle.longitude;
    record.altitude = middle.altitude;
    record.start_dpp = first.dpp;
    record.start_latitude = first.latitude;
    record.start_longitude = first.longitude;
    record.start_altitude = first.altitude;
    record.end_dpp = last.dpp;
    record.end_latitude = last.latitude;
    record.end_longitude = last.longitude;
    record.end_altitude = last.altitude;
    record.absCoord = run.GetMiddleCoord();
}

void FillRunWayCoord(VBasicOverstep& record, const VAprinfo& aprinfo)
{
    record.wayCoord = aprinfo.GetRealCoord(record.absCoord);
}

void FillRunExtremes(VBasicOverstep& record, const VExcess& run)
{
    record.maxValue = run.GetMaxValue();
    record.minValue = run.GetMinValue();
}

double GetRangeLength(double start, double end)
{
    // 12.4 m gives 12, while 0.3 m rounds to 0 and is raised to 1, so a single-point run still has
    // a length.
    return std::max(1.0, std::floor(std::fabs(end - start) + 0.5));
}

void FillRunSpeeds(VBasicOverstep& record, const VAprinfo& aprinfo)
{
    // The lookup uses the nearest whole metre: 1234.5 asks for 1235.
    record.spdPrk = aprinfo.GetSpeeds(std::floor(record.absCoord + 0.5));
    record.spdRestriction = record.spdPrk;
}
