/*
 * Builds two scrolling panels of titled value boxes and refreshes their cells from records handed
 * in by the caller. The order of the labels fixes the row numbers of a box, and the update methods
 * write by those numbers, so labels and updates must change together. Numbers are formatted first
 * and then compared with the shown text, which spares unchanged cells a write. The second panel
 * also has check boxes tied both ways to shared state: a click is stored in the configuration or
 * the side-way flag, and each update reads them back.
 */
#include "rt/shell/info_panels.h"

#include "rt/net/sleeper_type.h"
#include "rt/ride/position_analyser.h"
#include "rt/ride/side_way_flag.h"
#include "rt/ride/status.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"

#include "baselib/singleton.h"

#include <wx/checkbox.h>
#include <wx/gbsizer.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <initializer_list>
#include <sstream>
#include <string>

namespace
{
// Fixed-point with its own number of decimals; nothing carries over from
// one value to the next.
std::wstring Fixed(double value, int decimals)
{
    // In fixed notation the precision counts digits after the point: 3.14159 with 2 decimals gives
    // "3.14", and with 0 decimals no point is written.
    std::wostringstream out;
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << value;
    return out.str();
}

// Shows the bits of a signed counter as an unsigned number: -1 becomes "4294967295", the ten-digit
// text that MakeBox uses to size the wide fields.
std::wstring Unsigned(int32_t value)
{
    return std::to_wstring(static_cast<uint32_t>(value));
}

// Writes the row only when its text differs (no event either way).
void ShowCell(VScreenBox& box, size_t row, const std::wstring& text)
{
    // The box itself is the only record of the last text, so there is no second copy to keep in
    // step when a box is cleared.
    if (box.GetText(row).ToStdWstring() != text)
        box.SetText(row, text);
}

// The row is written only under its rule; otherwise it keeps what it shows.
void ShowCellIf(VScreenBox& box, size_t row, bool write, double value, int decimals)
{
    if (write)
        ShowCell(box, row, Fixed(value, decimals));
}

// Display rows, right-aligned, each field of the width and wide enough for
// the widest value the panel writes into a field of that width: a gauge
// with one decimal ("-1520.0") in the narrow fields, a path-sensor count
// (ten digits) or a coordinate with four decimals in the wide ones.
VScreenBox* MakeBox(wxWindow* parent, const wxString& title, int columns, int width,
                    std::initializer_list<const wchar_t*> labels)
{
    auto* box = new VScreenBox(parent, title, columns);
    // The callers use two widths: 80 takes the ten-digit sample, 60 the shorter one.
    const wchar_t* widest = width >= 80 ? L"4294967295" : L"-1520.00";
    // Rows are numbered in the order of the labels: the first label becomes row 0 of ShowCell.
    for (const wchar_t* label : labels)
        box->AddValue(label, width, wxID_ANY, true, VScreenBox::KIND_TEXT, widest);
    box->FinishLayout();
    return box;
}

// The panel asks for room for its whole content and scrolls when a small
// screen gives it less, so that no value is cut at the panel's edge.
void ScrollWhenSqueezed(wxScrolledWindow* panel, wxSizer* sizer)
{
    // The sizer has to be attached first, because FitInside takes the scrollable area from the
    // window's sizer. The scroll rate must not be zero, or no scroll bars would appear; here one
    // step is 8 pixels in both directions.
    panel->SetSizer(sizer);
    panel->SetScrollRate(8, 8);
    panel->SetMinSize(sizer->GetMinSize());
    panel->FitInside();
}

// Row comes before column, in the position as in the span; a span of 2, 1 covers two rows of one
// column.
void Place(wxGridBagSizer* grid, wxWindow* item, int row, int column, int rows = 1,
           int columns = 1)
{
    grid->Add(item, wxGBPosition(row, column), wxGBSpan(rows, columns), wxEXPAND | wxALL, 1);
}

// The same for a nested sizer, such as a framed group, which is not a window and so cannot go
// through the overload above.
void Place(wxGridBagSizer* grid, wxSizer* item, int row, int column, int rows = 1,
           int columns = 1)
{
    grid->Add(item, wxGBPosition(row, column), wxGBSpan(rows, columns), wxEXPAND | wxALL, 1);
}
} // namespace

