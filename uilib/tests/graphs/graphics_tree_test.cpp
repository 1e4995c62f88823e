// The graph layout tree on a real window: filling, the editing commands with
// their questions answered by the dialog script, the popup's commands and the
// Insert and Delete keys. After every operation the items must mirror the
// description.
#include "uilib/graphs/graphics_tree.h"

#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/textdlg.h>

#include <string>
#include <vector>

namespace
{
// The tree's invariant: the root names the description; one item per area in
// order, its data the area's position; under it one item per graph line in
// order, its data the line's position and the graph flag.
testing::AssertionResult TreeMirrorsDescription(VGraphicsTree& tree, const VGraphDescription& d)
{
    // The checks go from the root down and stop at the first difference, so the message names the
    // outermost place where tree and description part.
    const wxTreeItemId root = tree.GetRootItem();
    if (tree.GetItemText(root) != d.name)
        return testing::AssertionFailure() << "root text " << tree.GetItemText(root);
    // The false argument counts direct children only. With the graphs included, three areas
    // holding three graphs would give 6 instead of 3. The equality also keeps i within d.areas in
    // the loop below.
    if (tree.GetChildrenCount(root, false) != d.areas.size())
        return testing::AssertionFailure() << tree.GetChildrenCount(root, false) << " area items for "
                                           << d.areas.size() << " areas";
    wxTreeItemIdValue areaCookie;
    size_t i = 0;
    for (wxTreeItemId area = tree.GetFirstChild(root, areaCookie); area.IsOk();
         area = tree.GetNextChild(root, areaCookie), ++i)
    {
        // The cast gives null both for an item without data and for one with data of another
        // class. The message prints -99 then, which cannot be mistaken for a position.
        auto* data = dynamic_cast<VGraphicsTree::VAreaItemData*>(tree.GetItemData(area));
        if (data == nullptr || data->index != static_cast<int32_t>(i))
            return testing::AssertionFailure() << "area item " << i << " holds "
                                               << (data ? data->index : -99);
        // The position is checked twice, in the stored data above and through GetItemIndex here,
        // because an insertion or deletion has to renumber the items after it.
        if (tree.GetItemText(area) != d.areas[i].name || tree.GetItemLevel(area) != 1 ||
            tree.GetItemIndex(area) != static_cast<int32_t>(i))
            return testing::AssertionFailure() << "area item " << i << " text or level";
        const auto& graphs = d.areas[i].axes.graphs;
        // Counted before the inner loop so that j stays within graphs. An item made for anything
        // other than a graph line would also show here as one child too many.
        if (tree.GetChildrenCount(area, false) != graphs.size())
            return testing::AssertionFailure() << "area " << i << ": "
                                               << tree.GetChildrenCount(area, false)
                                               << " items for " << graphs.size() << " graphs";
        wxTreeItemIdValue graphCookie;
        size_t j = 0;
        for (wxTreeItemId graph = tree.GetFirstChild(area, graphCookie); graph.IsOk();
             graph = tree.GetNextChild(area, graphCookie), ++j)
        {
            // The graph flag is required besides the index, since an item with the right number
            // but without the flag would not stand for a graph line.
            auto* g = dynamic_cast<VGraphicsTree::VGraphicsItemData*>(tree.GetItemData(graph));
            if (g == nullptr || g->index != static_cast<int32_t>(j) || !g->graph ||
                tree.GetItemText(graph) != graphs[j].name || tree.GetItemLevel(graph) != 2)
                return testing::AssertionFailure() << "graph item " << i << "/" << j;
        }
    }
    return testing::AssertionSuccess();
}

// Builds an area whose graph lines are constructed from their names alone, so apart from the name
// they all carry the default settings.
VAreaDescription TreeTestArea(const std::wstring& name, int32_t pos, int32_t size,
                              std::vector<std::wstring> graphs = {})
{
    VAreaDescription area;
    area.name = name;
    area.rel_pos = pos;
    area.rel_size = size;
    for (const auto& g : graphs)
        area.axes.graphs.emplace_back(g);
    return area;
}

// A frame holding one tree over the description.
struct TreeWindow
{
    // The tree gets a pointer to the caller's description and edits it in place, so the tests
    // declare the description before the window and read the results from it. Pumping after Show
    // lets the toolkit lay out and draw the tree before a test asks for item rectangles.
    explicit TreeWindow(VGraphDescription& description)
    {
        frame = new wxFrame(nullptr, wxID_ANY, L"Графики", wxDefaultPosition, wxSize(400, 500));
        tree = new VGraphicsTree(frame, &description);
        tree->Fill();
        frame->Show();
        uitest::Pump();
    }
    // A wx top-level window is ended with Destroy, not delete, because events for it may still be
    // queued. The tree is a child of the frame and goes with it.
    ~TreeWindow() { frame->Destroy(); }
    // Walks the siblings from the first on every call instead of keeping ids, since the editing
    // commands add and remove items. An index past the end yields an item that is not Ok.
    wxTreeItemId Area(size_t i) const
    {
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie);
        for (size_t k = 0; k < i && item.IsOk(); ++k)
            item = tree->GetNextChild(tree->GetRootItem(), cookie);
        return item;
    }
    // The same walk one level down, with the area item looked up anew as well.
    wxTreeItemId Graph(size_t area, size_t j) const
    {
        wxTreeItemIdValue cookie;
        wxTreeItemId item = tree->GetFirstChild(Area(area), cookie);
        for (size_t k = 0; k < j && item.IsOk(); ++k)
            item = tree->GetNextChild(Area(area), cookie);
        return item;
    }
    // Hands the key event straight to the tree's handlers, so it needs neither keyboard focus nor
    // a real key press, and the command has finished when the call returns.
    void Key(int code) const
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = code;
        event.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(event);
    }
    wxFrame* frame;
    VGraphicsTree* tree;
};

