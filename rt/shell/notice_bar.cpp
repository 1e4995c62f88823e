#include "rt/shell/notice_bar.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <algorithm>

namespace
{
int NoticeGravity(VNoticeKind kind)
{
    switch (kind)
    {
    case VNoticeKind::Error:
        return 2;
    case VNoticeKind::Warning:
        return 1;
    case VNoticeKind::Information:
        break;
    }
    return 0;
}

wxArtID NoticeArt(VNoticeKind kind)
{
    switch (kind)
    {
    case VNoticeKind::Error:
        return wxART_ERROR;
    case VNoticeKind::Warning:
        return wxART_WARNING;
    case VNoticeKind::Information:
        break;
    }
    return wxART_INFORMATION;
}
} // namespace

VRtNoticeBar::VRtNoticeBar(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_SIMPLE)
{
    Hide();
    icon = new wxStaticBitmap(this, wxID_ANY,
                              wxArtProvider::GetBitmapBundle(wxART_INFORMATION, wxART_MESSAGE_BOX));
    label = new wxStaticText(this, wxID_ANY, wxEmptyString);
    hide = new wxButton(this, wxID_ANY, L"Скрыть");
    hide->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Dismiss(); });
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(icon, 0, wxALIGN_TOP | wxALL, FromDIP(4));
    sizer->Add(label, 1, wxALIGN_CENTER_VERTICAL | wxALL, FromDIP(4));
    sizer->Add(hide, 0, wxALIGN_TOP | wxALL, FromDIP(4));
    SetSizer(sizer);
    // A narrower or wider window moves the label's line breaks, and with
    // them the strip's height.
    Bind(wxEVT_SIZE,
         [this](wxSizeEvent& event)
         {
             event.Skip();
             if (!notices.empty() && LabelRoom() != wrapWidth)
                 CallAfter(
                     [this]
                     {
                         WrapLabel();
                         if (wxWindow* parent = GetParent())
                             parent->Layout();
                     });
         });
}

void VRtNoticeBar::Add(VNoticeKind noticeKind, const std::wstring& caption,
                       const std::wstring& text)
{
    notices.push_back({noticeKind, caption.empty() ? text : caption + L": " + text});
    while (notices.size() > MAX_NOTICES)
        notices.pop_front();
    ShowNotices();
    if (!IsShown())
        Show();
    // The strip takes its room from the panes below it.
    if (wxWindow* parent = GetParent())
        parent->Layout();
}

void VRtNoticeBar::Dismiss()
{
    notices.clear();
    Hide();
    if (wxWindow* parent = GetParent())
        parent->Layout();
}

std::wstring VRtNoticeBar::GetText() const
{
    std::wstring text;
    for (const Notice& notice : notices)
    {
        if (!text.empty())
            text += L"\n";
        text += notice.text;
    }
    return text;
}

void VRtNoticeBar::ShowNotices()
{
    kind = VNoticeKind::Information;
    for (const Notice& notice : notices)
        if (NoticeGravity(notice.kind) > NoticeGravity(kind))
            kind = notice.kind;
    icon->SetBitmap(wxArtProvider::GetBitmapBundle(NoticeArt(kind), wxART_MESSAGE_BOX));
    WrapLabel();
}

int VRtNoticeBar::LabelRoom() const
{
    const int width = GetClientSize().x > 0 ? GetClientSize().x : GetParent()->GetClientSize().x;
    return std::max(FromDIP(100), width - icon->GetSize().x - hide->GetSize().x - 6 * FromDIP(4));
}

void VRtNoticeBar::WrapLabel()
{
    // The label's own size counts the lines of its text only; the toolkit
    // breaks a line too long for the room it is given, and the lines so
    // added fell below the strip's edge (the newest notices unseen on a
    // narrow window). Broken here, at spaces, every line is counted and the
    // strip grows with them. A word longer than the room (a path without a
    // space) keeps its line.
    wrapWidth = LabelRoom();
    label->SetLabelText(GetText());
    label->Wrap(wrapWidth);
    if (GetSizer())
        GetSizer()->Layout();
}

void VRtWindowNotices::Notify(VNoticeKind kind, const std::wstring& caption,
                              const std::wstring& text)
{
    // CallAfter queues an event: safe from any thread, and the notice waits
    // for the window's thread to be free.
    window->CallAfter([show = show, kind, caption, text] { show(kind, caption, text); });
}
