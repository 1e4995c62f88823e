/*
 * Implements a family of small modal dialogs that check the operator's input in their button
 * handlers, copy it into members or a configuration, and end with a button id as the return code.
 * The dialogs for data types share a base class that owns the tick list and the source choice; the
 * derived constructors add their own controls, call LayOut and then bind their buttons. Their
 * accepting handlers go through StoreChoice, which keeps the dialog open when it refuses. The
 * remaining dialogs store ticks under configuration keys, edit a map of named values, or just ask
 * for a button press.
 */
#include "uilib/dialogs/selection_dialogs.h"

#include "uilib/dialogs/end_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/config.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace
{
const wchar_t* const kSelectionUnknownSource = L"Выбранный источник данных отсутствует в списке.";

bool AnyItemTicked(const wxCheckListBox& list)
{
    for (unsigned i = 0; i < list.GetCount(); ++i)
        if (list.IsChecked(i))
            return true;
    return false;
}

wxArrayString SelectionTexts(const std::vector<std::wstring>& texts)
{
    wxArrayString a;
    for (const auto& t : texts)
        a.Add(t);
    return a;
}
} // namespace

// Selections 0 to 2 are the fixed modes, and from 3 on they index records with an offset of 3.
// With two records, 4 gives mode 3 and records[1], while 5 is refused, as is wxNOT_FOUND (-1) by
// the sign test. For a fixed mode chosen keeps its earlier content, so a caller must look at mode
// before using it.
bool ApplySourceSelection(int selection, const std::vector<VSourceRecord>& records, int& mode,
                          VSourceRecord& chosen)
{
    if (selection < 0 || static_cast<size_t>(selection) >= 3 + records.size())
        return false;
    if (selection < 3)
    {
        mode = selection;
        return true;
    }
    mode = 3;
    chosen = records[static_cast<size_t>(selection) - 3];
    return true;
}

void InvertTicks(wxCheckListBox& list)
{
    // The count is read again after each item, as the list is the dialog's.
    for (unsigned i = 0; i < list.GetCount(); ++i)
        list.Check(i, !list.IsChecked(i));
}

void TickAll(wxCheckListBox& list)
{
    for (unsigned i = 0; i < list.GetCount(); ++i)
        list.Check(i, true);
}

// Creates the two shared controls but neither buttons nor layout, which each derived constructor
// gets from LayOut. fixedSources must hold exactly three texts, because ApplySourceSelection takes
// entry 3 for the first record: with two texts, that record would sit at 2 and be read as a fixed
// mode.
VDataTypeSourceDialog::VDataTypeSourceDialog(wxWindow* parent, const wxString& title,
                                             const std::vector<std::wstring>& dataTypeNames,
                                             const std::vector<std::wstring>& fixedSources,
                                             std::vector<VSourceRecord> records)
    : wxDialog(parent, wxID_ANY, title), sourceRecords(std::move(records))
{
    dataTypes = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(300, 200),
                                   SelectionTexts(dataTypeNames));
    wxArrayString sources = SelectionTexts(fixedSources);
    // Records follow in vector order, so entry 3 + i stands for sourceRecords[i]; changing that
    // public vector while the dialog is open would break the link. A record with an empty second
    // shows first alone, without a trailing space.
    for (const auto& r : sourceRecords)
        sources.Add(r.second.empty() ? r.first : r.first + L" " + r.second);
    sourceChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, sources);
    if (!sources.empty())
        sourceChoice->SetSelection(0);
}

// The ticks are not copied: they remain in the list control, to be read through GetDataTypes while
// the dialog object still exists. They are tested before the source, so if both are missing just
// the tick message appears, and mode and chosenRecord stay as they were.
bool VDataTypeSourceDialog::StoreChoice(const wxString& nothingTicked)
{
    if (!AnyItemTicked(*dataTypes))
    {
        wxMessageBox(nothingTicked, wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return false;
    }
    if (!ApplySourceSelection(sourceChoice->GetSelection(), sourceRecords, mode, chosenRecord))
    {
        wxMessageBox(kSelectionUnknownSource, wxMessageBoxCaptionStr, wxOK | wxCENTRE);
        return false;
    }
    return true;
}

// The buttons are created here, after the other controls, and so come last in the keyboard order,
// which follows creation. A non-null extra must be a child of this dialog, whose sizer places it.
// Each button id needs a handler in the derived class unless wxDialog deals with it itself, as it
// does with wxID_CANCEL.
void VDataTypeSourceDialog::LayOut(wxWindow* extra,
                                   const std::vector<std::pair<int, wxString>>& buttons)
{
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(dataTypes, 1, wxEXPAND | wxALL, 5);
    main->Add(sourceChoice, 0, wxEXPAND | wxALL, 5);
    if (extra)
        main->Add(extra, 0, wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, label] : buttons)
        row->Add(new wxButton(this, id, label), 0, wxALL, 5);
    main->Add(row, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);
}

