/*
 * Returns marker lists to their not-loaded state and supplies a coordinate correction that
 * corrects nothing: Init always returns false, and Bind and Finish do no work.
 */
#include "calclib/coord_correction.h"

#include "o5flib/status_texts.h"

void VWayMarkerList::Unload()
{
    markers.Clear();
    flag = false;
    loaded = false;
    status = StatusText(STATUS_NOT_LOADED);
}

bool VCoordCorrection::Init(const VMarkerList&, VDataSet&)
{
    reason.clear();
    return false;
}

void VCoordCorrection::Reset(const VAprinfo&, double, double)
{
    markers.Clear();
}

void VCoordCorrection::Bind(const VCoordMarker&) {}

void VCoordCorrection::Finish() {}

void VCoordCorrection::Clear()
{
    markers.Clear();
    reason.clear();
}
