// The fixed Russian words for railway positions, directions, rail sides and
// ride kinds, so that every list, report and file writes them alike.
//
// Directions and sides are -1 and 1; any other value is "not determined".
// Ride kinds are 0..4.
#pragma once

#include "baselib/way_coord.h"

#include <string>

// "12 км 346 м": the metres rounded half away from zero.
std::wstring WayCoordToString(const VWayCoord& coord);
// "12 км 0 м - 13 км 1000 м".
std::wstring WayRangeToString(const VWaySection& range);

std::wstring KmDirectionToString(int direction);
std::wstring MoveDirectionToString(int direction);
std::wstring SideToString(int side);
std::wstring SideToShortString(int side);
std::wstring RideTypeToString(int rideType);
std::wstring RideTypeToShortString(int rideType);

// True when one code is 1 and the other -1.
bool IsOppositeSide(int a, int b);
// -1 and 1 swap; anything else is negated too (0 stays 0).
int OppositeSide(int side);
