// VRtSetupDialog: "Настройки программы", where the operator edits the live
// program's own settings (layout mode, behaviour switches, the object kinds
// of the coordinate buttons, the indication level, the addresses of the
// measuring computer and of the coordinate receivers, the packet format).
// Every opening shows the current settings; "OK" writes the controls back
// and saves ".lavesta" at once, anything else changes nothing. The new
// values take effect where they are next read: the layout at the next
// start, a running ride keeps the copy it started with.
#pragma once

#include "rt/shell/ovrs_dialog.h"

class VScreenBox;
class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxRadioBox;

class VRtSetupDialog : public VRtDialog
{
public:
    enum
    {
        ID_RECV1 = 303,
        ID_RECV2 = 304,
        ID_RECV3 = 305,
        ID_SENSOR = 307,
        ID_RECV4 = 311,
        ID_IMMEDIATE_CHROUTE = 312,
        ID_RECV5 = 313,
        ID_RECV6 = 314,
        ID_EXPRESS_BELL = 316,
        ID_RESTRICTION_BELL = 317,
        ID_EXPANDED_MODE = 319,
        ID_COMPACT_MODE = 320,
        ID_CONTROL_MESSAGES = 324,
        ID_AUTO_START_CONFIRM = 326,
        ID_ERROR_MSGBOX = 327
    };

    // Loads every control from the settings (which must have been loaded).
    explicit VRtSetupDialog(wxWindow* parent);

    // On "OK" copies the controls into the settings and saves them, with
    // three debug lines; the modal result is returned either way.
    int ShowModal() override;

    wxCheckBox* expandedMode = nullptr;
    wxCheckBox* compactMode = nullptr;
    wxCheckBox* buildRoutes = nullptr;
    wxCheckBox* indicateOptSwitches = nullptr;
    wxCheckBox* commitStopRide = nullptr;
    wxCheckBox* logSyncMessages = nullptr;
    // km post, station, switch, picket, bridge.
    wxCheckBox* startKinds[5] = {};
    wxRadioBox* chrouteButton = nullptr;
    wxRadioBox* indicateOvrs = nullptr;
    wxCheckBox* immediateChroute = nullptr;
    wxCheckBox* expressBell = nullptr;
    wxCheckBox* restrictionBell = nullptr;
    wxCheckBox* controlMessages = nullptr;
    wxCheckBox* autoStartConfirmCoord = nullptr;
    wxCheckBox* errorMsgbox = nullptr;
    // Recv1 to Recv3 in the first row, Recv4 to Recv6 in the second.
    VScreenBox* receivers = nullptr;
    VScreenBox* sensor = nullptr;
    wxRadioBox* packetFormat = nullptr;
    wxButton* okButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    void OnExpandedMode(wxCommandEvent& event);
    void OnCompactMode(wxCommandEvent& event);
    // The controls into the settings, in the settings' order.
    void StoreSettings();

    wxDECLARE_EVENT_TABLE();
};
