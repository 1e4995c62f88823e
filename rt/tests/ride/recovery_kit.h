// A ride recorded through the ride store by a child process that the test
// kills: the frames it writes, the child, and what it reports.
#pragma once

#include "rt/ride/id.h"
#include "rt/ride/store.h"

#include "baselib/date_time.h"
#include "baselib/file_name.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/live/parameter.h"

#include <cstdint>
#include <type_traits>

#include <csignal>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace recoverykit
{
// Frame i of the ride the children record: values that name the frame.
inline VRtParameter RecoveryFrame(uint32_t i)
{
    VRtParameter f;
    f.ForEachChannel(
        [&](const char*, auto& c)
        {
            c.value = static_cast<std::decay_t<decltype(c.value)>>(i % 89 + 1);
            c.corrupt = c.handCorrupt = false;
        });
    f.frameNumber = i;
    f.absCoord = 7000.0 + 0.25 * i;
    f.wayPassed = 0.25 * i;
    f.speed = 40.0f + static_cast<float>(i % 11);
    f.level.value = static_cast<float>(i);
    f.dpp = static_cast<int32_t>(3 * i);
    f.buttonFlags.Clear();
    f.rfidLabel = 0;
    return f;
}

// Opens a section of the test rides' way (direction 11001, track 1).
inline void OpenRecoverySection(VRtRideStore& store, const VRtRideId& id)
{
    VAprinfo apr;
    apr.dirCode = L"11001";
    apr.wayName = L"1";
    store.OpenSection(apr, L"", L"", L"", VFileName(L"/routes/a.dfx"),
                      VDateTime(int64_t(1700000000)), 2, id);
}

// What the child said last: frames handed to the store, and of them the
// frames its writer had completed.
struct RecoveryReport
{
    uint32_t handed = 0;
    uint32_t written = 0;
};

// A child recording a ride through the ride store: it reports after every
// frame and, after `frames` frames, waits for its end on `hold`.
inline pid_t StartRecoveryChild(uint32_t frames, int report[2], int hold[2])
{
    if (pipe(report) != 0 || pipe(hold) != 0)
        return -1;
    const pid_t child = fork();
    if (child != 0)
    {
        close(report[1]);
        close(hold[0]);
        return child;
    }
    close(report[0]);
    close(hold[1]);
    VRtRideStore store;
    OpenRecoverySection(store, VRtRideId(L"mach", L"guid", L"frag"));
    RecoveryReport said;
    if (write(report[1], &said, sizeof said) != sizeof said)
        _exit(3);
    for (uint32_t i = 0; i < frames; ++i)
    {
        store.WriteFrame(RecoveryFrame(i));
        said = {i + 1, static_cast<uint32_t>(store.GetSection(0).GetWrittenFrames())};
        if (write(report[1], &said, sizeof said) != sizeof said)
            _exit(3);
    }
    char byte = 0;
    while (read(hold[0], &byte, 1) > 0)
    {
    }
    _exit(0);
}

inline bool ReadRecoveryReport(int fd, RecoveryReport& said)
{
    return read(fd, &said, sizeof said) == static_cast<ssize_t>(sizeof said);
}

// A ride child killed (SIGKILL) once it reported killAt frames handed to its
// store and at least `written` of them completed by its writer (or all
// `frames` handed), and reaped; it runs on past that point while the kill is
// on its way.
struct KilledRide
{
    pid_t pid = -1;
    // What it said last; handed 0 when it said nothing.
    RecoveryReport last;
    bool killed = false;
    bool opened = false;
};

inline KilledRide KillRideAt(uint32_t killAt, uint32_t frames, uint32_t written = 0)
{
    KilledRide ride;
    int report[2], hold[2];
    ride.pid = StartRecoveryChild(frames, report, hold);
    if (ride.pid <= 0)
        return ride;
    while (ReadRecoveryReport(report[0], ride.last))
    {
        ride.opened = true;
        if ((ride.last.handed >= killAt && ride.last.written >= written) ||
            ride.last.handed >= frames)
            break;
    }
    kill(ride.pid, SIGKILL);
    int status = 0;
    ride.killed = waitpid(ride.pid, &status, 0) == ride.pid && WIFSIGNALED(status) &&
                  WTERMSIG(status) == SIGKILL;
    for (RecoveryReport more; ReadRecoveryReport(report[0], more);)
        ride.last = more;
    close(report[0]);
    close(hold[1]);
    return ride;
}
} // namespace recoverykit
