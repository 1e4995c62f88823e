/*
 * Edits a graph description through a tree with areas below the root and graphs below the areas.
 * The description's vectors hold the data, and an item carries only its index in the matching
 * vector, so an edit changes vector and tree together and renumbers the items whose positions
 * shift. The constructor makes just the root; Fill builds the rest from the description, which has
 * to stay alive while the tree uses it. Menu commands and keys lead to the same methods, which act
 * on the current selection.
 */
#include "uilib/graphs/graphics_tree.h"

#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <cwctype>
#include <limits>

namespace
{
const wchar_t* const newAreaName = L"Область";
const wchar_t* const newGraphName = L"График";

// A new area made by the tree: whole drawing height, framed, unnamed on the
// page, axes with their defaults.
VAreaDescription MakeTreeArea(int32_t relPos)
{
    VAreaDescription area;
    area.name = newAreaName;
    area.rel_size = 100;
    area.rel_pos = relPos;
    area.show_frame = true;
    area.show_name = false;
    area.axes.name = newAreaName;
    return area;
}

// The first position after the area, in the same units as its size: one at 20 with size 30 ends at
// 50, where the next can start.
int32_t AreaEnd(const VAreaDescription& area)
{
    return area.rel_pos + area.rel_size;
}

// Not empty, an optional sign, decimal digits only.
bool IsWholeNumberText(const std::wstring& text)
{
    if (text.empty())
        return false;
    // The condition of ?: is the whole "or", so either sign moves the start to 1. For "+" alone
    // the loop never runs and the result is true; AddEmptyAreas therefore looks for a digit as
    // well.
    size_t i = text[0] == L'+' || text[0] == L'-' ? 1 : 0;
    for (; i < text.size(); ++i)
        if (text[i] < L'0' || text[i] > L'9')
            return false;
    return true;
}

void ShowTreeError(wxWindow* parent, const wxString& text)
{
    wxMessageBox(text, L"Ошибка", wxOK | wxICON_ERROR, parent);
}

bool AskTreeDeletion(wxWindow* parent, const wxString& question)
{
    return wxMessageBox(question, L"Удаление", wxYES_NO | wxICON_WARNING, parent) == wxYES;
}
} // namespace

// The description must not be null, since its name is read at once for the root.
VGraphicsTree::VGraphicsTree(wxWindow* parent, VGraphDescription* description, wxWindowID id)
    : wxTreeCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT),
      popup(std::make_unique<wxMenu>()), description(description)
{
    root = AddRoot(description->name);
    // The toolkit's own tree selects a new root; the dialog expects an
    // unselected tree until the operator picks an item.
    Unselect();
    popup->Append(ID_ADD_AREA, L"Добавить область", L"");
    popup->Append(ID_ADD_EMPTY_AREAS, L"Добавить пустые области", L"");
    popup->Append(ID_DELETE_AREA, L"Удалить область", L"");
    popup->Append(ID_DELETE_ALL_AREAS, L"Удалить все области", L"");
    popup->AppendSeparator();
    popup->Append(ID_ADD_GRAPH, L"Добавить график", L"");
    popup->Append(ID_DELETE_GRAPH, L"Удалить график", L"");

    // PopupMenu is called on this window, so the menu's commands arrive here. The result of
    // AddEmptyAreas is dropped; the method has already shown its own error.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddArea(); }, ID_ADD_AREA);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddEmptyAreas(); }, ID_ADD_EMPTY_AREAS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteArea(); }, ID_DELETE_AREA);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteAllAreas(); }, ID_DELETE_ALL_AREAS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { AddGraph(); }, ID_ADD_GRAPH);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { DeleteGraph(); }, ID_DELETE_GRAPH);
    Bind(wxEVT_RIGHT_DOWN, &VGraphicsTree::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &VGraphicsTree::OnKeyDown, this);
}

VGraphicsTree::~VGraphicsTree() = default;

