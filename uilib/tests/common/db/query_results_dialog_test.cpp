// The query results dialog over real query results of an embedded database.
#include "uilib/reports/query_results_dialog.h"

#include "dblib/ib_data_handler.h"
#include "dblib/tests/db_fixture.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>

#include <stdexcept>

namespace
{
// Gives each test a fresh embedded database and one transaction that stays open for the whole
// test. The queries run in that transaction, and the helpers below look into the dialog from
// outside through its child windows.
class QueryResultsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the file must exist before it is attached, and the transaction needs
        // the attachment.
        path = dir.File("q.fdb");
        dbtest::CreateDatabase(path);
        dbtest::AttachEmbedded(db, path);
        db.StartTransaction(t);
    }
    void TearDown() override
    {
        // The handle is empty when SetUp failed before the transaction began, and then there is
        // nothing to roll back. Otherwise the rollback comes before db is destroyed.
        if (t.handle)
            db.RollbackTransaction(t);
    }
    VIBDataHandlerParameter Rows(const char* sql)
    {
        VIBDataHandlerParameter h;
        db.ExecuteQuery(t, sql, h);
        return h;
    }
    VIBDataHandlerParameter ThreeRows()
    {
        // The system table rdb$database holds a single row, so each select adds exactly one. The
        // column names ID, NAME and KM come from the first select of the union.
        return Rows("select 1 as ID, 'first' as NAME, 10 as KM from rdb$database union all "
                    "select 2, 'second', 20 from rdb$database union all "
                    "select 3, 'third', 30 from rdb$database");
    }

    dbtest::TempDir dir;
    std::string path;
    VIBDatabase db;
    VIBTransaction t;
};

// Searches direct children only and returns the first list, or null when there is none, so callers
// that go on to use the list check it first.
wxListCtrl* QueryTestList(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* list = dynamic_cast<wxListCtrl*>(child))
            return list;
    return nullptr;
}

// Returns the text of the first static label among the direct children. It would pick another
// label if one were placed before the count, and it gives an empty string when there is none.
wxString QueryTestLabel(wxWindow* dialog)
{
    for (wxWindow* child : dialog->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            return label->GetLabel();
    return {};
}

std::vector<wxString> QueryTestCaptions(wxListCtrl* list)
{
    std::vector<wxString> captions;
    for (int c = 0; c < list->GetColumnCount(); ++c)
    {
        wxListItem item;
        // The mask has to be set before the call, because GetColumn fills in only the parts it is
        // asked for.
        item.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, item);
        captions.push_back(item.GetText());
    }
    return captions;
}
// A left click as the list's row area receives it: on the first column of
// the row, or below the rows for -1; Shift or Ctrl held as asked.
void QueryTestClick(wxListCtrl* list, long row, bool shift = false, bool ctrl = false)
{
    // The row area is the list's child under the header: the taller one.
    wxWindow* area = nullptr;
    // Compares the heights of the children; the header is one line high, so the row area wins.
    for (wxWindow* child : list->GetChildren())
        if (!area || child->GetSize().y > area->GetSize().y)
            area = child;
    ASSERT_NE(area, nullptr);
    // The default point lies 5 pixels above the bottom of the area. It misses the rows only while
    // they leave free space there, as three rows do in this dialog.
    wxPoint at(10, area->GetClientSize().y - 5);
    if (row >= 0)
    {
        wxRect rect;
        ASSERT_TRUE(list->GetItemRect(row, rect));
        // GetItemRect answers in coordinates of the list, but the event goes to the area inside
        // it, so the area's own position is subtracted.
        at = wxPoint(rect.x + 10, rect.y + rect.height / 2) - area->GetPosition();
    }
    // A click is a press followed by a release. Both carry the same point and keys, and the left
    // button counts as held only in the press.
    for (const wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP})
    {
        wxMouseEvent mouse(type);
        mouse.SetPosition(at);
        mouse.SetEventObject(area);
        mouse.SetShiftDown(shift);
        mouse.SetControlDown(ctrl);
        mouse.m_leftDown = type == wxEVT_LEFT_DOWN;
        area->GetEventHandler()->ProcessEvent(mouse);
    }
}
} // namespace

