/*
 * Shows the operator marks of one trail with the objects bound to them, and lets the operator
 * change these bindings. LoadOperatorMarks reads the records that VOperatorMarkDialog lists;
 * binding opens VObjectListDialog, which offers the objects of one way in one park and hands back
 * a name and two heights. Each edit changes the records in memory and appends a statement to a
 * queue. Nothing reaches the database until OK runs the queue in order in a single transaction,
 * and Cancel drops it. List rows and records share their index, so the list is rebuilt after each
 * edit.
 */
#include "uilib/database/operator_mark_dialog.h"

#include "baselib/exception.h"
#include "baselib/text.h"
#include "dblib/dbfunc.h"
#include "dblib/ib_text.h"
#include "uilib/common/functions.h"
#include "uilib/common/theme.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <cstdio>
#include <locale>
#include <stdexcept>

namespace
{
// Two decimals for the list cells: 12.345 km or cm alike is cut to a text with two digits after
// the decimal mark.
std::wstring MarkNumber(double value)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", value);
    return text;
}

// Zero stands for a height that is not known and is shown as "-"; ParseHeight turns the dash back
// into 0.
std::wstring MarkHeight(double value)
{
    return value == 0.0 ? std::wstring(L"-") : MarkNumber(value);
}

// Shows the failure; the caller rolls back.
void ShowMarkFailure(const std::exception_ptr& failure)
{
    // Rethrowing inside a try block recovers the type of the exception, so one catch (...) at the
    // caller can serve both kinds of message.
    try
    {
        std::rethrow_exception(failure);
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

void RollbackQuietly(VIBDatabase& database, VIBTransaction& t)
{
    // Without a handle no transaction is open, for instance when its start failed.
    if (!t.handle)
        return;
    try
    {
        database.RollbackTransaction(t);
    }
    catch (...)
    {
        // Shown already; nothing is left to end.
    }
}

void MarkIdMessage()
{
    wxMessageBox(L"Идентификатор должен быть целым числом", L"Ошибка", wxOK | wxICON_ERROR,
                 nullptr);
}
} // namespace

// Accepts an optional minus and 1 to 18 digits, with no plus sign and no blanks: "-15" gives -15,
// while "", "-" and "+15" are refused. The value is written only on success.
bool ParseRecordId(const std::wstring& text, int64_t& value)
{
    size_t at = 0;
    if (at < text.size() && text[at] == L'-')
        ++at;
    // The largest 18-digit number is below the 64-bit limit of about 9.22e18, so stoll cannot
    // overflow.
    if (at == text.size() || text.size() - at > 18)
        return false;
    for (size_t i = at; i < text.size(); ++i)
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    value = std::stoll(text);
    return true;
}

// Reads back a cell written by MarkHeight. A text that is no number throws, and AcceptSelection
// shows the error.
double ParseHeight(const std::wstring& text)
{
    if (text == L"-")
        return 0.0;
    std::wstring number = text;
    // Either decimal mark is accepted: "12,50" is handed to stod as "12.50".
    for (wchar_t& c : number)
        if (c == L',')
            c = L'.';
    size_t used = 0;
    const double value = std::stod(number, &used);
    // stod stops quietly at the first character it cannot use. For "12.5x" it uses 4 of 5
    // characters, and the difference turns the text into an error.
    if (used != number.size())
        throw std::invalid_argument("Высота не является числом: " + ToNarrow(text));
    return value;
}

// Runs two queries in one transaction: the marks in order of coordinate, then their bindings,
// which are matched to the marks by id. A mark without bindings stays in the result with empty
// lists. Errors go to the caller after the rollback, unlike in the dialogs, which show them.
std::vector<VOperatorMarkRecord> LoadOperatorMarks(VIBDatabase& database,
                                                   const std::wstring& fileName)
{
    std::vector<VOperatorMarkRecord> marks;
    VIBTransaction t;
    database.StartTransaction(t);
    try
    {
        VIBDataHandlerParameter h;
        database.ExecuteQuery(t,
                              L"select m.id, m.coord, m.mark_text from STW_OPMARK m inner join "
                              L"STW_TRAIL st on st.id=m.STW_TRAIL_ID where st.filename=? order by "
                              L"m.coord, m.id",
                              {fileName}, h);
        const std::locale& c = std::locale::classic();
        for (size_t r = 0; r < h.GetRowCount(); ++r)
        {
            VOperatorMarkRecord mark;
            // The id is kept as text, compared as text below, and becomes a number only in
            // ParseRecordId when a statement needs it.
            mark.id = GetFieldWString(h.GetField(r, 0), c);
            mark.coord = GetFieldDouble(h.GetField(r, 1));
            mark.text = GetFieldWString(h.GetField(r, 2), c);
            marks.push_back(mark);
        }
        VIBDataHandlerParameter bound;
        database.ExecuteQuery(
            t,
            L"select m.id, ot.stype || ' ' || so.name, sw.code, pto.height, pto.height_apr from "
            L"STW_OPMARK m inner join STW_TRAIL st on st.id=m.STW_TRAIL_ID inner join "
            L"STW_OPMARK_TO_POINT mp on mp.STW_OPMARK_ID=m.id inner join STW_POINT_TO_OBJECT pto on "
            L"pto.id=mp.STW_POINT_TO_OBJECT_ID inner join STW_OBJECT so on so.id=pto.STW_OBJECT_ID "
            L"inner join ENU_OBJECT_TYPE ot on ot.id=so.ENU_OBJECT_TYPE_ID inner join STW_WAY sw on "
            L"sw.id=pto.STW_WAY_ID where st.filename=? order by mp.id",
            {fileName}, bound);
        for (size_t r = 0; r < bound.GetRowCount(); ++r)
        {
            const std::wstring id = GetFieldWString(bound.GetField(r, 0), c);
            // The search runs through the marks for every binding, so the work grows with the
            // product of both counts.
            for (VOperatorMarkRecord& mark : marks)
                if (mark.id == id)
                {
                    mark.objects.push_back(GetFieldWString(bound.GetField(r, 1), c));
                    const std::wstring way = GetFieldWString(bound.GetField(r, 2), c);
                    // One code is added per binding, repeats included: two objects on way 7 give
                    // "7;7".
                    mark.wayCodes += (mark.wayCodes.empty() ? L"" : L";") + way;
                    // Bindings come in order of their id, and the last height other than zero
                    // wins: 120, 0, 150 leaves 150, and 120, 0 leaves 120.
                    if (const double height = GetFieldDouble(bound.GetField(r, 3)); height != 0.0)
                        mark.height = height;
                    if (const double height = GetFieldDouble(bound.GetField(r, 4)); height != 0.0)
                        mark.heightApr = height;
                }
        }
        database.CommitTransaction(t);
    }
    catch (...)
    {
        // The rollback swallows its own errors, so the exception passed on is the one that stopped
        // the loading.
        RollbackQuietly(database, t);
        throw;
    }
    return marks;
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VObjectListDialog, wxDialog)
    EVT_LIST_ITEM_SELECTED(wxID_ANY, VObjectListDialog::OnSelected)
        EVT_LIST_ITEM_DESELECTED(wxID_ANY, VObjectListDialog::OnDeselected)
            EVT_LIST_ITEM_ACTIVATED(wxID_ANY, VObjectListDialog::OnActivated)
                EVT_BUTTON(wxID_OK, VObjectListDialog::OnOK)
                    EVT_BUTTON(wxID_CANCEL, VObjectListDialog::OnCancel) wxEND_EVENT_TABLE()

                        VObjectListDialog::VObjectListDialog(wxWindow* parent,
                                                             const wchar_t* fileName,
                                                             VIBDatabasePtr database,
                                                             const std::string& excludedObjects,
                                                             const std::wstring& wayCode,
                                                             const std::string& parkId)
    : wxDialog(parent, wxID_ANY, L"Объекты", wxDefaultPosition, wxSize(500, 400),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      fileName(ToNarrow(fileName ? fileName : L"")), database(std::move(database)),
      parkId(parkId), wayCode(wayCode), excludedObjects(excludedObjects)
{
    const int border = wxSizerFlags::GetDefaultBorder();
    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_SINGLE_SEL);
    list->InsertColumn(0, L"Объект", wxLIST_FORMAT_LEFT, 250);
    list->InsertColumn(1, L"Координата", wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(2, L"Высота (см)", wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(3, L"Высота апр. (см)", wxLIST_FORMAT_LEFT, 150);
    okButton = new wxButton(this, wxID_OK, L"ОК");
    // No row is selected at first; OnSelected and OnDeselected switch the button from then on.
    okButton->Disable();
    cancelButton = new wxButton(this, wxID_CANCEL, L"Отмена");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(okButton, 0, wxALL, border);
    buttons->Add(cancelButton, 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(list, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizer(main);
    Fit();
    SetMinSize(wxSize(500, 400));
    Centre(wxBOTH);
    // Needs the list and its columns, and runs before the dialog is shown, so an error message
    // appears ahead of the window.
    FillList();
}

// Lists the objects of the given way and park, leaving out those named in excludedObjects. A park
// id that is no integer ends in a message and an empty list.
void VObjectListDialog::FillList()
{
    list->DeleteAllItems();
    int64_t park = 0;
    if (!ParseRecordId(dbtext::Utf8ToWide(parkId), park))
    {
        MarkIdMessage();
        return;
    }
    std::wstring statement =
        L"select ot.stype || ' ' || so.name, cast(pto.km as varchar(8)) || ' км ' || cast(pto.m as "
        L"varchar(8)) || ' м', pto.height, pto.height_apr from STW_POINT_TO_OBJECT pto inner join "
        L"STW_OBJECT so on so.id=pto.STW_OBJECT_ID inner join ENU_OBJECT_TYPE ot on "
        L"ot.id=so.ENU_OBJECT_TYPE_ID inner join STW_WAY sw on sw.id=pto.STW_WAY_ID where sw.code=? "
        L"and sw.STW_PARK_ID=? ";
    // The exclusions are spliced into the statement as text, not bound, so they must arrive as SQL
    // literals already quoted and separated by commas. Each is compared with type, name and way
    // code joined by blanks. Without exclusions the clause is left out, because "not in ()" is not
    // valid SQL.
    if (!excludedObjects.empty())
        statement += L"and (ot.stype || ' ' || so.name || ' ' || sw.code) not in (" +
                     dbtext::Utf8ToWide(excludedObjects) + L")";
    VIBTransaction t;
    try
    {
        // Checked inside the try block, so a missing database is shown like any other failure of
        // the query.
        if (!database)
            ThrowNullPointer(__FILE__, __LINE__);
        database->StartTransaction(t);
        VIBDataHandlerParameter h;
        database->ExecuteQuery(t, statement, {wayCode, park}, h);
        const std::locale& c = std::locale::classic();
        for (size_t r = 0; r < h.GetRowCount(); ++r)
        {
            const long row = long(r);
            list->InsertItem(row, GetFieldWString(h.GetField(r, 0), c));
            const std::wstring coord = GetFieldWString(h.GetField(r, 1), c);
            // An empty coordinate gets a dash, in the same way as a height of zero.
            list->SetItem(row, 1, coord.empty() ? std::wstring(L"-") : coord);
            list->SetItem(row, 2, MarkHeight(GetFieldDouble(h.GetField(r, 2))));
            list->SetItem(row, 3, MarkHeight(GetFieldDouble(h.GetField(r, 3))));
        }
        database->CommitTransaction(t);
    }
    catch (...)
    {
        ShowMarkFailure(std::current_exception());
        // The pointer is tested again because a null one is among the failures that lead here.
        if (database)
            RollbackQuietly(*database, t);
    }
}

// Takes the result from the cells of the selected row, not from the database. The heights
// therefore carry the two decimals on display: 123.456 is shown as 123.46 and handed back as that.
bool VObjectListDialog::AcceptSelection()
{
    const long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
    {
        wxMessageBox(L"Необходимо выбрать объект для привязки", L"Ошибка", wxOK | wxCENTRE, this);
        return false;
    }
    try
    {
        // Both heights are parsed before a member is set, so an error leaves the earlier choice
        // whole.
        const double height = ParseHeight(list->GetItemText(row, 2).ToStdWstring());
        const double heightApr = ParseHeight(list->GetItemText(row, 3).ToStdWstring());
        // Type and name joined by a blank, as the query built them; BindObject uses this text to
        // find the object again.
        chosenObject = list->GetItemText(row, 0).ToStdWstring();
        chosenHeight = static_cast<float>(height);
        chosenHeightApr = static_cast<float>(heightApr);
        return true;
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
        return false;
    }
}

void VObjectListDialog::OnSelected(wxListEvent&)
{
    okButton->Enable();
}

void VObjectListDialog::OnDeselected(wxListEvent&)
{
    okButton->Disable();
}

void VObjectListDialog::OnActivated(wxListEvent&)
{
    // EndModal may be called only while the dialog runs modally, hence the test. A refused
    // selection keeps the dialog open.
    if (AcceptSelection() && IsModal())
        EndModal(wxID_OK);
}

void VObjectListDialog::OnOK(wxCommandEvent&)
{
    if (AcceptSelection() && IsModal())
        EndModal(wxID_OK);
}

void VObjectListDialog::OnCancel(wxCommandEvent&)
{
    if (IsModal())
        EndModal(wxID_CANCEL);
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VOperatorMarkDialog, wxDialog)
    EVT_MENU(VOperatorMarkDialog::ID_BIND, VOperatorMarkDialog::OnBind)
        EVT_LIST_ITEM_ACTIVATED(wxID_ANY, VOperatorMarkDialog::OnActivated)
            EVT_MENU(VOperatorMarkDialog::ID_UNBIND, VOperatorMarkDialog::OnUnbind)
                EVT_MENU(VOperatorMarkDialog::ID_UNBIND_ALL, VOperatorMarkDialog::OnUnbindAll)
                    EVT_LIST_ITEM_RIGHT_CLICK(wxID_ANY, VOperatorMarkDialog::OnRightClick)
                        EVT_BUTTON(wxID_OK, VOperatorMarkDialog::OnOK)
                            EVT_BUTTON(wxID_CANCEL, VOperatorMarkDialog::OnCancel)
                                wxEND_EVENT_TABLE()

                                    VOperatorMarkDialog::VOperatorMarkDialog(
                                        wxWindow* parent, const std::wstring& fileName,
                                        VIBDatabasePtr database,
                                        std::vector<VOperatorMarkRecord> marks,
                                        const std::string& parkId, const std::wstring& wayCode)
    : wxDialog(parent, wxID_ANY, L"Привязка отметок оператора", wxDefaultPosition,
               wxSize(800, 400), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      fileName(fileName), database(std::move(database)), marks(std::move(marks)), parkId(parkId),
      wayCode(wayCode)
{
    const int border = wxSizerFlags::GetDefaultBorder();
    list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                          wxLC_REPORT | wxLC_SINGLE_SEL);
    const wchar_t* captions[] = {L"Отметка",     L"Координата",  L"Объекты",
                                 L"Пути",        L"Высота (см)", L"Высота апр. (см)"};
    for (int i = 0; i < 6; ++i)
        list->InsertColumn(i, captions[i], wxLIST_FORMAT_LEFT, i == 2 ? 200 : 110);
    // The menu is attached to no window and PopupMenu does not take it over, so the dialog owns it
    // and deletes it in its destructor.
    menu = new wxMenu;
    menu->Append(ID_BIND, L"Привязать объект");
    menu->Append(ID_UNBIND, L"Отвязать объекты");
    menu->Append(ID_UNBIND_ALL, L"Отвязать объекты всех отметок");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, L"ОК"), 0, wxALL, border);
    buttons->Add(new wxButton(this, wxID_CANCEL, L"Отмена"), 0, wxALL, border);
    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(list, 1, wxEXPAND | wxALL, border);
    main->Add(buttons, 0, wxALIGN_RIGHT);
    ApplyWindowTheme(this);
    SetSizer(main);
    SetMinSize(wxSize(800, 400));
    Centre(wxBOTH);
    // Comes last, as it needs the columns and the marks; it also builds the first excludedObjects.
    FillList();
}

VOperatorMarkDialog::~VOperatorMarkDialog()
{
    delete menu;
}

long VOperatorMarkDialog::GetSelectedRow() const
{
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

// The row number is the index into marks, which holds only while FillList adds one row per mark in
// the same order. With no row selected it raises an error. The edits change records in place and
// do not resize the vector, so the reference stays valid through the modal dialog in BindObject.
VOperatorMarkRecord& VOperatorMarkDialog::SelectedMark()
{
    const long row = GetSelectedRow();
    if (row < 0 || size_t(row) >= marks.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    return marks[size_t(row)];
}

// Shows the message itself, so a caller only has to stop when it gets false.
bool VOperatorMarkDialog::MarkId(const VOperatorMarkRecord& mark, int64_t& id) const
{
    if (ParseRecordId(mark.id, id))
        return true;
    MarkIdMessage();
    return false;
}

// Rebuilds the rows from marks and, in the same pass, the exclusions for the next object list.
// Deleting the rows also drops the selection, so the operator has to select a mark again before
// the next edit of a single mark.
void VOperatorMarkDialog::FillList()
{
    list->DeleteAllItems();
    excludedObjects.clear();
    for (size_t i = 0; i < marks.size(); ++i)
    {
        const VOperatorMarkRecord& mark = marks[i];
        const long row = long(i);
        list->InsertItem(row, mark.text);
        list->SetItem(row, 1, MarkNumber(mark.coord));
        std::wstring objects;
        for (const std::wstring& object : mark.objects)
        {
            objects += (objects.empty() ? L"" : L";") + object;
            excludedObjects += ToNarrow(SqlQuote(std::wstring_view(object + L" " + mark.wayCodes))) + ",";
        }
        list->SetItem(row, 2, objects.empty() ? std::wstring(L"-") : objects);
        list->SetItem(row, 3, mark.wayCodes.empty() ? std::wstring(L"-") : mark.wayCodes);
        list->SetItem(row, 4, MarkHeight(mark.height));
        list->SetItem(row, 5, MarkHeight(mark.heightApr));
    }
    // Takes off the comma after the last literal, so the text can stand between the brackets of
    // "not in (...)".
    if (!excludedObjects.empty())
        excludedObjects.pop_back();
}

// Lets the operator pick an object for the selected mark, then changes the record and queues the
// matching insert. Both ids are checked before the list opens, so a bad id or a cancelled choice
// leaves the record and the queue unchanged.
void VOperatorMarkDialog::BindObject()
{
    VOperatorMarkRecord& mark = SelectedMark();
    int64_t markId = 0, park = 0;
    if (!MarkId(mark, markId))
        return;
    if (!ParseRecordId(dbtext::Utf8ToWide(parkId), park))
        return MarkIdMessage();
    VObjectListDialog objects(this, fileName.c_str(), database, excludedObjects, wayCode, parkId);
    if (objects.ShowModal() != wxID_OK)
        return;
    mark.objects.push_back(objects.GetChosenObject());
    // A zero means the object has no known height, so the one the mark already has is kept, by the
    // same rule as in LoadOperatorMarks.
    if (objects.GetChosenHeight() != 0.0f)
        mark.height = objects.GetChosenHeight();
    if (objects.GetChosenHeightApr() != 0.0f)
        mark.heightApr = objects.GetChosenHeightApr();
    mark.wayCodes += (mark.wayCodes.empty() ? L"" : L";") + wayCode;
    // The object list hands back a name and no id, so the insert looks the id up by park, type
    // with name, and way code when the queue is run. The values follow the order of the question
    // marks, with the mark id last.
    queue.push_back(
        {L"insert into STW_OPMARK_TO_POINT(STW_POINT_TO_OBJECT_ID,STW_OPMARK_ID) values((select "
         L"pto.id from STW_POINT_TO_OBJECT pto inner join STW_OBJECT so on so.id=pto.STW_OBJECT_ID "
         L"inner join ENU_OBJECT_TYPE ot on ot.id=so.ENU_OBJECT_TYPE_ID inner join STW_WAY sw on "
         L"sw.id=pto.STW_WAY_ID where sw.STW_PARK_ID=? and (ot.stype || ' ' || so.name)=? and "
         L"sw.code=?),?)",
         {park, objects.GetChosenObject(), wayCode, markId}});
    FillList();
}

void VOperatorMarkDialog::UnbindSelected()
{
    VOperatorMarkRecord& mark = SelectedMark();
    int64_t markId = 0;
    if (!MarkId(mark, markId))
        return;
    // Removes every binding of the mark, including those whose inserts stand earlier in the queue;
    // a later bind adds its own insert after this one.
    queue.push_back({L"delete from STW_OPMARK_TO_POINT where STW_OPMARK_ID=?", {markId}});
    mark.objects.clear();
    mark.height = mark.heightApr = 0.0;
    mark.wayCodes.clear();
    FillList();
}

// Works by the file name of the trail, so it needs neither a selected row nor readable mark ids.
void VOperatorMarkDialog::UnbindAll()
{
    queue.push_back({L"delete from STW_OPMARK_TO_POINT where STW_OPMARK_ID in (select sm.id from "
                     L"STW_OPMARK sm inner join STW_TRAIL st on st.id=sm.STW_TRAIL_ID where "
                     L"st.filename=?)",
                     {fileName}});
    // The records are emptied to match what the queued statement will do.
    for (VOperatorMarkRecord& mark : marks)
    {
        mark.objects.clear();
        mark.height = mark.heightApr = 0.0;
        mark.wayCodes.clear();
    }
    FillList();
}

// Runs the queue in one transaction, so either all edits are stored or none. An empty queue just
// starts and commits a transaction.
bool VOperatorMarkDialog::ApplyChanges()
{
    VIBTransaction t;
    try
    {
        if (!database)
            ThrowNullPointer(__FILE__, __LINE__);
        database->StartTransaction(t);
        // The order must be kept: bind and then unbind leaves no binding, while unbind and then
        // bind leaves the new one.
        for (const VBoundStatement& statement : queue)
            database->ExecuteCommand(t, statement.text, statement.values);
        database->CommitTransaction(t);
        // Cleared only after the commit. After a failure the queue is still whole, and since false
        // keeps the dialog open, OK can be tried again.
        queue.clear();
        return true;
    }
    catch (...)
    {
        ShowMarkFailure(std::current_exception());
        if (database)
            RollbackQuietly(*database, t);
        return false;
    }
}

void VOperatorMarkDialog::OnBind(wxCommandEvent&)
{
    // SelectedMark raises an error when no row is selected; it is shown here so that it does not
    // leave the event handler.
    try
    {
        BindObject();
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

// Activating a row, by double click or Enter, does the same as the menu item for binding.
void VOperatorMarkDialog::OnActivated(wxListEvent&)
{
    try
    {
        BindObject();
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

void VOperatorMarkDialog::OnUnbind(wxCommandEvent&)
{
    try
    {
        UnbindSelected();
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, this);
    }
}

void VOperatorMarkDialog::OnUnbindAll(wxCommandEvent&)
{
    UnbindAll();
}

void VOperatorMarkDialog::OnRightClick(wxListEvent&)
{
    // The commands of the menu take the selected row when they run, not the position of the click.
    list->PopupMenu(menu);
}

void VOperatorMarkDialog::OnOK(wxCommandEvent&)
{
    // The dialog closes only when the changes were stored.
    if (ApplyChanges() && IsModal())
        EndModal(wxID_OK);
}

void VOperatorMarkDialog::OnCancel(wxCommandEvent&)
{
    // The edits exist only in the queue and in this dialog's own records, so dropping the queue
    // leaves the database as it was.
    queue.clear();
    if (IsModal())
        EndModal(wxID_CANCEL);
}
