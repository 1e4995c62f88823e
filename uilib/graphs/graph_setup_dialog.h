// VGraphSetupDialog: the editor of one graph description. The layout tree
// on the left (the description, its areas, their graphs) chooses what the
// two notebook pages on the right show; every control change goes at once
// into the edited record, and "ОК" checks it and writes its file.
#pragma once

#include "baselib/file_name.h"
#include "grlib/graph_description.h"

#include <wx/dialog.h>

#include <array>

class VGraphicsTree;
class wxAuiNotebook;
class wxAuiNotebookEvent;
class wxButton;
class wxCheckBox;
class wxColourPickerCtrl;
class wxGridBagSizer;
class wxComboBox;
class wxPanel;
class wxRadioButton;
class wxSlider;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxTreeEvent;

class VGraphSetupDialog : public wxDialog
{
public:
    enum
    {
        ID_NAME_TEXT = 2001,
        ID_GROUP_TEXT = 2002,
        ID_LEFT_MARGIN_SPIN = 2003,
        ID_TOP_MARGIN_SPIN = 2004,
        ID_RIGHT_MARGIN_SPIN = 2005,
        ID_BOTTOM_MARGIN_SPIN = 2006,
        ID_APRINFO_SOURCE_CHOICE = 2007,
        ID_WAY_BOUNDS_CHOICE = 2008,
        ID_DATE_CHOICE = 2009,
        ID_SCALE_X_TEXT = 2010,
        ID_AREA_NAME_TEXT = 2011,
        ID_REL_SIZE_SPIN = 2012,
        ID_REL_POS_SPIN = 2013,
        ID_LEGEND_Y_TEXT = 2014,
        ID_RELATIVE_CHECK = 2015,
        ID_LIMITS_RADIO = 2016,
        ID_SCALE_RADIO = 2017,
        ID_MIN_AUTO_CHECK = 2018,
        ID_MAX_AUTO_CHECK = 2019,
        ID_MIN_Y_TEXT = 2020,
        ID_MAX_Y_TEXT = 2021,
        ID_AVAIL_SCALES_TEXT = 2022,
        ID_SCALE_Y_TEXT = 2023,
        ID_GRAPH_NAME_TEXT = 2024,
        ID_GRAPH_LEGEND_TEXT = 2025,
        ID_SOURCE_LIST_RADIO = 2026,
        ID_SOURCE_CHOICE = 2027,
        ID_SOURCE_EDIT_RADIO = 2034,
        ID_SOURCE_TEXT = 2035,
        ID_COLOUR_PICKERS = 2036,
        ID_COLOUR_ALPHA_SLIDER = 2037,
        ID_FILL_COLOUR_PICKERS = 2038,
        ID_FILL_ALPHA_SLIDER = 2039,
        ID_LINE_WIDTH_TEXT = 2040,
        ID_GRAPH_TYPE_CHOICE = 2041,
        ID_SHOW_FRAME_CHECK = 2047,
        ID_SHOW_X_LINES_CHECK = 2048,
        ID_SHOW_X_COORD_CHECK = 2049,
        ID_SHOW_Y_LINES_CHECK = 2050,
        ID_SHOW_Y_COORD_CHECK = 2051,
        ID_SHOW_X_SCALE_CHECK = 2052,
        ID_SHOW_Y_SCALE_CHECK = 2053,
        ID_SHOW_Y_LEGEND_CHECK = 2054,
        ID_SHOW_LOCATOR_CHECK = 2055,
        ID_SHOW_NAME_CHECK = 2056,
        ID_CLIP_CHECK = 2057,
        ID_SHOW_LEGEND_CHECK = 2058,
        ID_SHOW_LABELS_CHECK = 2059,
        ID_TRACK_MOUSE_CHECK = 2060,
        ID_MORE_COLOURS_BUTTON = 2061,
        ID_DEFAULT_COLOUR_BUTTON = 2062,
        ID_MORE_FILL_COLOURS_BUTTON = 2063,
        ID_DEFAULT_FILL_COLOUR_BUTTON = 2064,
    };

    static constexpr size_t COLOUR_COUNT = 10;
    using VPickerRow = std::array<wxColourPickerCtrl*, COLOUR_COUNT>;

    // parent may be null. An empty fileName is a new description, named
    // "График", whose filter is the given one; it is saved into folder.
    VGraphSetupDialog(wxWindow* parent, const wxString& folder, const wxString& fileName,
                      const wxString& filter);
    ~VGraphSetupDialog() override;

    // The texts the description was saved with, read by the caller after OK.
    wxTextCtrl* GetNameText() const { return NameText; }
    wxTextCtrl* GetGroupText() const { return GroupText; }

