/*
 * Asks the operator to confirm or correct the coordinate at which a ride starts. The constructor
 * shows the travelled path, the absolute coordinate and the mark read-only and puts the proposed
 * km and metres into two editable fields; a valid edit goes straight into startPoint.
 * MakeStartPointDialog wraps this in a function that opens a new dialog per question and hands
 * startPoint back on OK.
 */
#include "rt/shell/start_point_dialog.h"

#include "rt/shell/screen_box.h"
#include "uilib/common/functions.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace
{
// Rounds to the nearest whole number instead of cutting the fraction off: 1234.6 gives 1235.
std::wstring Whole(double value)
{
    std::wostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(0);
    out << value;
    return out.str();
}

// The whole text must be a number; nothing else around it.
template <class T> bool ParseAll(const wxString& text, T& value)
{
    std::wistringstream in(text.ToStdWstring());
    // The classic locale makes the dot the decimal sign whatever locale the program runs in.
    in.imbue(std::locale::classic());
    T parsed{};
    in >> std::noskipws >> parsed;
    // A leading space fails because of noskipws, and a character after the number stops the
    // reading before the end. So "12" passes, while " 12", "12a" and an empty text fail and leave
    // value unchanged.
    if (in.fail() || !in.eof())
        return false;
    value = parsed;
    return true;
}
} // namespace

VRtStartPointConfirmDialog::VRtStartPointConfirmDialog(wxWindow* parent, float passed,
                                                       double absCoord,
                                                       const VWayCoord& startPoint,
                                                       const std::wstring& mark)
    : wxDialog(parent, wxID_ANY, L"Подтверждение точки старта", wxDefaultPosition,
               wxSize(600, 1000), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      startPoint(startPoint)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    infoBox = new VScreenBox(this, wxEmptyString, L"Пройденный путь, м", L"Абс. координата, м",
                             L"Метка оператора", 100);
    for (size_t row = 0; row < 3; ++row)
        infoBox->EnableValue(row, false);
    sizer->Add(infoBox, 0, wxEXPAND | wxALL, 1);

    startBox = new VScreenBox(this, L"Точка старта", 2);
    startBox->AddValue(L"км", 50, ID_START_KM, true);
    startBox->AddValue(L"м", 50, ID_START_METRE, true);
    startBox->FinishLayout();
    sizer->Add(startBox, 0, wxEXPAND | wxALL, 1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, L"OK");
    buttons->Add(okButton, 0, wxEXPAND | wxALL, 1);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxEXPAND | wxALL, 1);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    sizer->SetSizeHints(this);

    infoBox->SetText(0, Whole(passed));
    infoBox->SetText(1, Whole(absCoord));
    infoBox->SetText(2, mark);
    startBox->SetText(0, std::to_wstring(startPoint.km));
    startBox->SetText(1, Whole(startPoint.m));

    // Bound after the fields are filled, so that filling them does not run the handlers. A start
    // at 12.4 m is shown as 12, yet startPoint keeps 12.4 until the metres are edited.
    Bind(wxEVT_TEXT, &VRtStartPointConfirmDialog::OnKmText, this, ID_START_KM);
    Bind(wxEVT_TEXT, &VRtStartPointConfirmDialog::OnMetreText, this, ID_START_METRE);
}

int VRtStartPointConfirmDialog::ShowModal()
{
    SetMinSize(wxSize(350, -1));
    KeepOnDisplay(this);
    Centre(wxBOTH);
    return wxDialog::ShowModal();
}

// An invalid text disables OK and leaves the last valid km in startPoint.
void VRtStartPointConfirmDialog::OnKmText(wxCommandEvent&)
{
    // Kept whole: a km past 16 bits is stored as typed.
    long long km = 0;
    const bool valid = ParseAll(startBox->GetText(0), km) &&
                       km >= std::numeric_limits<int32_t>::min() &&
                       km <= std::numeric_limits<int32_t>::max();
    if (valid)
        startPoint.km = static_cast<int32_t>(km);
    okButton->Enable(valid);
}

void VRtStartPointConfirmDialog::OnMetreText(wxCommandEvent&)
{
    double metre = 0;
    const bool valid = ParseAll(startBox->GetText(1), metre) && std::isfinite(metre);
    if (valid)
        startPoint.m = static_cast<float>(metre);
    okButton->Enable(valid);
}

// The returned function keeps the bare parent pointer, so the parent window must outlive it. The
// answer is written on OK only; any other end leaves it as the caller passed it.
VRtRideControl::StartPointDialog MakeStartPointDialog(wxWindow* parent)
{
    return [parent](float distance, double absCoord, const VWayCoord& coord,
                    const std::wstring& kind, VWayCoord& answer)
    {
        VRtStartPointConfirmDialog dialog(parent, distance, absCoord, coord, kind);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        answer = dialog.GetStartPoint();
        return true;
    };
}