// Rebuilds the items from the description, which makes each index equal to the vector position
// again. Only axes.graphs is listed, hence the true flag; entries of axes.tools get no item here.
void VGraphicsTree::Fill()
{
    Freeze();
    DeleteChildren(root);
    for (size_t i = 0; i < description->areas.size(); ++i)
    {
        const VAreaDescription& area = description->areas[i];
        const wxTreeItemId areaItem =
            AppendItem(root, area.name, -1, -1, new VAreaItemData(static_cast<int32_t>(i)));
        for (size_t j = 0; j < area.axes.graphs.size(); ++j)
            AppendItem(areaItem, area.axes.graphs[j].name, -1, -1,
                       new VGraphicsItemData(static_cast<int32_t>(j), true));
    }
    Expand(root);
    Thaw();
}

// The new area starts where the last one ends: after one at 0 with size 40 it starts at 40, with
// the size of 100 from MakeTreeArea. The given name goes to the item only, while the area itself
// is named by MakeTreeArea, so the two agree only if the caller passes the same text.
void VGraphicsTree::AppendAreaAtEnd(const wxString& name)
{
    auto& areas = description->areas;
    areas.push_back(MakeTreeArea(areas.empty() ? 0 : AreaEnd(areas.back())));
    AppendItem(root, name, -1, -1, new VAreaItemData(static_cast<int32_t>(areas.size() - 1)));
}

// Relies on the root's children standing in the order of the areas vector. It is needed after an
// insertion or removal in the middle; appending at the end shifts nothing.
void VGraphicsTree::RenumberAreas()
{
    wxTreeItemIdValue cookie;
    int32_t i = 0;
    for (wxTreeItemId child = GetFirstChild(root, cookie); child.IsOk();
         child = GetNextChild(root, cookie), ++i)
        if (auto* data = dynamic_cast<VAreaItemData*>(GetItemData(child)))
            data->index = i;
}

void VGraphicsTree::AddArea()
{
    if (!IsExpanded(root))
        Expand(root);
    const wxTreeItemId selected = GetSelection();
    auto* areaData = selected.IsOk() ? dynamic_cast<VAreaItemData*>(GetItemData(selected)) : nullptr;
    if (areaData == nullptr)
    {
        // The root, or nothing selected: after the last area.
        AppendAreaAtEnd(newAreaName);
        return;
    }
    // With areas 0, 1, 2 and area 1 selected, the new item gets index 2 and the new area goes to
    // position 2; the former area 2 still says 2 until RenumberAreas makes it 3. Only the new
    // area's rel_pos is set, the later areas keep theirs.
    const int32_t k = areaData->index;
    InsertItem(root, selected, newAreaName, -1, -1, new VAreaItemData(k + 1));
    auto& areas = description->areas;
    // The new area is built completely from areas[k] before insert runs, so a reallocation inside
    // insert cannot affect what was read.
    areas.insert(areas.begin() + k + 1, MakeTreeArea(AreaEnd(areas[static_cast<size_t>(k)])));
    RenumberAreas();
}

// Shares the height left below the last area equally among the requested number of new ones. False
// means that an error was shown; cancelling and a count of 0 change nothing and return true.
bool VGraphicsTree::AddEmptyAreas()
{
    auto& areas = description->areas;
    const int32_t e = areas.empty() ? 0 : AreaEnd(areas.back());
    if (e >= 100)
    {
        ShowTreeError(this, L"Недостаточно места для добавления областей");
        return false;
    }
    wxTextEntryDialog dialog(this, L"Введите количество пустых областей", L"Стандартные области",
                             L"0", wxOK | wxCANCEL | wxCENTRE);
    if (dialog.ShowModal() != wxID_OK)
        return true;
    const std::wstring text = dialog.GetValue().ToStdWstring();
    // A sign alone or a number beyond 32 bits passes the digit test but
    // has no value: the same answer as any other text that is no count.
    long long value = -1;
    // The digit test must come first, because stoll would read "12abc" as 12 and ignore the rest.
    // "-5" passes the test and is turned down by the range check below.
    if (IsWholeNumberText(text) && text.find_first_of(L"0123456789") != std::wstring::npos)
    {
        try
        {
            value = std::stoll(text);
        }
        catch (const std::exception&)
        {
            value = -1;
        }
    }
    if (value < 0 || value > std::numeric_limits<int32_t>::max())
    {
        ShowTreeError(this, L"Необходимо ввести целое положительное число");
        return false;
    }
    // The range check above makes this narrowing lossless, and the zero test keeps the division
    // below from dividing by zero.
    const int32_t n = static_cast<int32_t>(value);
    if (n == 0)
        return true;
    // Whole-number division: with the last area ending at 40, 3 areas get 60 / 3 = 20 each and
    // start at 40, 60 and 80. For 7 areas the size is 8, they end at 96 and 4 stay unused. For 61
    // it is 0 and the request is refused.
    const int32_t size = (100 - e) / n;
    // Areas of no height would be of no use, and a huge count would take
    // forever to add.
    if (size == 0)
    {
        ShowTreeError(this, L"Недостаточно места для добавления областей");
        return false;
    }
    if (!IsExpanded(root))
        Expand(root);
    for (int32_t i = 0; i < n; ++i)
    {
        AppendAreaAtEnd(newAreaName);
        // Taken anew in each pass, because the append may have moved the vector's elements.
        VAreaDescription& area = areas.back();
        // Has to be set before the next pass, which reads this area's end. With the default size
        // of 100 an area at 40 would push the next one to 140.
        area.rel_size = size;
        area.axes.show_y_scale = true;
        // Only the last new area shows the x scale; the ones before it turn off both x coordinates
        // and x scale.
        const bool last = i == n - 1;
        if (!last)
        {
            area.axes.show_x_coord = false;
            area.axes.show_x_scale = false;
        }
        else
            area.axes.show_x_scale = true;
    }
    return true;
}

