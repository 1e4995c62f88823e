// The operator confirms (and may correct) the way coordinate at which a ride
// binds its start, before the ride goes on.
#pragma once

#include "rt/ride/ride_control.h"

#include "baselib/way_coord.h"

#include <wx/dialog.h>

#include <string>

class VScreenBox;
class wxButton;
class wxCommandEvent;

// Window ids of the editable rows.
enum
{
    ID_START_KM = 401,
    ID_START_METRE = 402
};

class VRtStartPointConfirmDialog : public wxDialog
{
public:
    VRtStartPointConfirmDialog(wxWindow* parent, float passed, double absCoord,
                               const VWayCoord& startPoint, const std::wstring& mark);

    int ShowModal() override;
    const VWayCoord& GetStartPoint() const { return startPoint; }

    VScreenBox* infoBox = nullptr;
    VScreenBox* startBox = nullptr;
    wxButton* okButton = nullptr;

private:
    void OnKmText(wxCommandEvent& event);
    void OnMetreText(wxCommandEvent& event);

    VWayCoord startPoint;
};

// What the ride controller's confirmation step calls: shows the dialog over
// the parent and answers true with the edited point on "OK".
VRtRideControl::StartPointDialog MakeStartPointDialog(wxWindow* parent);
