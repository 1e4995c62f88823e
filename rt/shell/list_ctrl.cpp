/*
 * Keeps the ride's tables as virtual report lists: the control stores no cells and asks for the
 * text and colours of a row by its index. A derived list formats an overstep, kilometre or gap
 * into cells, appends them as one packed row, widens the columns and scrolls to it. The row's
 * datum decides its background band, and its record number, where it has one, leads back to the
 * data the derived list holds beside the rows. Rows and records therefore have to be dropped
 * together. The details popups start from a row, find its record and open the image views from it.
 */
#include "rt/shell/list_ctrl.h"

#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/live/km_record.h"
#include "calclib/oversteps/basic_overstep.h"
#include "calclib/oversteps/overstep_types.h"
#include "calclib/options/fnv1a_hash.h"
#include "rt/rt_config.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"

#include "calclib/live/image_source_ppr.h"
#include "calclib/live/image_source_zazor.h"
#include "uilib/images/image_viewers.h"

#include <wx/config.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string_view>

VRtListCtrl::VRtListCtrl(wxWindow* parent, wxWindowID id)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL),
      palette(this)
{
    // Deleting all items through the toolkit's own call has to empty the rows as well, since the
    // control holds only a count and the rows live here.
    Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &VRtListCtrl::OnDeleteAllItems, this);
}

VRtListCtrl::~VRtListCtrl()
{
    // The toolkit deletes the items again as it takes the window down, after
    // the rows are gone.
    Unbind(wxEVT_LIST_DELETE_ALL_ITEMS, &VRtListCtrl::OnDeleteAllItems, this);
}

void VRtListCtrl::OnDeleteAllItems(wxListEvent& event)
{
    // Skipping lets the toolkit carry on with its own handling of the event after the rows are
    // dropped.
    event.Skip();
    DropRows();
}

void VRtListCtrl::AddColumns(const std::vector<std::tuple<const wchar_t*, int, int>>& columns)
{
    // The given width is a lower bound. With a width of 50, a heading that measures 45 pixels
    // needs 45 + 16 = 61 and gets 61, while one that measures 20 needs 36 and keeps 50.
    for (const auto& [heading, align, width] : columns)
        AppendColumn(heading, static_cast<wxListColumnFormat>(align),
                     std::max(width, HeadingWidth(heading)));
}

int VRtListCtrl::HeadingWidth(const wxString& heading) const
{
    // The widths of the columns were chosen for another toolkit's smaller
    // font: here a heading would be cut to an ellipsis. The header draws a
    // margin of 5 points on either side of its text, and a frame around it.
    return GetTextExtent(heading).GetWidth() + 2 * 8;
}

long VRtListCtrl::AddRow(const std::vector<std::wstring>& cells, int64_t datum)
{
    // Record -1 marks a row with nothing behind it, and RecordOfRow hands that value back to the
    // caller.
    return AppendRow(cells, datum, -1);
}

// Appends one row and returns its index. There may be more texts than columns: the control never
// asks for the surplus, but RowText still reaches it, which is how the overstep list carries the
// data of its popup.
long VRtListCtrl::AppendRow(const std::vector<std::wstring>& texts, int64_t datum, long record)
{
    VRow row;
    for (const std::wstring& text : texts)
    {
        // Every text is closed by a zero, an empty one too, so that position alone identifies a
        // cell: "12", "" and "a" are packed as 12, zero, zero, a, zero. A text that itself held a
        // zero character would shift all cells after it.
        row.texts += ToUtf8(text);
        row.texts += '\0';
    }
    row.texts.shrink_to_fit();
    row.datum = datum;
    row.record = static_cast<int32_t>(record);
    row.textRole = ROLE_TEXT;
    // Neighbouring rows with the same datum share a background, and a change of datum switches it.
    // The data 12, 12, 13, 12 give band, band, alternate, band. Only the row just before is
    // compared, so a datum that comes back later does not necessarily get its earlier colour.
    if (rows.empty())
        row.backgroundRole = ROLE_BAND;
    else if (rows.back().datum == datum)
        row.backgroundRole = rows.back().backgroundRole;
    else
        row.backgroundRole = rows.back().backgroundRole == ROLE_BAND ? ROLE_BAND_ALTERNATE : ROLE_BAND;
    rows.push_back(std::move(row));
    const long index = static_cast<long>(rows.size()) - 1;
    // The count is raised only after the row is stored, because from then on the control may ask
    // for the text of that index.
    SetItemCount(index + 1);
    return index;
}

