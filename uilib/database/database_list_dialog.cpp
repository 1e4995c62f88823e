/*
 * Lets the operator choose, add, change and remove database entries kept as numbered text values
 * in a configuration. The list dialog has no copy of the entries: a row is only a position, and
 * its handlers go back to the configuration with the key of row + 1, then refill the list after a
 * change. That mapping holds only while the numbers run from 1 without a gap, which deletion
 * preserves by moving later entries down. The editor works on its own copy of one entry and writes
 * nothing itself; the list dialog stores that copy when the editor ends with wxID_SAVE.
 */
#include "uilib/database/database_list_dialog.h"

#include "baselib/exception.h"
#include "dblib/ib_database.h"
#include "dblib/ib_settings.h"
#include "dblib/ib_text.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filepicker.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wupdlock.h>

#include <filesystem>

namespace
{
// Numbers start at 1 while list rows start at 0, so callers holding a row add 1: row 0 is
// "Database1".
wxString EntryKey(long number)
{
    return wxString::Format(L"Database%ld", number);
}

// Shows what a malformed entry or a failed step raised; the handler stops
// there.
template <class F> void ShowingErrors(F step)
{
    // Event handlers run their parsing and nested dialogs through here, so that an exception ends
    // in a message and does not travel up into the toolkit's event loop. What the step did before
    // it threw stays done.
    try
    {
        step();
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
}

bool IsExistingPath(const std::wstring& path)
{
    std::error_code ec;
    // The error_code form does not throw on a file system error; a path that cannot be examined,
    // for example for lack of rights, counts as not existing.
    return std::filesystem::exists(std::filesystem::path(path), ec);
}
} // namespace

// ---------------------------------------------------------------------------
// The list

wxBEGIN_EVENT_TABLE(VOpenBaseDialog, wxDialog) EVT_BUTTON(wxID_NEW, VOpenBaseDialog::OnNew)
    EVT_BUTTON(wxID_EDIT, VOpenBaseDialog::OnEdit) EVT_BUTTON(wxID_OPEN, VOpenBaseDialog::OnOpen)
        EVT_BUTTON(wxID_CANCEL, VOpenBaseDialog::OnCancel) EVT_BUTTON(wxID_DELETE,
                                                                      VOpenBaseDialog::OnDelete)
            EVT_UPDATE_UI(wxID_NEW, VOpenBaseDialog::OnUpdateUI)
                EVT_UPDATE_UI(wxID_EDIT, VOpenBaseDialog::OnUpdateUI)
                    EVT_UPDATE_UI(wxID_OPEN, VOpenBaseDialog::OnUpdateUI)
                        EVT_UPDATE_UI(wxID_DELETE, VOpenBaseDialog::OnUpdateUI)
                            EVT_LIST_ITEM_ACTIVATED(wxID_ANY, VOpenBaseDialog::OnItemActivated)
                                wxEND_EVENT_TABLE()

