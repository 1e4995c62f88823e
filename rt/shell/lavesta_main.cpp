// The entry of the live program.
#include "rt/shell/app.h"

#include "baselib/platform/allocator.h"

#include <wx/debug.h>
#include <wx/log.h>

wxIMPLEMENT_APP_NO_MAIN(VRtApp);

int main(int argc, char** argv)
{
    LimitAllocatorArenas();
    // A failed toolkit assertion neither stops nor shows anything.
    wxSetAssertHandler(nullptr);
    wxLog::SetLogLevel(wxLOG_Info);
    const int code = wxEntry(argc, argv);
    return code == -1 && VRtApp::initExitCode >= 0 ? VRtApp::initExitCode : code;
}