// Every index of the array gets a box here. Update and Clear use the pointers without a null
// check, so a new index needs its box created in this constructor too.
VRtParamInfoPanel::VRtParamInfoPanel(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxNO_BORDER | wxHSCROLL | wxVSCROLL)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    grid = new wxGridBagSizer(1, 1);
    sizer->Add(grid, 0, wxALL, 1);

    // The common two-row box: label a is row 0 and label b is row 1, the order in which the pair
    // helper of Update writes left and right.
    const auto two = [this](const wxString& title, const wchar_t* a, const wchar_t* b)
    { return MakeBox(this, title, 1, 60, {a, b}); };
    boxes[BOX_DPP] = MakeBox(this, L"ДПП", 1, 80, {L"код дпп", L"пр. путь", L"сист.коорд"});
    boxes[BOX_PITS] = two(L"Просадки", L"левая", L"правая");
    boxes[BOX_RICH] = two(L"Рихтовки", L"левая", L"правая");
    boxes[BOX_TEMP] = two(L"Температура", L"левая", L"правая");
    boxes[BOX_WEAR] = two(L"Износы", L"левый", L"правый");
    boxes[BOX_ZAZOR] = two(L"Зазор опт.", L"левый", L"правый");
    boxes[BOX_MAG_ZAZOR] = two(L"Зазор магн.", L"левый", L"правый");
    // Row order is left then right for each length, 0.2, 0.7 and 1.5 m; shortValues in Update
    // lists its fields in the same order.
    boxes[BOX_SHORT] = MakeBox(this, L"Короткие неровности", 1, 60,
                               {L"левый 0.2м", L"правый 0.2м", L"левый 0.7м", L"правый 0.7м",
                                L"левый 1.5м", L"правый 1.5м"});
    // Here the side changes last: rows 0 to 2 are the left X, Y, Z and rows 3 to 5 the right ones,
    // as in the buks array of Update. The right Y is thus row 4.
    boxes[BOX_BUKS] = MakeBox(this, L"Ускорения буксы", 1, 60,
                              {L"Лев. X", L"Лев. Y", L"Лев. Z", L"Прав. X", L"Прав. Y", L"Прав. Z"});
    boxes[BOX_GPS] = MakeBox(this, L"Коорд. СНС", 1, 80, {L"широта", L"долгота", L"высота"});
    boxes[BOX_USK] = MakeBox(this, L"Ускорения", 1, 60, {L"верт", L"гор", L"продол"});
    boxes[BOX_WIDTH] = MakeBox(this, L"ШК", 1, 60, {L"спереди", L"главная", L"сзади"});
    boxes[BOX_GYRO] = MakeBox(this, L"Коорд. ИНС", 1, 80, {L"широта", L"долгота"});
    boxes[BOX_LEVEL] = two(L"Уровень/Уклон", L"уровень", L"уклон");
    boxes[BOX_KREN] = two(L"Крен/Тангаж", L"крен", L"тангаж");
    boxes[BOX_PLAN] = two(L"План", L"кривизна", L"курс");
    boxes[BOX_RAIL_LEN] = two(L"Длина рельса", L"левая", L"правая");

    Place(grid, boxes[BOX_DPP], 0, 0);
    Place(grid, boxes[BOX_PITS], 0, 1);
    Place(grid, boxes[BOX_RICH], 0, 2);
    Place(grid, boxes[BOX_TEMP], 0, 3);
    Place(grid, boxes[BOX_WEAR], 0, 4);
    Place(grid, boxes[BOX_ZAZOR], 0, 5);
    Place(grid, boxes[BOX_MAG_ZAZOR], 0, 6);
    // The two six-row boxes take grid rows 0 and 1 of their columns, so the next boxes in columns
    // 7 and 8 start at row 2.
    Place(grid, boxes[BOX_SHORT], 0, 7, 2, 1);
    Place(grid, boxes[BOX_BUKS], 0, 8, 2, 1);
    Place(grid, boxes[BOX_GPS], 1, 0);
    Place(grid, boxes[BOX_USK], 1, 1);
    Place(grid, boxes[BOX_WIDTH], 1, 2);
    Place(grid, boxes[BOX_GYRO], 2, 0);
    Place(grid, boxes[BOX_LEVEL], 2, 1);
    Place(grid, boxes[BOX_KREN], 2, 2);
    Place(grid, boxes[BOX_PLAN], 2, 7);
    Place(grid, boxes[BOX_RAIL_LEN], 2, 8);

    auto* profile = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Полный профиль рельса");
    profileGrid = new wxGridBagSizer(1, 1);
    profile->Add(profileGrid, 0, wxALL, 1);
    // The boxes of the profile group are created as children of the static box, not of the panel,
    // as wxWidgets advises for the contents of a static box sizer.
    wxWindow* inner = profile->GetStaticBox();
    boxes[BOX_PPR] = MakeBox(inner, wxEmptyString, 1, 60, {L"шк", L"изн. лев", L"изн. пр"});
    boxes[BOX_PPR_INT] = MakeBox(inner, L"Износ внутр.", 1, 60, {L"левый", L"правый"});
    boxes[BOX_PPR_EXT] = MakeBox(inner, L"Износ внешн.", 1, 60, {L"левый", L"правый"});
    boxes[BOX_PPR_VERT] = MakeBox(inner, L"Износ верт.", 1, 60, {L"левый", L"правый"});
    boxes[BOX_PPR_POD] = MakeBox(inner, L"Подуклонка", 1, 60, {L"левая", L"правая"});
    boxes[BOX_PPR_NAK] = MakeBox(inner, L"Наклон", 1, 60, {L"левый", L"правый"});
    boxes[BOX_STEP] =
        MakeBox(inner, L"Ступенька", 2, 60, {L"левый X", L"прав X", L"левый Y", L"прав Y"});
    Place(profileGrid, boxes[BOX_PPR], 0, 0);
    Place(profileGrid, boxes[BOX_PPR_INT], 0, 1);
    Place(profileGrid, boxes[BOX_PPR_EXT], 0, 2);
    Place(profileGrid, boxes[BOX_PPR_VERT], 0, 3);
    Place(profileGrid, boxes[BOX_PPR_POD], 1, 0);
    Place(profileGrid, boxes[BOX_PPR_NAK], 1, 1);
    Place(profileGrid, boxes[BOX_STEP], 1, 2, 1, 2);
    // Fills the gap left by the other boxes: rows 1 and 2 of columns 3 to 6. Items of a grid bag
    // sizer must not overlap, so a box added to that area has to go into the profile's own grid or
    // move this span.
    Place(grid, profile, 1, 3, 2, 4);

    // Comes last because the minimum size is read from the sizer as filled so far; a box placed
    // later would not be counted in it.
    ScrollWhenSqueezed(this, sizer);
}

