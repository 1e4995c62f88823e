/*
 * Edits one graph description: a tree on the left selects the description, an area or a graph, and
 * a notebook on the right shows the two pages for that kind of item. The dialog works on its own
 * record, loaded or started new in the constructor, and control events write changes straight into
 * it; SelectedArea and SelectedGraph tell the handlers which entry to change. Selecting an item
 * sets these indices first and then fills the pages, because filling raises text events that run
 * the same handlers. The file is written only in OnSave, so Cancel drops the edits.
 */
#include "uilib/graphs/graph_setup_dialog.h"

#include "baselib/exception.h"
#include "uilib/common/functions.h"
#include "uilib/graphs/graph_element_kinds.h"
#include "uilib/graphs/graph_sources.h"
#include "uilib/graphs/graphics_tree.h"

#include <wx/aui/auibook.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/combobox.h>
#include <wx/gbsizer.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/spinctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <initializer_list>
#include <tuple>

// One handler taking the common base event serves events of several types:
// a colour row's picker change and every scroll event of its slider, a spin
// control's text change and its spin event.
#define GRAPH_SETUP_ROW_EVENT(type, id, handler)                                                   \
    wx__DECLARE_EVT1(type, id, wxCommandEventHandler(handler))
// A slider reports movement through nine event types, and the drag itself arrives as THUMBTRACK,
// so the record follows the thumb while it moves. The entries end with their own comma inside the
// wx macro, which is why they stand here without separators.
#define GRAPH_SETUP_SCROLL_EVENTS(id, handler)                                                     \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_TOP, id, handler)                                           \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_BOTTOM, id, handler)                                        \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_LINEUP, id, handler)                                        \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_LINEDOWN, id, handler)                                      \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_PAGEUP, id, handler)                                        \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_PAGEDOWN, id, handler)                                      \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_THUMBTRACK, id, handler)                                    \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_THUMBRELEASE, id, handler)                                  \
    GRAPH_SETUP_ROW_EVENT(wxEVT_SCROLL_CHANGED, id, handler)

using VGSD = VGraphSetupDialog;

// The controls sit on pages inside the notebook, but command events climb the parent chain, so
// this one table receives them. The pickers of a row share one id and need one entry. Cancel has
// no entry: wxDialog closes on wxID_CANCEL by itself, and the edited record is discarded with the
// dialog.
wxBEGIN_EVENT_TABLE(VGraphSetupDialog, wxDialog)
    EVT_BUTTON(wxID_OK, VGSD::OnSave)
    EVT_TEXT(VGSD::ID_NAME_TEXT, VGSD::OnNameText)
    EVT_TEXT(VGSD::ID_GROUP_TEXT, VGSD::OnGroupText)
    EVT_TEXT(VGSD::ID_LEFT_MARGIN_SPIN, VGSD::OnLeftMarginSpin)
    EVT_TEXT(VGSD::ID_TOP_MARGIN_SPIN, VGSD::OnTopMarginSpin)
    EVT_TEXT(VGSD::ID_RIGHT_MARGIN_SPIN, VGSD::OnRightMarginSpin)
    EVT_TEXT(VGSD::ID_BOTTOM_MARGIN_SPIN, VGSD::OnBottomMarginSpin)
    EVT_COMBOBOX(VGSD::ID_APRINFO_SOURCE_CHOICE, VGSD::OnAprinfoSourceChoice)
    EVT_TEXT(VGSD::ID_SCALE_X_TEXT, VGSD::OnScaleXText)
    EVT_CHECKBOX(VGSD::ID_MIN_AUTO_CHECK, VGSD::OnMinAutoCheck)
    EVT_CHECKBOX(VGSD::ID_MAX_AUTO_CHECK, VGSD::OnMaxAutoCheck)
    EVT_COMBOBOX(VGSD::ID_WAY_BOUNDS_CHOICE, VGSD::OnWayBoundsChoice)
    EVT_COMBOBOX(VGSD::ID_DATE_CHOICE, VGSD::OnDateChoice)
    EVT_TEXT(VGSD::ID_AREA_NAME_TEXT, VGSD::OnAreaNameText)
    EVT_TEXT(VGSD::ID_REL_SIZE_SPIN, VGSD::OnRelSizeSpin)
    EVT_TEXT(VGSD::ID_REL_POS_SPIN, VGSD::OnRelPosSpin)
    EVT_TEXT(VGSD::ID_LEGEND_Y_TEXT, VGSD::OnLegendYText)
    EVT_CHECKBOX(VGSD::ID_RELATIVE_CHECK, VGSD::OnRelativeCheck)
    EVT_RADIOBUTTON(VGSD::ID_LIMITS_RADIO, VGSD::OnLimitsRadio)
    EVT_RADIOBUTTON(VGSD::ID_SCALE_RADIO, VGSD::OnScaleRadio)
    EVT_TEXT(VGSD::ID_MIN_Y_TEXT, VGSD::OnMinYText)
    EVT_TEXT(VGSD::ID_MAX_Y_TEXT, VGSD::OnMaxYText)
    EVT_TEXT(VGSD::ID_AVAIL_SCALES_TEXT, VGSD::OnAvailScalesText)
    EVT_TEXT(VGSD::ID_SCALE_Y_TEXT, VGSD::OnScaleYText)
    EVT_TEXT(VGSD::ID_GRAPH_NAME_TEXT, VGSD::OnGraphNameText)
    EVT_TEXT(VGSD::ID_GRAPH_LEGEND_TEXT, VGSD::OnGraphLegendText)
    GRAPH_SETUP_ROW_EVENT(wxEVT_COLOURPICKER_CHANGED, VGSD::ID_COLOUR_PICKERS, VGSD::OnColoursChanged)
    EVT_BUTTON(VGSD::ID_MORE_COLOURS_BUTTON, VGSD::OnMoreColours)
    GRAPH_SETUP_SCROLL_EVENTS(VGSD::ID_COLOUR_ALPHA_SLIDER, VGSD::OnColoursChanged)
    EVT_BUTTON(VGSD::ID_DEFAULT_COLOUR_BUTTON, VGSD::OnDefaultColour)
    GRAPH_SETUP_ROW_EVENT(wxEVT_COLOURPICKER_CHANGED, VGSD::ID_FILL_COLOUR_PICKERS,
                          VGSD::OnFillColoursChanged)
    EVT_BUTTON(VGSD::ID_MORE_FILL_COLOURS_BUTTON, VGSD::OnMoreFillColours)
    GRAPH_SETUP_SCROLL_EVENTS(VGSD::ID_FILL_ALPHA_SLIDER, VGSD::OnFillColoursChanged)
    EVT_BUTTON(VGSD::ID_DEFAULT_FILL_COLOUR_BUTTON, VGSD::OnDefaultFillColour)
    EVT_TEXT(VGSD::ID_LINE_WIDTH_TEXT, VGSD::OnLineWidthText)
    EVT_COMBOBOX(VGSD::ID_GRAPH_TYPE_CHOICE, VGSD::OnGraphTypeChoice)
    EVT_RADIOBUTTON(VGSD::ID_SOURCE_LIST_RADIO, VGSD::OnSourceListRadio)
    EVT_RADIOBUTTON(VGSD::ID_SOURCE_EDIT_RADIO, VGSD::OnSourceEditRadio)
    EVT_COMBOBOX(VGSD::ID_SOURCE_CHOICE, VGSD::OnSourceChoice)
    EVT_TEXT(VGSD::ID_SOURCE_TEXT, VGSD::OnSourceText)
    EVT_CHECKBOX(VGSD::ID_SHOW_FRAME_CHECK, VGSD::OnShowFrameCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_NAME_CHECK, VGSD::OnShowNameCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_X_LINES_CHECK, VGSD::OnShowXLinesCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_X_COORD_CHECK, VGSD::OnShowXCoordCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_Y_LINES_CHECK, VGSD::OnShowYLinesCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_Y_COORD_CHECK, VGSD::OnShowYCoordCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_X_SCALE_CHECK, VGSD::OnShowXScaleCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_Y_SCALE_CHECK, VGSD::OnShowYScaleCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_Y_LEGEND_CHECK, VGSD::OnShowYLegendCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_LOCATOR_CHECK, VGSD::OnShowLocatorCheck)
    EVT_CHECKBOX(VGSD::ID_CLIP_CHECK, VGSD::OnClipCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_LEGEND_CHECK, VGSD::OnShowLegendCheck)
    EVT_CHECKBOX(VGSD::ID_SHOW_LABELS_CHECK, VGSD::OnShowLabelsCheck)
    EVT_CHECKBOX(VGSD::ID_TRACK_MOUSE_CHECK, VGSD::OnTrackMouseCheck)
    EVT_SHOW(VGSD::OnShow)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VGSD::OnTreeSelChanged)
    EVT_AUINOTEBOOK_PAGE_CHANGED(wxID_ANY, VGSD::OnPageChanged)
    // GTK's spin control may change its value by an arrow without a text
    // event: its spin event goes to the same handlers.
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_LEFT_MARGIN_SPIN, VGSD::OnLeftMarginSpin)
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_TOP_MARGIN_SPIN, VGSD::OnTopMarginSpin)
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_RIGHT_MARGIN_SPIN, VGSD::OnRightMarginSpin)
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_BOTTOM_MARGIN_SPIN, VGSD::OnBottomMarginSpin)
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_REL_SIZE_SPIN, VGSD::OnRelSizeSpin)
    GRAPH_SETUP_ROW_EVENT(wxEVT_SPINCTRL, VGSD::ID_REL_POS_SPIN, VGSD::OnRelPosSpin)
