/*
 * Runs the window in which a ride, or an unplanned exit during one, is set up. ShowModal loads the
 * way list, fills the trees and restores the settings before the window appears. Event handlers
 * then change startData and currentSection and call Validate, which decides whether OK is enabled.
 * After OK, StoreResult writes the choices to the settings and completes startData for the ride.
 * The tree items carry no data of their own: an item's position leads back to its entry in
 * wayList, so the list must not change while the trees show it.
 */
#include "rt/shell/start_ride_dialog.h"

#include "rt/shell/aprinfo_query.h"
#include "rt/shell/preview_dialog.h"
#include "rt/shell/route_edit.h"
#include "rt/shell/route_file.h"
#include "rt/shell/user_point_dialog.h"

#include "baselib/exception.h"
#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/singleton.h"
#include "baselib/text.h"
#include "baselib/way_texts.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/report_options.h"
#include "dblib/ib_database.h"
#include "reports/xml_report_builder.h"
#include "rt/ride/side_way_flag.h"
#include "rt/rt_config.h"
#include "rt/shell/screen_box.h"
#include "uilib/common/choosers.h"
#include "uilib/common/functions.h"
#include "uilib/common/progress_window.h"
#include "uilib/common/theme.h"
#include "uilib/reports/report_select_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <locale>
#include <thread>

namespace
{
VRtConfig& RideConfig()
{
    return VSingleton<VRtConfig>::CheckInitialized(VSingleton<VRtConfig>::Instance());
}

VDetectOptions& RideDetectOptions()
{
    return VSingleton<VDetectOptions>::CheckInitialized(VSingleton<VDetectOptions>::Instance());
}

// The whole text as a decimal 32-bit integer (an optional sign and digits).
bool ParseWholeNumber(const wxString& text, int32_t& value)
{
    const std::wstring s = text.ToStdWstring();
    // Steps over a sign if there is one. An empty text or a lone sign leaves no digits, so the
    // position equals the length and the text is refused.
    size_t i = (!s.empty() && (s[0] == L'-' || s[0] == L'+')) ? 1 : 0;
    if (i == s.size())
        return false;
    long long parsed = 0;
    for (; i < s.size(); ++i)
    {
        if (s[i] < L'0' || s[i] > L'9')
            return false;
        parsed = parsed * 10 + (s[i] - L'0');
        // Tested after every digit, so the sum stays far below the limit of long long however long
        // the text is. The bound is one above the largest int32_t because 2147483648 is still
        // needed for "-2147483648".
        if (parsed > std::numeric_limits<int32_t>::max() + 1LL)
            return false;
    }
    if (s[0] == L'-')
        parsed = -parsed;
    // The exact range is checked once the sign is known: 2147483648 got through the loop, but
    // without a minus it is refused here.
    if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

wxString FixedDecimals(double value, int decimals)
{
    return wxString::Format(L"%.*f", decimals, value);
}

wxArrayString RadioChoices(std::initializer_list<const wchar_t*> texts)
{
    wxArrayString out;
    for (const wchar_t* text : texts)
        out.Add(text);
    return out;
}

wxArrayString RadioChoices(const std::vector<std::wstring>& texts)
{
    wxArrayString out;
    for (const std::wstring& text : texts)
        out.Add(text);
    return out;
}

// A stored index outside the choices leaves the first one selected.
void SelectStoredIndex(wxRadioBox* radio, int index)
{
    if (index >= 0 && static_cast<unsigned>(index) < radio->GetCount())
        radio->SetSelection(index);
}

// Lower case by the UTF-8 character tables, whatever locale the process
// runs in (way names are Cyrillic).
std::wstring LowerText(const wxString& text)
{
    // The locale is made once, on the first call. Where the system has no "C.UTF-8" the
    // constructor throws, and the locale set in the environment is used instead.
    static const std::locale locale = []
    {
        try
        {
            return std::locale("C.UTF-8");
        }
        catch (const std::exception&)
        {
            return std::locale("");
        }
    }();
    std::wstring out = text.ToStdWstring();
    // Converts in place, one character to one character, so the length of the text stays the same.
    std::use_facet<std::ctype<wchar_t>>(locale).tolower(out.data(), out.data() + out.size());
    return out;
}

// Items are appended under a root, so one must exist even though both tree styles hide it; its
// text is not shown.
wxTreeCtrl* MakeHiddenRootTree(wxWindow* parent, wxWindowID id, long style)
{
    auto* tree = new wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, style);
    tree->AddRoot(L"_");
    return tree;
}

// The positions of an item and of its parents among their siblings, the
// top level first; empty for the root or an invalid item.
std::vector<size_t> ItemPath(const wxTreeCtrl* tree, wxTreeItemId item)
{
    // The path is how an item is matched to the data it was made from. In the points tree {3, 3,
    // 1, 1} is the fourth way, its fourth child, in that the second entry and in that the second:
    // for a way with every kind of child, the axis of its second station.
    std::vector<size_t> path;
    const wxTreeItemId root = tree->GetRootItem();
    while (item.IsOk() && item != root)
    {
        const wxTreeItemId parent = tree->GetItemParent(item);
        size_t position = 0;
        wxTreeItemIdValue cookie;
        wxTreeItemId child = tree->GetFirstChild(parent, cookie);
        // Counts the siblings before the item, so each level costs a walk along its children.
        for (; child.IsOk() && child != item; child = tree->GetNextChild(parent, cookie))
            ++position;
        // The item was not met among its parent's children: an empty path is returned, which the
        // callers treat as no item.
        if (!child.IsOk())
            return {};
        path.push_back(position);
        item = parent;
    }
    // The climb went from the item up to the root, so the positions were collected deepest first.
    std::reverse(path.begin(), path.end());
    return path;
}

constexpr long WAY_TREE_STYLE =
    wxTR_HIDE_ROOT | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT | wxTR_SINGLE;
constexpr long POINT_TREE_STYLE =
    wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE;
// The chooser of a route or recording file, opening from the folder last used.
std::wstring ChooseRideFile(wxWindow* parent, bool save, const wchar_t* message,
                            const std::wstring& start, const wchar_t* wildcard)
{
    // Saving asks before an existing file is overwritten, and opening accepts existing files only.
    // The callers take an empty result as nothing chosen.
    VPathRequest request;
    request.kind = save ? VPathRequest::SAVE_FILE : VPathRequest::OPEN_FILE;
    request.parent = parent;
    request.message = message;
    request.start = start;
    request.wildcard = wildcard;
    request.style = save ? wxFD_SAVE | wxFD_OVERWRITE_PROMPT : wxFD_OPEN | wxFD_FILE_MUST_EXIST;
    return ChoosePath(request);
}
} // namespace

