/*
 * Lets the operator edit a position on the way as a kilometre and a metre, each in a spin control
 * limited to what the data set covers. The km range is fixed at construction, while the metre
 * range is looked up again whenever the km changes. OK writes both controls back into coord;
 * Cancel leaves it as given. Without a data set both ranges are 0 to 10000.
 */
#include "uilib/dialogs/way_coordinate_dialog.h"

#include "calclib/dataset/data_set.h"
#include "uilib/dialogs/end_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kWayCoordNoDataSetLimit = 10000;

// Puts the ends in order, since a section may run towards smaller values: from km 120 to km 95
// gives {95, 120}.
VSpinRange OrderedSpinRange(int a, int b)
{
    return {std::min(a, b), std::max(a, b)};
}
} // namespace

VSpinRange WayKmRange(VDataSet* dataSet)
{
    if (!dataSet)
        return {0, kWayCoordNoDataSetLimit};
    const VWaySection section = dataSet->GetWayCoordRange();
    return OrderedSpinRange(section.start.km, section.end.km);
}

VSpinRange WayMetreRange(VDataSet* dataSet, int km)
{
    if (!dataSet)
        return {0, kWayCoordNoDataSetLimit};
    const VAprinfoKmRecord record = dataSet->aprinfo.GetKm(km);
    // Both ends are cut to whole metres after the addition: start_m 12.6 with len 987.9 ends at
    // 1000.5 and gives {12, 1000}.
    return OrderedSpinRange(static_cast<int>(std::trunc(record.start_m)),
                            static_cast<int>(std::trunc(record.start_m + record.len)));
}

VWayCoordinateDialog::VWayCoordinateDialog(wxWindow* parent, const VWayCoord& coord,
                                           std::shared_ptr<VDataSet> dataSet)
    : wxDialog(parent, wxID_ANY, L"Координата"), coord(coord), dataSet(std::move(dataSet))
{
    // Ranges go in before the values: a control still at its initial range
    // would clamp a km such as 250 to that range.
    const VSpinRange kms = WayKmRange(this->dataSet.get());
    const VSpinRange metres = WayMetreRange(this->dataSet.get(), coord.km);
    kmControl = new wxSpinCtrl(this, ID_KM, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                               wxSP_ARROW_KEYS, kms.min, kms.max, kms.min);
    kmControl->SetValue(coord.km);
    metreControl = new wxSpinCtrl(this, ID_METRE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                  wxSP_ARROW_KEYS, metres.min, metres.max, metres.min);
    // The control holds whole metres, so a fraction in coord.m is dropped: 250.7 is shown as 250.
    metreControl->SetValue(static_cast<int>(coord.m));

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(kmControl, 0, wxALL, 5);
    row->Add(new wxStaticText(this, wxID_ANY, L"км"), 0, wxALL, 5);
    row->Add(metreControl, 0, wxALL, 5);
    row->Add(new wxStaticText(this, wxID_ANY, L"м"), 0, wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(row, 1, wxEXPAND | wxALL, 5);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);

    Bind(wxEVT_BUTTON, &VWayCoordinateDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VWayCoordinateDialog::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_SPINCTRL, &VWayCoordinateDialog::OnKmChanged, this, ID_KM);
}

void VWayCoordinateDialog::OnOk(wxCommandEvent&)
{
    coord = VWayCoord(kmControl->GetValue(), static_cast<float>(metreControl->GetValue()));
    EndDialogWithCode(*this, wxID_OK);
}

void VWayCoordinateDialog::OnCancel(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_CANCEL);
}

// Kilometres can differ in length, so the metre limits follow the new km. SetRange may also move
// the current metre into the new range, for example 900 to 800 if the range ends there. Without a
// data set the limits are the same for each km.
void VWayCoordinateDialog::OnKmChanged(wxSpinEvent&)
{
    if (!dataSet)
        return;
    const VSpinRange metres = WayMetreRange(dataSet.get(), kmControl->GetValue());
    metreControl->SetRange(metres.min, metres.max);
}
