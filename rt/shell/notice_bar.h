// The strip at the top of the main window where the ride's notices show:
// a store or a conversion that cannot write, a failed point, a run onto a
// switch curve, what the start-up conversion of earlier rides did. It never
// takes the focus nor waits for the operator, so a notice raised while a
// ride runs (or while a dialog is open) stops nothing. The newest notices
// stay, one under the other, until the operator hides the strip.
#pragma once

#include "baselib/notice_interface.h"

#include <wx/panel.h>

#include <deque>
#include <functional>
#include <string>
#include <utility>

class wxStaticBitmap;
class wxStaticText;
class wxButton;

class VRtNoticeBar : public wxPanel
{
public:
    // Made hidden; the parent's sizer gives it room once it shows.
    explicit VRtNoticeBar(wxWindow* parent);

    // Adds the notice under the others and shows the strip. User-interface
    // thread only.
    void Add(VNoticeKind kind, const std::wstring& caption, const std::wstring& text);
    // Hides the strip and forgets its notices (the "Скрыть" button).
    void Dismiss();

    // The text the strip shows: one notice after the other, each
    // "caption: text".
    std::wstring GetText() const;
    // The gravest kind among the notices shown.
    VNoticeKind GetKind() const { return kind; }
    wxButton* GetHideButton() const { return hide; }

    // Notices kept: the oldest go first.
    static constexpr size_t MAX_NOTICES = 6;

private:
    void ShowNotices();
    // Breaks the label's lines at spaces to the room the strip gives it, so
    // that the label's height counts every line the operator sees.
    void WrapLabel();
    // The label's width: the strip's less the icon, the button and margins.
    int LabelRoom() const;

    struct Notice
    {
        VNoticeKind kind;
        std::wstring text;
    };
    std::deque<Notice> notices;
    VNoticeKind kind = VNoticeKind::Information;
    wxStaticBitmap* icon = nullptr;
    wxStaticText* label = nullptr;
    wxButton* hide = nullptr;
    int wrapWidth = 0;
};

// Notices raised on any thread (the ride thread above all) reach the window
// later, on its user-interface thread; Notify returns at once. The window
// must outlive every Notify.
class VRtWindowNotices : public VNoticeInterface
{
public:
    using VShow = std::function<void(VNoticeKind kind, const std::wstring& caption,
                                     const std::wstring& text)>;
    // show runs on the user-interface thread, once for each notice.
    VRtWindowNotices(wxEvtHandler* window, VShow show) : window(window), show(std::move(show)) {}
    void Notify(VNoticeKind kind, const std::wstring& caption, const std::wstring& text) override;

private:
    wxEvtHandler* window;
    VShow show;
};