// The areas follow each other without gaps and fill 0 to 100: 0+30, 30+30, 60+40. The middle one
// has no graphs, which gives the tests an empty area beside filled ones.
VGraphDescription ThreeAreas()
{
    VGraphDescription d;
    d.name = L"Геометрия";
    d.areas = {TreeTestArea(L"ШК", 0, 30, {L"Шаблон", L"Износ"}), TreeTestArea(L"Уровень", 30, 30),
               TreeTestArea(L"Рихтовка", 60, 40, {L"Левая"})};
    return d;
}
} // namespace

TEST(GraphicsTree, FillShowsAreasAndGraphsButNoTools)
{
    VGraphDescription d = ThreeAreas();
    // A tool beside the two graphs of the first area. Were it given an item, that area would have
    // 3 children and the mirror check would fail against 2 graphs.
    d.areas[0].axes.tools.push_back(VToolDescription{L"Метки"});
    {
        // Right after filling nothing is selected (once idle, this toolkit's
        // tree control selects its root by itself).
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, L"Графики");
        auto* tree = new VGraphicsTree(frame, &d);
        tree->Fill();
        EXPECT_FALSE(tree->GetSelection().IsOk());
        frame->Destroy();
    }
    TreeWindow w(d);
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    EXPECT_TRUE(w.tree->IsExpanded(w.tree->GetRootItem()));
    EXPECT_EQ(w.tree->GetItemLevel(w.tree->GetRootItem()), 0);
    // The root stands for no area, so its index is -1, while its level is 0. An item that is not
    // Ok has level -1, which keeps it apart from the root.
    EXPECT_EQ(w.tree->GetItemIndex(w.tree->GetRootItem()), -1);
    EXPECT_EQ(w.tree->GetItemLevel(wxTreeItemId()), -1);
    EXPECT_EQ(w.tree->GetItemIndex(w.Graph(0, 1)), 1);
    EXPECT_FALSE(w.tree->IsGraphSelected());
    w.tree->SelectItem(w.Graph(2, 0));
    EXPECT_TRUE(w.tree->IsGraphSelected());
    // A description without areas: the root alone.
    VGraphDescription empty;
    empty.name = L"Пусто";
    TreeWindow e(empty);
    EXPECT_TRUE(TreeMirrorsDescription(*e.tree, empty));
}

