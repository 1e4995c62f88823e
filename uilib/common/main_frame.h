// The application's main window, as the library's windows see it.
#pragma once

class wxWindow;

// Set by the main frame when it is constructed, null before (and in tests
// unless they set it). Parent of the progress window, refreshed with it.
extern wxWindow* theMainFrame;