wxEND_EVENT_TABLE()

namespace
{
const wxString GRAPH_SETUP_MAIN_PAGE = L"Основные настройки";
const wxString GRAPH_SETUP_EXTRA_PAGE = L"Дополнительные настройки";
// The two mode texts are stored in the record's scale_method, so they are data as well as wording:
// changing this one would make descriptions saved earlier in limits mode open in scale mode.
const wxString GRAPH_SETUP_LIMITS_MODE = L"Предельные значения";
const wxString GRAPH_SETUP_SCALE_MODE = L"Масштаб";
// Stands in min_y or max_y in place of a number. The comparison is exact, so a stored "Auto" would
// be shown as ordinary text in the box.
const wxString GRAPH_SETUP_AUTO = L"auto";

// The first choice of a two-entry combo stands for 0, anything else for 1.
struct VGraphSetupChoices
{
    const wchar_t* zero;
    const wchar_t* one;
};
const VGraphSetupChoices APRINFO_CHOICES{L"База данных", L"Файл"};
const VGraphSetupChoices WAY_BOUNDS_CHOICES{L"По измерениям", L"По выбранному участку"};
const VGraphSetupChoices DATE_CHOICES{L"Текущая", L"Дата поездки"};

wxArrayString GraphSetupChoiceList(const VGraphSetupChoices& choices)
{
    wxArrayString list;
    list.Add(choices.zero);
    list.Add(choices.one);
    return list;
}

// Only 1 selects the second text, so a record with another number, say 2, is shown as the zero
// choice.
const wchar_t* GraphSetupChoiceText(const VGraphSetupChoices& choices, int32_t value)
{
    return value == 1 ? choices.one : choices.zero;
}

// Compares the shown text, not the list index, so the combo must have been filled from the same
// pair of texts; with another pair the first text would not match and would be stored as 1.
int32_t GraphSetupChoiceValue(const VGraphSetupChoices& choices, const wxComboBox* combo)
{
    return combo->GetValue() == choices.zero ? 0 : 1;
}

// The opacity of the ten default colours is the slider's, not part of it.
const unsigned char DEFAULT_GRAPH_PALETTE[VGraphSetupDialog::COLOUR_COUNT][3] = {
    {51, 51, 255},  {51, 255, 51}, {255, 0, 255}, {153, 153, 0},  {51, 153, 204},
    {153, 51, 102}, {255, 204, 51}, {51, 153, 51}, {51, 255, 255}, {0, 0, 0},
};

// Each picker takes its left neighbour's colour, the first the last one's.
void RotatePickerRow(const VGraphSetupDialog::VPickerRow& pickers)
{
    // The last colour is saved before the loop overwrites its picker. Going from right to left
    // reads each neighbour before it is replaced; going the other way would spread the first
    // colour over the whole row. Red, green, blue becomes blue, red, green.
    const wxColour last = pickers.back()->GetColour();
    for (size_t i = pickers.size() - 1; i > 0; --i)
        pickers[i]->SetColour(pickers[i - 1]->GetColour());
    pickers.front()->SetColour(last);
}

// The range 0 to 100 serves millimetres and percentages alike; the control cannot show a larger
// stored value.
wxSpinCtrl* MakeGraphSetupSpin(wxWindow* parent, int id)
{
    return new wxSpinCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                          wxSP_ARROW_KEYS, 0, 100, 0);
}

wxComboBox* MakeGraphSetupCombo(wxWindow* parent, int id, const wxArrayString& choices,
                                long style)
{
    return new wxComboBox(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, choices,
                          style);
}
} // namespace