// With the root selected the new area goes to the end, with an area selected directly behind it.
// Its start is the end of the area before it: 60+40 gives 100 in the first case, 30+30 gives 60 in
// the second.
TEST(GraphicsTree, AddAreaAtTheEndOrAfterTheSelectedArea)
{
    VGraphDescription d = ThreeAreas();
    TreeWindow w(d);
    w.tree->SelectItem(w.tree->GetRootItem());
    w.tree->AddArea();
    ASSERT_EQ(d.areas.size(), 4u);
    EXPECT_EQ(d.areas[3].name, L"Область");
    EXPECT_EQ(d.areas[3].rel_pos, 100);
    EXPECT_EQ(d.areas[3].rel_size, 100);
    EXPECT_TRUE(d.areas[3].show_frame);
    EXPECT_FALSE(d.areas[3].show_name);
    EXPECT_EQ(d.areas[3].axes.name, L"Область");
    EXPECT_EQ(d.areas[3].axes.scale_method, L"Предельные значения");
    EXPECT_TRUE(d.areas[3].axes.graphs.empty());
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    EXPECT_EQ(w.tree->GetSelection(), w.tree->GetRootItem()) << "the new item is not selected";

    // After the second of then four: inserted third, its rel_pos the end of
    // the second, the later areas' rel_pos unchanged, their items renumbered.
    w.tree->SelectItem(w.Area(1));
    w.tree->AddArea();
    ASSERT_EQ(d.areas.size(), 5u);
    EXPECT_EQ(d.areas[2].name, L"Область");
    EXPECT_EQ(d.areas[2].rel_pos, 60);
    EXPECT_EQ(d.areas[3].name, L"Рихтовка");
    EXPECT_EQ(d.areas[3].rel_pos, 60);
    // The area that was third is now at index 3, so its item must carry the new number.
    EXPECT_EQ(w.tree->GetItemIndex(w.Area(3)), 3);
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
}

// Runs one table of cases, each on a fresh description and window. The free space reaches from the
// end of the last area to 100 and is split evenly among the requested number of areas.
TEST(GraphicsTree, AddEmptyAreasSharesTheFreeSpace)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> areas; // rel_pos, rel_size
        const wchar_t* answer;                           // nullptr: Cancel; no entry when full
        const wchar_t* error;                            // nullptr: none
        std::vector<std::pair<int32_t, int32_t>> added;
    };
    const wchar_t* const noSpace = L"Недостаточно места для добавления областей";
    const wchar_t* const notANumber = L"Необходимо ввести целое положительное число";
    // With 0 to 40 taken, 60 is left: three areas get 20 each and start at 40, 60 and 80, two get
    // 30 each. An answer of 61 would leave less than 1 for each area and is refused. Zero is a
    // valid answer that adds nothing, while a sign alone, letters, an empty entry or a number too
    // large for 32 bits are not.
    const Case cases[] = {
        {"full", {{0, 60}, {60, 40}}, nullptr, noSpace, {}},
        {"three", {{0, 40}}, L"3", nullptr, {{40, 20}, {60, 20}, {80, 20}}},
        {"plus two", {{0, 40}}, L"+2", nullptr, {{40, 30}, {70, 30}}},
        {"zero", {{0, 40}}, L"0", nullptr, {}},
        {"none yet", {}, L"4", nullptr, {{0, 25}, {25, 25}, {50, 25}, {75, 25}}},
        {"cancel", {{0, 40}}, nullptr, nullptr, {}},
        {"negative", {{0, 40}}, L"-1", notANumber, {}},
        {"letters", {{0, 40}}, L"abc", notANumber, {}},
        {"empty", {{0, 40}}, L"", notANumber, {}},
        {"plus alone", {{0, 40}}, L"+", notANumber, {}},
        {"minus alone", {{0, 40}}, L"-", notANumber, {}},
        {"beyond 32 bits", {{0, 40}}, L"99999999999", notANumber, {}},
        {"more than the space", {{0, 40}}, L"61", noSpace, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VGraphDescription d;
        d.name = L"Описание";
        for (const auto& [pos, size] : c.areas)
            d.areas.push_back(TreeTestArea(L"Старая", pos, size));
        TreeWindow w(d);
        uitest::VDialogScript script;
        // A null answer means two things in the table: Cancel, or no question at all because there
        // is no room. Only the second comes with the noSpace error. Comparing pointers is enough,
        // as the cases store that very pointer.
        const bool full = c.error == noSpace && c.answer == nullptr;
        if (!full)
        {
            // The action fills in the entry and returns wxID_OK as the dialog's result, so the
            // dialog is never run modally. The text is captured as its own string.
            if (c.answer == nullptr)
                script.Answer(wxID_CANCEL);
            else
                script.Act([answer = std::wstring(c.answer)](wxDialog* dialog) {
                    auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog);
                    EXPECT_NE(entry, nullptr);
                    if (entry != nullptr)
                        entry->SetValue(answer);
                    return wxID_OK;
                });
        }
        // Queued after the answer to the number question, because the script hands out its answers
        // in the order they were added and the error box appears second.
        if (c.error != nullptr)
            script.Answer(wxID_OK);
        // Cancel and zero count as success although no area is added; false is returned only in
        // the cases that show an error.
        EXPECT_EQ(w.tree->AddEmptyAreas(), c.error == nullptr);
        // One dialog for the question unless there is no room, and one more for an error: 1 for
        // "full", 2 for "letters", 1 for "three". The assertion also makes shown[0] and
        // shown.back() valid below.
        size_t expectedShown = (full ? 0 : 1) + (c.error != nullptr ? 1 : 0);
        ASSERT_EQ(script.shown.size(), expectedShown);
        if (!full)
            EXPECT_EQ(script.shown[0].caption, L"Стандартные области");
        if (c.error != nullptr)
        {
            EXPECT_EQ(script.shown.back().message, c.error);
            EXPECT_EQ(script.shown.back().caption, L"Ошибка");
        }
        // Existing areas stay and the new ones are appended, so new area k is found at
        // c.areas.size() + k. In the error and cancel cases added is empty and the count must not
        // have changed.
        ASSERT_EQ(d.areas.size(), c.areas.size() + c.added.size());
        for (size_t k = 0; k < c.added.size(); ++k)
        {
            const VAreaDescription& a = d.areas[c.areas.size() + k];
            // Only the last new area shows the X scale and coordinates, while each new one has a Y
            // scale. For "three" that is k = 2, the area starting at 60+20 = 80.
            const bool last = k + 1 == c.added.size();
            EXPECT_EQ(a.rel_pos, c.added[k].first) << k;
            EXPECT_EQ(a.rel_size, c.added[k].second) << k;
            EXPECT_TRUE(a.axes.show_y_scale) << k;
            EXPECT_EQ(a.axes.show_x_scale, last) << k;
            EXPECT_EQ(a.axes.show_x_coord, last) << k;
        }
        EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    }
}

