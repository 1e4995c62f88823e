// Editing a route of sections: opening a section at a point, closing it at a
// point of the same way, appending a whole way, removing and reversing.
// Each function answers the message for the operator, empty when the route
// changed as asked.
#pragma once

#include "rt/ride/start_ride_data.h"

#include <string>
#include <vector>

// Whether the route's last section waits for its end point.
bool IsRouteOpen(const std::vector<VRtRouteSection>& route);

// A point of the way: closes the open section when the way is the same,
// otherwise opens a new section there. A user point opening a section must
// lie inside the way's range.
std::wstring AddRoutePoint(std::vector<VRtRouteSection>& route,
                           const std::shared_ptr<VRtWayRecord>& way,
                           const std::shared_ptr<VWayPoint>& point);
// The whole way, from its begin to its end, unless a section is open.
std::wstring AddRouteWay(std::vector<VRtRouteSection>& route,
                         const std::shared_ptr<VRtWayRecord>& way);
void DeleteFirstRouteSection(std::vector<VRtRouteSection>& route);
// An open last section is removed; a closed one is opened again.
void DeleteLastRouteSection(std::vector<VRtRouteSection>& route);
void ReverseLastRouteSection(std::vector<VRtRouteSection>& route);