// The order matters: the description is loaded first because the tree is built from it, and the
// notebook precedes the panels because it is their parent. The controls are created here but get
// the record's values in OnShow, when the dialog appears. FolderPath is kept for OnSave, which
// needs it for a new description.
VGraphSetupDialog::VGraphSetupDialog(wxWindow* parent, const wxString& folder,
                                     const wxString& fileName, const wxString& filter)
    : wxDialog(parent, wxID_ANY, L"Свойства графика", wxDefaultPosition, GetScaledWindowSize(2),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      Description(&DescriptionData),
      FileName(fileName.ToStdWstring())
{
    auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
    auto* windowSizer = new wxBoxSizer(wxVERTICAL);

    LoadDescription(filter);

    auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                          wxSP_3D, L"splitter");
    GraphTree = new VGraphicsTree(splitter, Description, wxID_ANY);
    Notebook = new wxAuiNotebook(splitter, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_NB_TOP | wxAUI_NB_TAB_SPLIT | wxAUI_NB_TAB_MOVE |
                                     wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_WINDOWLIST_BUTTON);
    // Pointers to the members let one loop create the six panels. They start hidden because
    // PutPages brings in two at a time; the others would otherwise show through as plain children
    // of the notebook.
    wxPanel** pages[] = {&DescriptionMainPage,  &AreaMainPage,    &GraphMainPage,
                         &DescriptionExtraPage, &AreaExtraPage,   &GraphExtraPage};
    for (wxPanel** page : pages)
    {
        *page = new wxPanel(Notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER);
        (*page)->Hide();
    }
    splitter->SplitVertically(GraphTree, Notebook, 250);

    OkButton = new wxButton(this, wxID_OK, L"ОК");
    CancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    buttonSizer->Add(OkButton, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    buttonSizer->Add(CancelButton, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    windowSizer->Add(splitter, 1, wxEXPAND | wxALL, wxSizerFlags::GetDefaultBorder());
    windowSizer->Add(buttonSizer, 0, wxALIGN_RIGHT);

    FolderPath = folder;
    GraphTree->Fill();

    BuildDescriptionMainPage();
    BuildAreaMainPage();
    BuildGraphMainPage();
    BuildAreaExtraPage();
    BuildGraphExtraPage();

    SetSizer(windowSizer);
    Centre(wxBOTH);
}

VGraphSetupDialog::~VGraphSetupDialog() = default;

// Without a file name the dialog starts a new record with a default name and the caller's filter.
// With one, the record is read from the file and the filter parameter goes unused. A read error is
// shown but does not stop the dialog from opening; it sets ReadFailed, which makes OnSave ask
// before replacing the file.
void VGraphSetupDialog::LoadDescription(const wxString& filter)
{
    if (FileName.GetName().empty())
    {
        NewDescription = true;
        DescriptionData.name = L"График";
        DescriptionData.group.clear();
        DescriptionData.filter = filter.ToStdWstring();
        return;
    }
    // The record keeps what was read before an error: the operator sees it
    // and decides on saving whether it may replace the file.
    try
    {
        ReadGraphDescription(DescriptionData, FileName.GetFullPath());
    }
    catch (const VException& e)
    {
        ReadFailed = true;
        ShowException(e, this);
    }
    catch (const std::exception& e)
    {
        ReadFailed = true;
        ShowStdException(e, this);
    }
}

// The grid has two columns filled in the order of the Add calls, so addRow must add a label and
// then its control; a single extra item would shift the rows after it.
void VGraphSetupDialog::BuildDescriptionMainPage()
{
    wxPanel* page = DescriptionMainPage;
    auto* sizer = new wxFlexGridSizer(2, 0, 0);
    const int border = wxSizerFlags::GetDefaultBorder();
    auto addRow = [&](const wchar_t* label, wxWindow* control) {
        sizer->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_BOTTOM | wxALL, border);
        sizer->Add(control, 1, wxEXPAND | wxALL, border);
    };
    NameText = new wxTextCtrl(page, ID_NAME_TEXT, wxEmptyString);
    addRow(L"Имя варианта", NameText);
    GroupText = new wxTextCtrl(page, ID_GROUP_TEXT, wxEmptyString);
    addRow(L"Группа", GroupText);
    LeftMarginSpin = MakeGraphSetupSpin(page, ID_LEFT_MARGIN_SPIN);
    addRow(L"Отступ слева (мм)", LeftMarginSpin);
    TopMarginSpin = MakeGraphSetupSpin(page, ID_TOP_MARGIN_SPIN);
    addRow(L"Отступ сверху (мм)", TopMarginSpin);
    RightMarginSpin = MakeGraphSetupSpin(page, ID_RIGHT_MARGIN_SPIN);
    addRow(L"Отступ справа (мм)", RightMarginSpin);
    BottomMarginSpin = MakeGraphSetupSpin(page, ID_BOTTOM_MARGIN_SPIN);
    addRow(L"Отступ снизу (мм)", BottomMarginSpin);
    AprinfoSourceChoice = MakeGraphSetupCombo(page, ID_APRINFO_SOURCE_CHOICE,
                                              GraphSetupChoiceList(APRINFO_CHOICES), 0);
    addRow(L"Источник априорных данных", AprinfoSourceChoice);
    ScaleXText = new wxTextCtrl(page, ID_SCALE_X_TEXT, wxEmptyString);
    addRow(L"Масштаб по X (м/см)", ScaleXText);
    WayBoundsChoice = MakeGraphSetupCombo(page, ID_WAY_BOUNDS_CHOICE,
                                          GraphSetupChoiceList(WAY_BOUNDS_CHOICES), wxCB_READONLY);
    addRow(L"Границы пути", WayBoundsChoice);
    DateChoice = MakeGraphSetupCombo(page, ID_DATE_CHOICE, GraphSetupChoiceList(DATE_CHOICES),
                                     wxCB_READONLY);
    addRow(L"Дата", DateChoice);
    page->SetSizer(sizer);
    page->Centre(wxBOTH);
}

void VGraphSetupDialog::BuildAreaMainPage()
{
    wxPanel* page = AreaMainPage;
    auto* sizer = new wxGridBagSizer(10, 10);
    auto put = [&](wxWindow* item, int row, int column, int columns = 1, int flag = 0) {
        sizer->Add(item, wxGBPosition(row, column), wxGBSpan(1, columns), flag, 10);
    };
    auto label = [&](const wchar_t* text) { return new wxStaticText(page, wxID_ANY, text); };

    put(label(L"Имя области"), 0, 0);
    AreaNameText = new wxTextCtrl(page, ID_AREA_NAME_TEXT, wxEmptyString);
    put(AreaNameText, 0, 1, 2, wxEXPAND);
    put(label(L"Относительный размер, %"), 1, 0);
    RelSizeSpin = MakeGraphSetupSpin(page, ID_REL_SIZE_SPIN);
    put(RelSizeSpin, 1, 1, 2, wxEXPAND);
    put(label(L"Относительное положение, %"), 2, 0);
    RelPosSpin = MakeGraphSetupSpin(page, ID_REL_POS_SPIN);
    put(RelPosSpin, 2, 1, 2, wxEXPAND);
    put(label(L"Легенда по оси Y"), 3, 0);
    LegendYText = new wxTextCtrl(page, ID_LEGEND_Y_TEXT, wxEmptyString);
    put(LegendYText, 3, 1, 2, wxEXPAND);
    put(label(L"Режим масштабирования:"), 4, 0, 3);
    // wxRB_GROUP opens a radio group; ScaleRadio, created later without the flag, joins it, so the
    // two exclude each other. Another wxRB_GROUP button created between them would split the pair.
    LimitsRadio = new wxRadioButton(page, ID_LIMITS_RADIO, L"Предельные значения параметра",
                                    wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    put(LimitsRadio, 5, 0, 3);
    MinLabel = label(L"Минимум");
    put(MinLabel, 6, 0);
    MinYText = new wxTextCtrl(page, ID_MIN_Y_TEXT, wxEmptyString);
    put(MinYText, 6, 1);
    MinAutoCheck = new wxCheckBox(page, ID_MIN_AUTO_CHECK, L"Автоматически");
    put(MinAutoCheck, 6, 2);
    MaxLabel = label(L"Максимум");
    put(MaxLabel, 7, 0);
    MaxYText = new wxTextCtrl(page, ID_MAX_Y_TEXT, wxEmptyString);
    put(MaxYText, 7, 1);
    MaxAutoCheck = new wxCheckBox(page, ID_MAX_AUTO_CHECK, L"Автоматически");
    put(MaxAutoCheck, 7, 2);
    ScaleRadio = new wxRadioButton(page, ID_SCALE_RADIO, L"Масштаб");
    put(ScaleRadio, 8, 0);
    AvailScalesLabel = label(L"Доступные масштабы:");
    put(AvailScalesLabel, 9, 0);
    AvailScalesText = new wxTextCtrl(page, ID_AVAIL_SCALES_TEXT, wxEmptyString);
    put(AvailScalesText, 9, 1, 2, wxEXPAND);
    ScaleLabel = label(L"Масштаб: ");
    put(ScaleLabel, 10, 0);
    ScaleYText = new wxTextCtrl(page, ID_SCALE_Y_TEXT, wxEmptyString);
    put(ScaleYText, 10, 1, 2, wxEXPAND);
    RelativeCheck = new wxCheckBox(page, ID_RELATIVE_CHECK, L"Смещать при выходе за границы");
    put(RelativeCheck, 11, 0);

    page->SetSizer(sizer);
    page->Centre(wxBOTH);
    RelSizeSpin->SetRange(0, 100);
    RelPosSpin->SetRange(0, 100);
}

// The pickers take columns 0 upwards and share one id, so one event table entry serves the row and
// the handler reads it whole. The button after the row is placed in column 10, which leaves room
// for ten pickers.
void VGraphSetupDialog::AddPickerRow(wxPanel* page, wxGridBagSizer* sizer, int row, int id,
                                     VPickerRow& pickers)
{
    for (size_t i = 0; i < pickers.size(); ++i)
    {
        pickers[i] = new wxColourPickerCtrl(page, id, *wxWHITE, wxDefaultPosition, wxDefaultSize, 0);
        sizer->Add(pickers[i], wxGBPosition(row, static_cast<int>(i)), wxGBSpan(1, 1), 0, 10);
    }
}

void VGraphSetupDialog::BuildGraphMainPage()
{
    wxPanel* page = GraphMainPage;
    auto* sizer = new wxGridBagSizer(10, 10);
    auto put = [&](wxWindow* item, int row, int column, int columns = 1, int flag = 0) {
        sizer->Add(item, wxGBPosition(row, column), wxGBSpan(1, columns), flag, 10);
    };
    auto label = [&](const wchar_t* text) { return new wxStaticText(page, wxID_ANY, text); };

    put(label(L"Имя графика"), 0, 0, 2);
    GraphNameText = new wxTextCtrl(page, ID_GRAPH_NAME_TEXT, wxEmptyString);
    put(GraphNameText, 0, 2, 8, wxEXPAND);
    put(label(L"Легенда графика"), 1, 0, 2);
    GraphLegendText = new wxTextCtrl(page, ID_GRAPH_LEGEND_TEXT, wxEmptyString);
    put(GraphLegendText, 1, 2, 8, wxEXPAND);
    SourceListRadio = new wxRadioButton(page, ID_SOURCE_LIST_RADIO, L"Источник данных",
                                        wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    put(SourceListRadio, 2, 0, 2);
    wxArrayString titles;
    for (const VGraphSourceRow& row : GetGraphSourceList())
        titles.Add(row.title);
    SourceChoice = MakeGraphSetupCombo(page, ID_SOURCE_CHOICE, titles, wxCB_READONLY);
    // Preselecting the first title gives OnSourceListRadio something to look up for a graph whose
    // expression is not in the list.
    if (!titles.empty())
        SourceChoice->SetSelection(0);
    put(SourceChoice, 2, 2, 8, wxEXPAND);
    SourceEditRadio = new wxRadioButton(page, ID_SOURCE_EDIT_RADIO, L"Редактировать");
    put(SourceEditRadio, 3, 0, 2);
    SourceText = new wxTextCtrl(page, ID_SOURCE_TEXT, wxEmptyString, wxDefaultPosition,
                                wxSize(350, 80), wxTE_MULTILINE);
    put(SourceText, 3, 2, 8, wxEXPAND);
    put(label(L"Толщина линии (мм)"), 4, 0, 2);
    LineWidthText = new wxTextCtrl(page, ID_LINE_WIDTH_TEXT, wxEmptyString);
    put(LineWidthText, 4, 2, 8, wxEXPAND);
    put(label(L"Тип графика"), 5, 0, 2);
    wxArrayString kinds;
    for (const std::wstring& name : GetGraphElementKinds().names)
        kinds.Add(name);
    GraphTypeChoice = MakeGraphSetupCombo(page, ID_GRAPH_TYPE_CHOICE, kinds, wxCB_READONLY);
    put(GraphTypeChoice, 5, 2, 8, wxEXPAND);

    put(label(L"Цвета графика"), 6, 0, 2);
    AddPickerRow(page, sizer, 7, ID_COLOUR_PICKERS, ColourPickers);
    MoreColoursButton = new wxButton(page, ID_MORE_COLOURS_BUTTON, L">");
    put(MoreColoursButton, 7, 10, 1, wxEXPAND);
    put(label(L"Прозрачность"), 8, 0, 2);
    // One slider gives the opacity for the whole row: 0 is fully transparent and 255, the starting
    // value, is opaque.
    ColourAlphaSlider = new wxSlider(page, ID_COLOUR_ALPHA_SLIDER, 255, 0, 255);
    put(ColourAlphaSlider, 8, 2, 8, wxEXPAND);
    DefaultColourButton = new wxButton(page, ID_DEFAULT_COLOUR_BUTTON, L"Цвет по умолчанию");
    put(DefaultColourButton, 9, 0, 2, wxEXPAND);

    FillColoursLabel = label(L"Цвета заливки");
    put(FillColoursLabel, 10, 0, 2);
    AddPickerRow(page, sizer, 11, ID_FILL_COLOUR_PICKERS, FillColourPickers);
    MoreFillColoursButton = new wxButton(page, ID_MORE_FILL_COLOURS_BUTTON, L">");
    put(MoreFillColoursButton, 11, 10, 1, wxEXPAND);
    put(label(L"Прозрачность"), 12, 0, 2);
    FillAlphaSlider = new wxSlider(page, ID_FILL_ALPHA_SLIDER, 255, 0, 255);
    put(FillAlphaSlider, 12, 2, 8, wxEXPAND);
    DefaultFillColourButton =
        new wxButton(page, ID_DEFAULT_FILL_COLOUR_BUTTON, L"Цвет по умолчанию");
    put(DefaultFillColourButton, 13, 0, 2, wxEXPAND);

    page->SetSizer(sizer);
    page->Centre(wxBOTH);
}

namespace
{
// A one-column page of check boxes.
void BuildGraphSetupCheckPage(wxPanel* page,
                              std::initializer_list<std::tuple<wxCheckBox**, int, const wchar_t*>> boxes)
{
    auto* sizer = new wxFlexGridSizer(1, 0, 0);
    for (const auto& [box, id, label] : boxes)
    {
        *box = new wxCheckBox(page, id, label);
        sizer->Add(*box, 1, wxALL, wxSizerFlags::GetDefaultBorder());
    }
    page->SetSizer(sizer);
    page->Centre(wxBOTH);
}
} // namespace

// A row joins a member, the id its event table entry listens to and the caption. A wrong pairing
// would make a click write another box's state into the record.
void VGraphSetupDialog::BuildAreaExtraPage()
{
    BuildGraphSetupCheckPage(
        AreaExtraPage,
        {{&ShowFrameCheck, ID_SHOW_FRAME_CHECK, L"Показывать рамку"},
         {&ShowNameCheck, ID_SHOW_NAME_CHECK, L"Показывать имя области"},
         {&ShowXLinesCheck, ID_SHOW_X_LINES_CHECK, L"Показывать сетку по оси X"},
         {&ShowXCoordCheck, ID_SHOW_X_COORD_CHECK, L"Показывать оцифровку по оси X"},
         {&ShowYLinesCheck, ID_SHOW_Y_LINES_CHECK, L"Показывать сетку по оси Y"},
         {&ShowYCoordCheck, ID_SHOW_Y_COORD_CHECK, L"Показывать оцифровку по оси Y"},
         {&ShowXScaleCheck, ID_SHOW_X_SCALE_CHECK, L"Показывать масштаб по оси X"},
         {&ShowYScaleCheck, ID_SHOW_Y_SCALE_CHECK, L"Показывать масштаб по оси Y"},
         {&ShowYLegendCheck, ID_SHOW_Y_LEGEND_CHECK, L"Показывать легенду по оси Y"},
         {&ShowLocatorCheck, ID_SHOW_LOCATOR_CHECK, L"Показывать положение мыши"}});
}

void VGraphSetupDialog::BuildGraphExtraPage()
{
    BuildGraphSetupCheckPage(
        GraphExtraPage,
        {{&ClipCheck, ID_CLIP_CHECK, L"Обрезать по границам области"},
         {&ShowLegendCheck, ID_SHOW_LEGEND_CHECK, L"Показывать легенду графика"},
         {&ShowLabelsCheck, ID_SHOW_LABELS_CHECK, L"Показывать метки"},
         {&TrackMouseCheck, ID_TRACK_MOUSE_CHECK,
          L"Показывать значение в точке пересечения с визиром"}});
}

// ---- Filling the pages -------------------------------------------------

void VGraphSetupDialog::PutPages(wxPanel* mainPage, wxPanel* extraPage)
{
    // RemovePage takes a page out without destroying its panel, which is needed again at a later
    // selection; DeletePage would leave the member dangling.
    while (Notebook->GetPageCount() > 0)
    {
        // Page changes raised while the notebook is being rebuilt are not the operator's choice;
        // PagesUpdating makes OnPageChanged ignore them, so the remembered tab survives.
        PagesUpdating = true;
        Notebook->RemovePage(Notebook->GetPageCount() - 1);
        PagesUpdating = false;
    }
    for (wxPanel* page : {DescriptionMainPage, AreaMainPage, GraphMainPage, DescriptionExtraPage,
                          AreaExtraPage, GraphExtraPage})
        page->Show(page == mainPage || page == extraPage);
    PagesUpdating = true;
    Notebook->AddPage(mainPage, GRAPH_SETUP_MAIN_PAGE, false);
    Notebook->AddPage(extraPage, GRAPH_SETUP_EXTRA_PAGE, false);
    PagesUpdating = false;
}

// The by-value parameter matters: setting a text box raises its text event, and the handler writes
// into the live record while the remaining values are still to be shown. The copy keeps them
// unchanged. The tab last used is selected at the end, once both pages are back in the notebook.
void VGraphSetupDialog::FillDescriptionPages(VGraphDescription description)
{
    PutPages(DescriptionMainPage, DescriptionExtraPage);
    NameText->SetValue(description.name);
    GroupText->SetValue(description.group);
    // Whole millimetres are shown; the record keeps its fraction until the
    // operator changes the spin.
    LeftMarginSpin->SetValue(static_cast<int>(std::trunc(description.left_margin)));
    TopMarginSpin->SetValue(static_cast<int>(std::trunc(description.top_margin)));
    RightMarginSpin->SetValue(static_cast<int>(std::trunc(description.right_margin)));
    BottomMarginSpin->SetValue(static_cast<int>(std::trunc(description.bottom_margin)));
    AprinfoSourceChoice->SetValue(GraphSetupChoiceText(APRINFO_CHOICES, description.aprinfo_source));
    WayBoundsChoice->SetValue(GraphSetupChoiceText(WAY_BOUNDS_CHOICES, description.abscoord_margins));
    DateChoice->SetValue(GraphSetupChoiceText(DATE_CHOICES, description.actual_date));
    ScaleXText->SetValue(description.scale_x);
    Notebook->SetSelection(static_cast<size_t>(SelectedPage));
}

// Switches between the two ways of scaling: the controls of one are enabled while those of the
// other are greyed. A limit box needs both the limits mode and an unchecked automatic box, so the
// check boxes must hold their state before the call. With limits on and just the minimum
// automatic, MinYText is disabled and MaxYText enabled.
void VGraphSetupDialog::EnableLimits(bool limits)
{
    for (wxWindow* w : std::initializer_list<wxWindow*>{MinLabel, MaxLabel, MinAutoCheck, MaxAutoCheck})
        w->Enable(limits);
    MinYText->Enable(limits && !MinAutoCheck->GetValue());
    MaxYText->Enable(limits && !MaxAutoCheck->GetValue());
    for (wxWindow* w : std::initializer_list<wxWindow*>{AvailScalesLabel, ScaleLabel, AvailScalesText,
                                                        ScaleYText, RelativeCheck})
        w->Enable(!limits);
}

// Works on a copy for the same reason as FillDescriptionPages. SelectedArea must already point at
// this area, because the text events raised here write into SelectedAreaRecord.
void VGraphSetupDialog::FillAreaPages(VAreaDescription area)
{
    PutPages(AreaMainPage, AreaExtraPage);
    const VAxesDescription& axes = area.axes;
    AreaNameText->SetValue(area.name);
    RelSizeSpin->SetValue(area.rel_size);
    RelPosSpin->SetValue(area.rel_pos);
    LegendYText->SetValue(axes.legend_y);
    RelativeCheck->SetValue(axes.relative);

    // An automatic limit empties and disables its box first, so that the
    // box's own event cannot overwrite "auto".
    auto showLimit = [](wxCheckBox* check, wxTextCtrl* text, const std::wstring& value) {
        // For "auto" the check box is set and the text box disabled and emptied; for "12.5" the
        // check box is cleared and the text shown. SetValue on a check box raises no click event,
        // so the handlers of the automatic boxes do not run.
        const bool automatic = value == GRAPH_SETUP_AUTO;
        check->SetValue(automatic);
        text->Enable(!automatic);
        text->SetValue(automatic ? std::wstring() : value);
    };
    showLimit(MinAutoCheck, MinYText, axes.min_y);
    showLimit(MaxAutoCheck, MaxYText, axes.max_y);

    // A scale_method other than the limits text, an empty one included, counts as the scale mode.
    const bool limits = axes.scale_method == GRAPH_SETUP_LIMITS_MODE;
    (limits ? LimitsRadio : ScaleRadio)->SetValue(true);
    // Comes after showLimit, since it reads the automatic boxes; in scale mode it disables limit
    // boxes that showLimit has enabled.
    EnableLimits(limits);

    AvailScalesText->SetValue(axes.avail_scale_y);
    ScaleYText->SetValue(axes.scale_y);

    ShowFrameCheck->SetValue(area.show_frame);
    ShowNameCheck->SetValue(area.show_name);
    ShowXLinesCheck->SetValue(axes.show_x_lines);
    ShowXCoordCheck->SetValue(axes.show_x_coord);
    ShowYLinesCheck->SetValue(axes.show_y_lines);
    ShowYCoordCheck->SetValue(axes.show_y_coord);
    ShowXScaleCheck->SetValue(axes.show_x_scale);
    ShowYScaleCheck->SetValue(axes.show_y_scale);
    ShowYLegendCheck->SetValue(axes.show_y_legend);
    ShowLocatorCheck->SetValue(axes.show_locator);
    Notebook->SetSelection(static_cast<size_t>(SelectedPage));
}

// Both SelectedArea and SelectedGraph must be set before the call, since the name, legend, width
// and source boxes write back into the selected graph as they are filled; the by-value parameter
// keeps the values to show stable meanwhile.
void VGraphSetupDialog::FillGraphPages(VStaticGraphDescription graph)
{
    PutPages(GraphMainPage, GraphExtraPage);
    // The box shows 15 as checked and another number as unchecked, while OnClipCheck writes 15 or
    // 12; the two places must change together. A different stored number stays in the record until
    // the operator clicks the box.
    ClipCheck->SetValue(graph.clip == 15);
    ShowLegendCheck->SetValue(graph.show_legend);
    ShowLabelsCheck->SetValue(graph.show_labels);
    TrackMouseCheck->SetValue(graph.track_mouse);

    GraphNameText->SetValue(graph.name);
    GraphLegendText->SetValue(graph.legend);
    wchar_t width[64];
    std::swprintf(width, std::size(width), L"%0.2f", graph.width);
    LineWidthText->SetValue(width);
    // A read-only combo ignores a text outside its list and keeps the last
    // kind shown: an unknown kind clears the selection and the entry itself.
    const std::wstring& kind = GetGraphElementKinds().NameOfKey(graph.type);
    if (kind.empty())
    {
        GraphTypeChoice->SetSelection(wxNOT_FOUND);
        GraphTypeChoice->ChangeValue(wxString());
    }
    else
        GraphTypeChoice->SetValue(kind);

    // An expression found in the source list is shown by its title, with the text box locked; one
    // that is not found switches to free editing, and the list keeps the title it showed before.
    const std::wstring& title = GetGraphSourceList().FindName(graph.data_type);
    const bool listed = !title.empty();
    SourceListRadio->SetValue(listed);
    SourceEditRadio->SetValue(!listed);
    if (listed)
        SourceChoice->SetValue(title);
    SourceChoice->Enable(listed);
    SourceText->Enable(!listed);
    SourceText->SetValue(graph.data_type);

    std::wstring colours = graph.color;
    for (wxColourPickerCtrl* picker : ColourPickers)
        TakeFirstListColour(picker, ColourAlphaSlider, colours);
    std::wstring fillColours = graph.fill_color;
    for (wxColourPickerCtrl* picker : FillColourPickers)
        TakeFirstListColour(picker, FillAlphaSlider, fillColours);
    Notebook->SetSelection(static_cast<size_t>(SelectedPage));
}

// Takes one colour off the front of a list separated by semicolons and shows it. In
// 0x3333ffff;0xff00ffff the separator is found at 10, the first ten characters are parsed and
// eleven erased, so the next call starts at 0xff00ffff. A call with an entry sets the slider
// again, hence the last entry read decides the opacity shown for the row.
void VGraphSetupDialog::TakeFirstListColour(wxColourPickerCtrl* picker, wxSlider* slider,
                                            std::wstring& list)
{
    if (list.empty())
    {
        // Pickers beyond the end of the list turn white, and the slider keeps the opacity of the
        // last real entry; with a list empty from the start it keeps its earlier position.
        picker->SetColour(*wxWHITE);
        return;
    }
    const size_t end = list.find(L';');
    const VColour colour = ParseColour(list.substr(0, end));
    picker->SetColour(wxColour(GetRed(colour), GetGreen(colour), GetBlue(colour), GetAlpha(colour)));
    slider->SetValue(GetAlpha(colour));
    list.erase(0, end == std::wstring::npos ? std::wstring::npos : end + 1);
}

// Writes the whole row with the slider's opacity in each entry, in place of the alpha the pickers
// hold. Red 51, green 51, blue 255 at opacity 255 gives 0x3333ffff, and the entries are joined by
// semicolons with none at the end.
std::wstring VGraphSetupDialog::RowColourList(const VPickerRow& pickers, const wxSlider* slider)
{
    std::wstring list;
    const unsigned alpha = static_cast<unsigned>(slider->GetValue()) & 0xFFu;
    for (size_t i = 0; i < pickers.size(); ++i)
    {
        const wxColour c = pickers[i]->GetColour();
        wchar_t entry[16];
        std::swprintf(entry, std::size(entry), L"0x%02x%02x%02x%02x", unsigned(c.Red()),
                      unsigned(c.Green()), unsigned(c.Blue()), alpha);
        list += entry;
        if (i + 1 < pickers.size())
            list += L';';
    }
    return list;
}

// ---- Selected records --------------------------------------------------

VAreaDescription* VGraphSetupDialog::SelectedAreaRecord()
{
    // The pointer leads into the areas of the record, so handlers fetch it afresh for each event
    // instead of keeping it; a null result means there is nothing to write to.
    if (SelectedArea < 0 || static_cast<size_t>(SelectedArea) >= Description->areas.size())
        return nullptr;
    return &Description->areas[static_cast<size_t>(SelectedArea)];
}

VStaticGraphDescription* VGraphSetupDialog::SelectedGraphRecord()
{
    VAreaDescription* area = SelectedAreaRecord();
    // A graph index has meaning only within the selected area, so the area is resolved first and
    // the index checked against that area's graphs.
    if (area == nullptr || SelectedGraph < 0 ||
        static_cast<size_t>(SelectedGraph) >= area->axes.graphs.size())
        return nullptr;
    return &area->axes.graphs[static_cast<size_t>(SelectedGraph)];
}

void VGraphSetupDialog::RelabelSelectedItem(const wxString& text)
{
    // The name handlers call this at each text change, so the tree follows the name box. It relies
    // on the tree's selection being the item whose record is edited, and does nothing when no item
    // is selected.
    const wxTreeItemId selected = GraphTree->GetSelection();
    if (selected.IsOk())
        GraphTree->SetItemText(selected, text);
}

// ---- Handlers: the description -----------------------------------------

void VGraphSetupDialog::OnNameText(wxCommandEvent&)
{
    // For a new description this text is also the file name: OnSave appends .xml to it.
    Description->name = NameText->GetValue().ToStdWstring();
    RelabelSelectedItem(NameText->GetValue());
}

void VGraphSetupDialog::OnGroupText(wxCommandEvent&)
{
    Description->group = GroupText->GetValue().ToStdWstring();
}

void VGraphSetupDialog::OnLeftMarginSpin(wxCommandEvent&)
{
    // The spin holds whole millimetres, so a change drops a stored fraction: 12.7 is shown as 12,
    // and one step up stores 13.
    Description->left_margin = LeftMarginSpin->GetValue();
}

void VGraphSetupDialog::OnTopMarginSpin(wxCommandEvent&)
{
    Description->top_margin = TopMarginSpin->GetValue();
}

void VGraphSetupDialog::OnRightMarginSpin(wxCommandEvent&)
{
    Description->right_margin = RightMarginSpin->GetValue();
}

void VGraphSetupDialog::OnBottomMarginSpin(wxCommandEvent&)
{
    Description->bottom_margin = BottomMarginSpin->GetValue();
}

void VGraphSetupDialog::OnAprinfoSourceChoice(wxCommandEvent&)
{
    Description->aprinfo_source = GraphSetupChoiceValue(APRINFO_CHOICES, AprinfoSourceChoice);
}

void VGraphSetupDialog::OnWayBoundsChoice(wxCommandEvent&)
{
    Description->abscoord_margins = GraphSetupChoiceValue(WAY_BOUNDS_CHOICES, WayBoundsChoice);
}

void VGraphSetupDialog::OnDateChoice(wxCommandEvent&)
{
    Description->actual_date = GraphSetupChoiceValue(DATE_CHOICES, DateChoice);
}

void VGraphSetupDialog::OnScaleXText(wxCommandEvent&)
{
    Description->scale_x = ScaleXText->GetValue().ToStdWstring();
}

// ---- Handlers: the selected area and its axes --------------------------

void VGraphSetupDialog::OnAreaNameText(wxCommandEvent&)
{
    if (VAreaDescription* area = SelectedAreaRecord())
    {
        area->name = AreaNameText->GetValue().ToStdWstring();
        // The name is held twice, by the area and by its axes, and both copies are kept equal
        // here.
        area->axes.name = area->name;
        RelabelSelectedItem(AreaNameText->GetValue());
    }
}

void VGraphSetupDialog::OnRelSizeSpin(wxCommandEvent&)
{
    if (VAreaDescription* area = SelectedAreaRecord())
        area->rel_size = RelSizeSpin->GetValue();
}

void VGraphSetupDialog::OnRelPosSpin(wxCommandEvent&)
{
    if (VAreaDescription* area = SelectedAreaRecord())
        area->rel_pos = RelPosSpin->GetValue();
}

void VGraphSetupDialog::OnShowFrameCheck(wxCommandEvent&)
{
    // Frame and name visibility belong to the area itself; the remaining area check boxes write
    // into its axes.
    if (VAreaDescription* area = SelectedAreaRecord())
        area->show_frame = ShowFrameCheck->GetValue();
}

void VGraphSetupDialog::OnShowNameCheck(wxCommandEvent&)
{
    if (VAreaDescription* area = SelectedAreaRecord())
        area->show_name = ShowNameCheck->GetValue();
}

namespace
{
// Writes one member of the axes, chosen by a member pointer, and ignores the call when no area is
// selected. T is deduced from the field and from the value, so both must have exactly the same
// type: a wxString for a std::wstring field would not compile, hence the ToStdWstring calls.
template <typename T>
void SetAxesField(VAreaDescription* area, T VAxesDescription::*field, T value)
{
    if (area != nullptr)
        area->axes.*field = std::move(value);
}

// The same for the selected graph; OnClipCheck meets the exact type of its field with an explicit
// int32_t.
template <typename T>
void SetGraphField(VStaticGraphDescription* graph, T VStaticGraphDescription::*field, T value)
{
    if (graph != nullptr)
        graph->*field = std::move(value);
}
} // namespace

void VGraphSetupDialog::OnLegendYText(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::legend_y, LegendYText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnAvailScalesText(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::avail_scale_y,
                 AvailScalesText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnScaleYText(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::scale_y, ScaleYText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnRelativeCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::relative, RelativeCheck->GetValue());
}

void VGraphSetupDialog::OnShowXLinesCheck(wxCommandEvent&)
{
    // From here to OnShowLocatorCheck each handler copies the state of its own box into one field
    // of the axes; the box already has its new state when the event arrives.
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_x_lines, ShowXLinesCheck->GetValue());
}

void VGraphSetupDialog::OnShowXCoordCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_x_coord, ShowXCoordCheck->GetValue());
}

void VGraphSetupDialog::OnShowYLinesCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_y_lines, ShowYLinesCheck->GetValue());
}

