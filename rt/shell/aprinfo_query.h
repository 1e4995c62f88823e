// The way-sections statement of the a-priori check report: which stretch of
// which way the report templates are run over. The templates paste it into
// their own statements as SQL, so every code in it is a quoted literal.
#pragma once

#include "rt/shell/way_list.h"

#include <string>

class VRtRouteSection;

// One way from the section's start to its end point (metres with the
// fraction dropped); empty when the section has no way or no points.
std::wstring MakeWaySectionQuery(const VRtRouteSection& section);

// One part per way of the list, in order, joined by "union ", each from the
// way's start to its end; empty for an empty list.
std::wstring MakeWayListQuery(const VRtWayList& ways);