void VRtListCtrl::WidenColumnsTo(const std::vector<std::wstring>& cells)
{
    // A value longer than its column would end in an ellipsis: the column
    // grows to show it whole (and never shrinks; the list scrolls sideways).
    const int columns = GetColumnCount();
    // Bounded by both counts, as the lists may pass more texts than they have columns: the
    // overstep list passes 19 for its ten columns, and the hidden ones must not affect any width.
    for (int column = 0; column < columns && static_cast<size_t>(column) < cells.size(); ++column)
    {
        if (cells[column].empty())
            continue;
        // The 12 pixels are room around the text. A value 60 pixels wide needs 72, so a column of
        // 65 grows to 72 and one of 80 stays as it is.
        const int need = GetTextExtent(cells[column]).GetWidth() + 12;
        if (need > GetColumnWidth(column))
            SetColumnWidth(column, need);
    }
}

// Scrolls to a newly added row, unless the operator has the focus in the list and a row selected.
// In that case the list stays where it is being read.
void VRtListCtrl::EnsureLastVisible(long row)
{
    const long count = GetItemCount();
    if (count == 0)
        return;
    // The toolkit finds a selection by walking the rows: ask only while the
    // operator is in the list, so that a long list does not slow every row.
    if (HasFocus())
    {
        const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (selected >= 0 && selected < count)
            return;
    }
    EnsureVisible(row);
}

// A separator stores no texts. OnGetItemText answers dashes for each of its columns, OnGetItemAttr
// gives it no colours, and SetTextRole leaves it alone.
void VRtListCtrl::AddSeparator()
{
    VRow row;
    row.separator = true;
    rows.push_back(std::move(row));
    SetItemCount(static_cast<long>(rows.size()));
}

// Until DeleteAllItems has run, the control still counts the old items. A request for one of them
// is answered with an empty text, because the accessors check the index against the rows and not
// against the control's count. The delete event leads to DropRows again, which then finds nothing
// left to drop.
void VRtListCtrl::Clear()
{
    DropRows();
    DeleteAllItems();
}

void VRtListCtrl::DropRows()
{
    // The memory goes as well: the next ride starts from an empty list.
    std::vector<VRow>().swap(rows);
    // Record numbers in the rows are indexes into the derived list's own storage, so that storage
    // goes in the same step; otherwise new rows would be numbered after leftovers of the previous
    // ride.
    ClearRecords();
}

long VRtListCtrl::RecordOfRow(long row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return -1;
    return rows[row].record;
}

// Outside the rows the answer is 0, which a real row may hold too, so the result does not tell
// whether the row exists.
int64_t VRtListCtrl::GetRowDatum(long row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return 0;
    return rows[row].datum;
}

wxColour VRtListCtrl::GetRowTextColour(long row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size() || rows[row].textRole == NO_ROLE)
        return wxNullColour;
    // Rows store a role and not a colour; the palette turns it into a colour at each request.
    return palette.GetColour(rows[row].textRole);
}

wxColour VRtListCtrl::GetRowBackgroundColour(long row) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size() ||
        rows[row].backgroundRole == NO_ROLE)
        return wxNullColour;
    return palette.GetColour(rows[row].backgroundRole);
}

// Meant to follow AppendRow, which gives every row the plain text role first. It only changes the
// stored role and does not ask for a repaint.
void VRtListCtrl::SetTextRole(long row, int role)
{
    if (row >= 0 && static_cast<size_t>(row) < rows.size() && !rows[row].separator)
        rows[row].textRole = static_cast<uint8_t>(role);
}

