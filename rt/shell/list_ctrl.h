// The live lists of the main window: report-style list controls that show
// what the ride has found (oversteps, km ratings, control areas, rail gaps).
// They only display. Rows of one km (one track section in the km list) share
// a background band, and bands alternate when the km changes; the row datum
// (km number, or a hash of the section texts) tells the bands apart.
//
// The lists are virtual: a day's ride leaves tens of thousands of rows, and
// the toolkit's own items (a text object and an attribute per cell) cost
// several times what the row shows. Each list keeps one compact row per
// shown row (its cells as UTF-8, its datum, its colours) and answers the
// toolkit's questions for the rows on screen. Rows are removed with Clear;
// the toolkit's DeleteAllItems drops them as well.
// User-interface thread only.
#pragma once

#include "baselib/way_coord.h"
#include "uilib/common/theme.h"

#include <wx/listctrl.h>

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class VMultiData;
class VBasicOverstep;
class VRTKmData;
class wxConfigBase;

class VRtListCtrl : public wxListCtrl
{
public:
    // Colour roles of the palette that the lists use.
    enum
    {
        ROLE_RESTRICTION = 0,
        ROLE_DEGREE = 1,
        ROLE_TEXT = 3,
        ROLE_ACCENT = 4,
        ROLE_BAND = 5,
        ROLE_BAND_ALTERNATE = 6
    };

    VRtListCtrl(wxWindow* parent, wxWindowID id);
    ~VRtListCtrl() override;

    const VThemeColours& GetPalette() const { return palette; }

    // Appends a data row with these cells (missing ones empty) and band
    // datum. Its text takes the normal colour; its background is the row
    // above's when the data are equal, else the other band's (the first row
    // and the row after a separator take ROLE_BAND).
    long AddRow(const std::vector<std::wstring>& cells, int64_t datum);
    // Scrolls the new row into view unless the operator keeps the focus in
    // the list with a row selected.
    void EnsureLastVisible(long row);
    // A row of "-----" in every column, datum 0, default colours.
    void AddSeparator();
    // Removes every row and what the list keeps for them.
    virtual void Clear();
    // The record index of a row, -1 for a separator or a row out of range.
    long RecordOfRow(long row) const;
    // The band datum of a row; 0 for a separator or a row out of range.
    int64_t GetRowDatum(long row) const;
    // The colours a row is drawn with; invalid where the toolkit's default
    // applies (separators, rows out of range).
    wxColour GetRowTextColour(long row) const;
    wxColour GetRowBackgroundColour(long row) const;

    // One key "<name>_<column>" per column with its width.
    void SaveColumnWidths(wxConfigBase& config, const std::wstring& name) const;
    // Widths from "<name>_<column>" for the columns from 0 up to the first
    // missing key; a text that is no number gives 0, and every width is
    // held between MIN_COLUMN_WIDTH and MAX_COLUMN_WIDTH.
    void LoadColumnWidths(const VMultiData& layout, const std::wstring& name);

    static constexpr int MIN_COLUMN_WIDTH = 25;
    // Wider than any screen the program runs on.
    static constexpr int MAX_COLUMN_WIDTH = 4096;
    // The width in which the column header shows the heading whole.
    int HeadingWidth(const wxString& heading) const;

protected:
    // Heading, alignment (wxLIST_FORMAT_...), width of each column.
    void AddColumns(const std::vector<std::tuple<const wchar_t*, int, int>>& columns);
    // Appends a data row as AddRow does, addressing a record of the list
    // (-1: none). Texts beyond the columns are kept with the row, unshown,
    // for RowText.
    long AppendRow(const std::vector<std::wstring>& texts, int64_t datum, long record);
    // Widens each column that would cut its cell short.
    void WidenColumnsTo(const std::vector<std::wstring>& cells);
    // Sets the text colour of a row to a palette role.
    void SetTextRole(long row, int role);
    // A text kept with a row (a cell, or one kept beyond the columns); empty
    // for a separator or beyond the row.
    std::wstring RowText(long row, size_t index) const;
    // What a list keeps beside its rows, dropped with them.
    virtual void ClearRecords() {}

    wxString OnGetItemText(long item, long column) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    static constexpr uint8_t NO_ROLE = 0xff;

    struct VRow
    {
        // The texts, each closed by a zero byte; empty on a separator.
        std::string texts;
        int64_t datum = 0;
        int32_t record = -1;
        uint8_t textRole = NO_ROLE;
        uint8_t backgroundRole = NO_ROLE;
        bool separator = false;
    };

