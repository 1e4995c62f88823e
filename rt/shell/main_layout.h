// The panes of the main window and their three arrangements: compact for
// small screens, standard, and expanded for wide screens, chosen once at
// start-up; and the column widths of the lists kept in ".rtgeometry".
#pragma once

#include <string>
#include <vector>

class VMultiData;
class VRtAprInfoPanel;
class VLogViewer;
class VRtCtrlAreaList;
class VRtKmList;
class VRtOvrList;
class VRtParamInfoPanel;
class VRtRideInfoPanel;
class VRtZazorList;
class wxConfigBase;
class wxNotebook;
class wxPanel;
class wxSizer;
class wxWindow;

enum VRtLayout
{
    LAYOUT_COMPACT = 0,
    LAYOUT_STANDARD = 1,
    LAYOUT_EXPANDED = 2
};

// Window ids of the panes.
enum
{
    ID_OVR_MAIN = 127,
    ID_OVR_ADD = 128,
    ID_OVR_EXPRESS = 129,
    ID_OVR_EXPRESS_ADD = 130,
    ID_KM_LIST = 131,
    ID_ZAZOR_LIST = 132,
    ID_CTRL_AREAS = 133,
    ID_LOG_VIEW = 114
};

// Compact when CompactMode is on or the screen is narrower than 1280
// points, expanded when ExpandedMode is on and the screen is 1920 wide or
// more, standard else. A forced choice is logged at level 2.
VRtLayout ChooseLayout(bool compactMode, bool expandedMode, int screenWidth);

// The panes of the main window (children of its notebooks; the toolkit
// owns them).
struct VRtPanes
{
    VRtOvrList* ovrMain = nullptr;
    VRtOvrList* ovrAdd = nullptr;
    VRtOvrList* ovrExpress = nullptr;
    VRtOvrList* ovrExpressAdd = nullptr;
    VRtCtrlAreaList* ctrlAreas = nullptr;
    VRtKmList* kmList = nullptr;
    VRtZazorList* zazorList = nullptr;
    VRtRideInfoPanel* rideInfo = nullptr;
    VRtParamInfoPanel* paramInfo = nullptr;
    VRtAprInfoPanel* aprInfo = nullptr;
    VLogViewer* logView = nullptr;
    // In the order of the layout: upper row first, left to right.
    std::vector<wxNotebook*> notebooks;
};

// Creates the panes in the notebooks of the layout, children of the frame;
// answers the frame's sizer (a vertical box of the two rows).
wxSizer* BuildLayout(wxWindow* frame, VRtLayout layout, VRtPanes& panes);

// Widths of the lists from the layout record ("<list>_<column>").
void LoadColumnWidths(const VMultiData& layout, VRtPanes& panes);
// Every column's width of every list, written to the configuration.
void SaveColumnWidths(wxConfigBase& config, const VRtPanes& panes);
