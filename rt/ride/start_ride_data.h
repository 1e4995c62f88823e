// What a ride is started with: the data source (network or a recorded
// frame file), the route of one or more sections, the date, the start point
// and a copy of the live settings. The start-ride dialog and the
// control-message handler fill it; the ride controller reads it.
#pragma once

#include "baselib/date_time.h"
#include "baselib/file_name.h"
#include "baselib/way_coord.h"
#include "dblib/database_entry.h"
#include "rt/ride/id.h"
#include "rt/rt_config.h"
#include "rt/ride/way_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VAprinfo;

// Data sources of a ride.
enum VRtDataSource : int32_t
{
    SOURCE_NETWORK = 0,
    SOURCE_INM_FAST = 1,     // "Файл INM (Быстрый перегон)"
    SOURCE_INM_SIMULATE = 2, // "Файл INM (Имитация поездки)"
};

// The replayed frame file and its summary.
class VRtInmFileInfo
{
public:
    VRtInmFileInfo();

    VFileName fileName;
    VDateTime recordDate;
    FileTimes fileStatus;
    uint8_t inmx = 0;
    int32_t version = -1;
    double firstCoord = 0;
    double lastCoord = 0;
    int64_t firstIndex = -1;
    int64_t lastIndex = -1;
    double metresPerFrame = 0;
    // The replay range; the start-ride dialog may narrow it.
    double beginCoord = 0;
    double endCoord = 0;
    // Metres per second over the recording; 0 when no frame times are known.
    double meanSpeed = 0;
    // Why the file is refused for a ride (in the operator's words), empty
    // when it holds frames.
    std::wstring refusal;

    // Reads the summary of fileName and logs one line about it; false, with
    // nothing changed, when the file cannot be read. A file that reads but
    // holds no frames gives true with the refusal set.
    bool ReadHeader();
    // Forgets the summary (the file name stays): indices -1, coordinates,
    // step and speed 0, version -1, date 0, INMX off.
    void Clear();
};

// One section of a route.
class VRtRouteSection
{
public:
    // A new way record and two new points (of kind 7).
    VRtRouteSection();
    VRtRouteSection(std::shared_ptr<VRtWayRecord> way, std::shared_ptr<VWayPoint> start,
                    std::shared_ptr<VWayPoint> end);
    VRtRouteSection(const VRtRouteSection&) = default;
    VRtRouteSection& operator=(const VRtRouteSection&) = default;
    // Takes every field over and leaves the source empty.
    VRtRouteSection(VRtRouteSection&& other) noexcept;
    VRtRouteSection& operator=(VRtRouteSection&& other) noexcept;

    std::shared_ptr<VRtWayRecord> way;
    std::shared_ptr<VWayPoint> start;
    std::shared_ptr<VWayPoint> end;
    // 0: from the points; 1 increasing; -1 decreasing.
    int32_t kmDirection = 0;
    std::shared_ptr<VAprinfo> aprinfo;
    VRtRideId rideId;
    VDatabaseEntry database;

    // The override when set, else 1, -1 or 0 as the end lies after, before
    // or on the start.
    int32_t GetKmDirection() const;
    // Whether x lies between the points (both inclusive) in the section's
    // direction; false when a point is missing.
    bool Contains(const VWayCoord& x) const;
};

class VRtStartRideData
{
public:
    VRtStartRideData();

    // "xml" or "json" for a ride started by a control message of that form.
    std::wstring protocol;
    int32_t dataSource = SOURCE_NETWORK;
    VRtInmFileInfo inmFile;
    // Now, at construction.
    VDateTime rideDate;
    VWayCoord startPoint;
    // 0: taken from the route; otherwise +1 or -1.
    int32_t kmDirection = 0;
    // 0 a main way, 1 a route, 2 a station way.
    int32_t waySelectionMode = 0;
    std::vector<VRtRouteSection> route;
    // 0..4 (RideTypeToString).
    int32_t rideType = 0;
    // The route file last loaded or saved: the profile folder, no name.
    VFileName routeFile;
    // The DFX file a control message names.
    VFileName dfxFile;
    std::wstring shiftChief;
    VRtConfig settings;

    // "сеть" for the network; " файл [name]" short, " файл [path] N кадров" long.
    std::wstring GetSourceDescription(bool shortForm) const;
};