    void DropRows();
    void OnDeleteAllItems(wxListEvent& event);

    std::vector<VRow> rows;
    VThemeColours palette;
    // The attribute of the row the toolkit asked for last: the toolkit copies it.
    mutable wxItemAttr shownAttr;
};

// Oversteps: geometry, additional and express lists, and the two lists of
// each overstep dialog.
class VRtOvrList : public VRtListCtrl
{
public:
    VRtOvrList(wxWindow* parent, wxWindowID id);

    // How urgent an overstep is for the operator, 0 (speed restriction or
    // 4th degree) to 5 (never shown); the list shows the levels up to the
    // live setting IndicateOvrs.
    static int IndicationLevel(const VBasicOverstep& overstep);

    // Appends the overstep's row unless its level is above the setting.
    // The row keeps the texts it shows and what the details popup reads,
    // not the overstep.
    void AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep);
    // Remembers the row for the detail popup; true when the row shows an
    // overstep, else the remembered index becomes -1.
    bool SelectOverstep(long row);
    int GetSelectedIndex() const { return selected; }
    // What a row keeps of its overstep, as an overstep: the place, the frame
    // counters, the travel of the car and the texts that the details popup
    // and the rail-profile source read (description, time, way, names,
    // value, comment, speeds, restriction); every other field is empty.
    // Null for a separator or a row beyond the list.
    std::shared_ptr<VBasicOverstep> GetOverstep(long row) const;
    // The images of the overstep at the row, in a modal viewer: mode 0 both
    // under-car cameras, mode 1 the rail profile. A source that fails is
    // logged and its side stays empty. False when the row shows no overstep.
    bool ShowOverstepDetails(long row, int mode);

private:
    // The numbers of an overstep that the popup reads; its texts are kept
    // with the row.
    struct VPlace
    {
        VWayCoord coord;
        int32_t dpp = 0;
        int32_t pprCode1 = 0;
        int32_t pprCode2 = 0;
        int32_t moveDirection = 0;
        int32_t carOrientation = 0;
    };

    void ClearRecords() override;

    std::vector<VPlace> places;
    int selected = -1;
};

// Km ratings, one row per finished km.
class VRtKmList : public VRtListCtrl
{
public:
    VRtKmList(wxWindow* parent, wxWindowID id);

    // Appends one km row. The length shown is the inspected length given (what the statement and
    // the km workbook show), the km's whole length when it is negative.
    void AddKm(const boost::shared_ptr<VRTKmData>& km, double inspectedLength = -1);
};

// Control areas.
class VRtCtrlAreaList : public VRtListCtrl
{
public:
    VRtCtrlAreaList(wxWindow* parent, wxWindowID id);

    // Appends one control-area row; this list never scrolls by itself.
    void AddOverstep(const std::shared_ptr<VBasicOverstep>& overstep);
};

// One rail-gap row: a gap of either rail or of both at one place.
struct VRtZazorRecord
{
    float leftGap = -1.0f;
    float rightGap = -1.0f;
    VWayCoord coord;
    double absCoord = 0;
    uint32_t dpp = 0;
    int32_t movDirection = 0;
    int32_t carOrientation = 0;

    // "12 км 346 м: левый 7 мм; правый 12 мм", each side only when present.
    std::wstring ToString() const;
};

// A gap of one rail as the ride delivers it.
struct VRtGapMessage
{
    int32_t side = 0; // -1 left, 1 right; anything else is no gap
    float gap = 0;
    double absCoord = 0;
    uint32_t dpp = 0;
    VWayCoord coord;
    int32_t movDirection = 0;
    int32_t carOrientation = 0;
};

// Rail gaps.
class VRtZazorList : public VRtListCtrl
{
public:
    VRtZazorList(wxWindow* parent, wxWindowID id);

    // Pairs the gaps of the two rails found within a metre of each other
    // into one row. A gap waits until the next one arrives, so the last gap
    // of a ride is never shown.
    void AddGap(const VRtGapMessage& message);
    // Appends the row of a published record.
    void ShowRow(size_t index);
    // The record a row shows, null for a separator or a row out of range.
    const VRtZazorRecord* GetRecord(long row) const;
    // The camera images of both rails at the selected gap, in a modal
    // viewer; a side whose camera server fails is logged and stays empty.
    void ShowGapDetails();

private:
    void Publish(const VRtZazorRecord& record);
    // Every record and the waiting gap.
    void ClearRecords() override;

    std::vector<VRtZazorRecord> published;
    std::vector<VRtZazorRecord> pending;
};