// Works from an area or from a graph, whose parent is then the area. The root or an empty
// selection does nothing.
void VGraphicsTree::AddGraph()
{
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk() || GetItemLevel(selected) < 1)
        return;
    wxTreeItemId areaItem = selected;
    if (GetItemLevel(selected) == 2)
        areaItem = GetItemParent(selected);
    auto* areaData = dynamic_cast<VAreaItemData*>(GetItemData(areaItem));
    if (areaData == nullptr)
        return;
    auto& graphs = description->areas[static_cast<size_t>(areaData->index)].axes.graphs;
    graphs.emplace_back(newGraphName);
    AppendItem(areaItem, newGraphName, -1, -1,
               new VGraphicsItemData(static_cast<int32_t>(graphs.size() - 1), true));
    if (!IsExpanded(areaItem))
        Expand(areaItem);
}

void VGraphicsTree::DeleteAllAreas()
{
    if (!AskTreeDeletion(this, L"Удалить все области?"))
        return;
    DeleteChildren(root);
    description->areas.clear();
}

// Must be asked before the item is deleted, while its neighbours can still be reached. Deleting
// the first area leads to the root, deleting the first graph to its area.
wxTreeItemId VGraphicsTree::SelectionAfterDeleting(const wxTreeItemId& item) const
{
    const wxTreeItemId previous = GetPrevSibling(item);
    return previous.IsOk() ? previous : GetItemParent(item);
}

void VGraphicsTree::DeleteArea()
{
    const wxTreeItemId selected = GetSelection();
    auto* data = selected.IsOk() ? dynamic_cast<VAreaItemData*>(GetItemData(selected)) : nullptr;
    if (data == nullptr || !AskTreeDeletion(this, L"Удалить область?"))
        return;
    auto& areas = description->areas;
    // The index lives in the item's data, which Delete destroys, so the vector is changed first.
    // RenumberAreas runs after Delete, when the removed item no longer counts.
    areas.erase(areas.begin() + data->index);
    const wxTreeItemId next = SelectionAfterDeleting(selected);
    Delete(selected);
    if (next.IsOk())
        SelectItem(next);
    RenumberAreas();
}