namespace
{
// The index-th of the zero-closed texts; empty beyond the last.
std::string_view PackedText(const std::string& texts, size_t index)
{
    // Each step moves past one closing zero. In 12, zero, zero, a, zero, index 2 goes from 0 to 3
    // and then to 4, and the text ends at the zero in position 5, giving "a".
    size_t start = 0;
    for (; index > 0; --index)
    {
        start = texts.find('\0', start);
        if (start == std::string::npos)
            return {};
        ++start;
    }
    const size_t end = texts.find('\0', start);
    // One index past the last text puts the start at the very end of the string, where no closing
    // zero follows, so the answer is empty. The returned view points into the row's own string and
    // must not outlive it.
    if (start >= texts.size() || end == std::string::npos)
        return {};
    return std::string_view(texts).substr(start, end - start);
}
} // namespace

std::wstring VRtListCtrl::RowText(long row, size_t index) const
{
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return std::wstring();
    return Utf8ToWide(std::string(PackedText(rows[row].texts, index)));
}

wxString VRtListCtrl::OnGetItemText(long item, long column) const
{
    // A negative column is refused before the cast to an unsigned index, which would turn it into
    // a huge number.
    if (item < 0 || static_cast<size_t>(item) >= rows.size() || column < 0)
        return wxString();
    const VRow& row = rows[item];
    if (row.separator)
        return L"-----";
    const std::string_view text = PackedText(row.texts, static_cast<size_t>(column));
    return wxString::FromUTF8(text.data(), text.size());
}

wxItemAttr* VRtListCtrl::OnGetItemAttr(long item) const
{
    if (item < 0 || static_cast<size_t>(item) >= rows.size() || rows[item].separator)
        return nullptr;
    const VRow& row = rows[item];
    // The control gets a pointer, so the attribute has to outlive the call and is kept as a
    // member. One object serves all rows: it is reset first so that no colour of the previously
    // asked row stays, and each answer holds only until the next call.
    shownAttr = wxItemAttr();
    if (row.textRole != NO_ROLE)
        shownAttr.SetTextColour(palette.GetColour(row.textRole));
    if (row.backgroundRole != NO_ROLE)
        shownAttr.SetBackgroundColour(palette.GetColour(row.backgroundRole));
    return &shownAttr;
}