// The way list is held by bare pointer and stays the caller's, so it must outlive the dialog. With
// routeChange the same window serves an exit during a ride: it has no route page, offers one mark
// for the exit point instead of five checkboxes, and locks the data source and the ride type.
VRtStartRideDialog::VRtStartRideDialog(wxWindow* parent, std::shared_ptr<VIBDatabase> database,
                                       VRtWayList* wayList, bool routeChange)
    : wxDialog(parent, wxID_ANY, routeChange ? L"Внеочередной съезд" : L"Выбор маршрута",
               wxDefaultPosition, wxSize(1000, 800),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      timer(this, ID_TIMER), database(std::move(database)), routeChange(routeChange),
      wayList(wayList), startData(std::make_shared<VRtStartRideData>())
{
    dialogTime.SetCurrentTime();
    const VRtConfig& config = RideConfig();

    auto* outer = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    BuildLeftColumn(columns);
    // Without the route page its trees and buttons are not created, which is why the code that
    // uses them tests for null first.
    BuildWayPages(config.BuildRoutes && !routeChange);

    settingsBook = new wxNotebook(this, ID_SETTINGS_BOOK, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    BuildDataPage();
    BuildRidePage();
    columns->Add(settingsBook, 0, wxEXPAND | wxALL, 1);
    outer->Add(columns, 1, wxEXPAND);

    auto* buttons = new wxStdDialogButtonSizer();
    okButton = new wxButton(this, wxID_OK, L"OK");
    cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    buttons->AddButton(okButton);
    buttons->AddButton(cancelButton);
    buttons->Realize();
    // OK starts disabled and is enabled by Validate once the input is complete.
    okButton->Disable();
    outer->Add(buttons, 0, wxEXPAND | wxALL, 2);
    statusBar = new wxStatusBar(this, wxID_ANY, 0);
    statusBar->SetFieldsCount(1);
    outer->Add(statusBar, 0, wxEXPAND);

    // The handlers are bound after all controls exist, because most of them end in Validate, which
    // reads controls from every part of the window.
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnFind, this, ID_FIND);
    Bind(wxEVT_RADIOBOX, &VRtStartRideDialog::OnDataSourceChanged, this, ID_DATA_SOURCE);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnSelectInmFile, this, ID_INM_SELECT);
    Bind(wxEVT_TEXT, &VRtStartRideDialog::OnInputChanged, this, ID_START_KM);
    Bind(wxEVT_TEXT, &VRtStartRideDialog::OnInputChanged, this, ID_START_M);
    Bind(wxEVT_CHECKBOX, &VRtStartRideDialog::OnInputChanged, this, ID_SENSOR_COORD);
    Bind(wxEVT_TREE_SEL_CHANGED, &VRtStartRideDialog::OnWaySelected, this, ID_MAIN_WAYS);
    Bind(wxEVT_TREE_SEL_CHANGED, &VRtStartRideDialog::OnWaySelected, this, ID_STATION_WAYS);
    Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &VRtStartRideDialog::OnPageChanged, this, ID_WAY_BOOK);
    Bind(wxEVT_TIMER, &VRtStartRideDialog::OnTimer, this, ID_TIMER);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnSaveRoute, this, ID_SAVE_ROUTE);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnLoadRoute, this, ID_LOAD_ROUTE);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, &VRtStartRideDialog::OnUserPoint, this, ID_POINTS);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnDeleteFirstSection, this, ID_DELETE_FIRST);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnDeleteLastSection, this, ID_DELETE_LAST);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnReverseSection, this, ID_REVERSE);
    Bind(wxEVT_BUTTON, &VRtStartRideDialog::OnCheckAprinfo, this, ID_CHECK_APRINFO);

    SetSizer(outer);
    outer->Fit(this);
    outer->SetSizeHints(this);
    KeepOnDisplay(this);
    ApplyWindowTheme(this);
    Centre(wxBOTH);
}

void VRtStartRideDialog::BuildLeftColumn(wxSizer* columns)
{
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* search = new wxStaticBoxSizer(wxHORIZONTAL, this, L"Поиск");
    searchBox = new wxComboBox(search->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                               wxSize(150, -1));
    findButton = new wxButton(search->GetStaticBox(), ID_FIND, L"Найти");
    checkButton = new wxButton(search->GetStaticBox(), ID_CHECK_APRINFO, L"Проверка");
    checkButton->SetToolTip(L"Проверка априорных данных");
    search->Add(searchBox, 0, wxALL | wxALIGN_CENTER_VERTICAL, 1);
    search->Add(findButton, 0, wxALL, 1);
    search->Add(checkButton, 0, wxALL, 1);
    left->Add(search, 0, wxEXPAND | wxALL, 1);

    wayBook = new wxNotebook(this, ID_WAY_BOOK, wxDefaultPosition, wxDefaultSize, wxNB_TOP);
    wayBook->SetMinSize(wxSize(600, -1));
    left->Add(wayBook, 1, wxEXPAND | wxALL, 1);

    // One box with two meanings: for a new ride it takes the coordinate from the measuring
    // computer, for an exit it carries the present coordinate on. ShowModal and StoreResult pair
    // each meaning with its own setting. In both cases a tick makes the start point fields
    // unneeded.
    sensorCoordCheck = new wxCheckBox(
        this, ID_SENSOR_COORD, routeChange ? L"Продолжить координату" : L"Координата от ПЭВМ-1");
    left->Add(sensorCoordCheck, 0, wxALL, 2);
    confirmCoordCheck =
        new wxCheckBox(this, wxID_ANY, L"Корректировать координату по метке оператора");
    left->Add(confirmCoordCheck, 0, wxALL, 2);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    startPointBox = new VScreenBox(this, L"Точка привязки", 1);
    // Row 0 is the km and row 1 the metres; Validate reads them, and OnSelectInmFile fills them,
    // by these numbers.
    startPointBox->AddValue(L"км", 60, ID_START_KM, true);
    startPointBox->AddValue(L"м", 60, ID_START_M, true);
    startPointBox->FinishLayout();
    row->Add(startPointBox, 0, wxEXPAND | wxALL, 1);
    bindingRadio = new wxRadioBox(this, wxID_ANY, L"Привязка координат", wxDefaultPosition,
                                  wxDefaultSize, RadioChoices({L"начало участка", L"метка оператора"}),
                                  1, wxRA_SPECIFY_COLS);
    row->Add(bindingRadio, 0, wxEXPAND | wxALL, 1);
    kmDirectionRadio = new wxRadioBox(this, wxID_ANY, L"Изменение километража", wxDefaultPosition,
                                      wxDefaultSize, RadioChoices({L"нарастание", L"убывание"}), 1,
                                      wxRA_SPECIFY_COLS);
    row->Add(kmDirectionRadio, 0, wxEXPAND | wxALL, 1);
    left->Add(row, 0, wxEXPAND);
    columns->Add(left, 1, wxEXPAND | wxALL, 1);
}

// The order of the pages is relied on elsewhere: OnFind picks the tree by page number, and
// OnPageChanged turns the number into the selection mode. Page 0 holds the main ways, 1 the
// station ways and 2, when present, the route.
void VRtStartRideDialog::BuildWayPages(bool withRoutePage)
{
    auto page = [this](const wxString& title)
    {
        auto* panel = new wxPanel(wayBook);
        panel->SetSizer(new wxBoxSizer(wxVERTICAL));
        wayBook->AddPage(panel, title);
        return panel;
    };
    wxPanel* mainPage = page(L"Главные пути");
    mainWayTree = MakeHiddenRootTree(mainPage, ID_MAIN_WAYS, WAY_TREE_STYLE);
    mainPage->GetSizer()->Add(mainWayTree, 1, wxEXPAND);
    wxPanel* stationPage = page(L"Станционные пути");
    stationWayTree = MakeHiddenRootTree(stationPage, ID_STATION_WAYS, WAY_TREE_STYLE);
    stationPage->GetSizer()->Add(stationWayTree, 1, wxEXPAND);
    if (!withRoutePage)
        return;
    wxPanel* routePage = page(L"Поездка по маршруту");
    wxSizer* sizer = routePage->GetSizer();
    pointsTree = MakeHiddenRootTree(routePage, ID_POINTS, POINT_TREE_STYLE);
    sizer->Add(pointsTree, 1, wxEXPAND);
    auto* edit = new wxBoxSizer(wxHORIZONTAL);
    deleteFirstButton = new wxButton(routePage, ID_DELETE_FIRST, L"Удалить с начала");
    deleteLastButton = new wxButton(routePage, ID_DELETE_LAST, L"Удалить с конца");
    reverseButton = new wxButton(routePage, ID_REVERSE, L"Перевернуть");
    for (wxButton* button : {deleteFirstButton, deleteLastButton, reverseButton})
        edit->Add(button, 0, wxALL, 1);
    sizer->Add(edit, 0, wxEXPAND);
    auto* file = new wxBoxSizer(wxHORIZONTAL);
    loadRouteButton = new wxButton(routePage, ID_LOAD_ROUTE, L"Загрузить");
    saveRouteButton = new wxButton(routePage, ID_SAVE_ROUTE, L"Сохранить");
    file->Add(loadRouteButton, 0, wxALL, 1);
    file->Add(saveRouteButton, 0, wxALL, 1);
    sizer->Add(file, 0, wxEXPAND);
    // This tree only displays the route, so it has no id for a handler; the route is edited
    // through the points tree and the buttons.
    routeTree = MakeHiddenRootTree(routePage, wxID_ANY, POINT_TREE_STYLE);
    sizer->Add(routeTree, 1, wxEXPAND);
}