// The caption string chooses the columns and their titles, so ID, which has no caption, is left
// out. All rows start selected, and after one is cleared the selection returned on OK still has
// one entry for each row.
TEST_F(QueryResultsDialogTest, ShownColumnsSelectionAndCount)
{
    const VIBDataHandlerParameter rows = ThreeRows();
    VQueryResultsDialog dialog(nullptr, L"Просмотр", rows, L"NAME=Название;KM=Км");
    wxListCtrl* list = QueryTestList(&dialog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(QueryTestCaptions(list), (std::vector<wxString>{L"Название", L"Км"}));
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(1, 0), wxString("second"));
    EXPECT_EQ(list->GetItemText(2, 1), wxString("30"));
    EXPECT_EQ(list->GetSelectedItemCount(), 3);
    EXPECT_EQ(QueryTestLabel(&dialog), wxString(L"Выбрано 3 из 3"));

    list->SetItemState(1, 0, wxLIST_STATE_SELECTED);
    // The event is also delivered by hand, so the label check does not depend on whether the
    // change of state has sent one itself.
    wxListEvent deselected(wxEVT_LIST_ITEM_DESELECTED, list->GetId());
    deselected.SetEventObject(list);
    list->GetEventHandler()->ProcessEvent(deselected);
    EXPECT_EQ(QueryTestLabel(&dialog), wxString(L"Выбрано 2 из 3"));

    uitest::VDialogScript script;
    script.Act([](wxDialog* d) {
        // The click is put off until the modal loop runs. Clicking at once would try to close a
        // dialog that is not yet modal.
        d->CallAfter([d] { uitest::Click(d, wxID_OK); });
        return wxID_NONE;
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    // Row 1 was cleared above, so of rows 0, 1 and 2 the first and the last remain.
    EXPECT_EQ(dialog.GetSelection(), (std::vector<bool>{true, false, true}));
}

// Columns follow the order of the query and not of the captions: KM is named first in the string,
// yet NAME comes first in the list. An empty result gives no columns at all, even for a field that
// has a caption.
TEST_F(QueryResultsDialogTest, ColumnOrderEmptyResultAndBadCaptions)
{
    const VIBDataHandlerParameter rows = ThreeRows();
    {
        VQueryResultsDialog dialog(nullptr, L"t", rows, L"KM=Км;NAME=Название");
        EXPECT_EQ(QueryTestCaptions(QueryTestList(&dialog)),
                  (std::vector<wxString>{L"Название", L"Км"}));
    }
    {
        // Rows but no shown column: the label still counts every row.
        VQueryResultsDialog dialog(nullptr, L"t", rows, L"OTHER=Другое");
        EXPECT_EQ(QueryTestList(&dialog)->GetItemCount(), 0);
        EXPECT_EQ(QueryTestLabel(&dialog), wxString(L"Выбрано 3 из 3"));
        EXPECT_TRUE(dialog.GetSelection().empty());
    }
    {
        const VIBDataHandlerParameter none = Rows("select 1 as ID from rdb$database where 1 = 0");
        VQueryResultsDialog dialog(nullptr, L"t", none, L"ID=Номер");
        EXPECT_EQ(QueryTestList(&dialog)->GetColumnCount(), 0);
        EXPECT_EQ(QueryTestLabel(&dialog), wxString(L"Выбрано 0 из 0"));
    }
    // Remembers the number of top-level windows, so that a constructor which throws halfway can be
    // shown to leave no window behind.
    const size_t before = wxTopLevelWindows.size();
    try
    {
        // The last entry, KM, has no equals sign and title, and this makes the whole string an
        // error, although the entry before it is well formed.
        VQueryResultsDialog dialog(nullptr, L"t", rows, L"NAME=Название;KM");
        FAIL() << "no error";
    }
    catch (const std::exception& e)
    {
        EXPECT_NE(std::string(e.what()).find("Ошибка разбора строки"), std::string::npos) << e.what();
    }
    EXPECT_EQ(wxTopLevelWindows.size(), before);
}

// The operator's own clicks on the shown dialog: a plain click keeps one
// row, Shift extends the selection to a range, Ctrl toggles one row and a
// click below the rows clears it; the label follows each.
TEST_F(QueryResultsDialogTest, ClicksSelectRowsAndTheLabelFollows)
{
    const VIBDataHandlerParameter rows = ThreeRows();
    VQueryResultsDialog dialog(nullptr, L"Просмотр", rows, L"ID=Номер;NAME=Название");
    dialog.Show();
    wxListCtrl* list = QueryTestList(&dialog);
    ASSERT_NE(list, nullptr);
    // The list lays its rows out when idle.
    ASSERT_TRUE(uitest::PumpUntil(
        [&]
        {
            wxTheApp->ProcessIdle();
            wxRect rect;
            // Row 2 must have a height, and row 0 must lie below the header. Before that the
            // rectangles would send the clicks to wrong places.
            return list->GetItemRect(2, rect) && rect.height > 0 &&
                   list->GetItemRect(0, rect) && rect.y > 0;
        }));
    wxTheApp->ProcessIdle();

    struct Step
    {
        long row;
        bool shift, ctrl;
        const wchar_t* label;
        std::vector<bool> selection;
    };
    // The steps build on each other, so their order must stay. Row 0 alone is selected first;
    // Shift on row 2 extends from it to rows 0 to 2; Ctrl on row 1 takes that row out and leaves 0
    // and 2; the row -1 stands for the empty space and clears the rest.
    const Step steps[] = {
        {0, false, false, L"Выбрано 1 из 3", {true, false, false}},
        {2, true, false, L"Выбрано 3 из 3", {true, true, true}},
        {1, false, true, L"Выбрано 2 из 3", {true, false, true}},
        {-1, false, false, L"Выбрано 0 из 3", {false, false, false}},
    };
    for (const Step& step : steps)
    {
        QueryTestClick(list, step.row, step.shift, step.ctrl);
        // Lets pending events run before the selection and the label are read.
        uitest::Pump();
        EXPECT_EQ(dialog.GetSelection(), step.selection) << step.row;
        EXPECT_EQ(QueryTestLabel(&dialog), wxString(step.label)) << step.row;
    }
    EXPECT_EQ(list->GetItemText(1, 1), wxString("second"));
    dialog.Hide();
}