namespace
{
// Numbers of the list cells: C locale, fixed point where decimals are given.
std::wstring ListFixed(double value, int decimals)
{
    // The classic locale fixes the point as decimal sign and leaves thousands ungrouped, whatever
    // the global locale is. The value is rounded, not cut: 12.6 with no decimals gives 13.
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(decimals);
    stream << value;
    return stream.str();
}

template <typename T> std::wstring ListDecimal(T value)
{
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

} // namespace

void VRtListCtrl::SaveColumnWidths(wxConfigBase& config, const std::wstring& name) const
{
    // One key for each column, the name followed by its index, such as name_0 and name_1.
    // LoadColumnWidths builds the same keys, so a column inserted in the middle would take over
    // its neighbour's saved width.
    for (int column = 0; column < GetColumnCount(); ++column)
        config.Write(name + L"_" + std::to_wstring(column),
                     wxString(std::to_wstring(GetColumnWidth(column))));
}

void VRtListCtrl::LoadColumnWidths(const VMultiData& layout, const std::wstring& name)
{
    for (int column = 0; column < GetColumnCount(); ++column)
    {
        std::wstring text;
        // The first width that cannot be read ends the loading; that column and those after it
        // keep the widths they have.
        if (!layout.ReadString(name + L"_" + std::to_wstring(column), &text, L""))
            return;
        std::wistringstream stream(text);
        stream.imbue(std::locale::classic());
        // Read wide, so that a number past the int range cannot wrap: a
        // stream that overflows holds the extreme of the type and fails.
        int64_t width = 0;
        // Text that is no number fails with 0 and ends at the minimum width. A number of twenty
        // nines also fails, but leaves the largest 64-bit value, which is kept here and then
        // clamped to the maximum width.
        if (!(stream >> width) && width != std::numeric_limits<int64_t>::max() &&
            width != std::numeric_limits<int64_t>::min())
            width = 0;
        // A damaged or foreign file must not give a column of millions of
        // pixels, which the list would lay out and paint.
        SetColumnWidth(column, static_cast<int>(std::clamp<int64_t>(width, MIN_COLUMN_WIDTH,
                                                                   MAX_COLUMN_WIDTH)));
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

int VRtOvrList::IndicationLevel(const VBasicOverstep& overstep)
{
    // The most serious oversteps get level 0, and the first matching test decides. Degree 2 with a
    // restriction gives 0, degree 3 close to the upper bound 1, other degree 3 gives 2, plain
    // degree 2 gives 4, and what no test matches gives 5. The order matters, since the later tests
    // do not repeat the exceptions made above them.
    const uint64_t degree = overstep.GetDegree();
    const uint16_t type = overstep.GetBaseType();
    if (degree == 4 || overstep.HasRestriction() || type == 29 || type == 30 || type == 44 ||
        type == 45)
        return 0;
    if ((degree == 3 && overstep.IsCloseToUpper()) || type == 21 || type == 22)
        return 1;
    if (degree == 3)
        return 2;
    if (degree == 2 && overstep.IsCloseToUpper())
        return 3;
    if (degree == 2)
        return 4;
    return 5;
}

namespace
{
// The texts an overstep row keeps beyond its ten cells, for the popup.
enum
{
    // The numbering continues the ten visible cells, 0 to 9, and has to match the order in which
    // AddOverstep lists its texts. A new column moves all of these indexes, and may also move the
    // 2 and 3 used directly by VListedOverstep.
    KEPT_DESCRIPTION = 10,
    KEPT_TIME,
    KEPT_DIRECTION,
    KEPT_WAY,
    KEPT_KM,
    KEPT_METRE,
    KEPT_LIST_COMMENT,
    KEPT_SET_SPEEDS,
    KEPT_RESTRICTION
};

// What an overstep row keeps, answering as the overstep did.
class VListedOverstep : public VBasicOverstep
{
public:
    // The getters index without a check, so the vector must reach up to KEPT_RESTRICTION.
    // GetOverstep ensures this by asking for every index; RowText gives an empty text for one that
    // is absent.
    explicit VListedOverstep(std::vector<std::wstring> kept) : texts(std::move(kept)) {}

    std::wstring GetDescription() const override { return texts[KEPT_DESCRIPTION]; }
    std::wstring GetTimeText() const override { return texts[KEPT_TIME]; }
    std::wstring GetAprinfoText1() const override { return texts[KEPT_DIRECTION]; }
    std::wstring GetAprinfoText3() const override { return texts[KEPT_WAY]; }
    std::wstring GetWayCoordText() const override { return texts[KEPT_KM]; }
    std::wstring GetCoordMetreText() const override { return texts[KEPT_METRE]; }
    std::wstring GetShortName() const override { return texts[2]; }
    std::wstring GetValueText() const override { return texts[3]; }
    std::wstring GetListComment() const override { return texts[KEPT_LIST_COMMENT]; }
    std::wstring GetSetSpeedsText() const override { return texts[KEPT_SET_SPEEDS]; }
    // Read from its own kept text and not from the visible cell, which is left blank for an
    // excluded overstep.
    std::wstring GetRestrictionText() const override { return texts[KEPT_RESTRICTION]; }

private:
    std::vector<std::wstring> texts;
};
} // namespace

void VRtOvrList::AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep)
{
    // The configured value is the highest level still shown. With 2, degree 3 and everything more
    // serious gets a row, while degree 2 is left out unless a restriction or its type raises it to
    // level 0 or 1.
    if (!overstep || IndicationLevel(*overstep) > VSingleton<VRtConfig>::Instance().IndicateOvrs)
        return;
    const uint16_t type = overstep->GetBaseType();
    std::wstring length = overstep->GetLengthText();
    // For these types the amount follows the length in brackets: length 12 and amount 3 read "12
    // (3)".
    if (type == 1 || type == 2 || type == 9)
        length += L" (" + overstep->GetAmountText() + L")";
    const VWayCoord& coord = overstep->GetWayCoord();
    // The order here is the storage layout: the first ten texts are the columns, and the rest
    // follow the KEPT_ indexes one by one.
    const std::vector<std::wstring> texts{
        ListDecimal(coord.km),
        ListFixed(coord.m, 0),
        overstep->GetShortName(),
        overstep->GetValueText(),
        length,
        overstep->GetDegreeText(),
        VSingleton<VDetectOptions>::Instance().IsInstruction617() ? std::wstring(L"-")
                                                                  : overstep->GetPenaltyText(),
        overstep->GetSetSpeeds().ToString(),
        overstep->IsExcluded() ? std::wstring() : overstep->GetRestrictionText(),
        overstep->GetCommentText(),
        // What the details popup reads.
        overstep->GetDescription(),
        overstep->GetTimeText(),
        overstep->GetAprinfoText1(),
        overstep->GetAprinfoText3(),
        overstep->GetWayCoordText(),
        overstep->GetCoordMetreText(),
        overstep->GetListComment(),
        overstep->GetSetSpeedsText(),
        overstep->GetRestrictionText()};
    VPlace place;
    place.coord = coord;
    place.dpp = overstep->GetDpp();
    place.pprCode1 = overstep->GetIntAttr1();
    place.pprCode2 = overstep->GetIntAttr2();
    place.moveDirection = overstep->GetMoveDirection();
    place.carOrientation = overstep->GetCarOrientation();
    places.push_back(place);
    // The place is stored before the row, so its index is the new size less one. It can differ
    // from the row's index, because separators take rows but no places. The kilometre as datum
    // gives neighbouring oversteps of one kilometre the same band.
    const long row = AppendRow(texts, coord.km, static_cast<long>(places.size()) - 1);
    WidenColumnsTo(texts);
    const uint64_t degree = overstep->GetDegree();
    // A restriction takes precedence over the degree when both apply.
    if (overstep->HasRestriction())
        SetTextRole(row, ROLE_RESTRICTION);
    else if (degree == 4 || degree == 3)
        SetTextRole(row, ROLE_DEGREE);
    EnsureLastVisible(row);
}

void VRtOvrList::ClearRecords()
{
    std::vector<VPlace>().swap(places);
    // The selection is an index into the places just dropped, so it must not survive them.
    selected = -1;
}

// Remembers the record's index, not the row's. A row without a record, or one outside the list,
// clears the selection and returns false.
bool VRtOvrList::SelectOverstep(long row)
{
    const long record = row < GetItemCount() ? RecordOfRow(row) : -1;
    selected = static_cast<int>(record);
    return record >= 0;
}

// Builds a new object at each call from the row's texts and the stored place. It stays usable
// after the list is cleared, and changes to it do not reach the list. Degree, penalty and length
// are not restored, so only what VListedOverstep overrides and the place fields set below can be
// relied on.
std::shared_ptr<VBasicOverstep> VRtOvrList::GetOverstep(long row) const
{
    const long record = row < GetItemCount() ? RecordOfRow(row) : -1;
    if (record < 0)
        return nullptr;
    std::vector<std::wstring> texts;
    for (size_t index = 0; index <= KEPT_RESTRICTION; ++index)
        texts.push_back(RowText(row, index));
    auto overstep = std::make_shared<VListedOverstep>(std::move(texts));
    const VPlace& place = places[record];
    overstep->wayCoord = place.coord;
    overstep->dpp = place.dpp;
    overstep->pprCode1 = place.pprCode1;
    overstep->pprCode2 = place.pprCode2;
    overstep->moveDirection = place.moveDirection;
    overstep->carOrientation = place.carOrientation;
    return overstep;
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
    // The handler ignores the event's own row: ShowGapDetails looks up the selected one.
    Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { ShowGapDetails(); });
}

void VRtKmList::AddKm(const boost::shared_ptr<VRTKmData>& km, double inspectedLength)
{
    if (!km)
        return;
    std::wstring score;
    // Under instruction 617 there is a single score. Otherwise the total comes first and its parts
    // follow, such as "60 (40/15/5)" for main, curve and extra.
    if (VSingleton<VDetectOptions>::Instance().IsInstruction617())
        score = ListDecimal(km->GetScore());
    else
        score = ListDecimal(km->GetTotalScore()) + L" (" + ListDecimal(km->GetMainScore()) + L"/" +
                ListDecimal(km->GetCurveScore()) + L"/" + ListDecimal(km->GetExtraScore()) + L")";
    std::wstring notes;
    for (const uint32_t type : {53u, 55u, 54u})
        if (km->SumAmount(type, 0) != 0)
            notes += (notes.empty() ? L"" : L" ") + GetOverstepShortName(type);
    // A negative length means that none was given, and the kilometre's own is shown; 0 is a real
    // value and is shown as 0.
    const double length = inspectedLength >= 0 ? inspectedLength : km->GetLength();
    // Rows of one track section share a band.
    const int64_t section = static_cast<int64_t>(Fnv1aHash(km->GetPchNum() + L"-" + km->GetPchuNum()));
    const std::vector<std::wstring> cells{
        ListDecimal(km->GetKmNumber()),
        ListDecimal(km->SumAmountInGroupOfDegree(1, 2)),
        ListDecimal(km->SumAmountInGroupOfDegree(1, 3)),
        ListDecimal(km->SumAmountInGroupOfDegree(1, 4)),
        ListDecimal(km->CountRestrictions()),
        score,
        km->FormatRestriction(),
        km->GetGradeText(),
        notes,
        km->GetPchNum() + L"/" + km->GetPchuNum() + L" (" + ListFixed(length, 0) + L")"};
    // The section's hash serves only to tell neighbouring rows apart, so a collision would merely
    // join two bands. The dash between the two numbers keeps 1 and 23 distinct from 12 and 3.
    const long row = AppendRow(cells, section, -1);
    WidenColumnsTo(cells);
    switch (km->GetGrade())
    {
    case 2: SetTextRole(row, ROLE_RESTRICTION); break;
    case 3: SetTextRole(row, ROLE_DEGREE); break;
    case 4: SetTextRole(row, ROLE_ACCENT); break;
    default: break;
    }
    EnsureLastVisible(row);
}

void VRtCtrlAreaList::AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep)
{
    if (!overstep)
        return;
    const VWayCoord& coord = overstep->GetWayCoord();
    // The difference keeps its sign: a value of 18.5 against a norm of 20 shows as -1.50.
    const std::vector<std::wstring> cells{ListDecimal(coord.km),
                                          ListFixed(coord.m, 0),
                                          GetOverstepShortName(overstep->GetBaseType()),
                                          ListFixed(overstep->GetValue(), 2),
                                          ListFixed(overstep->GetNorma(), 2),
                                          ListFixed(overstep->GetValue() - overstep->GetNorma(), 2),
                                          overstep->GetCommentText()};
    const long row = AppendRow(cells, coord.km, -1);
    WidenColumnsTo(cells);
    if (overstep->GetStatusLevel() == 4)
        SetTextRole(row, ROLE_RESTRICTION);
}