void VRtStartRideDialog::BuildDataPage()
{
    const VRtConfig& config = RideConfig();
    auto* page = new wxPanel(settingsBook);
    auto* grid = new wxGridBagSizer(1, 1);
    // Takes either a window or a sizer: the caller passes nullptr for the one it does not use.
    auto cell = [grid](wxWindow* window, wxSizer* sizer, int row, int column, int rows,
                       int cols)
    {
        const wxGBPosition at(row, column);
        const wxGBSpan span(rows, cols);
        if (window)
            grid->Add(window, at, span, wxEXPAND | wxALL, 1);
        else
            grid->Add(sizer, at, span, wxEXPAND | wxALL, 1);
    };

    // The index of the choice is what goes into startData and into the DataSource setting, so
    // reordering the choices would change the meaning of saved settings.
    dataSourceRadio = new wxRadioBox(
        page, ID_DATA_SOURCE, L"Источник данных", wxDefaultPosition, wxDefaultSize,
        RadioChoices({L"Сеть", L"Файл INM (Быстрый перегон)", L"Файл INM (Имитация поездки)"}), 1,
        wxRA_SPECIFY_COLS);
    cell(dataSourceRadio, nullptr, 0, 0, 1, 1);

    const wxArrayString marks = RadioChoices({L"км столб", L"станция", L"стрелка", L"пикет", L"мост"});
    // Either the exit radio box or the five checkboxes are created, never both. StoreResult
    // branches on the same flag, so it does not touch the missing ones.
    if (routeChange)
    {
        exitButtonRadio = new wxRadioBox(page, wxID_ANY, L" Кнопка точки съезда ",
                                         wxDefaultPosition, wxDefaultSize, marks, 1,
                                         wxRA_SPECIFY_COLS);
        SelectStoredIndex(exitButtonRadio, config.ChrouteButton);
        cell(exitButtonRadio, nullptr, 0, 1, 2, 1);
    }
    else
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, L" Привязка координат ");
        const bool values[] = {config.StartKMS, config.StartStation, config.StartSwitch,
                               config.StartPicket, config.StartBridge};
        for (size_t i = 0; i < 5; ++i)
        {
            markChecks[i] = new wxCheckBox(box->GetStaticBox(), wxID_ANY, marks[i]);
            markChecks[i]->SetValue(values[i]);
            box->Add(markChecks[i], 0, wxALL, 1);
        }
        cell(nullptr, box, 0, 1, 2, 1);
    }

    auto* file = new wxStaticBoxSizer(wxVERTICAL, page, L"Выбор файла");
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    // Read-only, because the field shows only the name of the file; the path itself is kept in
    // startData->inmFile, which the chooser fills.
    inmFileField = new wxTextCtrl(file->GetStaticBox(), wxID_ANY, wxEmptyString,
                                  wxDefaultPosition, wxSize(200, -1), wxTE_READONLY);
    inmSelectButton = new wxButton(file->GetStaticBox(), ID_INM_SELECT, L"Поиск");
    fileRow->Add(inmFileField, 1, wxALL, 1);
    fileRow->Add(inmSelectButton, 0, wxALL, 1);
    file->Add(fileRow, 0, wxEXPAND);
    // Six rows, filled by number in OnSelectInmFile: 0 begin, 1 end, 2 length, 3 step, 4 version,
    // 5 date. The box is disabled because its values come from the file and are not typed.
    inmInfoBox = new VScreenBox(file->GetStaticBox(), wxEmptyString, 1);
    inmInfoBox->AddValue(L"начало, м", 150, ID_INM_BEGIN, true);
    inmInfoBox->AddValue(L"конец, м", 150, ID_INM_END, true);
    for (const wchar_t* label : {L"длина, км", L"шаг, см", L"версия", L"дата поездки"})
        inmInfoBox->AddValue(label, 150, wxID_ANY, true);
    inmInfoBox->FinishLayout();
    inmInfoBox->Disable();
    file->Add(inmInfoBox, 0, wxEXPAND);
    cell(nullptr, file, 1, 0, 3, 1);

    auto* decoding = new wxStaticBoxSizer(wxVERTICAL, page, L" Расшифровка ");
    sideWayCheck = new wxCheckBox(decoding->GetStaticBox(), ID_SIDE_WAY, L"Боковой путь");
    // This flag lives outside VRtConfig; it is read here and written back in StoreResult for a new
    // ride.
    sideWayCheck->SetValue(SideWayFlag().load());
    decoding->Add(sideWayCheck, 0, wxALL, 1);
    cell(nullptr, decoding, 2, 1, 1, 1);

    wxArrayString kinds;
    for (int kind = 0; kind < 5; ++kind)
        kinds.Add(RideTypeToString(kind));
    rideTypeRadio = new wxRadioBox(page, wxID_ANY, L" Тип проезда ", wxDefaultPosition,
                                   wxDefaultSize, kinds, 1, wxRA_SPECIFY_COLS);
    SelectStoredIndex(rideTypeRadio, config.TypeOfTrail);
    // For an exit the type cannot be changed, yet StoreResult still reads the disabled box and
    // passes the stored type on.
    rideTypeRadio->Enable(!routeChange);
    cell(rideTypeRadio, nullptr, 3, 1, 1, 1);

    auto* print = new wxStaticBoxSizer(wxVERTICAL, page, L" Печать ленты ");
    const wchar_t* printLabels[] = {L"Диаграмма ГРК", L"Диаграмма доп. параметров",
                                    L"Диаграмма доп. параметров (ИСХ-2330)"};
    for (size_t i = 0; i < 3; ++i)
    {
        printChecks[i] = new wxCheckBox(print->GetStaticBox(), wxID_ANY, printLabels[i]);
        print->Add(printChecks[i], 0, wxALL, 1);
    }
    cell(nullptr, print, 4, 0, 1, 2);
    page->SetSizer(grid);
    settingsBook->AddPage(page, L"Настройки данных");
}

void VRtStartRideDialog::BuildRidePage()
{
    VDetectOptions& options = RideDetectOptions();
    auto* page = new wxPanel(settingsBook);
    auto* grid = new wxGridBagSizer(1, 1);
    auto optionRadio = [&](const wchar_t* title, const wchar_t* name, int column)
    {
        // The choices come from the option's own list, so the selected position is the option's
        // value index. StoreResult relies on this when it passes GetSelection to SetValueIndex
        // under the same names.
        const VOptionPtr option = options.GetOption(name);
        auto* radio = new wxRadioBox(page, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
                                     RadioChoices(option->GetList()), 1, wxRA_SPECIFY_COLS);
        SelectStoredIndex(radio, static_cast<int>(option->GetValueIndex()));
        grid->Add(radio, wxGBPosition(0, column), wxGBSpan(1, 1), wxEXPAND | wxALL, 1);
        return radio;
    };
    passportRadio = optionRadio(L" Нулевая линия ", L"PASSPORT", 0);
    instructionRadio = optionRadio(L" Инструкция ", L"INSTRUCTION", 1);
    auto textBox = [&](const wchar_t* title, int row)
    {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, page, title);
        auto* field = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxEmptyString,
                                     wxDefaultPosition, wxSize(200, -1));
        box->Add(field, 0, wxEXPAND | wxALL, 1);
        grid->Add(box, wxGBPosition(row, 0), wxGBSpan(1, 2), wxEXPAND | wxALL, 1);
        return field;
    };
    // Created empty; ShowModal puts the stored names in.
    chiefField = textBox(L" Начальник смены ", 1);
    crewField = textBox(L" Вагон сопровождали ", 2);
    page->SetSizer(grid);
    settingsBook->AddPage(page, L"Настройки проезда");
}

