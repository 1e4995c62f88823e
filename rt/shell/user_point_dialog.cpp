/*
 * Lets the operator type a km and a metre into two rows and keeps them in a private copy of the
 * way point. Each text change runs one handler, which parses both rows, stores what parses and
 * enables "OK" once both are whole numbers. The constructor ends by calling that handler by hand,
 * so the button is already right before the first key.
 */
#include "rt/shell/user_point_dialog.h"

#include "rt/shell/screen_box.h"
#include "uilib/common/functions.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include <cerrno>
#include <climits>
#include <cwchar>

namespace
{
// The whole text must be a decimal integer within int32: "300.5" and an
// empty field are refused, so "OK" stays off until both rows are whole.
bool ParseWholeCoordinate(const wxString& text, int32_t& value)
{
    const std::wstring s = text.ToStdWstring();
    // wcstoll converts nothing in an empty text and leaves end on the terminator, so without this
    // test it would pass as 0.
    if (s.empty())
        return false;
    wchar_t* end = nullptr;
    // wcstoll sets errno on overflow but never clears it; an old error would refuse a good number.
    errno = 0;
    const long long parsed = std::wcstoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != L'\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}
} // namespace

VRtUserPointDialog::VRtUserPointDialog(wxWindow* parent,
                                       const VRtStartRideDialog::TreePointsData& item)
    : VRtDialog(parent, wxID_ANY, L"Точка старта", wxDefaultPosition, wxDefaultSize,
                wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      data(item.way, item.point ? std::make_shared<VWayPoint>(*item.point)
                                : std::make_shared<VWayPoint>())
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    form = new VScreenBox(this, L"Коорд. точки старта", 1);
    // The row order matters: OnCoordinateChanged reads row 0 as the km and row 1 as the metre.
    form->AddValue(L"км", 100, ID_USER_KM, true);
    form->AddValue(L"м", 100, ID_USER_M, true);
    form->FinishLayout();
    sizer->Add(form, 0, wxEXPAND | wxALL, 1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    okButton = new wxButton(this, wxID_OK, L"OK");
    cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    buttons->Add(okButton, 0, wxEXPAND | wxALL, 1);
    buttons->Add(cancelButton, 0, wxEXPAND | wxALL, 1);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 1);
    SetSizer(sizer);
    sizer->SetSizeHints(this);
    KeepOnDisplay(this);
    Centre(wxBOTH);

    Bind(wxEVT_TEXT, &VRtUserPointDialog::OnCoordinateChanged, this, ID_USER_KM);
    Bind(wxEVT_TEXT, &VRtUserPointDialog::OnCoordinateChanged, this, ID_USER_M);
    wxCommandEvent first;
    OnCoordinateChanged(first);
}

void VRtUserPointDialog::OnCoordinateChanged(wxCommandEvent&)
{
    // Switched off first, so that both early returns leave it off. A good km is stored even if the
    // metre then fails.
    okButton->Disable();
    int32_t km = 0;
    if (!ParseWholeCoordinate(form->GetText(0), km))
        return;
    data.point->coord.km = km;
    int32_t m = 0;
    if (!ParseWholeCoordinate(form->GetText(1), m))
        return;
    data.point->coord.m = static_cast<float>(m);
    okButton->Enable();
}