std::wstring VRtZazorRecord::ToString() const
{
    // Whole millimetres, truncated: the title reads as the gauge would.
    std::wstring text = WayCoordToString(coord) + L": ";
    // A negative gap means that the side has no measurement and is left out. Gaps of 12.9 and 7.2
    // read "левый 12 мм; правый 7 мм"; with one side absent the semicolon goes too.
    if (leftGap >= 0)
        text += L"левый " + std::to_wstring(static_cast<int>(leftGap)) + L" мм";
    if (leftGap >= 0 && rightGap >= 0)
        text += L"; ";
    if (rightGap >= 0)
        text += L"правый " + std::to_wstring(static_cast<int>(rightGap)) + L" мм";
    return text;
}

namespace
{
VRtZazorRecord RecordOfGap(const VRtGapMessage& message)
{
    VRtZazorRecord record;
    (message.side < 0 ? record.leftGap : record.rightGap) = message.gap;
    record.coord = message.coord;
    record.absCoord = message.absCoord;
    record.dpp = message.dpp;
    record.movDirection = message.movDirection;
    record.carOrientation = message.carOrientation;
    return record;
}
} // namespace

// Joins the two rails' messages into one row, with at most one gap waiting for its partner. A left
// gap at 100.0 and a right one at 100.6 make one row. If the second is also a left one, or lies at
// 112.5, the first is published alone and the second waits. A lone gap is thus shown only once
// another message arrives.
void VRtZazorList::AddGap(const VRtGapMessage& message)
{
    if (message.side != -1 && message.side != 1)
        return;
    if (pending.empty())
    {
        pending.push_back(RecordOfGap(message));
        return;
    }
    VRtZazorRecord waiting = pending.back();
    pending.clear();
    // Refers to the local copy, which is why the waiting list can be emptied before the side is
    // tested and filled.
    float& side = message.side < 0 ? waiting.leftGap : waiting.rightGap;
    if (std::abs(message.absCoord - waiting.absCoord) <= 1.0 && side < 0)
    {
        side = message.gap;
        Publish(waiting);
        return;
    }
    Publish(waiting);
    pending.push_back(RecordOfGap(message));
}