void VGraphSetupDialog::OnShowYCoordCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_y_coord, ShowYCoordCheck->GetValue());
}

void VGraphSetupDialog::OnShowXScaleCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_x_scale, ShowXScaleCheck->GetValue());
}

void VGraphSetupDialog::OnShowYScaleCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_y_scale, ShowYScaleCheck->GetValue());
}

void VGraphSetupDialog::OnShowYLegendCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_y_legend, ShowYLegendCheck->GetValue());
}

void VGraphSetupDialog::OnShowLocatorCheck(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::show_locator, ShowLocatorCheck->GetValue());
}

void VGraphSetupDialog::OnLimitsRadio(wxCommandEvent&)
{
    // Just scale_method changes: the scale texts stay in the record, so switching back restores
    // them. The event arrives for the button switched on, so the one switched off needs no
    // handling.
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::scale_method,
                 GRAPH_SETUP_LIMITS_MODE.ToStdWstring());
    EnableLimits(true);
}

void VGraphSetupDialog::OnScaleRadio(wxCommandEvent&)
{
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::scale_method,
                 GRAPH_SETUP_SCALE_MODE.ToStdWstring());
    EnableLimits(false);
}

void VGraphSetupDialog::OnMinAutoCheck(wxCommandEvent&)
{
    // Checking replaces the limit by "auto" but leaves the typed text in the disabled box, so
    // unchecking takes that text back: 12.5, then auto, then 12.5 again.
    const bool automatic = MinAutoCheck->GetValue();
    MinYText->Enable(!automatic);
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::min_y,
                 automatic ? GRAPH_SETUP_AUTO.ToStdWstring() : MinYText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnMaxAutoCheck(wxCommandEvent&)
{
    const bool automatic = MaxAutoCheck->GetValue();
    MaxYText->Enable(!automatic);
    SetAxesField(SelectedAreaRecord(), &VAxesDescription::max_y,
                 automatic ? GRAPH_SETUP_AUTO.ToStdWstring() : MaxYText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnMinYText(wxCommandEvent&)
{
    // A disabled box changes only from code, when the pages are filled. Its event is dropped,
    // since storing the empty text would erase an "auto" limit.
    if (MinYText->IsEnabled())
        SetAxesField(SelectedAreaRecord(), &VAxesDescription::min_y, MinYText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnMaxYText(wxCommandEvent&)
{
    if (MaxYText->IsEnabled())
        SetAxesField(SelectedAreaRecord(), &VAxesDescription::max_y, MaxYText->GetValue().ToStdWstring());
}

// ---- Handlers: the selected graph --------------------------------------

void VGraphSetupDialog::OnGraphNameText(wxCommandEvent&)
{
    if (VStaticGraphDescription* graph = SelectedGraphRecord())
    {
        graph->name = GraphNameText->GetValue().ToStdWstring();
        RelabelSelectedItem(GraphNameText->GetValue());
    }
}

void VGraphSetupDialog::OnGraphLegendText(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::legend,
                  GraphLegendText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnLineWidthText(wxCommandEvent&)
{
    // C-locale rules whatever the process locale: "0,3" is not a number.
    double width = 0;
    // Text that does not parse, an empty box included, leaves the last valid width in the record
    // while the operator is still typing.
    if (LineWidthText->GetValue().ToCDouble(&width))
        SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::width, width);
}

void VGraphSetupDialog::OnGraphTypeChoice(wxCommandEvent&)
{
    // The combo offers names but the record stores keys: Линия is stored as LINE. A text outside
    // the table would give an empty key.
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::type,
                  GetGraphElementKinds().KeyOfName(GraphTypeChoice->GetValue().ToStdWstring()));
}

void VGraphSetupDialog::OnClipCheck(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::clip,
                  int32_t(ClipCheck->GetValue() ? 15 : 12));
}

void VGraphSetupDialog::OnShowLegendCheck(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::show_legend,
                  ShowLegendCheck->GetValue());
}

void VGraphSetupDialog::OnShowLabelsCheck(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::show_labels,
                  ShowLabelsCheck->GetValue());
}

void VGraphSetupDialog::OnTrackMouseCheck(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::track_mouse,
                  TrackMouseCheck->GetValue());
}

