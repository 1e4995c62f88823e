/*
 * Builds two framed lists side by side in one panel and looks after the width of their text
 * columns. Both member pointers have the base list type but are made by AddFramedList, so they
 * point to VAprList objects, and the static_casts here rely on that. Each list knows two widths
 * for its first column: the one on screen, which grows with the pane, and textWidth, the minimum
 * that is also stored. After a layout is loaded KeepTextWidth has to run, so that the loaded width
 * becomes the new minimum before the column is stretched again.
 */
#include "rt/shell/apr_info_panel.h"

#include "rt/shell/list_ctrl.h"

#include <wx/config.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <locale>
#include <sstream>

namespace
{
// A list of text, km and metre.
class VAprList : public VRtListCtrl
{
public:
    VAprList(wxWindow* parent, const wchar_t* heading) : VRtListCtrl(parent, wxID_ANY)
    {
        AddColumns({{heading, wxLIST_FORMAT_LEFT, 250},
                    {L"км", wxLIST_FORMAT_RIGHT, 50},
                    {L"м", wxLIST_FORMAT_RIGHT, 50}});
        SetMinSize(wxSize(400, -1));
        textWidth = GetColumnWidth(0);
        // A width the operator drags is the text column's own.
        Bind(wxEVT_LIST_COL_END_DRAG,
             [this](wxListEvent& event)
             {
                 event.Skip();
                 // The new width is read after the event has been dealt with, since the column may
                 // not have taken it yet while the handler runs.
                 if (event.GetColumn() == 0)
                     CallAfter([this] { textWidth = GetColumnWidth(0); });
             });
        Bind(wxEVT_SIZE,
             [this](wxSizeEvent& event)
             {
                 event.Skip();
                 FillWidth();
             });
    }

    // The text column takes the room the list has beyond the km and metre
    // columns, never less than its own width (the constructor's or the
    // stored one): the names of objects are long and the pane is wide.
    void FillWidth()
    {
        // The scroll bar's width is taken off whether or not the bar is shown. With km and metre
        // at 50 each and a bar of 17, a client width of 500 leaves 383 and the column grows to
        // that; a client width of 300 leaves 183, so a textWidth of 250 wins.
        const int room = GetClientSize().GetWidth() - GetColumnWidth(1) - GetColumnWidth(2) -
                         wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        const int width = std::max(textWidth, room);
        if (width != GetColumnWidth(0))
            SetColumnWidth(0, width);
    }

    // After the stored widths are read.
    void KeepTextWidth()
    {
        textWidth = GetColumnWidth(0);
        FillWidth();
    }

    // The stored widths: the text column's own, not the room it fills.
    void SaveWidths(wxConfigBase& config, const std::wstring& name) const
    {
        SaveColumnWidths(config, name);
        // Written last, so that under a key such as AprObjs_0 this value stays and not a stretched
        // width from the call above.
        config.Write(name + L"_0", wxString(std::to_wstring(textWidth)));
    }

    void AddLine(const std::wstring& text, const VWayCoord& coord)
    {
        std::wostringstream metre;
        // The classic locale keeps digit grouping out of the text. Fixed format with precision 0
        // rounds to the nearest metre, so 512.7 is shown as 513.
        metre.imbue(std::locale::classic());
        metre.setf(std::ios::fixed, std::ios::floatfield);
        metre.precision(0);
        metre << coord.m;
        EnsureLastVisible(AddRow({text, std::to_wstring(coord.km), metre.str()}, coord.km));
    }

private:
    int textWidth = 0;
};

VAprList* AddFramedList(wxWindow* panel, wxBoxSizer* row, const wchar_t* title,
                        const wchar_t* heading, int proportion)
{
    auto* frame = new wxStaticBoxSizer(wxVERTICAL, panel, title);
    // The list is a child of the static box and not of the panel, as wxWidgets advises for
    // controls inside a wxStaticBoxSizer.
    auto* list = new VAprList(frame->GetStaticBox(), heading);
    frame->Add(list, 1, wxEXPAND | wxALL, 1);
    row->Add(frame, proportion, wxEXPAND | wxALL, 1);
    return list;
}
} // namespace

VRtAprInfoPanel::VRtAprInfoPanel(wxWindow* parent, bool equalSplit)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    objects = AddFramedList(this, row, L"Априорная информация", L"объект", equalSplit ? 1 : 3);
    marks = AddFramedList(this, row, L"Метки оператора", L"метка", equalSplit ? 1 : 2);
    SetSizer(row);
}

void VRtAprInfoPanel::AddObject(const std::wstring& text, const VWayCoord& coord)
{
    static_cast<VAprList*>(objects)->AddLine(text, coord);
}

void VRtAprInfoPanel::AddMark(const std::wstring& text, const VWayCoord& coord)
{
    static_cast<VAprList*>(marks)->AddLine(text, coord);
}

void VRtAprInfoPanel::Clear()
{
    objects->Clear();
    marks->Clear();
}

void VRtAprInfoPanel::AddSeparators()
{
    objects->AddSeparator();
    marks->AddSeparator();
}

void VRtAprInfoPanel::LoadLayout(const VMultiData& layout)
{
    objects->LoadColumnWidths(layout, L"AprObjs");
    marks->LoadColumnWidths(layout, L"OpMarks");
    static_cast<VAprList*>(objects)->KeepTextWidth();
    static_cast<VAprList*>(marks)->KeepTextWidth();
}

void VRtAprInfoPanel::SaveLayout(wxConfigBase& config) const
{
    static_cast<const VAprList*>(objects)->SaveWidths(config, L"AprObjs");
    static_cast<const VAprList*>(marks)->SaveWidths(config, L"OpMarks");
}