void VRtZazorList::Publish(const VRtZazorRecord& record)
{
    // Stored before it is shown, since ShowRow reads the record by index, together with the one
    // before it for the step.
    published.push_back(record);
    ShowRow(published.size() - 1);
}

void VRtZazorList::ShowRow(size_t index)
{
    if (index >= published.size())
        return;
    const VRtZazorRecord& record = published[index];
    // An unmeasured side stays blank. The step is the distance from the previously published
    // record, whichever way the car moves: 1000.0 followed by 987.6 gives 12. The first record has
    // none.
    const std::vector<std::wstring> cells{
        ListDecimal(record.coord.km),
        ListFixed(record.coord.m, 0),
        record.leftGap >= 0 ? ListFixed(record.leftGap, 0) : std::wstring(),
        record.rightGap >= 0 ? ListFixed(record.rightGap, 0) : std::wstring(),
        index > 0 ? ListFixed(std::abs(record.absCoord - published[index - 1].absCoord), 0)
                  : std::wstring(),
        ListDecimal(record.dpp)};
    const long row = AppendRow(cells, record.coord.km, static_cast<long>(index));
    WidenColumnsTo(cells);
    EnsureLastVisible(row);
}

void VRtZazorList::ClearRecords()
{
    std::vector<VRtZazorRecord>().swap(published);
    // The waiting gap goes too, or it could be paired with, or published ahead of, the first gap
    // of the next ride.
    pending.clear();
}

