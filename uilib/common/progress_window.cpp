#include "uilib/common/progress_window.h"

#include "uilib/common/main_frame.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
// GTK lays a changed bar out at its next frame, after a forced repaint has
// already drawn it at its old size, so the bar would show the value before
// the last. Taking the pending layout first keeps it true to its value. The
// toolkit has loaded GTK; the one call is looked up there.
void TakePendingLayout(wxWindow* window)
{
#ifdef __WXGTK3__
    using CheckResize = void (*)(void*);
    static const auto checkResize =
        reinterpret_cast<CheckResize>(dlsym(RTLD_DEFAULT, "gtk_container_check_resize"));
    if (checkResize && window->GetHandle())
        checkResize(window->GetHandle());
#else
    (void)window;
#endif
}
} // namespace

VProgressWindow::VProgressWindow(uint64_t gaugeCount, const wchar_t* title, int cancelEnabled)
{
    Create(theMainFrame, wxID_ANY, wxString(title ? title : L""), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    disabler = std::make_unique<wxWindowDisabler>(true);
    EnableCloseButton(false);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    line0 = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(line0, wxSizerFlags().Border(wxALL));
    if (gaugeCount >= 1)
    {
        gauge0 = new wxGauge(this, wxID_ANY, 200, wxDefaultPosition, wxDefaultSize,
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
        sizer->Add(gauge0, wxSizerFlags().Expand().Border(wxALL));
    }
    if (gaugeCount >= 2)
    {
        line1 = new wxStaticText(this, wxID_ANY, wxString());
        sizer->Add(line1, wxSizerFlags().Border(wxALL));
        gauge1 = new wxGauge(this, wxID_ANY, 0, wxDefaultPosition, wxDefaultSize,
                             wxGA_HORIZONTAL | wxGA_SMOOTH);
        sizer->Add(gauge1, wxSizerFlags().Expand().Border(wxALL));
    }
    cancel = new wxButton(this, wxID_CANCEL, L"Отмена");
    cancel->Enable(cancelEnabled != 0);
    sizer->Add(cancel, wxSizerFlags().Center().Border(wxALL));
    // Bound to the dialog, ahead of its own Cancel handling, which would
    // hide a modeless dialog.
    Bind(wxEVT_BUTTON, &VProgressWindow::OnCancel, this, wxID_CANCEL);

    SetSizerAndFit(sizer);
    SetSize(640, GetSize().GetHeight() + 8);
    Centre(wxBOTH);
    ApplyWindowTheme(this);
    Show();
}

VProgressWindow::~VProgressWindow()
{
    // The other windows come back before this one goes.
    disabler.reset();
}

wxStaticText* VProgressWindow::GetLine(uint64_t index) const
{
    return index == 0 ? line0 : index == 1 ? line1 : nullptr;
}

wxGauge* VProgressWindow::GetGauge(uint64_t index) const
{
    return index == 0 ? gauge0 : index == 1 ? gauge1 : nullptr;
}

void VProgressWindow::SetRange(uint64_t gauge, int32_t range)
{
    if (wxGauge* g = GetGauge(gauge))
    {
        // A range below 1 cannot be shown as a fraction: the gauge pulses.
        if (range > 0)
        {
            g->SetRange(range);
            determinate[gauge] = true;
        }
        else
            determinate[gauge] = false;
    }
    UpdateProgress();
}

void VProgressWindow::SetPosition(uint64_t gauge, int32_t position)
{
    wxGauge* g = GetGauge(gauge);
    if (!g)
        return;
    if (!determinate[gauge])
    {
        g->Pulse();
        UpdateProgress();
        return;
    }
    const int64_t range = g->GetRange();
    const int64_t width = g->GetSize().GetWidth();
    // Before the gauge is laid out its width may be 0.
    const int64_t unitsPerPixel = range / std::max<int64_t>(1, std::min(range, width));
    const int64_t clamped = std::clamp<int64_t>(position, 0, range);
    if (std::llabs(int64_t(position) - g->GetValue()) <= unitsPerPixel)
        return;
    g->SetValue(static_cast<int>(clamped));
    UpdateProgress();
}

void VProgressWindow::Step(uint64_t gauge)
{
    wxGauge* g = GetGauge(gauge);
    if (!g)
        return;
    if (determinate[gauge])
        g->SetValue(std::min(g->GetRange(), g->GetValue() + 1));
    else
        g->Pulse();
    UpdateProgress();
}

void VProgressWindow::SetMessage(uint64_t line, const wchar_t* text)
{
    if (wxStaticText* l = GetLine(line))
        l->SetLabel(wxString(text ? text : L""));
    UpdateProgress();
}

void VProgressWindow::SetTitle(const wchar_t* text)
{
    wxDialog::SetTitle(wxString(text ? text : L""));
}

bool VProgressWindow::UpdateProgress()
{
    ++refreshCount;
    TakePendingLayout(this);
    for (wxWindow* w : {static_cast<wxWindow*>(line0), static_cast<wxWindow*>(gauge0),
                        static_cast<wxWindow*>(line1), static_cast<wxWindow*>(gauge1),
                        static_cast<wxWindow*>(cancel)})
        if (w)
            w->Update();
    wxDialog::Update();
    if (theMainFrame)
        theMainFrame->Update();
    wxSafeYield(this, true);
    if (!IsShown())
        aborted = true;
    return IsShown();
}

void VProgressWindow::OnCancel(wxCommandEvent&)
{
    if (!cancel->IsEnabled())
        return;
    cancel->Disable();
    const bool yes = wxMessageBox(L"Прервать текущую операцию?", L"Вопрос",
                                  wxYES_NO | wxICON_WARNING, nullptr) == wxYES;
    // Once set, the abort stays: the operation may already be winding down.
    if (yes)
        aborted = true;
    else
        cancel->Enable();
}

VProgressInterface* CreateProgressWindow(uint64_t gaugeCount, const wchar_t* title,
                                         int cancelEnabled)
{
    try
    {
        return new VProgressWindow(gaugeCount, title, cancelEnabled);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
