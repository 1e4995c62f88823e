// Asks for a way coordinate (km and metre) within the kms of a ride and the
// metres of the chosen km, for example to jump to a place in a viewer.
#pragma once

#include "baselib/way_coord.h"

#include <wx/dialog.h>

#include <memory>
#include <utility>

class VDataSet;
class wxSpinCtrl;
class wxSpinEvent;

// An inclusive range of a spin control, smaller end first.
struct VSpinRange
{
    int min = 0;
    int max = 0;
};

// The km range of the ride: its first and last km, smaller first (a ride
// against the km direction starts at the larger km); 0-0 when the ride has no
// way coordinates. 0-10000 without a data set.
VSpinRange WayKmRange(VDataSet* dataSet);
// The metres of the km from the ride's a-priori information (a made-up km of
// 1000 m where the list lacks it), truncated, smaller end first. 0-10000
// without a data set.
VSpinRange WayMetreRange(VDataSet* dataSet, int km);

class VWayCoordinateDialog : public wxDialog
{
public:
    enum
    {
        ID_KM = 0,
        ID_METRE = 1
    };

    VWayCoordinateDialog(wxWindow* parent, const VWayCoord& coord, std::shared_ptr<VDataSet> dataSet);

    // The coordinate chosen, valid after the dialog ended with OK.
    std::pair<int32_t, float> GetWayCoord() const { return {coord.km, coord.m}; }

    wxSpinCtrl* GetKmControl() const { return kmControl; }
    wxSpinCtrl* GetMetreControl() const { return metreControl; }

private:
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnKmChanged(wxSpinEvent& event);

    VWayCoord coord;
    std::shared_ptr<VDataSet> dataSet;
    wxSpinCtrl* kmControl = nullptr;
    wxSpinCtrl* metreControl = nullptr;
};