// The pointer leads into the vector of published gaps and holds only until the next gap is
// published or the list is cleared.
const VRtZazorRecord* VRtZazorList::GetRecord(long row) const
{
    const long record = row < GetItemCount() ? RecordOfRow(row) : -1;
    return record >= 0 ? &published[record] : nullptr;
}

namespace
{
// Creates an image source; a failure is logged with the base message and
// gives no source.
template <typename Make>
std::shared_ptr<VImageSource> GuardedSource(const std::wstring& message, Make make)
{
    // Any exception ends here as a log entry and a null source, so the caller can still open its
    // dialog, and a failure on one rail does not cost the image of the other.
    try
    {
        return make();
    }
    catch (const std::exception& e)
    {
        VLogMessage(1) << message << L" " << Utf8ToWide(e.what());
    }
    catch (...)
    {
        VLogMessage(1) << message;
    }
    return nullptr;
}

// The camera source of one rail; a failure is logged and leaves the side empty.
std::shared_ptr<VImageSource> GapCameraSource(const VRtZazorRecord& gap, int side,
                                              const wchar_t* rail)
{
    return GuardedSource(
        std::wstring(L"Ошибка при получении изображения подвагонной камеры (") + rail + L" нить).",
        [&] {
            return std::make_shared<VImageSourceZazorRT>(gap.movDirection, gap.carOrientation,
                                                         side, static_cast<int>(gap.dpp));
        });
}

std::wstring GapText(float gap)
{
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << gap;
    return stream.str();
}
} // namespace

