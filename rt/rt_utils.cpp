/*
 * Reads the appearance number from a small settings file, giving 0 when there is none, and answers
 * true for socket start-up and clean-up without doing any work.
 */
#include "rt/rt_utils.h"

#include "baselib/folders.h"
#include "baselib/text.h"

#include <wx/fileconf.h>
#include <wx/log.h>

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
    // Any number is passed on; VRtApp::ApplyAppearance acts on 1 and 2 only.
    return static_cast<int32_t>(value);
}

bool StartSockets()
{
    return true;
}

bool StopSockets()
{
    return true;
}
