// The way list of the start-of-ride dialog: every way of the track database
// with its km range and, when routes are built, the points at which a route
// section may begin or end (a user point, the way's start and end, the
// switches and the station sections valid today). The main frame keeps the
// list between openings of the dialog.
#pragma once

#include "rt/ride/way_records.h"

#include <memory>
#include <string>
#include <vector>

class VIBDatabase;
class VProgressInterface;

// One station section: its name and code and the points of its start
// (kind 1), axis (kind 2) and end (kind 3), each carrying the name and code.
class VRtStation
{
public:
    VRtStation(const std::wstring& name, const std::wstring& code, const VWayCoord& start,
               const VWayCoord& axis, const VWayCoord& end);

    std::wstring name;
    std::wstring code;
    std::shared_ptr<VWayPoint> start;
    std::shared_ptr<VWayPoint> axis;
    std::shared_ptr<VWayPoint> end;
};

// One way of the list. Moving leaves the source with empty pointers and
// empty lists.
class VRtWayEntry
{
public:
    VRtWayEntry() = default;
    VRtWayEntry(VRtWayEntry&& other) noexcept;
    VRtWayEntry& operator=(VRtWayEntry&& other) noexcept;
    VRtWayEntry(const VRtWayEntry&) = delete;
    VRtWayEntry& operator=(const VRtWayEntry&) = delete;

    std::shared_ptr<VRtWayRecord> way;
    // The way's GetDescription, made once by the loader: the dialog's trees
    // show it at every opening.
    std::wstring description;
    // Kind 6 at 0 km 0 m.
    std::shared_ptr<VWayPoint> userPoint;
    // Kind 0 at the way's start, kind 5 at its end.
    std::shared_ptr<VWayPoint> wayStart;
    std::shared_ptr<VWayPoint> wayEnd;
    std::vector<std::shared_ptr<VRtStation>> stations;
    // Points of kind 4.
    std::vector<std::shared_ptr<VWayPoint>> switches;
    // Every point of the way: the user point, the way's start and end, then
    // the switches and the station points in the order they were added.
    std::vector<std::shared_ptr<VWayPoint>> points;
    // The texts the dialog's points tree shows under the way, made once by
    // the loader (MakePointTexts) like the description.
    std::vector<std::wstring> pointTexts;
};

// The points tree's texts of a way in the tree's order: the way's start,
// each switch, each station (its title, then its start, axis and end), the
// way's end; nothing for a missing end.
std::vector<std::wstring> MakePointTexts(const VRtWayEntry& entry);

using VRtWayList = std::vector<VRtWayEntry>;

// Fills the list from the database in one read transaction (rolled back):
// the ways always; with buildRoutes also the points, the switches and the
// station sections whose periods hold today (strictly: a period starting or
// ending today does not), each with its point texts. Reports its steps
// when progress is given and logs the seconds of each. Any error of the
// database is thrown, and the list is then left empty, so that nobody takes
// a partial list for a whole one.
void LoadWayList(VIBDatabase& database, bool buildRoutes, VProgressInterface* progress,
                 VRtWayList& list);
