/*
 * Defines the one shared main window pointer, null until it is assigned.
 */
#include "uilib/common/main_frame.h"

wxWindow* theMainFrame = nullptr;
