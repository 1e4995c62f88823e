// The main window's live panels of numbers: the measured values of the
// latest frame, and the ride information (position, coordinate, norms,
// speeds) with the operator's switches for the printed tapes and the side
// way. Both are refreshed by the main window's timer from copies of the ride
// controller's records; they write a cell only when its text changed, since
// the timer runs every 25 ms and most cells stay the same between frames.
#pragma once

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <array>

class VRtCurrentValues;
class VScreenBox;
struct VRtSituationInfo;
class wxCheckBox;
class wxCommandEvent;
class wxGridBagSizer;

// Window ids of the ride panel's check boxes.
enum
{
    ID_PRINTING_GEOMETRY = 119,
    ID_PRINTING_EXTRA = 120,
    ID_PRINTING_EXTRA_2330 = 121,
    ID_SIDE_WAY = 123
};

// A screen narrower than its grid of boxes scrolls it.
class VRtParamInfoPanel : public wxScrolledWindow
{
public:
    explicit VRtParamInfoPanel(wxWindow* parent);

    void Update(const VRtCurrentValues& values);
    // Empties every box.
    void Clear();

    // The boxes in the order of construction (main grid, then the profile's).
    enum
    {
        BOX_DPP,
        BOX_PITS,
        BOX_RICH,
        BOX_TEMP,
        BOX_WEAR,
        BOX_ZAZOR,
        BOX_MAG_ZAZOR,
        BOX_SHORT,
        BOX_BUKS,
        BOX_GPS,
        BOX_USK,
        BOX_WIDTH,
        BOX_GYRO,
        BOX_LEVEL,
        BOX_KREN,
        BOX_PLAN,
        BOX_RAIL_LEN,
        BOX_PPR,
        BOX_PPR_INT,
        BOX_PPR_EXT,
        BOX_PPR_VERT,
        BOX_PPR_POD,
        BOX_PPR_NAK,
        BOX_STEP,
        BOX_COUNT
    };
    VScreenBox* GetBox(int index) const { return boxes[index]; }
    // The grids: the panel's own and the one inside "Полный профиль рельса".
    wxGridBagSizer* GetGrid() const { return grid; }
    wxGridBagSizer* GetProfileGrid() const { return profileGrid; }

private:
    std::array<VScreenBox*, BOX_COUNT> boxes{};
    wxGridBagSizer* grid = nullptr;
    wxGridBagSizer* profileGrid = nullptr;
};

// Scrolls on a screen too small for it.
class VRtRideInfoPanel : public wxScrolledWindow
{
public:
    // layout: 2 puts everything in one row (the expanded arrangement); any
    // other value stacks the boxes in three rows.
    VRtRideInfoPanel(wxWindow* parent, int layout);

    // Coordinate, speeds and norms; the check boxes follow the settings and
    // the side-way flag again.
    void Update(const VRtCurrentValues& values);
    void UpdatePosition(const VRtSituationInfo& position);
    void Clear();
    // Disabling also unchecks the side way.
    void EnableChecks(bool enable);

    VScreenBox* positionBox = nullptr;
    VScreenBox* coordBox = nullptr;
    VScreenBox* normsBox = nullptr;
    VScreenBox* speedsBox = nullptr;
    wxCheckBox* printingGeometry = nullptr;
    wxCheckBox* printingExtra = nullptr;
    wxCheckBox* printingExtra2330 = nullptr;
    wxCheckBox* sideWay = nullptr;

private:
    void OnPrintingGeometry(wxCommandEvent& event);
    void OnPrintingExtra(wxCommandEvent& event);
    void OnPrintingExtra2330(wxCommandEvent& event);
    void OnSideway(wxCommandEvent& event);
};