// Writes one frame into the boxes. Most cells follow the frame unconditionally; the gaps and the
// rail lengths are written only when their value passes a test, so those cells can show a value
// from an earlier frame.
void VRtParamInfoPanel::Update(const VRtCurrentValues& v)
{
    VScreenBox& dpp = *boxes[BOX_DPP];
    ShowCell(dpp, 0, Unsigned(v.dpp));
    ShowCell(dpp, 1, Fixed(v.wayPassed, 0));
    ShowCell(dpp, 2, Unsigned(v.zvSysCoord));

    // Row 0 takes the left or first value and row 1 the second, for boxes whose two rows share one
    // number of decimals.
    const auto pair = [this](int box, double left, double right, int decimals)
    {
        ShowCell(*boxes[box], 0, Fixed(left, decimals));
        ShowCell(*boxes[box], 1, Fixed(right, decimals));
    };
    pair(BOX_PITS, v.pitLeft, v.pitRight, 1);
    pair(BOX_RICH, v.richLeft, v.richRight, 1);
    pair(BOX_WEAR, v.wearLeft, v.wearRight, 1);
    pair(BOX_TEMP, v.tempLeft, v.tempRight, 1);
    // A gap not measured in this frame (below 0) keeps the last one shown.
    ShowCellIf(*boxes[BOX_ZAZOR], 0, v.zazorLeft >= 0, v.zazorLeft, 0);
    ShowCellIf(*boxes[BOX_ZAZOR], 1, v.zazorRight >= 0, v.zazorRight, 0);
    ShowCellIf(*boxes[BOX_MAG_ZAZOR], 0, v.magZazorLeft >= 0, v.magZazorLeft, 0);
    ShowCellIf(*boxes[BOX_MAG_ZAZOR], 1, v.magZazorRight >= 0, v.magZazorRight, 0);
    pair(BOX_GYRO, v.gyroLat, v.gyroLong, 4);
    pair(BOX_LEVEL, v.level, v.gradient, 1);
    pair(BOX_PLAN, v.curv, v.kurs, 1);
    pair(BOX_GPS, v.gpsLat, v.gpsLong, 4);
    // The third row is written apart from the pair, since the altitude has one decimal and the
    // coordinates have four.
    ShowCell(*boxes[BOX_GPS], 2, Fixed(v.gpsAlt, 1));
    VScreenBox& usk = *boxes[BOX_USK];
    ShowCell(usk, 0, Fixed(v.uskVert, 1));
    ShowCell(usk, 1, Fixed(v.usrHor, 1));
    ShowCell(usk, 2, Fixed(v.uskLinear, 1));
    VScreenBox& width = *boxes[BOX_WIDTH];
    ShowCell(width, 0, Fixed(v.widthFront, 1));
    ShowCell(width, 1, Fixed(v.width, 1));
    ShowCell(width, 2, Fixed(v.widthBack, 1));
    VScreenBox& ppr = *boxes[BOX_PPR];
    ShowCell(ppr, 0, Fixed(v.pprWidth, 1));
    ShowCell(ppr, 1, Fixed(v.pprWearLeft, 1));
    ShowCell(ppr, 2, Fixed(v.pprWearRight, 1));
    pair(BOX_PPR_EXT, v.pprWearExtLeft, v.pprWearExtRight, 1);
    pair(BOX_PPR_INT, v.pprWearIntLeft, v.pprWearIntRight, 1);
    pair(BOX_PPR_VERT, v.pprWearVertLeft, v.pprWearVertRight, 1);
    pair(BOX_PPR_POD, v.pprPodLeft, v.pprPodRight, 1);
    pair(BOX_PPR_NAK, v.pprNakLeft, v.pprNakRight, 1);
    pair(BOX_KREN, v.kren, v.tangage, 3);
    const float shortValues[] = {v.shnLeft02, v.shnRight02, v.shnLeft07,
                                 v.shnRight07, v.shnLeft15, v.shnRight15};
    for (size_t row = 0; row < 6; ++row)
        ShowCell(*boxes[BOX_SHORT], row, Fixed(shortValues[row], 1));
    // The test is stricter than for the gaps: a gap of 0 is a value and is shown, while a rail
    // length of 0 leaves the last length standing.
    ShowCellIf(*boxes[BOX_RAIL_LEN], 0, v.railLenLeft > 0, v.railLenLeft, 1);
    ShowCellIf(*boxes[BOX_RAIL_LEN], 1, v.railLenRight > 0, v.railLenRight, 1);
    const float buks[] = {v.uskBuksXLeft,  v.uskBuksYLeft,  v.uskBuksZLeft,
                          v.uskBuksXRight, v.uskBuksYRight, v.uskBuksZRight};
    for (size_t row = 0; row < 6; ++row)
        ShowCell(*boxes[BOX_BUKS], row, Fixed(buks[row], 2));
}