    const VGraphDescription& GetDescription() const { return DescriptionData; }
    VGraphicsTree* GetGraphTree() const { return GraphTree; }
    wxAuiNotebook* GetNotebook() const { return Notebook; }
    int GetSelectionLevel() const { return SelectionLevel; }
    int GetSelectedArea() const { return SelectedArea; }
    int GetSelectedGraph() const { return SelectedGraph; }
    int GetSelectedPage() const { return SelectedPage; }
    const VPickerRow& GetColourPickers() const { return ColourPickers; }
    const VPickerRow& GetFillColourPickers() const { return FillColourPickers; }
    // The file the description is written to (for a new one, once saved).
    std::wstring GetFilePath() const { return FileName.GetFullPath(); }

private:
    void LoadDescription(const wxString& filter);
    void BuildDescriptionMainPage();
    void BuildAreaMainPage();
    void BuildGraphMainPage();
    void BuildAreaExtraPage();
    void BuildGraphExtraPage();
    void AddPickerRow(wxPanel* page, wxGridBagSizer* sizer, int row, int id,
                      VPickerRow& pickers);

    // The common frame of the three fillers: the level's two panels into
    // the notebook, the other four hidden.
    void PutPages(wxPanel* mainPage, wxPanel* extraPage);
    void FillDescriptionPages(VGraphDescription description);
    void FillAreaPages(VAreaDescription area);
    void FillGraphPages(VStaticGraphDescription graph);
    // Shows the list's first entry in the picker and removes it from the
    // list; an empty list shows white.
    static void TakeFirstListColour(wxColourPickerCtrl* picker, wxSlider* slider,
                                    std::wstring& list);
    // Ten entries, from the pickers and the row's one opacity.
    static std::wstring RowColourList(const VPickerRow& pickers, const wxSlider* slider);
    void WriteColours();
    void WriteFillColours();
    void EnableLimits(bool limits);

    // The records the pages of the selection edit; null when the selection
    // state names no record (the change is then dropped).
    VAreaDescription* SelectedAreaRecord();
    VStaticGraphDescription* SelectedGraphRecord();
    void RelabelSelectedItem(const wxString& text);

    void OnSave(wxCommandEvent& event);
    void OnNameText(wxCommandEvent& event);
    void OnGroupText(wxCommandEvent& event);
    void OnLeftMarginSpin(wxCommandEvent& event);
    void OnTopMarginSpin(wxCommandEvent& event);
    void OnRightMarginSpin(wxCommandEvent& event);
    void OnBottomMarginSpin(wxCommandEvent& event);
    void OnAprinfoSourceChoice(wxCommandEvent& event);
    void OnScaleXText(wxCommandEvent& event);
    void OnMinAutoCheck(wxCommandEvent& event);
    void OnMaxAutoCheck(wxCommandEvent& event);
    void OnWayBoundsChoice(wxCommandEvent& event);
    void OnDateChoice(wxCommandEvent& event);
    void OnAreaNameText(wxCommandEvent& event);
    void OnRelSizeSpin(wxCommandEvent& event);
    void OnRelPosSpin(wxCommandEvent& event);
    void OnLegendYText(wxCommandEvent& event);
    void OnRelativeCheck(wxCommandEvent& event);
    void OnLimitsRadio(wxCommandEvent& event);
    void OnScaleRadio(wxCommandEvent& event);
    void OnMinYText(wxCommandEvent& event);
    void OnMaxYText(wxCommandEvent& event);
    void OnAvailScalesText(wxCommandEvent& event);
    void OnScaleYText(wxCommandEvent& event);
    void OnGraphNameText(wxCommandEvent& event);
    void OnGraphLegendText(wxCommandEvent& event);
    void OnColoursChanged(wxCommandEvent& event);
    void OnMoreColours(wxCommandEvent& event);
    void OnDefaultColour(wxCommandEvent& event);
    void OnFillColoursChanged(wxCommandEvent& event);
    void OnMoreFillColours(wxCommandEvent& event);
    void OnDefaultFillColour(wxCommandEvent& event);
    void OnLineWidthText(wxCommandEvent& event);
    void OnGraphTypeChoice(wxCommandEvent& event);
    void OnSourceListRadio(wxCommandEvent& event);
    void OnSourceEditRadio(wxCommandEvent& event);
    void OnSourceChoice(wxCommandEvent& event);
    void OnSourceText(wxCommandEvent& event);
    void OnShowFrameCheck(wxCommandEvent& event);
    void OnShowNameCheck(wxCommandEvent& event);
    void OnShowXLinesCheck(wxCommandEvent& event);
    void OnShowXCoordCheck(wxCommandEvent& event);
    void OnShowYLinesCheck(wxCommandEvent& event);
    void OnShowYCoordCheck(wxCommandEvent& event);
    void OnShowXScaleCheck(wxCommandEvent& event);
    void OnShowYScaleCheck(wxCommandEvent& event);
    void OnShowYLegendCheck(wxCommandEvent& event);
    void OnShowLocatorCheck(wxCommandEvent& event);
    void OnClipCheck(wxCommandEvent& event);
    void OnShowLegendCheck(wxCommandEvent& event);
    void OnShowLabelsCheck(wxCommandEvent& event);
    void OnTrackMouseCheck(wxCommandEvent& event);
    void OnShow(wxShowEvent& event);
    void OnTreeSelChanged(wxTreeEvent& event);
    void OnPageChanged(wxAuiNotebookEvent& event);

