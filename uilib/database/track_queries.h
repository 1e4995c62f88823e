// The statements of the track-structure trees and of their ride lists.
//
// The trees read their lower levels with the Load statements, whose values
// are bound. A selection in a tree yields three texts for the window that
// owns the tree: the way-section query (which stretches of which ways the
// choice covers, with their absolute coordinates), the ride query (the rides
// over those stretches) and the list's title. These queries stay texts, so
// every text value in them is an SQL literal (SqlQuote) and every number is
// written from a numeric value.
#pragma once

#include "dblib/ib_database.h"
#include "uilib/database/section_selection.h"

#include <ctime>
#include <string>

// The road filter that stands for every road.
extern const wchar_t* const ALL_ROADS;

struct VBoundStatement
{
    std::wstring text;
    VIBValues values;
};

// The distances of a road: code, name, kind name.
VBoundStatement RoadDistantionsStatement(const std::wstring& roadCode);
// The sections of a distance in the latest period of each way: direction
// code, way code, start km, start m, end km, end m.
VBoundStatement RoadDistantionSectionsStatement(const std::wstring& roadCode,
                                                const std::wstring& distantionCode);
// The ways of a direction on every road (ALL_ROADS) or on the road of that
// name: way code, start km, start m, end km, end m, start date, end date.
VBoundStatement DirectionWaysStatement(const std::wstring& directionCode,
                                       const std::wstring& roadFilter);
// The distance sections inside a way's span and validity period: distance
// code, name, start km, start m, end km, end m, distance kind name.
VBoundStatement WayDistantionSectionsStatement(const std::wstring& directionCode,
                                               const std::wstring& wayCode,
                                               const VSectionBounds& way, const std::tm& startDate,
                                               const std::tm& endDate,
                                               const std::wstring& roadFilter);
// The parks of a station: name.
VBoundStatement StationParksStatement(const std::wstring& stationCode);
// The ways of a park of a station: code.
VBoundStatement ParkWaysStatement(const std::wstring& parkName, const std::wstring& stationCode);

struct VRideListQueries
{
    std::wstring sections;
    std::wstring rides;
    std::wstring title;
};

// Every way of the database; title "Вся БД".
VRideListQueries WholeDatabaseQueries();
// The condition on d.enu_dir_type_id of a way-kind item (kind 1 station
// ways, else main ways) or of a direction (kind 1 or 2 station ways).
std::wstring WayKindCondition(int32_t kind);
std::wstring DirectionKindCondition(int32_t kind);
// The kind that a way-kind item or a direction stores in the selection.
int32_t WayKindSelectionKind(int32_t kind);
int32_t DirectionSelectionKind(int32_t kind);

// Direction tree: a way kind, a direction, a way, a distance section of a way.
VRideListQueries WayKindQueries(int32_t kind);
VRideListQueries DirectionQueries(const std::wstring& directionCode, const std::wstring& condition);
VRideListQueries WayQueries(const std::wstring& directionCode, const std::wstring& wayCode,
                            const std::wstring& condition, const VSectionBounds& way);
VRideListQueries WaySectionQueries(const std::wstring& directionCode, const std::wstring& wayCode,
                                   const std::wstring& condition, const VSectionBounds& section);

// Road tree: a road, a distance, a distance section.
VRideListQueries RoadQueries(const std::wstring& roadCode, const std::wstring& roadName);
VRideListQueries DistantionQueries(const std::wstring& roadCode, const std::wstring& roadName,
                                   const std::wstring& kindName,
                                   const std::wstring& distantionCode);
VRideListQueries DistantionSectionQueries(const std::wstring& roadName,
                                          const std::wstring& kindName,
                                          const std::wstring& distantionCode,
                                          const VTreeItemRecord& section);

// Section group tree: a whole group (no sections: queries without rows),
// one section of a group.
VRideListQueries GroupQueries(const VSectionSelection& group);
VRideListQueries GroupSectionQueries(const VSectionSelection& group,
                                     const VTreeItemRecord& section);

// The labels of the tree items.
std::wstring WayItemLabel(const std::wstring& wayCode, const VSectionBounds& bounds);
// Metres as "%d" (truncated) and as "%0.0f" (nearest).
std::wstring MetresTruncated(double metres);
std::wstring MetresRounded(double metres);