// Also drops the gaps and rail lengths kept from earlier frames; these cells then stay empty until
// a value passes its test in Update.
void VRtParamInfoPanel::Clear()
{
    for (VScreenBox* box : boxes)
        box->ClearValues();
}

// Creates the same boxes and switches for both arrangements; only the grid positions depend on the
// layout. The check boxes start from the current configuration and flag, so the panel is right
// before the first Update.
VRtRideInfoPanel::VRtRideInfoPanel(wxWindow* parent, int layout)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxTAB_TRAVERSAL | wxNO_BORDER | wxHSCROLL | wxVSCROLL)
{
    positionBox = new VScreenBox(this, L"Положение на пути", L"напр-путь", L"перегон",
                                 L"дистанция", 400);
    for (size_t row = 0; row < 3; ++row)
        positionBox->SetAlignment(row, -1);
    coordBox = new VScreenBox(this, L"Координата", L"км", L"м", L"скор", 80);
    normsBox = new VScreenBox(this, L"Нормы в прямых", L"шк", L"возвыш", L"тип шпал", 100);
    speedsBox = new VScreenBox(this, L"Скорости", L"прк", L"врем", L"обкатка", 150);

    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    auto* printing = new wxStaticBoxSizer(wxVERTICAL, this, L"Печать ленты");
    auto* decoding = new wxStaticBoxSizer(wxVERTICAL, this, L"Расшифровка");
    // The check box is a child of the group's static box and takes its starting value before any
    // handler is bound.
    const auto makeCheck = [](wxStaticBoxSizer* frame, int id, const wchar_t* label, bool value)
    {
        auto* check = new wxCheckBox(frame->GetStaticBox(), id, label);
        check->SetValue(value);
        frame->Add(check, 1, wxALL, 1);
        return check;
    };
    printingGeometry =
        makeCheck(printing, ID_PRINTING_GEOMETRY, L"Диаграмма ГРК", config.PrintingGeometry);
    printingExtra = makeCheck(printing, ID_PRINTING_EXTRA, L"Диаграмма доп. параметров",
                              config.PrintingExtra);
    printingExtra2330 = makeCheck(printing, ID_PRINTING_EXTRA_2330,
                                  L"Диаграмма доп. параметров (ИСХ-2330)",
                                  config.PrintingExtra2330);
    // Unlike the three printing switches, this one lives in a separate flag and not in the
    // configuration.
    sideWay = makeCheck(decoding, ID_SIDE_WAY, L"Боковой путь", SideWayFlag().load());

    auto* grid = new wxGridBagSizer(1, 1);
    Place(grid, positionBox, 0, 0, 1, 3);
    // The position box covers columns 0 to 2 in both cases. In one row the others continue from
    // column 3; when stacked, the three value boxes sit below it, one under each of its columns.
    if (layout == 2)
    {
        Place(grid, coordBox, 0, 3);
        Place(grid, normsBox, 0, 4);
        Place(grid, speedsBox, 0, 5);
        Place(grid, printing, 0, 7, 1, 2);
        Place(grid, decoding, 0, 9);
    }
    else
    {
        Place(grid, coordBox, 1, 0);
        Place(grid, normsBox, 1, 1);
        Place(grid, speedsBox, 1, 2);
        Place(grid, printing, 2, 0, 1, 2);
        Place(grid, decoding, 2, 2);
    }
    ScrollWhenSqueezed(this, grid);

    // Check box clicks are command events, which travel up from the static box to this panel; the
    // window id tells the handlers apart.
    Bind(wxEVT_CHECKBOX, &VRtRideInfoPanel::OnPrintingGeometry, this, ID_PRINTING_GEOMETRY);
    Bind(wxEVT_CHECKBOX, &VRtRideInfoPanel::OnPrintingExtra, this, ID_PRINTING_EXTRA);
    Bind(wxEVT_CHECKBOX, &VRtRideInfoPanel::OnPrintingExtra2330, this, ID_PRINTING_EXTRA_2330);
    Bind(wxEVT_CHECKBOX, &VRtRideInfoPanel::OnSideway, this, ID_SIDE_WAY);
}