// The new graph goes to the end of the selected area or, when a graph is selected, to the end of
// the area holding that graph.
TEST(GraphicsTree, AddGraphFromAnAreaOrAGraph)
{
    VGraphDescription d = ThreeAreas();
    TreeWindow w(d);
    // The area starts collapsed so that the later IsExpanded check shows AddGraph opening it,
    // which makes the new line visible.
    w.tree->Collapse(w.Area(1));
    w.tree->SelectItem(w.Area(1));
    w.tree->AddGraph();
    ASSERT_EQ(d.areas[1].axes.graphs.size(), 1u);
    EXPECT_EQ(d.areas[1].axes.graphs[0], VStaticGraphDescription(L"График"));
    EXPECT_TRUE(w.tree->IsExpanded(w.Area(1)));
    w.tree->SelectItem(w.Graph(0, 0));
    w.tree->AddGraph();
    ASSERT_EQ(d.areas[0].axes.graphs.size(), 3u);
    EXPECT_EQ(d.areas[0].axes.graphs[2].name, L"График");
    // The selected graph is the first of two, yet the new one gets index 2: it is appended, not
    // inserted behind the selection.
    EXPECT_EQ(w.tree->GetItemIndex(w.Graph(0, 2)), 2);
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
}

// Each deletion asks first and is tried with No and then with Yes. The No script ends with its
// block, so the two scripts are never active together.
TEST(GraphicsTree, DeletionsAskAndMoveTheSelection)
{
    VGraphDescription d = ThreeAreas();
    TreeWindow w(d);
    {
        // No: nothing changes.
        uitest::VDialogScript script({wxID_NO, wxID_NO, wxID_NO});
        w.tree->SelectItem(w.Area(1));
        w.tree->DeleteArea();
        w.tree->SelectItem(w.Graph(0, 1));
        w.tree->DeleteGraph();
        w.tree->SelectItem(w.tree->GetRootItem());
        w.tree->DeleteAllAreas();
        // Three recorded questions show that each command did ask, so the unchanged description
        // comes from the answer and not from a command that did nothing.
        ASSERT_EQ(script.shown.size(), 3u);
        EXPECT_EQ(script.shown[0].message, L"Удалить область?");
        EXPECT_EQ(script.shown[1].message, L"Удалить график?");
        EXPECT_EQ(script.shown[2].message, L"Удалить все области?");
        EXPECT_EQ(script.shown[0].caption, L"Удаление");
        EXPECT_EQ(d.areas.size(), 3u);
        EXPECT_EQ(d.areas[0].axes.graphs.size(), 2u);
        EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    }
    // Four answers for the four deletions that follow: an area, a graph, another area and then all
    // areas.
    uitest::VDialogScript script({wxID_YES, wxID_YES, wxID_YES, wxID_YES});
    // The second of three areas: the first and the third stay, renumbered;
    // the selection goes to the previous sibling.
    const wxTreeItemId first = w.Area(0);
    w.tree->SelectItem(w.Area(1));
    w.tree->DeleteArea();
    ASSERT_EQ(d.areas.size(), 2u);
    EXPECT_EQ(d.areas[0].name, L"ШК");
    EXPECT_EQ(d.areas[1].name, L"Рихтовка");
    // The area behind the deleted one keeps its start at 60, so the gap from 30 to 60 stays open.
    EXPECT_EQ(d.areas[1].rel_pos, 60);
    // The id was taken before the deletion, so this also shows that the first area's item was kept
    // and not replaced by a new one.
    EXPECT_EQ(w.tree->GetSelection(), first);
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    // The first graph of an area: no previous sibling, the area takes it.
    w.tree->SelectItem(w.Graph(0, 0));
    w.tree->DeleteGraph();
    ASSERT_EQ(d.areas[0].axes.graphs.size(), 1u);
    EXPECT_EQ(d.areas[0].axes.graphs[0].name, L"Износ");
    EXPECT_EQ(w.tree->GetSelection(), w.Area(0));
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    // The first area: the root takes the selection.
    w.tree->SelectItem(w.Area(0));
    // The other area moves from index 1 to 0 here, which the mirror check below verifies in its
    // item data.
    w.tree->DeleteArea();
    EXPECT_EQ(w.tree->GetSelection(), w.tree->GetRootItem());
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    w.tree->DeleteAllAreas();
    EXPECT_TRUE(d.areas.empty());
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
    EXPECT_EQ(script.shown.size(), 4u);
}

