// The live lists of the main window: report-style list controls that show
// what the ride has found (oversteps, km ratings, control areas, rail gaps).
// They only display. Rows of one km (one track section in the km list) share
// a background band, and bands alternate when the km changes; the row datum
// (km number, or a hash of the section texts) tells the bands apart.
// User-interface thread only.
#pragma once

#include "baselib/way_coord.h"
#include "uilib/common/theme.h"

#include <wx/listctrl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

class VMultiData;
class VBasicOverstep;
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

    const VThemeColours& GetPalette() const { return palette; }

    // The colours of a new data row, set right after its datum: the normal
    // text, and the background of the row above when the data are equal,
    // else the other band's.
    void ColourRow(long row);
    // Scrolls the new row into view unless the operator keeps the focus in
    // the list with a row selected.
    void EnsureLastVisible(long row);
    // A row of "-----" in every column, datum 0, default colours.
    void AddSeparator();

    // One key "<name>_<column>" per column with its width.
    void SaveColumnWidths(wxConfigBase& config, const std::wstring& name) const;
    // Widths from "<name>_<column>" for the columns from 0 up to the first
    // missing key; a text that is no number gives 0, and no width goes
    // below 25.
    void LoadColumnWidths(const VMultiData& layout, const std::wstring& name);

    static constexpr int MIN_COLUMN_WIDTH = 25;

protected:
    // Heading, alignment (wxLIST_FORMAT_...), width of each column.
    void AddColumns(const std::vector<std::tuple<const wchar_t*, int, int>>& columns);

private:
    VThemeColours palette;
};

// Oversteps: geometry, additional and express lists, and the two lists of
// each overstep dialog.
class VRtOvrList : public VRtListCtrl
{
public:
    VRtOvrList(wxWindow* parent, wxWindowID id);

    int GetSelectedIndex() const { return selected; }

private:
    std::vector<std::shared_ptr<VBasicOverstep>> oversteps;
    int selected = -1;
};

// Km ratings, one row per finished km.
class VRtKmList : public VRtListCtrl
{
public:
    VRtKmList(wxWindow* parent, wxWindowID id);
};

// Control areas.
class VRtCtrlAreaList : public VRtListCtrl
{
public:
    VRtCtrlAreaList(wxWindow* parent, wxWindowID id);

private:
    std::vector<std::shared_ptr<VBasicOverstep>> oversteps;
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
};

// Rail gaps.
class VRtZazorList : public VRtListCtrl
{
public:
    VRtZazorList(wxWindow* parent, wxWindowID id);

private:
    std::vector<VRtZazorRecord> published;
    std::vector<VRtZazorRecord> pending;
};