void VGraphSetupDialog::OnSourceChoice(wxCommandEvent&)
{
    // The record is not written here directly: SetValue raises the text event, and OnSourceText
    // stores the expression. ChangeValue, which is silent, would leave the old data_type in the
    // record.
    SourceText->SetValue(GetGraphSourceList().FindExpression(SourceChoice->GetValue().ToStdWstring()));
    SourceText->Disable();
}

void VGraphSetupDialog::OnSourceListRadio(wxCommandEvent&)
{
    // Returning to the list replaces an edited expression by the one behind the shown title, again
    // stored through the text event.
    SourceText->SetValue(GetGraphSourceList().FindExpression(SourceChoice->GetValue().ToStdWstring()));
    SourceChoice->Enable();
    SourceText->Disable();
}

void VGraphSetupDialog::OnSourceEditRadio(wxCommandEvent&)
{
    SourceChoice->Disable();
    SourceText->Enable();
    // Switching to editing does not alter the text, so no event comes from the box and the record
    // is written here. The operator starts from the expression that was shown.
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::data_type,
                  SourceText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::OnSourceText(wxCommandEvent&)
{
    SetGraphField(SelectedGraphRecord(), &VStaticGraphDescription::data_type,
                  SourceText->GetValue().ToStdWstring());
}

void VGraphSetupDialog::WriteColours()
{
    // The list is rebuilt from the whole row, so after one change a graph with a single colour
    // gets an entry per picker, white ones included, with the slider's one opacity.
    if (VStaticGraphDescription* graph = SelectedGraphRecord())
        graph->SetColor(RowColourList(ColourPickers, ColourAlphaSlider));
}

void VGraphSetupDialog::WriteFillColours()
{
    if (VStaticGraphDescription* graph = SelectedGraphRecord())
        graph->SetFillColor(RowColourList(FillColourPickers, FillAlphaSlider));
}

void VGraphSetupDialog::OnColoursChanged(wxCommandEvent&)
{
    WriteColours();
}

void VGraphSetupDialog::OnFillColoursChanged(wxCommandEvent&)
{
    WriteFillColours();
}

void VGraphSetupDialog::OnMoreColours(wxCommandEvent&)
{
    // Setting the pickers from code sends no picker event, so the rotated row is written
    // explicitly.
    RotatePickerRow(ColourPickers);
    WriteColours();
}

void VGraphSetupDialog::OnMoreFillColours(wxCommandEvent&)
{
    RotatePickerRow(FillColourPickers);
    WriteFillColours();
}

void VGraphSetupDialog::OnDefaultColour(wxCommandEvent&)
{
    for (size_t i = 0; i < ColourPickers.size(); ++i)
    {
        // The palette is indexed by picker position, so the row may not be longer than the
        // palette. The first picker gets 51, 51, 255. RowColourList adds the slider's opacity
        // afterwards, so the chosen opacity survives the reset.
        const unsigned char* rgb = DEFAULT_GRAPH_PALETTE[i];
        ColourPickers[i]->SetColour(wxColour(rgb[0], rgb[1], rgb[2]));
    }
    WriteColours();
}

void VGraphSetupDialog::OnDefaultFillColour(wxCommandEvent&)
{
    // White is also what TakeFirstListColour shows for a missing entry, but here the white entries
    // are written to the record.
    for (wxColourPickerCtrl* picker : FillColourPickers)
        picker->SetColour(*wxWHITE);
    WriteFillColours();
}

// ---- Selection ---------------------------------------------------------

void VGraphSetupDialog::OnShow(wxShowEvent& event)
{
    // The constructor leaves the record's values out of the pages, so the first display starts on
    // the description. Skip lets the default handling of the show event go on.
    FillDescriptionPages(*Description);
    SelectionLevel = 0;
    event.Skip();
}

// The refill runs inside this one event, so the toolkit draws the swapped
// pages once, at its next frame. The dialog is not frozen: freezing the
// multi-line source box swaps its text buffer, and setting its text after
// the thaw crashes inside GTK.
void VGraphSetupDialog::OnTreeSelChanged(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    // The level in the tree gives the kind of item: 0 the description, 1 an area, 2 a graph inside
    // an area. SelectedArea and SelectedGraph are set before the pages are filled; in the other
    // order the text events raised by filling would write the new item's values into the record
    // selected before.
    switch (GraphTree->GetItemLevel(item))
    {
    case 0:
        FillDescriptionPages(*Description);
        SelectionLevel = 0;
        break;
    case 1:
        SelectionLevel = 1;
        SelectedArea = GraphTree->GetItemIndex(item);
        if (const VAreaDescription* area = SelectedAreaRecord())
            FillAreaPages(*area);
        break;
    case 2:
        SelectionLevel = 2;
        // The area comes from the parent item and the graph index from the item's own data. The
        // cast gives null for an item without such data, and the pages then stay as they are.
        SelectedArea = GraphTree->GetItemIndex(GraphTree->GetItemParent(item));
        if (auto* data = dynamic_cast<VGraphicsTree::VGraphicsItemData*>(GraphTree->GetItemData(item));
            data != nullptr && data->graph)
        {
            SelectedGraph = data->index;
            if (const VStaticGraphDescription* graph = SelectedGraphRecord())
                FillGraphPages(*graph);
        }
        break;
    default:
        break;
    }
    // Focus goes back to the tree so that the arrow keys keep moving from item to item instead of
    // landing in a refilled page.
    GraphTree->SetFocus();
}

void VGraphSetupDialog::OnPageChanged(wxAuiNotebookEvent& event)
{
    // A tab clicked by the operator is remembered and shown again for the next item, so the extra
    // settings of several areas can be visited in turn. Changes made while PutPages rebuilds the
    // notebook are skipped.
    if (!PagesUpdating)
        SelectedPage = Notebook->GetSelection();
    event.Skip();
}

// ---- Saving ------------------------------------------------------------

void VGraphSetupDialog::OnSave(wxCommandEvent&)
{
    if (!Description->areas.empty())
    {
        const VAreaDescription& last = Description->areas.back();
        // Size and position are percentages of the same whole, so their sum is the far edge of the
        // area: 40 and 60 just fit, 50 and 60 make 110 and are refused. The check is made on the
        // last area in the list.
        if (last.rel_size + last.rel_pos > 100)
        {
            wxMessageDialog box(this,
                                L"Некорректно задан относительный размер или положение области:\n"
                                L"Область не должна выходить за границы",
                                L"Ошибка", wxOK | wxCENTRE | wxICON_ERROR);
            box.ShowModal();
            return;
        }
    }
    if (NewDescription)
    {
        // The name is taken afresh at every save, so an existing file is
        // never replaced without the operator's consent.
        FileName.SetFolder(FolderPath.ToStdWstring());
        // A new description named График is written to График.xml in FolderPath. NewDescription
        // stays set after a failed write, so a changed name gives a new path on the next try.
        FileName.SetName(Description->name + L".xml");
        // The question is asked only when the file exists; an answer other than Yes leaves the
        // dialog open for another name.
        if (FileName.Exists() &&
            wxMessageBox(L"График с заданным именем уже существует. Заменить?", L"Сохранение графика",
                         wxYES_NO | wxICON_QUESTION, this) != wxYES)
            return;
    }
    else if (ReadFailed &&
             wxMessageBox(L"Файл графика был прочитан с ошибкой, часть его настроек потеряна. "
                          L"Заменить его?",
                          L"Сохранение графика", wxYES_NO | wxICON_QUESTION, this) != wxYES)
        return;
    // A description opened from a file goes back to the path it came from, even if its name was
    // edited.
    const std::wstring path = FileName.GetFullPath();
    try
    {
        WriteGraphDescription(*Description, path);
    }
    catch (const std::exception&)
    {
        // The edits stay in the open dialog: the operator may cancel or
        // try again after freeing the folder.
        wxMessageBox(wxString(L"Не удалось записать файл графика ") + path, L"Ошибка",
                     wxOK | wxICON_ERROR, this);
        return;
    }
    // Reached only when the write has raised no exception, so a failed save cannot end the dialog
    // with OK.
    EndDialog(wxID_OK);
}