TEST(GraphicsTree, PopupCommandsFollowTheItemUnderTheMouse)
{
    VGraphDescription d = ThreeAreas();
    TreeWindow w(d);
    // Gives a point in the middle of an item's text; the true argument leaves out the rest of the
    // row. GetBoundingRect fails for an item that is not visible, so the item must be on screen.
    const auto centre = [&](const wxTreeItemId& item) {
        wxRect rect;
        EXPECT_TRUE(w.tree->GetBoundingRect(item, rect, true));
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    };
    using T = VGraphicsTree;
    // The order fixes the meaning of the digits below: four area commands first, then adding and
    // deleting a graph.
    const int ids[] = {T::ID_ADD_AREA, T::ID_ADD_EMPTY_AREAS, T::ID_DELETE_AREA,
                       T::ID_DELETE_ALL_AREAS, T::ID_ADD_GRAPH, T::ID_DELETE_GRAPH};
    const auto enabled = [&] {
        std::string s;
        for (const int id : ids)
            s += w.tree->GetPopupMenu().IsEnabled(id) ? '1' : '0';
        return s;
    };
    // The graph's item needs a rectangle on screen, so its parent is opened and the layout is
    // brought up to date before the point is computed.
    w.tree->Expand(w.Area(2));
    uitest::Pump();
    // PreparePopup selects the item at the point and sets the menu states without opening the
    // menu, which would block the test.
    w.tree->PreparePopup(centre(w.Area(1)));
    // On an area everything is enabled except deleting a graph, the last digit.
    EXPECT_EQ(enabled(), "111110");
    EXPECT_EQ(w.tree->GetSelection(), w.Area(1));
    w.tree->PreparePopup(centre(w.Graph(2, 0)));
    // On a graph only the two graph commands are left. Adding stays possible because the graph's
    // own area receives the new line.
    EXPECT_EQ(enabled(), "000011");
    EXPECT_EQ(w.tree->GetSelection(), w.Graph(2, 0));
    w.tree->PreparePopup(centre(w.tree->GetRootItem()));
    // On the root the commands that need a particular area or graph are off, while adding areas
    // and deleting them all remain.
    EXPECT_EQ(enabled(), "110100");
    EXPECT_EQ(w.tree->GetSelection(), w.tree->GetRootItem());
    w.tree->PreparePopup(wxPoint(200, 480)); // below every item
    EXPECT_EQ(enabled(), "110100");
    // The menu's texts, in order, with the separator before the graphs.
    wxMenu& menu = w.tree->GetPopupMenu();
    // Six commands and one separator. Positions count from 0, so the separator at 4 follows the
    // four area commands.
    ASSERT_EQ(menu.GetMenuItemCount(), 7u);
    EXPECT_EQ(menu.GetLabelText(T::ID_ADD_EMPTY_AREAS), L"Добавить пустые области");
    EXPECT_TRUE(menu.FindItemByPosition(4)->IsSeparator());
    EXPECT_EQ(menu.GetLabelText(T::ID_DELETE_GRAPH), L"Удалить график");

    VGraphDescription none;
    TreeWindow e(none);
    // Without areas there is nothing to delete, so the fourth digit changes to 0 compared with the
    // same empty place in the filled tree.
    e.tree->PreparePopup(wxPoint(200, 480));
    // The enabled helper above reads the menu of the first window, so the states of this one are
    // collected by a lambda called on the spot.
    EXPECT_EQ([&] {
        std::string s;
        for (const int id : ids)
            s += e.tree->GetPopupMenu().IsEnabled(id) ? '1' : '0';
        return s;
    }(), "110000");
}

