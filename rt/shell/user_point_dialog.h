// The small dialog in which the operator types the km and metre of a user
// point of a way, before the point opens or closes a route section.
#pragma once

#include "rt/shell/ovrs_dialog.h"
#include "rt/shell/start_ride_dialog.h"

class VScreenBox;
class wxButton;
class wxCommandEvent;

class VRtUserPointDialog : public VRtDialog
{
public:
    enum
    {
        ID_USER_KM = 220,
        ID_USER_M = 221
    };

    // Edits a copy of the item's point: the shared point (and every section
    // already built from it) stays as it was until the caller takes the
    // result after "OK".
    VRtUserPointDialog(wxWindow* parent, const VRtStartRideDialog::TreePointsData& data);

    // The way and the edited copy of the point.
    const VRtStartRideDialog::TreePointsData& GetData() const { return data; }

    VScreenBox* form = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void OnCoordinateChanged(wxCommandEvent& event);

    VRtStartRideDialog::TreePointsData data;
};