// This is where the dialog saves the settings to the file. It also runs after Cancel, so the
// window size, the last search text and the folders of the choosers are kept even when no ride was
// started.
VRtStartRideDialog::~VRtStartRideDialog()
{
    timer.Stop();
    VRtConfig& config = VSingleton<VRtConfig>::Instance();
    const wxSize size = GetSize();
    config.StartRideWinWidth = size.GetWidth();
    config.StartRideWinHeight = size.GetHeight();
    config.Save();
    config.DumpToLog();
}

// Fills wayList and returns true, or shows the reason, empties the list and returns false. The
// exceptions caught here do not leave the method, so ShowModal has a single result to test.
bool VRtStartRideDialog::LoadWays(VProgressInterface* progress)
{
    // The text for the one failure without an exception: with no database, or one not connected,
    // the try block ends without returning and the message below is shown.
    std::wstring error = L"Нет соединения с базой данных.";
    try
    {
        if (database && database->IsConnected())
        {
            LoadWayList(*database, RideConfig().BuildRoutes, progress, *wayList);
            return true;
        }
    }
    catch (const VException& e)
    {
        error = e.GetText();
        while (!error.empty() && error.back() == L' ')
            error.pop_back();
    }
    catch (const std::exception& e)
    {
        error = wxString(e.what(), wxConvUTF8).ToStdWstring();
    }
    catch (const std::wstring& text)
    {
        error = text;
    }
    catch (...)
    {
        error = L"Неизвестное исключение";
    }
    // A list loaded halfway must not be used, and an empty one makes ShowModal load it again at
    // the next opening.
    wayList->clear();
    wxMessageBox(error, L"Ошибка", wxOK | wxICON_ERROR | wxCENTRE);
    return false;
}

void VRtStartRideDialog::FillWayTrees(VProgressInterface* progress)
{
    const auto start = std::chrono::steady_clock::now();
    // The count is for the message only and adds the points to the ways, while the progress bar
    // moves per way: two ways with 3 and 5 points show [10] and a range of 2.
    size_t count = wayList->size();
    for (const VRtWayEntry& entry : *wayList)
        count += entry.points.size();
    if (progress)
    {
        progress->SetMessage(0, L"Обновление объектов");
        progress->SetPosition(0, 0);
        const std::wstring message = L"Обновление объектов [" + std::to_wstring(count) + L"]";
        progress->SetMessage(0, message.c_str());
        progress->SetRange(0, static_cast<int32_t>(wayList->size()));
    }
    // No freezing: thawing a tree lays out every item at once, where the
    // tree otherwise lays out what it shows when it is painted.
    for (wxTreeCtrl* tree : {mainWayTree, stationWayTree, pointsTree})
        if (tree)
            tree->DeleteChildren(tree->GetRootItem());
    // Place i of each vector holds the wayList index of item i in that tree. For a main way, a
    // station way and another main way the main index becomes {0, 2} and the station index {1};
    // WayOfItem reads them back.
    mainWayIndex.clear();
    stationWayIndex.clear();
    const wxTreeItemId mainRoot = mainWayTree->GetRootItem();
    const wxTreeItemId stationRoot = stationWayTree->GetRootItem();
    int32_t done = 0;
    for (const VRtWayEntry& entry : *wayList)
    {
        // Direction types 1 and 2 go to the station tree, the rest to the main one.
        const bool station = entry.way->directionType == 1 || entry.way->directionType == 2;
        // Both branches lvalues, so the loader's description is not copied.
        std::wstring made;
        const std::wstring& text =
            entry.description.empty() ? (made = entry.way->GetDescription()) : entry.description;
        (station ? stationWayIndex : mainWayIndex).push_back(static_cast<uint32_t>(done));
        if (station)
            stationWayTree->AppendItem(stationRoot, text);
        else
            mainWayTree->AppendItem(mainRoot, text);
        // Every way goes into the points tree in list order, so there the top-level position is
        // the wayList index itself and needs no index vector.
        if (pointsTree)
            FillPointsTree(entry, text);
        ++done;
        if (progress)
        {
            progress->SetPosition(0, done);
            std::this_thread::yield();
        }
    }
    VLogMessage(3) << L"Обновление интерфейса, сек: "
                   << std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
                          .count();
}

int VRtStartRideDialog::ShowModal()
{
    VRtConfig& config = RideConfig();
    {
        // The inner block destroys the progress window before the dialog itself is shown.
        std::unique_ptr<VProgressInterface> progress(
            CreateProgressWindow(1, L"Загрузка списка объектов", 0));
        // A new ride reads the list afresh on each opening. An exit goes on with the list the
        // caller already has and loads it only if it is empty.
        if (!routeChange)
            wayList->clear();
        // LoadWays has already shown the reason, so the caller just gets a cancelled dialog
        // without the window having been opened.
        if (wayList->empty() && !LoadWays(progress.get()))
            return wxID_CANCEL;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        FillWayTrees(progress.get());
    }
    Centre(wxBOTH);

    const std::wstring selection = config.WaySelection;
    if (!selection.empty())
    {
        // Selecting an item sends the selection event, and OnWaySelected then sets currentSection,
        // so the way found last time is ready for use at once.
        FindAndSelect(mainWayTree, selection);
        searchBox->SetValue(selection);
    }

    // SetSelection sends no event, so OnDataSourceChanged does not run here; the source is copied
    // to startData and the timer started by hand.
    startData->dataSource = config.DataSource;
    SelectStoredIndex(dataSourceRadio, config.DataSource);
    // The time handed to a network ride follows the clock from the opening,
    // not from the construction or the last change of the source.
    if (startData->dataSource == SOURCE_NETWORK)
    {
        dialogTime.SetCurrentTime();
        timer.Start(1000);
    }
    printChecks[0]->SetValue(config.PrintingGeometry);
    printChecks[1]->SetValue(config.PrintingExtra);
    printChecks[2]->SetValue(config.PrintingExtra2330);
    sensorCoordCheck->SetValue(routeChange ? config.ExtraChrouteKeepGoing : config.SensorCoord);
    // For an exit the box starts ticked whatever the setting says.
    confirmCoordCheck->SetValue(routeChange || config.ConfirmCoord);
    // Index 1 is the operator's mark. For an exit Validate also locks the box.
    if (routeChange)
        bindingRadio->SetSelection(1);
    else
        SelectStoredIndex(bindingRadio, config.StartFromButton ? 1 : 0);

    VDetectOptions& options = RideDetectOptions();
    chiefField->ChangeValue(options.GetOption(L"CHIEF")->GetValue());
    crewField->ChangeValue(options.GetOption(L"ACCOMPANIED")->GetValue());

    // Run once before the window is shown, so that the status line and the OK button fit the
    // restored values from the start.
    Validate();
    const int result = wxDialog::ShowModal();
    // Stopped before StoreResult copies dialogTime, so the time of the ride no longer moves.
    timer.Stop();
    if (result == wxID_OK)
    {
        // The km direction box has no handler of its own, so a change made there after the last
        // check reaches startData only through this call.
        Validate();
        StoreResult();
    }
    return result;
}

