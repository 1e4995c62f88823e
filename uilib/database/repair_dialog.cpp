/*
 * Asks for three file paths and ends with wxID_OK only when the damaged database exists, neither
 * of the other two files does, and the paths differ. The pickers hold what the user typed or
 * chose; OnOK copies it into the path members, which the caller reads after the modal loop.
 * Nothing is repaired or created here, and a refused choice leaves the dialog open for another
 * try.
 */
#include "uilib/database/repair_dialog.h"

#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <filesystem>

namespace
{
// An empty path counts as no file. The overload with an error code does not throw, so a path that
// cannot be examined gives false as well.
bool RepairFileExists(const std::wstring& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(path), ec);
}
} // namespace

wxBEGIN_EVENT_TABLE(VRepairDBDialog, wxDialog) EVT_BUTTON(wxID_OK, VRepairDBDialog::OnOK)
    wxEND_EVENT_TABLE()

        VRepairDBDialog::VRepairDBDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, L"Исправление БД", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    const wxString databases = L"Файлы базы данных(*.fdb;*.gdb)|*.fdb;*.gdb";
    // The text field lets the user type a path without going through the file dialog, so OnOK
    // tests for existence itself.
    const long open = wxFLP_USE_TEXTCTRL | wxFLP_OPEN | wxFLP_FILE_MUST_EXIST;
    // No overwrite prompt is asked for, because OnOK refuses a file that is already there.
    const long save = wxFLP_USE_TEXTCTRL | wxFLP_SAVE;
    damagedPicker = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, wxFileSelectorPromptStr,
                                         databases, wxDefaultPosition, wxSize(400, -1), open);
    temporaryPicker = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, wxFileSelectorPromptStr,
                                           wxFileSelectorDefaultWildcardStr, wxDefaultPosition,
                                           wxSize(400, -1), save);
    repairedPicker = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, wxFileSelectorPromptStr,
                                          databases, wxDefaultPosition, wxSize(400, -1), save);
    const int border = wxSizerFlags::GetDefaultBorder();
    auto* grid = new wxFlexGridSizer(2, 0, 0);
    auto addRow = [&](const wchar_t* label, wxWindow* control)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  border);
        grid->Add(control, 0, wxEXPAND | wxALL, border);
    };
    addRow(L"Поврежденная БД", damagedPicker);
    addRow(L"Временный файл", temporaryPicker);
    addRow(L"Восстановленная БД", repairedPicker);
    grid->AddGrowableCol(1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"Исправить"), 0, wxALL, border);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizerAndFit(main);
    Centre(wxBOTH);
}

void VRepairDBDialog::OnOK(wxCommandEvent&)
{
    // No is the default button. Any answer but Yes ends the whole dialog as cancelled, before a
    // path is read.
    if (wxMessageBox(L"Исправление БД займет длительное время.\nВо время исправления работа с БД "
                     L"будет невозможна!\n\nНачать исправление БД?",
                     L"Начать исправление БД?", wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION,
                     this) != wxYES)
    {
        EndModal(wxID_CANCEL);
        return;
    }
    // The members are overwritten before the checks, so after a refusal they hold the refused
    // paths.
    damagedFile = damagedPicker->GetPath().ToStdWstring();
    temporaryFile = temporaryPicker->GetPath().ToStdWstring();
    repairedFile = repairedPicker->GetPath().ToStdWstring();
    auto refuse = [](const std::wstring& text)
    { wxMessageBox(text, wxMessageBoxCaptionStr, wxOK, nullptr); };
    if (!RepairFileExists(damagedFile))
        return refuse(L"Файл поврежденной БД не существует:\n" + damagedFile);
    if (RepairFileExists(temporaryFile))
        return refuse(L"Временный файл уже существует:\n" + temporaryFile);
    if (RepairFileExists(repairedFile))
        return refuse(L"Файл восстановленной БД уже существует:\n" + repairedFile);
    // The checks above already part the damaged file, which exists, from the other two, which do
    // not. What is left to catch is one path given for both the temporary and the repaired file;
    // two empty fields count as equal too.
    if (damagedFile == temporaryFile || damagedFile == repairedFile ||
        temporaryFile == repairedFile)
        return refuse(L"Все три файла должны быть разными!");
    EndModal(wxID_OK);
}
