#include "rt/rt_utils.h"

#include "baselib/folders.h"
#include "baselib/text.h"

#include <wx/fileconf.h>
#include <wx/log.h>

#include <malloc.h>

int32_t ReadAppearance()
{
    return ReadAppearance(VFolders::Instance().GetConfigFolder());
}

int32_t ReadAppearance(const VFileName& folder)
{
    const VFileName file(folder, L".ui");
    if (!file.Exists())
        return 0;
    // A damaged file is no reason to bother anyone at start-up.
    wxLogNull quiet;
    wxFileConfig config(wxEmptyString, wxEmptyString, wxString(file.GetFullPath()), wxEmptyString,
                        wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
    long value = 0;
    if (!config.Read(wxT("appearance"), &value, 0L))
        return 0;
    return static_cast<int32_t>(value);
}

void LimitAllocatorArenas()
{
    // A ride runs some twenty threads, and the C library gives each thread
    // that allocates an arena of its own (up to eight a core). What a block
    // freed into one arena leaves is reused only by that arena's threads,
    // while frames and their parts are made on one thread and freed on
    // another; over a long ride each arena settles at its own high-water
    // mark, and the resident size of a ride rose some 25-30 MB above that
    // of a short one within 150 km. Four arenas keep the spare memory in few
    // places, and a replay's ride took no longer with them.
    mallopt(M_ARENA_MAX, 4);
}

bool StartSockets()
{
    return true;
}

bool StopSockets()
{
    return true;
}