VCompareDataDialog::VCompareDataDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                                       const std::vector<std::wstring>& fixedSources,
                                       std::vector<VSourceRecord> records)
    : VDataTypeSourceDialog(parent, L"Сравнение данных", dataTypeNames, fixedSources, std::move(records))
{
    LayOut(nullptr, {{wxID_OK, L"ОК"}, {wxID_CANCEL, L"Отмена"}});
    // Without this handler wxDialog would end on wxID_OK by itself, and StoreChoice could not
    // refuse an incomplete choice.
    Bind(wxEVT_BUTTON, &VCompareDataDialog::OnOk, this, wxID_OK);
}

void VCompareDataDialog::OnOk(wxCommandEvent&)
{
    if (!StoreChoice(L"Необходимо выбрать типы данных для сравнения."))
        return;
    chosenItems.clear();
    EndDialogWithCode(*this, wxID_OK);
}

VLoadDataDialog::VLoadDataDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                                 const std::vector<std::wstring>& fixedSources,
                                 std::vector<VSourceRecord> records)
    : VDataTypeSourceDialog(parent, L"Загрузка данных", dataTypeNames, fixedSources, std::move(records))
{
    // Has to exist before LayOut, which places it between the source choice and the buttons.
    ignoreHronodateBox = new wxCheckBox(this, ID_IGNORE_HRONODATE,
                                        L"Игнорировать HRONODATE при обновлении БПД ФОРСАТ");
    LayOut(ignoreHronodateBox, {{wxID_SELECTALL, L"Выделить все"},
                                {wxID_NETWORK, L"Сеть"},
                                {wxID_REFRESH, L"Обновить"},
                                {wxID_OPEN, L"Открыть"},
                                {wxID_CANCEL, L"Отмена"}});
    Bind(wxEVT_BUTTON, &VLoadDataDialog::OnOpen, this, wxID_OPEN);
    Bind(wxEVT_BUTTON, &VLoadDataDialog::OnRefresh, this, wxID_REFRESH);
    Bind(wxEVT_BUTTON, &VLoadDataDialog::OnNetwork, this, wxID_NETWORK);
    Bind(wxEVT_BUTTON, &VLoadDataDialog::OnSelectAll, this, wxID_SELECTALL);
    Bind(wxEVT_CHECKBOX, &VLoadDataDialog::OnIgnoreHronodate, this, ID_IGNORE_HRONODATE);
}

// Ends with wxID_OPEN just as OnRefresh does; update tells the creator which of the two buttons
// was pressed. The check box is not read here, so ignoreHronodate keeps its earlier value.
void VLoadDataDialog::OnOpen(wxCommandEvent&)
{
    if (!StoreChoice(L"Необходимо выбрать типы загружаемых данных."))
        return;
    update = false;
    EndDialogWithCode(*this, wxID_OPEN);
}

void VLoadDataDialog::OnRefresh(wxCommandEvent&)
{
    // Taken before StoreChoice can refuse, so the flag follows the box even if the dialog stays
    // open; the next refresh overwrites it.
    ignoreHronodate = ignoreHronodateBox->GetValue();
    if (!StoreChoice(L"Необходимо выбрать типы загружаемых данных."))
        return;
    update = true;
    EndDialogWithCode(*this, wxID_OPEN);
}

// Skips StoreChoice, so no tick is required, and mode and chosenRecord keep the values they had.
void VLoadDataDialog::OnNetwork(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_NETWORK);
}