// Refreshes everything but the position box, which has its own record and goes through
// UpdatePosition.
void VRtRideInfoPanel::Update(const VRtCurrentValues& v)
{
    // Not corrected by the track markers yet: the coordinate is marked.
    const std::wstring mark = v.corrected ? L"" : L"*";
    // The mark is part of the compared text, so a cell is rewritten when only the correction state
    // changes. Uncorrected metres of 345.6 show as "346*".
    ShowCell(*coordBox, 0, std::to_wstring(v.wayCoord.km) + mark);
    ShowCell(*coordBox, 1, Fixed(v.wayCoord.m, 0) + mark);
    ShowCell(*coordBox, 2, Fixed(v.speed, 1));

    ShowCell(*speedsBox, 0, v.speeds.ToString());
    // One speed set in any of the three train categories is enough to show the whole text. With
    // none set the cell is written empty, so that a restriction that has ended does not stay on
    // the screen, unlike the cells of ShowCellIf.
    bool temporary = false;
    for (VTrainCategory category = 0; category < 3; ++category)
        temporary = temporary || IsSpeedSet(v.tempSpeeds.GetSpeed(category));
    ShowCell(*speedsBox, 1, temporary ? v.tempSpeeds.ToString() : std::wstring());
    // The same rule with another test: without a main speed the row is blanked.
    ShowCell(*speedsBox, 2, v.testrunSpeeds.HasMainSpeed() ? v.testrunSpeeds.ToString()
                                                       : std::wstring());

    ShowCell(*normsBox, 0, Fixed(v.widthNorm, 0));
    ShowCell(*normsBox, 1, Fixed(v.levelNorm, 0));
    ShowCell(*normsBox, 2, SleeperTypeToString(v.sleeperType));

    // The switches follow changes made elsewhere (the start dialog, the
    // settings).
    const VRtConfig& config = VSingleton<VRtConfig>::Instance();
    // SetValue sends no check box event, so this refresh does not run the handlers below. They
    // store a click at once, so the next refresh reads back the operator's choice and does not
    // undo it.
    printingGeometry->SetValue(config.PrintingGeometry);
    printingExtra->SetValue(config.PrintingExtra);
    printingExtra2330->SetValue(config.PrintingExtra2330);
    sideWay->SetValue(SideWayFlag().load());
}

