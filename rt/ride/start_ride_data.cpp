/*
 * Gathers what the start of a ride works from: the header facts of a recorded file, the route
 * section to be travelled and a text naming the data source. ReadHeader takes its facts from a
 * scanner that lives only for that call, and Clear returns them to the state of no file. A section
 * shares its way and end points through pointers and answers questions of direction and range from
 * them.
 */
#include "rt/ride/start_ride_data.h"

#include "baselib/log.h"
#include "calclib/aprinfo/aprinfo.h"
#include "o5flib/inm_file_scanner.h"

#include <cmath>

VRtInmFileInfo::VRtInmFileInfo() : recordDate(static_cast<int64_t>(0)) {}

// False means the file did not open, and the fields keep their earlier values. True only means the
// header was read: a file that is not made of frames also gives true, with the reason in refusal,
// so callers must check both.
bool VRtInmFileInfo::ReadHeader()
{
    VInmFileScanner scanner;
    if (!scanner.Open(fileName.GetFullPath()))
        return false;

    fileStatus = scanner.GetFileTimes();
    version = static_cast<int32_t>(scanner.GetVersion());
    const VInmFrameInfo& first = scanner.GetFirstFrame();
    const VInmFrameInfo& last = scanner.GetLastFrame();
    firstIndex = static_cast<int64_t>(first.index);
    lastIndex = static_cast<int64_t>(last.index);
    firstCoord = first.coordinate;
    lastCoord = last.coordinate;
    recordDate = VDateTime(scanner.GetRecordTime());
    // A file without a valid frame (both indices -1) or with one has no step.
    const int64_t frames = std::llabs(lastIndex - firstIndex);
    // Frames 100 to 1100 running from 5000 m down to 4500 m give 500 / 1000 = 0.5 m; the step is
    // positive in either direction.
    metresPerFrame =
        frames > 0 ? std::fabs(lastCoord - firstCoord) / static_cast<double>(frames) : 0.0;
    beginCoord = firstCoord;
    endCoord = lastCoord;
    meanSpeed = 0;
    refusal.clear();
    // A file too short for one frame is refused below as unknown.
    if (scanner.GetSampled() > 0 && !scanner.IsFrameFile())
    {
        refusal = L"Файл не является файлом кадров INM: кадры найдены в " +
                  std::to_wstring(scanner.GetSampledFrames()) + L" из " +
                  std::to_wstring(scanner.GetSampled()) + L" проверенных мест файла";
        VLogMessage(2) << fileName.GetName() << L": " << refusal;
    }

    VLogMessage(3) << fileName.GetName() << L": " << (inmx ? L"INMX; " : L"INM; ") << L"вер. "
                   << version << L", " << scanner.GetFrameCount() << L" кадров, "
                   << L"расшифровка с #" << firstIndex << L" (" << firstCoord << L" м) " << L"до #"
                   << lastIndex << L" (" << lastCoord << L" м)";
    return true;
}

// Keeps fileName; the indices become -1, as for a file without a valid frame.
void VRtInmFileInfo::Clear()
{
    recordDate = VDateTime(static_cast<int64_t>(0));
    fileStatus = FileTimes();
    inmx = 0;
    version = -1;
    firstCoord = lastCoord = 0;
    firstIndex = lastIndex = -1;
    metresPerFrame = 0;
    beginCoord = endCoord = 0;
    meanSpeed = 0;
    refusal.clear();
}

VRtRouteSection::VRtRouteSection()
    : VRtRouteSection(std::make_shared<VRtWayRecord>(), std::make_shared<VWayPoint>(),
                      std::make_shared<VWayPoint>())
{
}

VRtRouteSection::VRtRouteSection(std::shared_ptr<VRtWayRecord> way,
                                 std::shared_ptr<VWayPoint> start, std::shared_ptr<VWayPoint> end)
    : way(std::move(way)), start(std::move(start)), end(std::move(end)),
      aprinfo(std::make_shared<VAprinfo>())
{
}

// kmDirection is zeroed by hand because moving an integer only copies it. The source is left with
// null points, for which GetKmDirection gives 0 and Contains false.
VRtRouteSection::VRtRouteSection(VRtRouteSection&& other) noexcept
    : way(std::move(other.way)), start(std::move(other.start)), end(std::move(other.end)),
      kmDirection(std::exchange(other.kmDirection, 0)), aprinfo(std::move(other.aprinfo)),
      rideId(std::move(other.rideId)), database(std::move(other.database))
{
}

VRtRouteSection& VRtRouteSection::operator=(VRtRouteSection&& other) noexcept
{
    if (this != &other)
    {
        way = std::move(other.way);
        start = std::move(other.start);
        end = std::move(other.end);
        kmDirection = std::exchange(other.kmDirection, 0);
        aprinfo = std::move(other.aprinfo);
        rideId = std::move(other.rideId);
        database = std::move(other.database);
    }
    return *this;
}

// A direction set explicitly wins over the order of the points.
int32_t VRtRouteSection::GetKmDirection() const
{
    if (kmDirection != 0)
        return kmDirection;
    if (!start || !end)
        return 0;
    return CompareWayCoord(end->coord, start->coord);
}

bool VRtRouteSection::Contains(const VWayCoord& x) const
{
    if (!start || !end)
        return false;
    // With kmDirection 0, a section from km 20 to km 10 compares as decreasing, so low is its end
    // and km 15 lies inside. A nonzero kmDirection must agree with the points, or the bounds swap
    // and nothing between them matches.
    const bool increasing =
        kmDirection == 1 || (kmDirection == 0 && CompareWayCoord(end->coord, start->coord) > 0);
    const VWayCoord& low = increasing ? start->coord : end->coord;
    const VWayCoord& high = increasing ? end->coord : start->coord;
    return CompareWayCoord(low, x) <= 0 && CompareWayCoord(x, high) <= 0;
}

VRtStartRideData::VRtStartRideData()
{
    rideDate.SetCurrentTime();
}

std::wstring VRtStartRideData::GetSourceDescription(bool shortForm) const
{
    if (dataSource == SOURCE_NETWORK)
        return L"сеть";
    if (shortForm)
        return L" файл [" + inmFile.fileName.GetName() + L"]";
    // Both end frames count: 100 to 1100 is 1001.
    return L" файл [" + inmFile.fileName.GetFullPath() + L"] " +
           std::to_wstring(inmFile.lastIndex - inmFile.firstIndex + 1) + L" кадров";
}