// Inverts the ticks: a list without ticks becomes fully ticked, a second press clears it again,
// and on, off, off becomes off, on, on.
void VLoadDataDialog::OnSelectAll(wxCommandEvent&)
{
    InvertTicks(*dataTypes);
}

// Asks for confirmation when the box becomes ticked; unticking returns at once. The control has
// already changed when the event arrives, so a refusal must set it back. SetValue raises no
// wxEVT_CHECKBOX, so this handler is not entered again.
void VLoadDataDialog::OnIgnoreHronodate(wxCommandEvent& event)
{
    if (!ignoreHronodateBox->GetValue())
        return;
    const int answer = wxMessageBox(L"Вы точно уверены, что хотите игнорировать HRONODATE при обновлении "
                                    L"БПД ФОРСАТ?\nЭта настройка - экспериментальная!",
                                    L"Вы уверены?", wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, this);
    if (answer == wxYES)
        event.Skip();
    else
        ignoreHronodateBox->SetValue(false);
}

VLoadOptionsDialog::VLoadOptionsDialog(wxWindow* parent, const std::vector<std::wstring>& dataTypeNames,
                                       const std::vector<std::wstring>& fixedSources,
                                       std::vector<VSourceRecord> records, const wxString& firstOptionLabel,
                                       const wxString& secondOptionLabel)
    : VDataTypeSourceDialog(parent, L"Параметры загрузки", dataTypeNames, fixedSources, std::move(records))
{
    // The boxes are children of the panel, so their sizer is set on the panel, and LayOut can
    // place the pair as one extra control.
    auto* options = new wxPanel(this);
    firstOptionCheck = new wxCheckBox(options, wxID_ANY, firstOptionLabel);
    secondOptionCheck = new wxCheckBox(options, wxID_ANY, secondOptionLabel);
    auto* optionSizer = new wxBoxSizer(wxVERTICAL);
    optionSizer->Add(firstOptionCheck, 0, wxALL, 2);
    optionSizer->Add(secondOptionCheck, 0, wxALL, 2);
    options->SetSizer(optionSizer);
    LayOut(options, {{wxID_SELECTALL, L"Выделить все"}, {wxID_OPEN, L"Открыть"}, {wxID_CANCEL, L"Отмена"}});
    Bind(wxEVT_BUTTON, &VLoadOptionsDialog::OnOpen, this, wxID_OPEN);
    Bind(wxEVT_BUTTON, &VLoadOptionsDialog::OnInvertTicks, this, wxID_SELECTALL);
}

void VLoadOptionsDialog::OnOpen(wxCommandEvent&)
{
    if (!StoreChoice(L"Необходимо выбрать типы загружаемых данных."))
        return;
    // Copied after StoreChoice has passed, so a refused attempt leaves both options unchanged.
    firstOption = firstOptionCheck->GetValue();
    secondOption = secondOptionCheck->GetValue();
    EndDialogWithCode(*this, wxID_OPEN);
}

void VLoadOptionsDialog::OnInvertTicks(wxCommandEvent&)
{
    InvertTicks(*dataTypes);
}

VOkCancelDialog::VOkCancelDialog(wxWindow* parent, const wxString& title, const wxString& message)
    : wxDialog(parent, wxID_ANY, title)
{
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(new wxStaticText(this, wxID_ANY, message), 1, wxEXPAND | wxALL, 10);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    Bind(wxEVT_BUTTON, &VOkCancelDialog::OnButton, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VOkCancelDialog::OnButton, this, wxID_CANCEL);
}

// Serves both buttons, as the id of the one pressed becomes the return code.
void VOkCancelDialog::OnButton(wxCommandEvent& event)
{
    EndDialogWithCode(*this, event.GetId());
}

// Paired by position with the labels in the VCheckSelectionDialog constructor: tick i is stored
// under key i. Moving, adding or removing an entry on one side alone would store ticks under the
// wrong keys. The mixed prefixes Checked_ and Check_ are part of the stored names, so making them
// uniform would leave values saved under the present names unread.
const std::vector<std::wstring> CheckSelectionKeys = {
    L"Checked_KM",       L"Checked_Switches",   L"Checked_Curves",  L"Check_Speeds",
    L"Check_Crosstie",   L"Check_CheckSections", L"Check_ChamJoints", L"Check_Stations",
    L"Check_TestRuns",   L"Check_ISSO",         L"Check_NormaWidth", L"Check_NormaLevel",
    L"Check_LSide",
};