// Joins codes and names into one cell each: code "10001", way "1" and name "A" give "10001-1 (A)".
void VRtRideInfoPanel::UpdatePosition(const VRtSituationInfo& position)
{
    ShowCell(*positionBox, 0,
         position.dirCode + L"-" + position.wayName + L" (" + position.dirName + L")");
    ShowCell(*positionBox, 1, position.stationText);
    ShowCell(*positionBox, 2, position.pchNum + L" (" + position.pchName + L")");
}

// The check boxes are left alone, as they show settings and not ride data.
void VRtRideInfoPanel::Clear()
{
    for (VScreenBox* box : {positionBox, coordBox, normsBox, speedsBox})
        box->ClearValues();
}

void VRtRideInfoPanel::EnableChecks(bool enable)
{
    for (wxCheckBox* check : {printingGeometry, printingExtra, printingExtra2330, sideWay})
        check->Enable(enable);
    // Only the tick is removed: SetValue sends no event, so OnSideway does not run and the flag is
    // not written here.
    if (!enable)
        sideWay->SetValue(false);
}

// Writes straight into the shared configuration, the same field that the constructor and Update
// read. The two handlers after it do the same for their own fields.
void VRtRideInfoPanel::OnPrintingGeometry(wxCommandEvent& event)
{
    VSingleton<VRtConfig>::Instance().PrintingGeometry = event.IsChecked();
}

void VRtRideInfoPanel::OnPrintingExtra(wxCommandEvent& event)
{
    VSingleton<VRtConfig>::Instance().PrintingExtra = event.IsChecked();
}

void VRtRideInfoPanel::OnPrintingExtra2330(wxCommandEvent& event)
{
    VSingleton<VRtConfig>::Instance().PrintingExtra2330 = event.IsChecked();
}

// Goes to the shared flag, from which Update sets the tick again.
void VRtRideInfoPanel::OnSideway(wxCommandEvent& event)
{
    SideWayFlag().store(event.IsChecked());
}