void VRtStartRideDialog::StoreResult()
{
    VRtConfig& config = RideConfig();
    if (routeChange)
    {
        config.ExtraChrouteKeepGoing = sensorCoordCheck->GetValue();
        config.ChrouteButton = exitButtonRadio->GetSelection();
    }
    else
    {
        // The same order as the checkboxes built in BuildDataPage. Pointers are used so that the
        // loop writes to the options themselves.
        VRtBoolOption* marks[] = {&config.StartKMS, &config.StartStation, &config.StartSwitch,
                                  &config.StartPicket, &config.StartBridge};
        for (size_t i = 0; i < 5; ++i)
            *marks[i] = markChecks[i]->GetValue();
        config.DataSource = startData->dataSource;
        config.SensorCoord = sensorCoordCheck->GetValue();
        config.StartFromButton = bindingRadio->GetSelection() == 1;
        config.PrintingGeometry = printChecks[0]->GetValue();
        config.PrintingExtra = printChecks[1]->GetValue();
        config.PrintingExtra2330 = printChecks[2]->GetValue();
        SideWayFlag() = sideWayCheck->GetValue();
        VDetectOptions& options = RideDetectOptions();
        options.SetValueIndex(L"PASSPORT", passportRadio->GetSelection());
        options.SetValueIndex(L"INSTRUCTION", instructionRadio->GetSelection());
        options.SetValue(L"CHIEF", chiefField->GetValue().ToStdWstring());
        options.SetValue(L"ACCOMPANIED", crewField->GetValue().ToStdWstring());
    }
    config.ConfirmCoord = confirmCoordCheck->GetValue();
    // For a network ride dialogTime is the running clock; for a file it is the recording date
    // taken over in OnSelectInmFile.
    startData->rideDate = dialogTime;

    // In mode 1 the route was assembled by the user and stays as it is. In the other modes it is
    // replaced by the one selected section, so the ride gets a route in every mode.
    if (startData->waySelectionMode != 1)
    {
        startData->route.clear();
        startData->route.push_back(currentSection);
        startData->route.front().kmDirection = startData->kmDirection;
    }
    // Has to follow the block above, since it alters the first section of the finished route.
    ApplyStartPoint();

    const std::shared_ptr<VDatabaseEntry>& entry = config.GetDatabaseEntry();
    // Each section gets its own copy of the entry, or an empty one if the settings have none.
    for (VRtRouteSection& section : startData->route)
        section.database = entry ? *entry : VDatabaseEntry();

    startData->rideType = rideTypeRadio->GetSelection();
    config.TypeOfTrail = startData->rideType;
    // Copied after all the assignments above, so the ride gets the new values. The auto start flag
    // is cleared in the copy only; the live settings keep theirs.
    startData->settings = config;
    startData->settings.AutoStartFlag = false;
    config.DumpToLog();
}

// A ride with a km direction starts at a user point at the start point; the
// first section then keeps its end when the km increase (or on a route),
// and otherwise runs back to its old start.
void VRtStartRideDialog::ApplyStartPoint()
{
    // With no km direction, or no section to alter, the route is left as selected.
    if (startData->kmDirection == 0 || startData->route.empty())
        return;
    // A disabled box counts as 0, the beginning of the section, whatever it shows. Validate
    // disables it for an exit, where ShowModal has put it on 1, the operator's mark.
    const int32_t binding = bindingRadio->IsEnabled() ? bindingRadio->GetSelection() : 0;
    // A new point is made instead of changing the old start, which is shared and may be needed as
    // the end below.
    auto point = std::make_shared<VWayPoint>();
    point->kind = POINT_USER;
    point->coord = startData->startPoint;
    point->binding = binding;
    VRtRouteSection& first = startData->route.front();
    const std::shared_ptr<VWayPoint> oldStart = first.start;
    const std::shared_ptr<VWayPoint> oldEnd = first.end;
    first.start = point;
    // For a section from km 10 to km 20 with the start point at km 15, a ride with increasing km
    // goes from 15 to 20, and one with decreasing km from 15 back to 10.
    first.end = startData->kmDirection == 1 || startData->waySelectionMode == 1 ? oldEnd : oldStart;
    // Later sections keep their points and only take the binding. It is written through the shared
    // pointer, so any other holder of the same point sees it too.
    for (size_t i = 1; i < startData->route.size(); ++i)
        if (startData->route[i].start)
            startData->route[i].start->binding = binding;
}

// Checks the input in a fixed order and stops at the first problem, whose text goes to the status
// line. It is more than a test: it enables and disables controls to fit the mode and writes the km
// direction and the start point into startData, which StoreResult uses later.
bool VRtStartRideDialog::Validate()
{
    // The OK button is created late in the constructor; a call before that has no controls to work
    // on.
    if (!okButton)
        return false;
    const int32_t mode = startData->waySelectionMode;
    const std::vector<VRtRouteSection>& route = startData->route;
    // Deleting needs at least one section. Saving and reversing also need the last section to be
    // closed, which means it has an end point of a kind other than POINT_NOT_GIVEN.
    if (mode == 1 && deleteFirstButton)
    {
        const bool sections = !route.empty();
        const bool closed = sections && route.back().end && route.back().end->kind != POINT_NOT_GIVEN;
        deleteFirstButton->Enable(sections);
        deleteLastButton->Enable(sections);
        saveRouteButton->Enable(closed);
        reverseButton->Enable(closed);
    }
    searchBox->Enable();
    findButton->Enable();
    // Disabled first, so that every early return below leaves both buttons off; only the end of
    // the method enables them.
    okButton->Disable();
    checkButton->Disable();

    const bool sensor = sensorCoordCheck->GetValue();
    startPointBox->Enable(!sensor);
    bindingRadio->Enable(!sensor);
    // On a route the direction comes from the first section, so the choice is locked there as
    // well.
    kmDirectionRadio->Enable(!sensor && mode != 1);

    auto fail = [this](const wchar_t* message)
    {
        statusBar->SetStatusText(message, 0);
        return false;
    };
    // An exit belongs to a running ride, so its data source is fixed, and the file checks in the
    // last branch are skipped.
    if (routeChange)
    {
        dataSourceRadio->Disable();
        inmFileField->Disable();
        inmSelectButton->Disable();
        bindingRadio->Disable();
    }
    else if (startData->dataSource == SOURCE_NETWORK)
    {
        inmFileField->Disable();
        inmSelectButton->Disable();
    }
    else
    {
        inmFileField->Enable();
        inmSelectButton->Enable();
        const std::wstring path = startData->inmFile.fileName.GetFullPath();
        // With an error code exists does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code ignored;
        if (startData->inmFile.fileName.GetName().empty())
            return fail(L"Не указан файл INM");
        if (!std::filesystem::exists(std::filesystem::path(path), ignored))
        {
            // The details read from a file that is gone describe nothing:
            // they are not shown, and a ride cannot start from them.
            startData->inmFile.Clear();
            inmInfoBox->ClearValues();
            return fail(L"Файл не существует");
        }
        // The reason given by the reader is more exact than the general text below, so it is shown
        // first.
        if (!startData->inmFile.refusal.empty())
            return fail(startData->inmFile.refusal.c_str());
        if (startData->inmFile.metresPerFrame == 0)
            return fail(L"Файл не опознан как INM");
    }

    const bool noWay = !currentSection.start || currentSection.start->kind == POINT_NOT_GIVEN;
    if (mode == 0 && noWay)
        return fail(L"Не указано направление/путь");
    if (mode == 2 && noWay)
        return fail(L"Не указана станция/путь");
    if (mode == 1 && route.empty())
        return fail(L"Маршрут пуст");
    // While a route is being put together its last section may still have no end; such a route can
    // be edited but not started.
    if (mode == 1 && (!route.back().end || route.back().end->kind == POINT_NOT_GIVEN))
        return fail(L"Последний участок маршрута не закрыт");

    if (!sensor)
    {
        // The first choice, increasing km, gives 1 and the second gives -1; on a route the first
        // section decides.
        startData->kmDirection = mode == 1 ? route.front().GetKmDirection()
                                 : kmDirectionRadio->GetSelection() == 0 ? 1
                                                                         : -1;
        int32_t km = 0;
        int32_t m = 0;
        if (!ParseWholeNumber(startPointBox->GetText(0), km))
            return fail(L"Нецифровое значение километров точки старта");
        // Stored before the metres are checked. A bad metre value leaves a new km with the old
        // metres, but OK stays disabled until both have been read.
        startData->startPoint.km = km;
        if (!ParseWholeNumber(startPointBox->GetText(1), m))
            return fail(L"Нецифровое значение метров точки старта");
        startData->startPoint.m = static_cast<float>(m);
        // A single main way has to contain the point, and on a route the first section does. For
        // station ways, mode 2, no such test is made.
        if ((mode == 0 && !currentSection.Contains(startData->startPoint)) ||
            (mode == 1 && !route.front().Contains(startData->startPoint)))
            return fail(L"Точка старта должна лежать внутри участка");
    }
    statusBar->SetStatusText(L"Ok", 0);
    okButton->Enable();
    checkButton->Enable();
    return true;
}