                                    VOpenBaseDialog::VOpenBaseDialog(wxWindow* parent, int allowed,
                                                                     wxConfigBase* configuration)
    : wxDialog(parent, wxID_ANY, L"Открыть БД", wxDefaultPosition, GetScaledWindowSize(1),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      editAllowed(allowed != 0), config(configuration)
{
    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_SINGLE_SEL);
    list->InsertColumn(0, L"Название", wxLIST_FORMAT_LEFT);
    list->InsertColumn(1, L"База", wxLIST_FORMAT_LEFT);
    list->InsertColumn(2, L"Файлы", wxLIST_FORMAT_LEFT);
    auto* newButton = new wxButton(this, wxID_NEW, L"Новая");
    auto* editButton = new wxButton(this, wxID_EDIT, L"Изменить");
    auto* deleteButton = new wxButton(this, wxID_DELETE, L"Удалить");
    auto* openButton = new wxButton(this, wxID_OPEN, L"Открыть");
    auto* cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");

    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(list, 1, wxEXPAND | wxALL, wxSizerFlags::GetDefaultBorder());
    auto* side = new wxBoxSizer(wxVERTICAL);
    for (wxButton* b : {newButton, editButton, deleteButton})
        side->Add(b, 0, wxEXPAND | wxALL, wxSizerFlags::GetDefaultBorder());
    row->Add(side);
    main->Add(row, 1, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(openButton, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    bottom->Add(cancelButton, 0, wxALL, wxSizerFlags::GetDefaultBorder());
    main->Add(bottom, 0, wxALIGN_RIGHT);
    // Hidden before the layout is computed, so the sizers give these buttons no room. OnUpdateUI
    // also keeps them disabled, and OnItemActivated checks the flag for itself.
    if (!editAllowed)
        for (wxButton* b : {newButton, editButton, deleteButton})
            b->Hide();

    ApplyWindowTheme(this);
    FillList();
    SetSizer(main);
    Layout();
    Centre(wxBOTH);
}

void VOpenBaseDialog::FillList()
{
    // Holds back repainting until the function returns, so the cleared list and the separate
    // insertions do not flicker.
    wxWindowUpdateLocker frozen(list);
    list->DeleteAllItems();
    ShowingErrors(
        [&]
        {
            wxString value;
            // Read returns false for a missing key, which ends the loop. A malformed entry ends it
            // too, by exception: if Database3 cannot be parsed, rows 0 and 1 stay and nothing
            // after them is listed.
            for (long n = 1; config->Read(EntryKey(n), &value); ++n)
            {
                const VDatabaseEntry entry = ParseDatabaseEntry(value.ToStdWstring());
                // Inserting at the current count appends, so Database<n> lands in row n - 1. The
                // list must stay unsorted, because the other handlers turn the row back into the
                // key.
                const long row = list->InsertItem(list->GetItemCount(), entry.name);
                list->SetItem(row, 1, entry.GetConnectString());
                list->SetItem(row, 2, entry.ridesFolder);
            }
        });
    // Fitting to the contents needs contents; an empty list is fitted to its header texts, which
    // keeps the column titles readable.
    const int width = list->GetItemCount() > 0 ? wxLIST_AUTOSIZE : wxLIST_AUTOSIZE_USEHEADER;
    for (int c = 0; c < list->GetColumnCount(); ++c)
        list->SetColumnWidth(c, width);
}

long VOpenBaseDialog::Selected() const
{
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void VOpenBaseDialog::OnUpdateUI(wxUpdateUIEvent& event)
{
    // The toolkit asks again and again while idle, so the buttons follow the selection without any
    // handler for selection changes.
    const int selected = list->GetSelectedItemCount();
    switch (event.GetId())
    {
    case wxID_OPEN:
        event.Enable(selected == 1);
        break;
    case wxID_NEW:
        event.Enable(editAllowed);
        break;
    case wxID_EDIT:
        event.Enable(editAllowed && selected == 1);
        break;
    case wxID_DELETE:
        event.Enable(editAllowed && selected > 0);
        break;
    default:
        break;
    }
}

void VOpenBaseDialog::OnNew(wxCommandEvent&)
{
    VDatabaseEntry entry;
    entry.name = L"Новая база";
    entry.server = L"localhost";
    // The 0 sets the editor up for a database file that exists already: its picker opens files,
    // and OnSave does not refuse an existing one.
    VEditBaseDialog editor(this, entry, 0);
    if (editor.ShowModal() != wxID_SAVE)
        return;
    // The new entry takes the number after the last row: with three rows it becomes Database4.
    config->Write(EntryKey(list->GetItemCount() + 1), wxString(editor.GetEntry().ToString()));
    FillList();
}

void VOpenBaseDialog::EditRow(long row)
{
    // Selected gives -1 when no row is selected; without this check the key would become
    // "Database0".
    if (row < 0)
        return;
    ShowingErrors(
        [&]
        {
            // The entry is read from the configuration again and not rebuilt from the row, because
            // the row shows only some of its fields. The reminder intervals, for instance, have no
            // column and would be lost on saving.
            const wxString key = EntryKey(row + 1);
            const VDatabaseEntry entry =
                ParseDatabaseEntry(config->Read(key, wxEmptyString).ToStdWstring());
            VEditBaseDialog editor(this, entry, 0);
            if (editor.ShowModal() != wxID_SAVE)
                return;
            config->Write(key, wxString(editor.GetEntry().ToString()));
            FillList();
        });
}

void VOpenBaseDialog::OnEdit(wxCommandEvent&)
{
    EditRow(Selected());
}

void VOpenBaseDialog::OnItemActivated(wxListEvent& event)
{
    // A double click or Enter on a row arrives here without passing through the "Изменить" button,
    // so the button's disabled state does not cover it.
    if (editAllowed)
        EditRow(event.GetIndex());
}

void VOpenBaseDialog::OnDelete(wxCommandEvent&)
{
    const long row = Selected();
    if (row < 0)
        return;
    const wxString question =
        L"Удалить базу \"" + list->GetItemText(row, 0) +
        L"\" из списка? При этом файлы базы априорных данных и файлы поездок сохранятся";
    if (wxMessageBox(question, L"Удаление базы", wxYES_NO, this) == wxYES)
    {
        // The last number in use, found by probing from 2.
        long last = 1;
        // HasEntry is asked about the number after the current one, so the loop stops on the last
        // entry before a gap. With Database1 to Database4 present, last ends as 4; with Database1
        // alone it stays 1.
        while (config->HasEntry(EntryKey(last + 1)))
            ++last;
        // Moves later entries down by one so that no gap opens. Deleting row 1 of four copies
        // Database3 to Database2, then Database4 to Database3, and the surplus Database4 is
        // removed below. The order must be ascending, or an entry would be overwritten before it
        // was copied. For the last row the loop does nothing.
        for (long j = row + 1; j <= last - 1; ++j)
            config->Write(EntryKey(j), config->Read(EntryKey(j + 1), wxEmptyString));
        config->DeleteEntry(EntryKey(last));
    }
    FillList();
}

void VOpenBaseDialog::OnOpen(wxCommandEvent&)
{
    const long row = Selected();
    if (row < 0)
        return;
    // Set only after the last step of the lambda. If parsing or writing throws, it stays false and
    // the dialog remains open for another choice.
    bool opened = false;
    ShowingErrors(
        [&]
        {
            const VDatabaseEntry entry =
                ParseDatabaseEntry(config->Read(EntryKey(row + 1), wxEmptyString).ToStdWstring());
            // The entry in use is stored as a full copy under "Database", not as a number, so
            // later edits or deletions in the list do not change it. Parsing first keeps a
            // malformed entry from being put in use.
            config->Write(L"Database", wxString(entry.ToString()));
            config->Flush();
            opened = true;
        });
    if (opened)
        EndModal(wxID_OPEN);
}

void VOpenBaseDialog::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

// ---------------------------------------------------------------------------
// The editor

wxBEGIN_EVENT_TABLE(VEditBaseDialog, wxDialog) EVT_BUTTON(wxID_SAVE, VEditBaseDialog::OnSave)
    EVT_BUTTON(wxID_CLOSE, VEditBaseDialog::OnClose) wxEND_EVENT_TABLE()

        VEditBaseDialog::VEditBaseDialog(wxWindow* parent, const VDatabaseEntry& edited,
                                         int isNewFile)
    : wxDialog(parent, wxID_ANY, L"База данных", wxDefaultPosition, GetScaledWindowSize(0),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      entry(edited), newFile(isNewFile != 0)
{
    // The controls start from the copied entry. They are the working state while the dialog is
    // open, and OnSave carries their values back.
    nameText = new wxTextCtrl(this, wxID_ANY, entry.name);
    serverText = new wxTextCtrl(this, wxID_ANY, entry.server);
    // The two modes exclude each other: a new file is named through a save dialog that asks before
    // overwriting, an existing one is picked through an open dialog. Both pickers also have a text
    // field, so typed paths get past the dialogs' checks and OnSave has to do its own.
    const long fileStyle =
        wxFLP_USE_TEXTCTRL | wxFLP_SMALL |
        (newFile ? wxFLP_SAVE | wxFLP_OVERWRITE_PROMPT : wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    filePicker = new wxFilePickerCtrl(this, wxID_ANY, entry.database, wxFileSelectorPromptStr,
                                      L"Файлы базы данных(*.fdb;*.gdb)|*.fdb;*.gdb",
                                      wxDefaultPosition, wxSize(400, -1), fileStyle);
    folderPicker = new wxDirPickerCtrl(this, wxID_ANY, entry.ridesFolder, wxDirSelectorPromptStr,
                                       wxDefaultPosition, wxSize(400, -1),
                                       wxDIRP_USE_TEXTCTRL | wxDIRP_SMALL | wxDIRP_DIR_MUST_EXIST);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    const int border = wxSizerFlags::GetDefaultBorder();
    auto addRow = [&](const wchar_t* label, wxWindow* control)
    {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                  border);
        grid->Add(control, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL | wxALL, border);
    };
    addRow(L"Название базы", nameText);
    addRow(L"Сервер", serverText);
    addRow(L"База данных", filePicker);
    addRow(L"Файлы поездок", folderPicker);
    // Only the second column takes extra width, so the labels keep theirs and the fields grow with
    // the dialog.
    grid->AddGrowableCol(1);
    for (size_t r = 0; r < 4; ++r)
        grid->AddGrowableRow(r);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_SAVE, L"Сохранить"), 0, wxALL, border);
    buttons->Add(new wxButton(this, wxID_CLOSE, L"Отмена"), 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(grid, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizerAndFit(main);
    Centre(wxBOTH);
}

VEditBaseDialog::~VEditBaseDialog() = default;

void VEditBaseDialog::OnClose(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

bool VEditBaseDialog::TestConnection() const
{
    try
    {
        // Reads the server and path from the entry member, not from the controls, so OnSave must
        // fill the entry before calling this. Both are converted to UTF-8 for the connection.
        const VIBSettings& settings = GetIBSettings();
        VIBDatabase database;
        database.Connect(dbtext::WideToUtf8(entry.server).c_str(),
                         dbtext::WideToUtf8(entry.database).c_str(), settings.stationLogin.c_str(),
                         settings.stationPassword.c_str(), false);
        database.Disconnect();
        return true;
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
    return false;
}

void VEditBaseDialog::OnSave(wxCommandEvent&)
{
    const std::wstring name = nameText->GetValue().ToStdWstring();
    const std::wstring server = serverText->GetValue().ToStdWstring();
    const std::wstring file = filePicker->GetPath().ToStdWstring();
    const std::wstring folder = folderPicker->GetPath().ToStdWstring();
    // Returns nothing, which allows "return refuse(...)" in this void handler: show the message,
    // leave the dialog open. The checks run in order, so the operator sees one message at a time.
    // An empty server name is accepted.
    auto refuse = [](const wchar_t* text) { wxMessageBox(text, L"Ошибка", wxOK, nullptr); };
    if (name.empty())
        return refuse(L"Необходимо ввести название базы");
    if (file.empty())
        return refuse(L"Необходимо выбрать файл базы");
    if (folder.empty())
        return refuse(L"Необходимо выбрать папку поездок");
    if (newFile && IsExistingPath(file))
        return refuse(L"Файл базы данных с заданным именем уже существует");
    // The list's text form separates its fields with ";" and cannot hold one.
    for (const std::wstring* text : {&name, &server, &file, &folder})
        if (text->find(L';') != std::wstring::npos)
            return refuse(L"Название, сервер и пути не могут содержать символ \";\"");

    // The reminder intervals stay as the edited entry had them.
    entry.name = name;
    // Assigned before the connection test, which reads these fields. If a later step stops the
    // save, the entry already holds the new values, so GetEntry is meaningful only after
    // wxID_SAVE.
    entry.server = server;
    entry.database = file;
    entry.ridesFolder = folder;
    // The test runs only when the path exists on this machine. A path that exists only on another
    // server is saved without a connection attempt.
    if (!newFile && IsExistingPath(file) && !TestConnection())
        return;
    if (IsExistingPath(folder))
    {
        EndModal(wxID_SAVE);
        return;
    }
    if (wxMessageBox(L"Папка не существует. Создать её?", L"Папка не найдена",
                     wxYES_NO | wxICON_EXCLAMATION, this) != wxYES)
        return;
    std::error_code ec;
    // Creates one folder level only. For "/data/rides/new" the folder "/data/rides" must exist
    // already; otherwise the call fails and the dialog stays open with what was typed.
    if (std::filesystem::create_directory(std::filesystem::path(folder), ec) && !ec)
        EndModal(wxID_SAVE);
}
