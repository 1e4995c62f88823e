// VProgressWindow: the one display of VProgressInterface. A modeless dialog
// with one or two message lines, up to two gauges and a Cancel button; all
// other top-level windows stay disabled while it exists. The operation runs
// on the GUI thread and the event loop runs only inside Update (a safe
// yield: pending timers and queued events are handled, input reaches only
// this window). Deleting it, also through the interface, enables the other
// windows again.
#pragma once

#include "baselib/progress_interface.h"

#include <wx/dialog.h>
#include <wx/utils.h>

#include <cstdint>
#include <memory>

class wxButton;
class wxCommandEvent;
class wxGauge;
class wxStaticText;

// wxWindow::Update (void) and VProgressInterface::Update (bool) cannot be
// overridden by one function; each goes through a base of its own to
// UpdateProgress.
class VProgressDialogBase : public wxDialog
{
public:
    void Update() override { UpdateProgress(); }
    virtual bool UpdateProgress() = 0;
};

class VProgressInterfaceBase : public VProgressInterface
{
public:
    bool Update() final { return UpdateProgress(); }
    virtual bool UpdateProgress() = 0;
};

class VProgressWindow : public VProgressDialogBase, public VProgressInterfaceBase
{
public:
    // gaugeCount 0, 1 or 2 (more counts as 2); Cancel usable when cancelEnabled.
    VProgressWindow(uint64_t gaugeCount, const wchar_t* title, int cancelEnabled);
    ~VProgressWindow() override;

    void SetRange(uint64_t gauge, int32_t range) override;
    void SetPosition(uint64_t gauge, int32_t position) override;
    void Step(uint64_t gauge) override;
    void SetMessage(uint64_t line, const wchar_t* text) override;
    void SetTitle(const wchar_t* text) override;
    bool IsAborted() override { return aborted; }
    // Refreshes the controls, this window and the main window, yields once;
    // a window found hidden sets the abort. Whether it is still shown.
    bool UpdateProgress() override;

    // For tests and measurements: how many times UpdateProgress ran.
    uint64_t GetRefreshCount() const { return refreshCount; }
    wxStaticText* GetLine(uint64_t index) const;
    wxGauge* GetGauge(uint64_t index) const;
    wxButton* GetCancelButton() const { return cancel; }
    bool IsDeterminate(uint64_t gauge) const { return gauge < 2 && determinate[gauge]; }

private:
    void OnCancel(wxCommandEvent& event);

    std::unique_ptr<wxWindowDisabler> disabler;
    wxStaticText* line0 = nullptr;
    wxGauge* gauge0 = nullptr;
    wxStaticText* line1 = nullptr;
    wxGauge* gauge1 = nullptr;
    bool determinate[2] = {false, false};
    wxButton* cancel = nullptr;
    bool aborted = false;
    uint64_t refreshCount = 0;
};

// A progress window on the heap; null when it cannot be made. The caller
// deletes it through the interface to end the display.
VProgressInterface* CreateProgressWindow(uint64_t gaugeCount, const wchar_t* title,
                                         int cancelEnabled);
