// Rides that a process left in its ride folders when it ended without
// converting them (killed, crashed, the power gone): at start-up they are
// found and turned into measurement files the way the end of a ride does.
//
// A ride folder "lavesta.<pid>.<index>" (or one moved aside by the store,
// "lavesta.<pid>.<index>.<n>") belongs to the process of that id while that
// process runs this program; any other folder of that form has no owner.
// Runs on the user-interface thread before this process opens a ride, so a
// folder named with this process's own id is a leftover of an earlier
// process that had the same id: it is converted, and when it stays it is
// renamed, so that the rides of this process never take it for theirs.
//
// A raw folder is removed only when the measurement file written from it
// holds every frame of every per-frame file and was read back. When the
// files end at different lengths the file holds the frames all of them
// hold, and the folder is kept aside as "<name>.kept" (never converted
// again, never taken by a ride). A folder whose conversion wrote no file
// stays for the next start, under "lavesta.<pid>.<index>.<n>" when it
// carried this process's id.
//
// Two processes starting at once take turns: the conversion runs under an
// exclusive lock on the file "lavesta.recovery.lock" of the temp folder,
// which the second waits on and then finds the orphans the first left.
#pragma once

#include <cstdint>
#include <functional>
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
    // The file holds the whole ride, was read back and the folder is gone.
    bool written = false;
    // The file was written, with fewer frames than the raw folder holds.
    bool partial = false;
    // Where the raw folder is now; empty when it was removed.
    std::wstring kept;
    // The conversion's text for the operator: why not all or nothing was
    // converted; empty for a whole ride.
    std::wstring message;
};

// Converts every orphaned ride folder into a measurement file in
// targetFolder (in fallbackFolder when the file cannot be created there),
// whether or not its ride was finalised: an unfinished ride gives the
// frames its folder holds. Logs each folder found and what became of it; a
// converted folder is removed, any other one is kept and named in the log.
//
// Each ride goes to the rides folder of the database it was recorded on
// (its folder's file "ridesFolder"), to targetFolder when that is unknown
// or gone (logged). step, when given, is called before each folder with
// its number from 0, the number of folders and the folder; false ends the
// conversion there: the folders not converted stay whole for the next
// start (those of this process's id renamed), and are not listed.
using VRecoveryStep =
    std::function<bool(size_t number, size_t count, const std::wstring& folder)>;
std::vector<VRecoveredRide> RecoverOrphanedRides(const std::wstring& targetFolder,
                                                 const std::wstring& fallbackFolder,
                                                 const VRecoveryStep& step = {});

// The operator's text of what the conversion did: each ride, its file or
// why not all or nothing was converted, and where a raw folder stays.
std::wstring DescribeRecoveredRides(const std::vector<VRecoveredRide>& rides);
