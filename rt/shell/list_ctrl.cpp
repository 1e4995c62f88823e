#include "rt/shell/list_ctrl.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"

#include <wx/config.h>

#include <algorithm>
#include <locale>
#include <sstream>

VRtListCtrl::VRtListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT), palette(this)
{
}

void VRtListCtrl::AddColumns(const std::vector<std::tuple<const wchar_t*, int, int>>& columns)
{
    for (const auto& [heading, align, width] : columns)
        AppendColumn(heading, static_cast<wxListColumnFormat>(align), width);
}

void VRtListCtrl::ColourRow(long row)
{
    SetItemTextColour(row, palette.GetColour(ROLE_TEXT));
    if (row == 0)
    {
        SetItemBackgroundColour(row, palette.GetColour(ROLE_BAND));
        return;
    }
    const wxColour previous = GetItemBackgroundColour(row - 1);
    if (GetItemData(row) == GetItemData(row - 1))
        SetItemBackgroundColour(row, previous);
    else if (previous == palette.GetColour(ROLE_BAND))
        SetItemBackgroundColour(row, palette.GetColour(ROLE_BAND_ALTERNATE));
    else
        SetItemBackgroundColour(row, palette.GetColour(ROLE_BAND));
}

void VRtListCtrl::EnsureLastVisible(long row)
{
    const long count = GetItemCount();
    if (count == 0)
        return;
    const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (HasFocus() && selected >= 0 && selected < count)
        return;
    EnsureVisible(row);
}

void VRtListCtrl::AddSeparator()
{
    const long row = InsertItem(GetItemCount(), L"-----");
    if (row < 0)
        return;
    for (int column = 1; column < GetColumnCount(); ++column)
        SetItem(row, column, L"-----");
    SetItemData(row, 0);
}

void VRtListCtrl::SaveColumnWidths(wxConfigBase& config, const std::wstring& name) const
{
    for (int column = 0; column < GetColumnCount(); ++column)
        config.Write(name + L"_" + std::to_wstring(column),
                     wxString(std::to_wstring(GetColumnWidth(column))));
}

void VRtListCtrl::LoadColumnWidths(const VMultiData& layout, const std::wstring& name)
{
    for (int column = 0; column < GetColumnCount(); ++column)
    {
        std::wstring text;
        if (!layout.ReadString(name + L"_" + std::to_wstring(column), &text, L""))
            return;
        std::wistringstream stream(text);
        stream.imbue(std::locale::classic());
        int width = 0;
        if (!(stream >> width))
            width = 0;
        SetColumnWidth(column, std::max(width, MIN_COLUMN_WIDTH));
    }
}

VRtOvrList::VRtOvrList(wxWindow* parent, wxWindowID id) : VRtListCtrl(parent, id)
{
    AddColumns({{L"км", wxLIST_FORMAT_RIGHT, 50},
                {L"м", wxLIST_FORMAT_RIGHT, 50},
                {L"тип", wxLIST_FORMAT_LEFT, 80},
                {L"разм", wxLIST_FORMAT_RIGHT, 50},
                {L"длина", wxLIST_FORMAT_RIGHT, 65},
                {L"ст", wxLIST_FORMAT_RIGHT, 35},
                {L"баллы", wxLIST_FORMAT_RIGHT, 50},
                {L"приказ", wxLIST_FORMAT_RIGHT, 105},
                {L"огр", wxLIST_FORMAT_RIGHT, 105},
                {L"примечания", wxLIST_FORMAT_LEFT, 150}});
    SetMinSize(wxSize(790, -1));
}

VRtKmList::VRtKmList(wxWindow* parent, wxWindowID id) : VRtListCtrl(parent, id)
{
    // The score heading follows the instruction in force when the list is made.
    const bool cp617 = VSingleton<VDetectOptions>::Instance().IsInstruction617();
    AddColumns({{L"км", wxLIST_FORMAT_RIGHT, 100},
                {L"2 ст", wxLIST_FORMAT_RIGHT, 50},
                {L"3 ст", wxLIST_FORMAT_RIGHT, 50},
                {L"4 ст", wxLIST_FORMAT_RIGHT, 50},
                {L"# огр", wxLIST_FORMAT_RIGHT, 50},
                {cp617 ? L"баллы" : L"баллы (грк/крв/доп)", wxLIST_FORMAT_RIGHT, cp617 ? 100 : 250},
                {L"огр", wxLIST_FORMAT_RIGHT, 200},
                {L"оценка", wxLIST_FORMAT_RIGHT, 50},
                {L"примечания", wxLIST_FORMAT_LEFT, 100},
                {L"дист/пчу (длина)", wxLIST_FORMAT_LEFT, 200}});
    SetMinSize(wxSize(1000, -1));
}

VRtCtrlAreaList::VRtCtrlAreaList(wxWindow* parent, wxWindowID id) : VRtListCtrl(parent, id)
{
    AddColumns({{L"км", wxLIST_FORMAT_RIGHT, 50},
                {L"м", wxLIST_FORMAT_RIGHT, 50},
                {L"тип", wxLIST_FORMAT_LEFT, 200},
                {L"разм", wxLIST_FORMAT_RIGHT, 90},
                {L"норма", wxLIST_FORMAT_RIGHT, 90},
                {L"дельта", wxLIST_FORMAT_RIGHT, 90},
                {L"статус", wxLIST_FORMAT_LEFT, 200}});
    SetMinSize(wxSize(800, -1));
}

VRtZazorList::VRtZazorList(wxWindow* parent, wxWindowID id) : VRtListCtrl(parent, id)
{
    AddColumns({{L"км", wxLIST_FORMAT_RIGHT, 50},
                {L"м", wxLIST_FORMAT_RIGHT, 50},
                {L"левый (мм)", wxLIST_FORMAT_RIGHT, 100},
                {L"правый (мм)", wxLIST_FORMAT_RIGHT, 120},
                {L"шаг (м)", wxLIST_FORMAT_RIGHT, 100},
                {L"ДПП", wxLIST_FORMAT_RIGHT, 100}});
}
