// One program per configuration folder. The first program holds an advisory
// lock (flock) on a file of that folder for its whole life and writes its
// process id into it; a second program finds the lock held, reads the first
// one's id and tells the operator what it cannot do beside it: the track
// database (the embedded engine lets one process open it), the ports of the
// coordinate server and of the control messages, and the unfinished rides
// of the folder (they belong to the program that records them). The lock
// goes with the process, however it ends.
#pragma once

#include "baselib/platform/file_system.h"

#include <cstdint>
#include <string>

class VRtInstanceLock
{
public:
    // Opens (creating it when missing) and locks the file at the path. A
    // file that cannot be opened or locked for another reason than a
    // running program counts as held by this one: nothing is known against
    // running.
    explicit VRtInstanceLock(const std::wstring& path);
    ~VRtInstanceLock();
    VRtInstanceLock(const VRtInstanceLock&) = delete;
    VRtInstanceLock& operator=(const VRtInstanceLock&) = delete;

    // Another program holds the lock.
    bool IsAnotherRunning() const { return anotherRunning; }
    // The process id that program wrote; 0 when it cannot be read.
    long GetOtherProcess() const { return otherProcess; }

private:
    platform::VFileLock lock;
    bool anotherRunning = false;
    long otherProcess = 0;
};

// The operator's text about a second program: the running one's process id
// (0: not known) and the ports it holds.
std::wstring AnotherProgramText(long process, uint16_t coordServerPort, uint16_t controlPort);