// The config pointer may be null; otherwise it must stay valid until the dialog has ended, since
// OnOk writes through it. The list is created without ticks, and a creator can set them through
// GetChecks.
VCheckSelectionDialog::VCheckSelectionDialog(wxWindow* parent, wxConfigBase* config)
    : wxDialog(parent, wxID_ANY, L"Проверки"), config(config)
{
    const std::vector<std::wstring> labels = {
        L"Километры",          L"Стрелочные переводы", L"Кривые",
        L"Скорости",           L"Шпалы",               L"Контрольные участки",
        L"Уравнительные стыки", L"Станции",             L"Участки обкатки",
        L"ИССО",               L"Нормы ширины колеи",  L"Нормы возвышения",
        L"Сторона",
    };
    checks = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(300, 280), SelectionTexts(labels));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxButton(this, wxID_SELECTALL, L"Выделить все"), 0, wxALL, 5);
    row->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(checks, 1, wxEXPAND | wxALL, 5);
    main->Add(row, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    Bind(wxEVT_BUTTON, &VCheckSelectionDialog::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &VCheckSelectionDialog::OnSelectAll, this, wxID_SELECTALL);
}

// Writes a value for each key, false for an unticked check, so earlier settings are replaced
// rather than merged. Without a config the dialog still ends with wxID_OK and nothing is stored.
// The keys have no leading slash and therefore land in the config's current group.
void VCheckSelectionDialog::OnOk(wxCommandEvent&)
{
    if (config)
    {
        for (size_t i = 0; i < CheckSelectionKeys.size(); ++i)
            config->Write(CheckSelectionKeys[i], checks->IsChecked(static_cast<unsigned>(i)));
        config->Flush(false);
    }
    EndDialogWithCode(*this, wxID_OK);
}

void VCheckSelectionDialog::OnSelectAll(wxCommandEvent&)
{
    TickAll(*checks);
}

// The member values is both input and result. As a map it gives sorted, unique names, so each row
// label leads back to one entry in OnOk. Inside the body this->values is needed, because the plain
// name is the parameter already moved from.
VValueTableDialog::VValueTableDialog(wxWindow* parent, std::map<std::wstring, std::wstring> values)
    : wxDialog(parent, wxID_ANY, L"Значения", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      values(std::move(values))
{
    grid = new wxGrid(this, wxID_ANY);
    grid->CreateGrid(static_cast<int>(this->values.size()), 1);
    grid->SetColLabelValue(0, L"Значение");
    int row = 0;
    for (const auto& [name, value] : this->values)
    {
        grid->SetRowLabelValue(row, name);
        grid->SetCellValue(row, 0, value);
        ++row;
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, 5);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 1, wxEXPAND | wxALL, 5);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    Bind(wxEVT_BUTTON, &VValueTableDialog::OnOk, this, wxID_OK);
}

// Matches rows by label, not by position, and uses find because operator[] would add an entry for
// an unknown label. Cancel does not come through here, so values then stays as it was given.
void VValueTableDialog::OnOk(wxCommandEvent&)
{
    // A cell still being edited holds its text outside the table.
    grid->SaveEditControlValue();
    for (int row = 0; row < grid->GetNumberRows(); ++row)
    {
        auto it = values.find(grid->GetRowLabelValue(row).ToStdWstring());
        if (it != values.end())
            it->second = grid->GetCellValue(row, 0).ToStdWstring();
    }
    EndDialogWithCode(*this, wxID_OK);
}

VOkDialog::VOkDialog(wxWindow* parent, const wxString& title, const wxString& message)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION)
{
    // By default Escape acts as Cancel or, where there is no such button, as OK; wxID_NONE turns
    // that off. The wxCAPTION style above leaves out the close box for the same effect.
    SetEscapeId(wxID_NONE);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(new wxStaticText(this, wxID_ANY, message), 1, wxEXPAND | wxALL, 10);
    main->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(main);
    Centre(wxBOTH);
    Bind(wxEVT_BUTTON, &VOkDialog::OnOk, this, wxID_OK);
}

void VOkDialog::OnOk(wxCommandEvent&)
{
    EndDialogWithCode(*this, wxID_OK);
}