    VGraphicsTree* GraphTree = nullptr;
    wxButton* OkButton = nullptr;
    wxButton* CancelButton = nullptr;
    int SelectedArea = 0;
    int SelectedGraph = 0;
    int SelectionLevel = 0;
    int SelectedPage = 0;
    bool PagesUpdating = false;
    VGraphDescription* Description = nullptr;
    VGraphDescription DescriptionData;
    wxAuiNotebook* Notebook = nullptr;

    wxTextCtrl* NameText = nullptr;
    wxTextCtrl* GroupText = nullptr;
    wxSpinCtrl* LeftMarginSpin = nullptr;
    wxSpinCtrl* TopMarginSpin = nullptr;
    wxSpinCtrl* RightMarginSpin = nullptr;
    wxSpinCtrl* BottomMarginSpin = nullptr;
    wxComboBox* AprinfoSourceChoice = nullptr;
    wxTextCtrl* ScaleXText = nullptr;
    wxComboBox* WayBoundsChoice = nullptr;
    wxComboBox* DateChoice = nullptr;

    wxTextCtrl* AreaNameText = nullptr;
    wxSpinCtrl* RelSizeSpin = nullptr;
    wxSpinCtrl* RelPosSpin = nullptr;
    wxTextCtrl* LegendYText = nullptr;
    wxCheckBox* RelativeCheck = nullptr;
    wxRadioButton* LimitsRadio = nullptr;
    wxRadioButton* ScaleRadio = nullptr;
    wxCheckBox* MinAutoCheck = nullptr;
    wxCheckBox* MaxAutoCheck = nullptr;
    wxTextCtrl* MinYText = nullptr;
    wxTextCtrl* MaxYText = nullptr;
    wxTextCtrl* AvailScalesText = nullptr;
    wxTextCtrl* ScaleYText = nullptr;
    wxStaticText* AvailScalesLabel = nullptr;
    wxStaticText* ScaleLabel = nullptr;
    wxStaticText* MinLabel = nullptr;
    wxStaticText* MaxLabel = nullptr;

    wxTextCtrl* GraphNameText = nullptr;
    wxTextCtrl* GraphLegendText = nullptr;
    wxRadioButton* SourceListRadio = nullptr;
    wxComboBox* SourceChoice = nullptr;
    wxRadioButton* SourceEditRadio = nullptr;
    wxTextCtrl* SourceText = nullptr;
    wxTextCtrl* LineWidthText = nullptr;
    wxComboBox* GraphTypeChoice = nullptr;
    wxStaticText* FillColoursLabel = nullptr;
    VPickerRow ColourPickers{};
    wxButton* MoreColoursButton = nullptr;
    wxSlider* ColourAlphaSlider = nullptr;
    wxButton* DefaultColourButton = nullptr;
    VPickerRow FillColourPickers{};
    wxButton* MoreFillColoursButton = nullptr;
    wxSlider* FillAlphaSlider = nullptr;
    wxButton* DefaultFillColourButton = nullptr;

    wxCheckBox* ShowFrameCheck = nullptr;
    wxCheckBox* ShowNameCheck = nullptr;
    wxCheckBox* ShowXLinesCheck = nullptr;
    wxCheckBox* ShowXCoordCheck = nullptr;
    wxCheckBox* ShowYLinesCheck = nullptr;
    wxCheckBox* ShowYCoordCheck = nullptr;
    wxCheckBox* ShowXScaleCheck = nullptr;
    wxCheckBox* ShowYScaleCheck = nullptr;
    wxCheckBox* ShowYLegendCheck = nullptr;
    wxCheckBox* ShowLocatorCheck = nullptr;

    wxCheckBox* ClipCheck = nullptr;
    wxCheckBox* ShowLegendCheck = nullptr;
    wxCheckBox* ShowLabelsCheck = nullptr;
    wxCheckBox* TrackMouseCheck = nullptr;

    wxPanel* DescriptionMainPage = nullptr;
    wxPanel* AreaMainPage = nullptr;
    wxPanel* GraphMainPage = nullptr;
    wxPanel* DescriptionExtraPage = nullptr;
    wxPanel* AreaExtraPage = nullptr;
    wxPanel* GraphExtraPage = nullptr;

    wxString FolderPath;
    VFileName FileName;
    // A new description: each save proposes its file name from the name
    // and asks before replacing a file, however often "ОК" is pressed.
    bool NewDescription = false;
    // The file raised an error while it was read: the record holds only a
    // part of it, so saving asks before replacing it.
    bool ReadFailed = false;

    wxDECLARE_EVENT_TABLE();
};