void VRtZazorList::ShowGapDetails()
{
    const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const VRtZazorRecord* found = row >= 0 ? GetRecord(row) : nullptr;
    if (!found)
    {
        wxMessageBox(L"Неверный индекс зазора", L"Отступление", wxOK | wxCENTRE);
        return;
    }
    // Copied because the dialog below is modal and keeps handling events: a gap published
    // meanwhile may move the vector and leave the pointer dangling.
    const VRtZazorRecord gap = *found;
    std::wostringstream place;
    place << gap.absCoord;
    // A missing direction or orientation is only logged; both camera sources are requested all the
    // same.
    if (gap.movDirection == 0)
        VLogMessage(1) << L"Для зазора в точке " << place.str() << L" не указано направление движения";
    if (gap.carOrientation == 0)
        VLogMessage(1) << L"Для зазора в точке " << place.str() << L" не указана ориентация вагона";
    auto left = GapCameraSource(gap, -1, L"левая");
    auto right = GapCameraSource(gap, 1, L"правая");
    const std::wstring where = WayCoordToString(gap.coord);
    wxWindow* owner = GetParent() ? GetParent()->GetParent() : nullptr;
    VDualImageViewDialog dialog(owner, left, right,
                                {L"Зазор: " + GapText(gap.leftGap) + L" мм", L"Левая нить. " + where},
                                {L"Зазор: " + GapText(gap.rightGap) + L" мм", L"Правая нить. " + where},
                                L"Зазор: " + gap.ToString());
    dialog.ShowModal();
}

bool VRtOvrList::ShowOverstepDetails(long row, int mode)
{
    // The rebuilt overstep is independent of the list, so rows added or cleared while the modal
    // dialog is open do not affect it. False is returned only when the row has no overstep; a
    // failed image still counts as shown.
    const std::shared_ptr<VBasicOverstep> overstep = GetOverstep(row);
    if (!overstep)
    {
        wxMessageBox(L"Неверный индекс отступления", L"Отступление", wxOK | wxCENTRE);
        return false;
    }
    const std::wstring description = overstep->GetDescription();
    if (overstep->GetMoveDirection() == 0)
        VLogMessage(1) << L"Для отступления " << description << L" не указано направление движения";
    if (overstep->GetCarOrientation() == 0)
        VLogMessage(1) << L"Для отступления " << description << L" не указана ориентация вагона";
    const std::wstring failure = L"Ошибка при получении изображения подвагонной камеры";
    const std::wstring title = L"Отступление: " + description;
    // Mode 1 opens a single view of the PPR source, and every other value opens the two rail
    // cameras side by side.
    if (mode == 1)
    {
        auto source = GuardedSource(failure + L".", [&] {
            return std::make_shared<VImageSourcePPR>(overstep, 0);
        });
        VImageViewDialog dialog(this, source, false, false, title);
        dialog.ShowModal();
        return true;
    }
    auto camera = [&](int side) {
        return GuardedSource(failure + L".", [&] {
            return std::make_shared<VImageSourceZazorRT>(overstep->GetMoveDirection(),
                                                         overstep->GetCarOrientation(), side,
                                                         overstep->GetDpp());
        });
    };
    auto left = camera(-1);
    auto right = camera(1);
    const std::vector<std::wstring> caption{
        L"Дата: " + overstep->GetTimeText() + L" Направление: " + overstep->GetAprinfoText1() +
            L" Путь: " + overstep->GetAprinfoText3() + L" " + overstep->GetWayCoordText() +
            L" км " + overstep->GetCoordMetreText() + L" м",
        overstep->GetShortName() + L" " + overstep->GetValueText() + L" мм " +
            overstep->GetListComment() + L" Уст: " + overstep->GetSetSpeedsText() + L" Огр: " +
            overstep->GetRestrictionText()};
    VDualImageViewDialog dialog(this, left, right, caption, caption, title);
    dialog.ShowModal();
    return true;
}
