// Coordinate correction by track markers: finds the way markers of a ride,
// binds them to the a-priori information and derives corrections. The
// search and binding arrive with the ride conversion; until then Init
// answers false with an empty reason, and the rest keeps the model empty.
#pragma once

#include "calclib/coord_marker.h"
#include "o5flib/status_texts.h"

#include <string>

class VAprinfo;
class VDataSet;

// The way markers found in a ride.
class VWayMarkerList
{
public:
    bool IsLoaded() const { return loaded; }
    const std::wstring& GetStatus() const { return status; }
    bool flag = false;
    VMarkerList markers;
    void Unload();

private:
    bool loaded = false;
    std::wstring status = StatusText(STATUS_NOT_LOADED);
};

class VCoordCorrection
{
public:
    bool Init(const VMarkerList& wayMarkers, VDataSet& dataSet);
    void Reset(const VAprinfo& aprinfo, double from = -1, double to = -1);
    void Bind(const VCoordMarker& marker);
    void Finish();
    void Clear();
    const std::wstring& GetReason() const { return reason; }

private:
    VMarkerList markers;
    std::wstring reason;
};