// Repeated calls step through the matches in a circle: with five items and item 2 selected the
// order is 3, 4, 0, 1. The selected item itself is not tried, so when it is the only match nothing
// happens.
void VRtStartRideDialog::FindAndSelect(wxTreeCtrl* tree, const wxString& text)
{
    if (!tree)
        return;
    // Both sides are lower-cased, and the text may stand anywhere in the item. An empty text
    // matches each item, so the search simply moves to the next one.
    const std::wstring wanted = LowerText(text);
    const wxTreeItemId root = tree->GetRootItem();
    const wxTreeItemId selected = tree->GetSelection();
    auto matches = [&](const wxTreeItemId& item)
    { return LowerText(tree->GetItemText(item)).find(wanted) != std::wstring::npos; };

    std::vector<wxTreeItemId> items;
    wxTreeItemIdValue cookie;
    size_t selectedIndex = std::numeric_limits<size_t>::max();
    // Only the children of the root are collected: in the points tree the search covers the ways
    // and not the points under them.
    for (wxTreeItemId item = tree->GetFirstChild(root, cookie); item.IsOk();
         item = tree->GetNextChild(root, cookie))
    {
        if (selected.IsOk() && item == selected)
            selectedIndex = items.size();
        items.push_back(item);
    }
    wxTreeItemId found;
    // Without a top-level selection the index is still the largest size_t, so this pass is
    // skipped.
    if (selectedIndex < items.size())
        for (size_t i = selectedIndex + 1; i < items.size() && !found.IsOk(); ++i)
            if (matches(items[i]))
                found = items[i];
    // The second pass ends before the selected item or, when nothing is selected, runs over the
    // whole list.
    const size_t stop = std::min(selectedIndex, items.size());
    for (size_t i = 0; i < stop && !found.IsOk(); ++i)
        if (matches(items[i]))
            found = items[i];
    if (!found.IsOk())
        return;
    tree->EnsureVisible(found);
    tree->SelectItem(found);
    tree->SetFocus();
    // Remembered only after a hit; the next opening searches the main ways for this text.
    RideConfig().WaySelection = text.ToStdWstring();
}

void VRtStartRideDialog::OnFind(wxCommandEvent&)
{
    // Indexed by page number. The points tree is null when the route page was not built, and
    // FindAndSelect returns at once for a null tree.
    wxTreeCtrl* trees[] = {mainWayTree, stationWayTree, pointsTree};
    const int page = wayBook->GetSelection();
    if (page >= 0 && page < 3)
        FindAndSelect(trees[page], searchBox->GetValue());
}

// Switches the origin of the ride time along with the source: the network uses the clock, kept
// going by the timer, and a file uses the date held in startData.
void VRtStartRideDialog::OnDataSourceChanged(wxCommandEvent&)
{
    startData->dataSource = dataSourceRadio->GetSelection();
    if (startData->dataSource == SOURCE_NETWORK)
    {
        dialogTime.SetCurrentTime();
        timer.Start(1000);
    }
    else
    {
        // If a file was read before, its recording date comes back here even after a detour over
        // the network source.
        dialogTime = startData->rideDate;
        timer.Stop();
    }
    Validate();
}

void VRtStartRideDialog::OnTimer(wxTimerEvent&)
{
    // Adds one per tick of the 1000 ms timer and does not read the clock, so the time counts on
    // from the value set when the timer was started.
    dialogTime = VDateTime(static_cast<int64_t>(dialogTime.GetTime() + 1));
}

void VRtStartRideDialog::OnInputChanged(wxCommandEvent&)
{
    Validate();
}

// Both way trees are flat, so a valid path has exactly one position. The result points into
// wayList and holds only as long as the list is not changed; a null result means the item stands
// for no way.
const VRtWayEntry* VRtStartRideDialog::WayOfItem(const wxTreeCtrl* tree,
                                                 const wxTreeItemId& item) const
{
    const std::vector<size_t> path = ItemPath(tree, item);
    const std::vector<uint32_t>& index = tree == mainWayTree ? mainWayIndex : stationWayIndex;
    if (path.size() != 1 || path[0] >= index.size() || index[path[0]] >= wayList->size())
        return nullptr;
    return &(*wayList)[index[path[0]]];
}

void VRtStartRideDialog::OnWaySelected(wxTreeEvent& event)
{
    auto* tree = dynamic_cast<wxTreeCtrl*>(event.GetEventObject());
    const VRtWayEntry* entry = tree ? WayOfItem(tree, event.GetItem()) : nullptr;
    // An event without a usable item, for example an invalid one, leaves currentSection as it was.
    if (!entry)
    {
        VLogMessage(1) << L"No in-tree data!";
        return;
    }
    const std::shared_ptr<VRtWayRecord>& way = entry->way;
    // The section gets points of its own, with the coordinates of the way's whole range, so
    // nothing done to them reaches the way record.
    auto start = std::make_shared<VWayPoint>();
    start->kind = POINT_WAY_BEGIN;
    start->coord = way->range.start;
    auto end = std::make_shared<VWayPoint>();
    end->kind = POINT_WAY_END;
    end->coord = way->range.end;
    currentSection = VRtRouteSection(way, start, end);
    Validate();
}

void VRtStartRideDialog::OnPageChanged(wxBookCtrlEvent& event)
{
    const int page = event.GetSelection();
    // Page and mode numbers differ: page 0 is mode 0, page 1 with the station ways is mode 2, and
    // page 2 with the route is mode 1.
    startData->waySelectionMode = page == 0 ? 0 : page == 2 && RideConfig().BuildRoutes ? 1 : 2;
    Validate();
}