void VGraphicsTree::DeleteGraph()
{
    const wxTreeItemId selected = GetSelection();
    auto* data = selected.IsOk() ? dynamic_cast<VGraphicsItemData*>(GetItemData(selected)) : nullptr;
    if (data == nullptr)
        return;
    const wxTreeItemId areaItem = GetItemParent(selected);
    auto* areaData = dynamic_cast<VAreaItemData*>(GetItemData(areaItem));
    if (areaData == nullptr)
        return;
    // Copied because the data dies with the item, while the renumbering below still needs the
    // flag.
    const bool graph = data->graph;
    if (!AskTreeDeletion(this, graph ? L"Удалить график?" : L"Удалить объект?"))
        return;
    VAxesDescription& axes = description->areas[static_cast<size_t>(areaData->index)].axes;
    if (graph)
        axes.graphs.erase(axes.graphs.begin() + data->index);
    else
        axes.tools.erase(axes.tools.begin() + data->index);
    const wxTreeItemId next = SelectionAfterDeleting(selected);
    Delete(selected);
    if (next.IsOk())
        SelectItem(next);
    // Graphs and tools are counted separately, since each kind indexes its own vector. With
    // children graph 0, tool 0, graph 1, graph 2, deleting graph 1 turns graph 2 into 1 and leaves
    // the tool at 0.
    wxTreeItemIdValue cookie;
    int32_t index = 0;
    for (wxTreeItemId child = GetFirstChild(areaItem, cookie); child.IsOk();
         child = GetNextChild(areaItem, cookie))
    {
        auto* childData = dynamic_cast<VGraphicsItemData*>(GetItemData(child));
        if (childData != nullptr && childData->graph == graph)
            childData->index = index++;
    }
}

// Counts the steps up to the root: 0 for the root, 1 for an area, 2 for a graph and -1 for an
// invalid item.
int VGraphicsTree::GetItemLevel(const wxTreeItemId& item) const
{
    if (!item.IsOk())
        return -1;
    int level = 0;
    for (wxTreeItemId at = item; at.IsOk() && at != root; at = GetItemParent(at))
        ++level;
    return level;
}

// The index counts within the item's own vector, so an area and a graph can both give 0; the level
// tells them apart. The root gives -1.
int32_t VGraphicsTree::GetItemIndex(const wxTreeItemId& item) const
{
    if (!item.IsOk() || item == root)
        return -1;
    wxTreeItemData* data = GetItemData(item);
    if (auto* area = dynamic_cast<VAreaItemData*>(data))
        return area->index;
    if (auto* graph = dynamic_cast<VGraphicsItemData*>(data))
        return graph->index;
    return -1;
}

bool VGraphicsTree::IsGraphSelected() const
{
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk())
        return false;
    auto* data = dynamic_cast<VGraphicsItemData*>(GetItemData(selected));
    return data != nullptr && data->graph;
}

// Selects the item under the pointer because the commands work on the selection. A click beside
// the items leaves the selection alone and enables the same entries as a click on the root.
void VGraphicsTree::PreparePopup(const wxPoint& position)
{
    int flags = 0;
    const wxTreeItemId hit = HitTest(position, flags);
    const bool onItem = hit.IsOk() && (flags & wxTREE_HITTEST_ONITEM) != 0;
    if (onItem)
        SelectItem(hit);
    const int level = onItem ? GetItemLevel(hit) : 0;
    const bool area = level == 1, graph = level == 2;
    popup->Enable(ID_ADD_AREA, !graph);
    popup->Enable(ID_ADD_EMPTY_AREAS, !graph);
    popup->Enable(ID_DELETE_AREA, area);
    // An area under the pointer proves that there is one to delete; otherwise the root's direct
    // children are counted.
    popup->Enable(ID_DELETE_ALL_AREAS, area || (!graph && GetChildrenCount(root, false) > 0));
    popup->Enable(ID_ADD_GRAPH, area || graph);
    popup->Enable(ID_DELETE_GRAPH, graph);
}

void VGraphicsTree::OnRightDown(wxMouseEvent& event)
{
    // Skip only marks the event for further handling after this method returns.
    event.Skip();
    PreparePopup(event.GetPosition());
    PopupMenu(popup.get(), event.GetPosition());
}

void VGraphicsTree::OnKeyDown(wxKeyEvent& event)
{
    const int code = event.GetKeyCode();
    // Other keys are passed on, so arrow keys and the like keep working in the tree; Delete and
    // Insert end here.
    if (code != WXK_DELETE && code != WXK_INSERT)
    {
        event.Skip();
        return;
    }
    // Insert on a graph adds another graph to the same area. On an area, on the root or without a
    // selection it adds an area.
    const wxTreeItemId selected = GetSelection();
    const int level = selected.IsOk() ? GetItemLevel(selected) : -1;
    if (code == WXK_DELETE)
    {
        // Nothing selected: nothing to delete.
        if (level == 0)
            DeleteAllAreas();
        else if (level == 1)
            DeleteArea();
        else if (level == 2)
            DeleteGraph();
    }
    else if (level == 2)
        AddGraph();
    else
        AddArea();
}
