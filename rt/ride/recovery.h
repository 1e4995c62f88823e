// Rides that a process left in its ride folders when it ended without
// converting them (killed, crashed, the power gone): at start-up they are
// found and turned into measurement files the way the end of a ride does.
//
// A ride folder "lavesta.<pid>.<index>" (or one moved aside by the store,
// "lavesta.<pid>.<index>.<n>") belongs to the process of that id while that
// process runs this program; any other folder of that form has no owner.
// Runs on the user-interface thread before this process opens a ride, so a
// folder named with this process's own id is a leftover of an earlier
// process that had the same id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VOrphanedRideFolder
{
    // Full path of the folder.
    std::wstring path;
    uint64_t processId = 0;
    uint64_t index = 0;
    // The number of a folder moved aside, 0 for the folder itself.
    uint64_t aside = 0;
};

// The ride folders of the temp folder whose process is not running this
// program, by process id, index and number moved aside.
std::vector<VOrphanedRideFolder> FindOrphanedRideFolders();

struct VRecoveredRide
{
    std::wstring folder;
    // The measurement file (its intended path when it was not written).
    std::wstring file;
    uint32_t frames = 0;
    bool written = false;
};

// Converts every orphaned ride folder into a measurement file in
// targetFolder (in fallbackFolder when the file cannot be created there),
// whether or not its ride was finalised: an unfinished ride gives the
// frames its folder holds. Logs each folder found and what became of it; a
// converted folder is removed, any other one is kept and named in the log.
std::vector<VRecoveredRide> RecoverOrphanedRides(const std::wstring& targetFolder,
                                                 const std::wstring& fallbackFolder);