// The points tree of a way: the way's item, under it the user point, the
// way's start, the group of switches, the group of stations (each station
// with its start, axis and end) and the way's end. PointOfItem reads an
// item's place in this shape back.
void VRtStartRideDialog::FillPointsTree(const VRtWayEntry& entry, const wxString& description)
{
    static const wxString userText(L"Пользовательская точка");
    static const wxString switchesText(L"Стрелки");
    static const wxString stationsText(L"Станции");
    // The texts are read one per item below: a list whose texts do not
    // match its points (not made by the loader) gets them made here.
    const size_t count = (entry.wayStart ? 1 : 0) + entry.switches.size() +
                         entry.stations.size() * 4 + (entry.wayEnd ? 1 : 0);
    std::vector<std::wstring> made;
    // A way with a start, an end, three switches and two stations needs 1 + 3 + 2 * 4 + 1 = 13
    // texts. The user point is not counted, as its text is fixed.
    if (entry.pointTexts.size() != count)
        made = MakePointTexts(entry);
    const std::vector<std::wstring>& texts =
        entry.pointTexts.size() != count ? made : entry.pointTexts;
    // Moves through the texts in the order in which items are added: start, switches, then for
    // each station its name, start, axis and end, and the way's end. Adding an item out of this
    // order would shift all the texts after it.
    auto next = texts.begin();
    const wxTreeItemId item = pointsTree->AppendItem(pointsTree->GetRootItem(), description);
    if (entry.userPoint)
        pointsTree->AppendItem(item, userText);
    if (entry.wayStart)
        pointsTree->AppendItem(item, *next++);
    if (!entry.switches.empty())
    {
        const wxTreeItemId switches = pointsTree->AppendItem(item, switchesText);
        for (size_t i = 0; i < entry.switches.size(); ++i)
            pointsTree->AppendItem(switches, *next++);
    }
    if (!entry.stations.empty())
    {
        const wxTreeItemId stations = pointsTree->AppendItem(item, stationsText);
        for (size_t i = 0; i < entry.stations.size(); ++i)
        {
            const wxTreeItemId station = pointsTree->AppendItem(stations, *next++);
            // The three children are the start, the axis and the end; PointOfItem reads them as
            // positions 0, 1 and 2.
            for (int k = 0; k < 3; ++k)
                pointsTree->AppendItem(station, *next++);
        }
    }
    if (entry.wayEnd)
        pointsTree->AppendItem(item, *next);
}

// Turns an item's position back into a way and a point. A way item gives true with a null point,
// while the group items for switches and stations give false. After false, out may already hold
// the way and must not be used.
bool VRtStartRideDialog::PointOfItem(const wxTreeItemId& item, TreePointsData& out) const
{
    const std::vector<size_t> path = ItemPath(pointsTree, item);
    if (path.empty() || path[0] >= wayList->size())
        return false;
    const VRtWayEntry& entry = (*wayList)[path[0]];
    out = TreePointsData(entry.way, nullptr);
    if (path.size() == 1)
        return true;
    // The way item's children in their order; groups stand for no point.
    enum Child
    {
        USER,
        START,
        SWITCHES,
        STATIONS,
        END
    };
    // Built under the same conditions as in FillPointsTree, so the position in the tree is the
    // index here. Without a user point, position 0 is the way's start. A change to one of the two
    // methods has to be made in the other as well.
    std::vector<Child> children;
    if (entry.userPoint)
        children.push_back(USER);
    if (entry.wayStart)
        children.push_back(START);
    if (!entry.switches.empty())
        children.push_back(SWITCHES);
    if (!entry.stations.empty())
        children.push_back(STATIONS);
    if (entry.wayEnd)
        children.push_back(END);
    if (path[1] >= children.size())
        return false;
    switch (children[path[1]])
    {
    case USER:
    case START:
    case END:
        if (path.size() != 2)
            return false;
        out.point = children[path[1]] == USER    ? entry.userPoint
                    : children[path[1]] == START ? entry.wayStart
                                                 : entry.wayEnd;
        return true;
    case SWITCHES:
        // A path of two positions is the group item itself, which stands for no switch.
        if (path.size() != 3 || path[2] >= entry.switches.size())
            return false;
        out.point = entry.switches[path[2]];
        return true;
    case STATIONS:
    {
        // Four positions are needed: way, group, station and one of its three points. A station's
        // own item has three and gives false.
        if (path.size() != 4 || path[2] >= entry.stations.size() || path[3] >= 3)
            return false;
        const VRtStation& station = *entry.stations[path[2]];
        out.point = path[3] == 0 ? station.start : path[3] == 1 ? station.axis : station.end;
        return true;
    }
    }
    return false;
}