// The keys choose their command by the level of the selected item. The script holds a Yes for each
// of the three deletions that ask: a graph, an area and all areas.
TEST(GraphicsTree, InsertAndDeleteKeysOnEachLevel)
{
    VGraphDescription d = ThreeAreas();
    TreeWindow w(d);
    // Nothing selected: Insert adds an area at the end, Delete does nothing.
    uitest::VDialogScript script({wxID_YES, wxID_YES, wxID_YES});
    w.tree->Unselect();
    w.Key(WXK_DELETE);
    EXPECT_EQ(d.areas.size(), 3u);
    // Cleared again because the tree control may select its root by itself, and this step is about
    // Insert with no selection.
    w.tree->Unselect();
    w.Key(WXK_INSERT);
    ASSERT_EQ(d.areas.size(), 4u);
    EXPECT_EQ(d.areas[3].rel_pos, 100);
    w.tree->SelectItem(w.Area(0));
    w.Key(WXK_INSERT);
    ASSERT_EQ(d.areas.size(), 5u);
    // Insert on the first area puts the new one directly behind it, at index 1, and not at the
    // end.
    EXPECT_EQ(d.areas[1].name, L"Область");
    w.tree->SelectItem(w.Graph(0, 1));
    // With a graph selected Insert adds a graph line to its area, taking it from 2 to 3, and
    // leaves the number of areas alone.
    w.Key(WXK_INSERT);
    EXPECT_EQ(d.areas[0].axes.graphs.size(), 3u);
    w.Key(WXK_DELETE); // the selected graph
    EXPECT_EQ(d.areas[0].axes.graphs.size(), 2u);
    w.tree->SelectItem(w.Area(1));
    w.Key(WXK_DELETE);
    EXPECT_EQ(d.areas.size(), 4u);
    w.tree->SelectItem(w.tree->GetRootItem());
    w.Key(WXK_INSERT);
    EXPECT_EQ(d.areas.size(), 5u);
    // On the root Delete means all areas, and one question covers the five of them.
    w.Key(WXK_DELETE);
    EXPECT_TRUE(d.areas.empty());
    // Exactly three questions were asked, so the first Delete, with nothing selected, ended
    // without asking.
    EXPECT_EQ(script.shown.size(), 3u);
    EXPECT_TRUE(TreeMirrorsDescription(*w.tree, d));
}