// Activating a way item adds the whole way to the route, and activating a point item adds that
// point; a group item does nothing. The route helpers report a refusal as a text, so an empty
// message means success.
void VRtStartRideDialog::OnUserPoint(wxTreeEvent& event)
{
    TreePointsData data(nullptr, nullptr);
    if (!PointOfItem(event.GetItem(), data))
        return;
    std::vector<VRtRouteSection>& route = startData->route;
    std::wstring message;
    if (!data.point)
        message = AddRouteWay(route, data.way);
    else
    {
        // A local pointer, so that the edited point can take its place without the entry in
        // wayList being changed.
        std::shared_ptr<VWayPoint> chosen = data.point;
        if (chosen->kind == POINT_USER)
        {
            // The section gets the typed copy; the tree's point stays as it was.
            VRtUserPointDialog dialog(this, data);
            if (dialog.ShowModal() != wxID_OK)
                return;
            chosen = dialog.GetData().point;
        }
        message = AddRoutePoint(route, data.way, chosen);
    }
    if (!message.empty())
    {
        wxMessageBox(message, wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
        return;
    }
    RefillRouteTree();
}

// Needs no test for an empty route of its own: Validate enables the delete buttons only while
// there are sections, and RefillRouteTree calls it after each change.
void VRtStartRideDialog::OnDeleteFirstSection(wxCommandEvent&)
{
    DeleteFirstRouteSection(startData->route);
    RefillRouteTree();
}

void VRtStartRideDialog::OnDeleteLastSection(wxCommandEvent&)
{
    DeleteLastRouteSection(startData->route);
    RefillRouteTree();
}

// Acts on the last section alone; Validate enables the button only when that section is closed.
void VRtStartRideDialog::OnReverseSection(wxCommandEvent&)
{
    ReverseLastRouteSection(startData->route);
    RefillRouteTree();
}

// Rebuilds the tree from the route as a whole, so the editing handlers need not work out which
// items changed. It ends in Validate even when there is no tree, so a changed route is checked at
// once.
void VRtStartRideDialog::RefillRouteTree()
{
    if (routeTree)
    {
        routeTree->Freeze();
        routeTree->DeleteChildren(routeTree->GetRootItem());
        for (const VRtRouteSection& section : startData->route)
        {
            const wxTreeItemId item =
                routeTree->AppendItem(routeTree->GetRootItem(), section.way->GetName());
            // The way, the start and the end are used without a test, so every section in the
            // route must have all three, even while its end is still open.
            routeTree->AppendItem(item, section.start->GetText(true));
            routeTree->AppendItem(item, section.end->GetText(false));
        }
        routeTree->ExpandAll();
        routeTree->Thaw();
    }
    Validate();
}

void VRtStartRideDialog::OnSaveRoute(wxCommandEvent&)
{
    const std::wstring path =
        ChooseRideFile(this, true, L"Укажите имя файла MCH", RideConfig().MCHFilePath, L"*.MCH");
    if (path.empty())
        return;
    // The result is the text of the error; an empty one means the route was written. Saving starts
    // in the remembered folder but does not change it.
    const std::wstring error = SaveRouteFile(path, startData->route);
    if (!error.empty())
        wxMessageBox(error, wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
}

void VRtStartRideDialog::OnLoadRoute(wxCommandEvent&)
{
    std::vector<VRtRouteSection>& route = startData->route;
    if (!route.empty() &&
        wxMessageBox(L"Набранный маршрут будет утерян", L"", wxYES_NO, this) != wxYES)
        return;
    // The old route is dropped before a file is chosen, so cancelling the chooser leaves an empty
    // route, and the refill below makes the tree show that.
    route.clear();

    VRtConfig& config = RideConfig();
    const std::wstring path =
        ChooseRideFile(this, false, L"Выберите файл MCH", config.MCHFilePath, L"*.MCH");
    if (path.empty())
    {
        RefillRouteTree();
        return;
    }
    std::vector<std::wstring> messages;
    // Takes the way list along with the path, fills the route and collects the problems as texts,
    // which are then shown one by one. They do not undo the sections already put into the route.
    LoadRouteFile(path, *wayList, route, messages);
    for (const std::wstring& message : messages)
        wxMessageBox(message, wxMessageBoxCaptionStr, wxOK | wxCENTRE, this);
    // An unreadable file leaves the folder setting as it was.
    if (messages.empty() || messages.front() != L"Не удалось прочитать выбранный файл")
        config.MCHFilePath = VFileName(path).GetFolder();
    RefillRouteTree();
}

void VRtStartRideDialog::OnSelectInmFile(wxCommandEvent&)
{
    VRtConfig& config = RideConfig();
    const std::wstring path =
        ChooseRideFile(this, false, L"Выберите файл INM", config.INMFilePath, L"*.INM");
    if (path.empty())
    {
        Validate();
        return;
    }

    VRtInmFileInfo& inm = startData->inmFile;
    inm.fileName = VFileName(path);
    inmFileField->ChangeValue(inm.fileName.GetName());
    // The folder is remembered as soon as a file is chosen, even if the file is refused below.
    config.INMFilePath = inm.fileName.GetFolder();
    const bool sensor = sensorCoordCheck->GetValue();
    // A file without one valid frame is no frame file, even when it opens;
    // one that holds bytes other than frames in most places neither.
    if (inm.ReadHeader() && inm.refusal.empty() && inm.firstIndex >= 0 && inm.lastIndex >= 0)
    {
        // Coordinates are in metres and the step in metres per frame. A file from 12000 to 15500
        // shows a length of 3.500 km, and a step of 0.25 is shown as 25.00 cm.
        inmInfoBox->SetText(0, FixedDecimals(inm.firstCoord, 0));
        inmInfoBox->SetText(1, FixedDecimals(inm.lastCoord, 0));
        inmInfoBox->SetText(2, FixedDecimals((inm.lastCoord - inm.firstCoord) / 1000.0, 3));
        inmInfoBox->SetText(3, FixedDecimals(inm.metresPerFrame * 100.0, 2));
        inmInfoBox->SetText(4, wxString::Format(L"%d", inm.version));
        const VDateTime& d = inm.recordDate;
        inmInfoBox->SetText(5, wxString::Format(L"%02i.%02i.%04i %02i:%02i:%02i", d.day, d.month,
                                                d.year, d.hour, d.minute, d.second));
        startData->rideDate = d;
        // Set together with rideDate, because dialogTime is what StoreResult hands to the ride.
        dialogTime = d;
        if (sensor)
        {
            // Splits metres into km and the rest: 12345 gives km 12 and 345 m. Rounding down keeps
            // the rest from being negative, so -500 gives km -1 and 500 m.
            const double km = std::floor(inm.firstCoord / 1000.0);
            startPointBox->SetText(0, FixedDecimals(km, 0));
            startPointBox->SetText(1, FixedDecimals(inm.firstCoord - km * 1000.0, 0));
            // The second choice, decreasing km, is selected when the recording begins at a higher
            // coordinate than it ends.
            kmDirectionRadio->SetSelection(inm.firstCoord > inm.lastCoord ? 1 : 0);
        }
    }
    else
    {
        // The refusal stays for the status line.
        const std::wstring refusal = inm.refusal;
        inm.Clear();
        inm.refusal = refusal;
        inmInfoBox->ClearValues();
        // Nothing is known about the start any more, so the fields filled from an earlier file are
        // emptied too.
        if (sensor)
        {
            startPointBox->SetText(0, wxEmptyString);
            startPointBox->SetText(1, wxEmptyString);
        }
        startData->rideDate.SetCurrentTime();
    }
    Validate();
}

// Makes the statement that selects the way sections to be checked. An empty result means there is
// nothing to check, and the caller then writes no report.
std::wstring VRtStartRideDialog::MakeCheckQuery()
{
    switch (startData->waySelectionMode)
    {
    case 0:
    {
        std::wstring query = MakeWaySectionQuery(currentSection);
        if (query.empty())
            wxMessageBox(L"Выберите направление и путь", L"Ошибка", wxOK | wxICON_ERROR, this);
        return query;
    }
    // In the route mode the statement is made from the whole way list and not from the sections of
    // the route.
    case 1:
        return wayList ? MakeWayListQuery(*wayList) : std::wstring();
    default:
        return {};
    }
}

// Lets the user pick report templates and a folder, then writes one report after another on the
// apriori data of the selection. A missing connection is thrown to the caller as an error; leaving
// either dialog without a choice ends the method quietly.
void VRtStartRideDialog::OnCheckAprinfo(wxCommandEvent&)
{
    if (!database || !database->IsConnected())
        throw std::runtime_error(
            FormatFault(ToNarrow(L"Отсутствует соединение с базой данных"), __FILE__, __LINE__));

    const VFolders& folders = VFolders::Instance();
    VReportSelectDialog selectDialog(this, L"Проверка априорных данных",
                                     folders.GetProgramTemplateFolder().GetFullPath(),
                                     folders.GetTemplateFolder().GetFullPath(), database, L"rt", 1);
    if (selectDialog.ShowModal() != wxID_OK)
        return;
    const std::wstring folder = GetDocumentFolder(this);
    if (folder.empty())
        return;
    const std::wstring openCommand =
        VSingleton<VBuildReportOptions>::CheckInitialized(VSingleton<VBuildReportOptions>::Instance())
            .GetOpenCommand();

    // Each template runs with its own preview, progress window and transaction, so a failed report
    // does not affect those already written.
    for (const std::shared_ptr<VXMLReportBuilder>& report : selectDialog.GetCheckedTemplates())
    {
        try
        {
            report->SetPreview(std::make_shared<VPreviewDialog>(this));
            VProgressWindow progress(1, L"Формирование отчета", 1);
            auto transaction = std::make_shared<VIBTransaction>();
            database->StartTransaction(*transaction);
            try
            {
                const std::wstring query = MakeCheckQuery();
                if (!query.empty())
                {
                    report->AddSubstitution(L"PART_NUMBER", L"");
                    // The statement is the program's own; the templates paste it.
                    report->AddSqlFragment(L"SQL_WAY_SECTIONS", query);
                    report->AddSubstitution(L"WAY_SECTIONS_DESCRIPTION", L"РВ");
                    report->AddSqlFragment(L"SQL_TRAILS", L"select id from msr_trail");
                    // Bounds this wide, together with the statement that takes every trail, keep
                    // the template from narrowing the report by date or trail.
                    report->AddSubstitution(L"START_DATE", L"1970-01-01");
                    report->AddSubstitution(L"END_DATE", L"9999-12-31");
                    report->WriteReport(folder, openCommand, database, transaction, &progress, 1);
                    // The database work is finished before the report file is opened, so the
                    // transaction does not stay open while the user reads it.
                    database->CommitTransaction(*transaction);
                    OpenReportFile(
                        report->GetOpenCommand(),
                        VFileName(report->GetOutFolder(), report->GetOutFile()).GetFullPath());
                }
                else
                    database->CommitTransaction(*transaction);
            }
            catch (...)
            {
                // An unfinished report leaves nothing open in the database.
                if (transaction->handle != 0)
                    database->RollbackTransaction(*transaction);
                // Passed on so that the outer handlers can report the error. An error from
                // OpenReportFile comes this way too, after the commit, hence the test of the
                // handle before the rollback.
                throw;
            }
        }
        catch (const VUserException& e)
        {
            // This exception ends the loop and skips the remaining templates; it is logged without
            // a message box. The two handlers below show the error and let the next template run.
            VLogMessage(3) << e.GetReason();
            break;
        }
        catch (const VException& e)
        {
            ShowException(e, this);
        }
        catch (const std::exception& e)
        {
            ShowStdException(e, this);
        }
    }
}
