/*
 * Fills tree controls of roads, directions and stations from the database one level at a time, and
 * a tree of section groups from a list in memory. Expanding an item, and in several trees
 * selecting it, goes through LoadOnce to the LoadLevel of the derived tree, which passes a bound
 * statement and a row reader to Load. The typed data attached to the items is the link between
 * levels: a handler finds the depth of its item, then reads codes from the item and its ancestors.
 * From these the selection handlers rebuild the shared selection and, except in the station tree,
 * the query texts.
 */
#include "uilib/database/track_trees.h"

#include "baselib/exception.h"
#include "dblib/ib_data_handler.h"
#include "uilib/common/functions.h"

#include <wx/wupdlock.h>

#include <locale>

namespace
{
std::wstring TreeText(const VIBDataHandlerParameter& rows, size_t row, size_t column)
{
    // The classic locale is named explicitly so that the conversion is not tied to the program's
    // global locale.
    return GetFieldWString(rows.GetField(row, column), std::locale::classic());
}

int32_t TreeInt(const VIBDataHandlerParameter& rows, size_t row, size_t column)
{
    return static_cast<int32_t>(GetFieldInt(rows.GetField(row, column)));
}

// Metres keep their fraction in the bounds: labels truncate them, titles
// and queries round them.
float TreeMetres(const VIBDataHandlerParameter& rows, size_t row, size_t column)
{
    return static_cast<float>(GetFieldDouble(rows.GetField(row, column)));
}

// Reads four neighbouring columns in the order start km, start m, end km, end m, so a statement
// must keep them together. With first = 2 they are columns 2 to 5.
VSectionBounds TreeBounds(const VIBDataHandlerParameter& rows, size_t row, size_t first)
{
    VSectionBounds b;
    b.startKm = TreeInt(rows, row, first);
    b.startM = TreeMetres(rows, row, first + 1);
    b.endKm = TreeInt(rows, row, first + 2);
    b.endM = TreeMetres(rows, row, first + 3);
    return b;
}

// Metres are cut, not rounded: 12 km 345.7 m to 13 km 20 m gives "12 км 345 м : 13 км 20 м".
std::wstring SpanLabel(const VSectionBounds& b)
{
    return std::to_wstring(b.startKm) + L" км " + MetresTruncated(b.startM) + L" м : " +
           std::to_wstring(b.endKm) + L" км " + MetresTruncated(b.endM) + L" м";
}

// Gives null for an invalid item, an item without data and data of another type alike, so a caller
// can probe an item whose type is uncertain.
template <class Data> const Data* ItemData(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    return item.IsOk() ? dynamic_cast<const Data*>(tree.GetItemData(item)) : nullptr;
}

// For places where the level already implies the data type; a mismatch is reported as an error
// instead of being read through null. The reference points into data owned by the tree item and
// ends with that item.
template <class Data> const Data& RequiredData(const wxTreeCtrl& tree, const wxTreeItemId& item)
{
    const Data* data = ItemData<Data>(tree, item);
    if (!data)
        ThrowNullPointer(__FILE__, __LINE__);
    return *data;
}
} // namespace

// ---------------------------------------------------------------------------

VTrackTree::VTrackTree(wxWindow* parent, wxWindowID id, const wxString& rootText,
                       VIBDatabasePtr database)
    : VTree(parent, id, rootText, wxTR_DEFAULT_STYLE | wxTR_SINGLE), database(std::move(database))
{
}

// Counts the ancestors, so the root is 0, its children are 1 and so on. All the level numbers in
// LoadLevel and the selection handlers rest on this count.
int VTrackTree::GetLevel(const wxTreeItemId& item) const
{
    int level = 0;
    for (wxTreeItemId parent = GetItemParent(item); parent.IsOk(); parent = GetItemParent(parent))
        ++level;
    return level;
}

// The derived tables name this class as their base, so expanding is handled here for every tree
// and they add only their own events.
wxBEGIN_EVENT_TABLE(VTrackTree, VTree)
    EVT_TREE_ITEM_EXPANDING(wxID_ANY, VTrackTree::OnItemExpanding)
wxEND_EVENT_TABLE()

void VTrackTree::OnItemExpanding(wxTreeEvent& event)
{
    LoadOnce(event.GetItem());
    event.Skip();
}

// Having no direct children is the sign of "not loaded yet"; no separate flag is kept. A level
// that came back empty is therefore queried again at the next call, while a filled one keeps its
// items.
void VTrackTree::LoadOnce(const wxTreeItemId& item)
{
    if (item.IsOk() && GetChildrenCount(item, false) == 0)
        LoadLevel(item, GetLevel(item));
}

// Does nothing by default, which suits a tree whose items are all added in advance, such as the
// section group tree.
void VTrackTree::LoadLevel(const wxTreeItemId&, int) {}

void VTrackTree::SetQueries(const VRideListQueries& queries)
{
    sectionQuery = queries.sections;
    rideQuery = queries.rides;
    title = queries.title;
}

// Replaces the children of an item with the rows of a statement, inside a transaction of its own.
// Database and standard exceptions are shown to the user here and do not reach the caller, so
// after a failed load the caller simply goes on with whatever children the item has. The
// safeCommit flag matters only on the failure path, where it picks how the open transaction is
// ended.
void VTrackTree::Load(const wxTreeItemId& item, const VBoundStatement& statement,
                      const VRowReader& reader, bool safeCommit)
{
    wxWindowUpdateLocker frozen(this);
    // Only the children and their data go. The data of the item itself stays, so references to it
    // held by the readers remain valid during the load.
    DeleteChildren(item);
    VIBTransaction t;
    try
    {
        // Checked inside the try block so that a missing database is shown like any other load
        // error.
        if (!database)
            ThrowNullPointer(__FILE__, __LINE__);
        database->StartTransaction(t);
        VIBDataHandlerParameter rows;
        database->ExecuteQuery(t, statement.text, statement.values, rows);
        // The item was given an expand button before its content was known; with no rows the
        // button is taken away.
        if (rows.GetRowCount() == 0)
            SetItemHasChildren(item, false);
        for (size_t row = 0; row < rows.GetRowCount(); ++row)
            reader(rows, row);
        database->CommitTransaction(t);
        return;
    }
    catch (const VException& e)
    {
        ShowException(e, nullptr);
    }
    catch (const std::exception& e)
    {
        ShowStdException(e, nullptr);
    }
    // Reached only after an exception, since success returns above. Without a handle there is no
    // transaction to end, for example when the database pointer was null.
    if (t.handle)
    {
        if (safeCommit)
            database->CommitTransactionSafe(t);
        else
        {
            try
            {
                database->RollbackTransaction(t);
            }
            catch (...)
            {
                // The failure is shown already; a lost connection has no
                // transaction left to end.
            }
        }
    }
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VRoadTree, VTrackTree)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VRoadTree::OnSelChanged)
wxEND_EVENT_TABLE()

VRoadTree::VRoadTree(wxWindow* parent, wxWindowID id, const wxString& rootText,
                             VIBDatabasePtr database)
    : VTrackTree(parent, id, rootText, std::move(database))
{
}

// The child flag shows an expand button on an item that has no children yet. Without it the user
// could not expand the road, and the expanding event that loads its distances would not come. The
// tree owns the data object and deletes it with the item.
wxTreeItemId VRoadTree::AddRoad(const std::wstring& code, const std::wstring& name)
{
    wxTreeItemId item = AppendItem(root, code + L" - " + name, -1, -1, new VRoadItemData(code, name));
    SetItemHasChildren(item, true);
    return item;
}

void VRoadTree::LoadDistantions(const wxTreeItemId& item)
{
    const auto& road = RequiredData<VRoadItemData>(*this, item);
    // The readers capture by reference, which holds because Load calls them only before it
    // returns.
    Load(item, RoadDistantionsStatement(road.code),
         [&](const VIBDataHandlerParameter& rows, size_t row)
         {
             auto* data = new VDistantionItemData;
             data->code = TreeText(rows, row, 0);
             data->name = TreeText(rows, row, 1);
             data->kindName = TreeText(rows, row, 2);
             wxTreeItemId child = AppendItem(item, data->code + L" - " + data->name, -1, -1, data);
             SetItemHasChildren(child, true);
         });
}

// The item must be a distance directly under its road, because the query needs the codes of both.
// The new items are the lowest level, so they get no child flag.
void VRoadTree::LoadDistantionSections(const wxTreeItemId& item)
{
    const auto& distantion = RequiredData<VDistantionItemData>(*this, item);
    const auto& road = RequiredData<VRoadItemData>(*this, GetItemParent(item));
    Load(item, RoadDistantionSectionsStatement(road.code, distantion.code),
         [&](const VIBDataHandlerParameter& rows, size_t row)
         {
             auto* data = new VDistantionSectionItemData;
             data->directionCode = TreeText(rows, row, 0);
             data->wayCode = TreeText(rows, row, 1);
             data->bounds = TreeBounds(rows, row, 2);
             AppendItem(item,
                        data->directionCode + L" - " + data->wayCode + L" - " +
                            SpanLabel(data->bounds),
                        -1, -1, data);
         });
}

// Level 1 is a road and level 2 a distance; the root and the sections have nothing to load.
void VRoadTree::LoadLevel(const wxTreeItemId& item, int level)
{
    if (level == 1)
        LoadDistantions(item);
    else if (level == 2)
        LoadDistantionSections(item);
}

// For a road only the queries describe the choice and the selection stays empty. A distance adds
// each of its sections, a section adds itself, and the root falls back to the whole database.
void VRoadTree::OnSelChanged(wxTreeEvent& event)
{
    selection.Clear();
    const wxTreeItemId item = event.GetItem();
    const int level = item.IsOk() ? GetLevel(item) : 0;
    if (level == 1)
    {
        const auto& road = RequiredData<VRoadItemData>(*this, item);
        SetQueries(RoadQueries(road.code, road.name));
    }
    else if (level == 2)
    {
        const auto& road = RequiredData<VRoadItemData>(*this, GetItemParent(item));
        const auto& distantion = RequiredData<VDistantionItemData>(*this, item);
        SetQueries(DistantionQueries(road.code, road.name, distantion.kindName, distantion.code));
        // A distance can be selected without ever having been expanded, so its sections must be
        // loaded before the loop collects them.
        LoadOnce(item);
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
             child = GetNextChild(item, cookie))
        {
            const auto& section = RequiredData<VDistantionSectionItemData>(*this, child);
            selection.Add({section.directionCode, section.wayCode, section.bounds, 0});
        }
    }
    else if (level == 3)
    {
        // The section's parent is the distance and that item's parent is the road; the query title
        // needs names from both.
        const wxTreeItemId parent = GetItemParent(item);
        const auto& road = RequiredData<VRoadItemData>(*this, GetItemParent(parent));
        const auto& distantion = RequiredData<VDistantionItemData>(*this, parent);
        const auto& section = RequiredData<VDistantionSectionItemData>(*this, item);
        const VTreeItemRecord record{section.directionCode, section.wayCode, section.bounds, 0};
        SetQueries(DistantionSectionQueries(road.name, distantion.kindName, distantion.code, record));
        selection.Add(record);
    }
    else
        SetQueries(WholeDatabaseQueries());
    event.Skip();
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VDirectionTree, VTrackTree)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VDirectionTree::OnSelChanged)
wxEND_EVENT_TABLE()

VDirectionTree::VDirectionTree(wxWindow* parent, wxWindowID id,
                                           const wxString& rootText, VIBDatabasePtr database)
    : VTrackTree(parent, id, rootText, std::move(database))
{
}

// Gets no child flag because LoadLevel has no branch for this level: the directions come from
// AddDirection calls, not from a query.
wxTreeItemId VDirectionTree::AddWayKind(const wxString& label, int32_t kind)
{
    return AppendItem(root, label, -1, -1, new VWayKindItemData(kind));
}

wxTreeItemId VDirectionTree::AddDirection(const wxTreeItemId& wayKind, const std::wstring& code,
                                          int32_t kind)
{
    wxTreeItemId item = AppendItem(wayKind, code, -1, -1, new VDirectionItemData(code, kind));
    SetItemHasChildren(item, true);
    return item;
}

// Climbs the given number of parents and requires direction data there. Climbing past the root
// leaves an invalid item, which RequiredData turns into an error, so the result is not null.
const VDirectionTree::VDirectionItemData* VDirectionTree::Direction(const wxTreeItemId& item,
                                                                    int up) const
{
    wxTreeItemId at = item;
    for (int i = 0; i < up && at.IsOk(); ++i)
        at = GetItemParent(at);
    return &RequiredData<VDirectionItemData>(*this, at);
}

// Column 0 is the way code, 1 to 4 the bounds, 5 and 6 the validity dates. The dates are kept in
// the item because the next level's query needs them. This is the one load that asks for the safe
// commit after a failure.
void VDirectionTree::LoadWays(const wxTreeItemId& item)
{
    const VDirectionItemData* direction = Direction(item, 0);
    Load(
        item, DirectionWaysStatement(direction->code, roadFilter),
        [&](const VIBDataHandlerParameter& rows, size_t row)
        {
            auto* data = new VWaySectionItemData;
            data->wayCode = TreeText(rows, row, 0);
            data->bounds = TreeBounds(rows, row, 1);
            data->startDate = GetFieldTm(rows.GetField(row, 5));
            data->endDate = GetFieldTm(rows.GetField(row, 6));
            wxTreeItemId child = AppendItem(item, WayItemLabel(data->wayCode, data->bounds), 1, -1, data);
            SetItemHasChildren(child, true);
        },
        true);
}

// The new items carry the same data type as a way, with the code and dates copied from it and only
// the bounds narrowed to the distance section. This lets the selection handler read levels 3 and 4
// with the same cast.
void VDirectionTree::LoadDistantionSections(const wxTreeItemId& item)
{
    const auto& way = RequiredData<VWaySectionItemData>(*this, item);
    const VDirectionItemData* direction = Direction(item, 1);
    Load(item,
         WayDistantionSectionsStatement(direction->code, way.wayCode, way.bounds, way.startDate,
                                        way.endDate, roadFilter),
         [&](const VIBDataHandlerParameter& rows, size_t row)
         {
             auto* data = new VWaySectionItemData;
             data->wayCode = way.wayCode;
             data->bounds = TreeBounds(rows, row, 2);
             data->startDate = way.startDate;
             data->endDate = way.endDate;
             // Kind name K, code 5 and name N give "K-5 (N) - " followed by the span. These three
             // columns are used for the label only and are not stored.
             const std::wstring label = TreeText(rows, row, 6) + L"-" + TreeText(rows, row, 0) +
                                        L" (" + TreeText(rows, row, 1) + L") - " +
                                        SpanLabel(data->bounds);
             AppendItem(item, label, 1, -1, data);
         });
}

// Level 2 is a direction and level 3 a way. Level 1, the way kinds, is filled by the owner of the
// tree.
void VDirectionTree::LoadLevel(const wxTreeItemId& item, int level)
{
    if (level == 2)
        LoadWays(item);
    else if (level == 3)
        LoadDistantionSections(item);
}

void VDirectionTree::OnSelChanged(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    const int level = item.IsOk() ? GetLevel(item) : 0;
    if (level == 1)
    {
        // A first-level item without way-kind data leaves the previous selection and queries in
        // place, since the return comes before they are cleared.
        const auto* kind = ItemData<VWayKindItemData>(*this, item);
        if (!kind)
            return;
        selection.Clear();
        selection.SetKind(WayKindSelectionKind(kind->kind));
        SetQueries(WayKindQueries(kind->kind));
    }
    else if (level >= 2 && level <= 4)
    {
        selection.Clear();
        // Levels 2, 3 and 4 lie 0, 1 and 2 steps below the direction: for a distance section at
        // level 4 the climb passes the way and ends at the direction. The pointer outlasts the
        // loads below, as they replace only children.
        const VDirectionItemData* direction = Direction(item, level - 2);
        const std::wstring condition = DirectionKindCondition(direction->kind);
        selection.SetKind(DirectionSelectionKind(direction->kind));
        if (level == 2)
        {
            // The ways must be present before the loop, because the direction may not have been
            // expanded yet.
            LoadOnce(item);
            SetQueries(DirectionQueries(direction->code, condition));
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = GetFirstChild(item, cookie); child.IsOk();
                 child = GetNextChild(item, cookie))
            {
                const auto& way = RequiredData<VWaySectionItemData>(*this, child);
                selection.Add({direction->code, way.wayCode, way.bounds, 0});
            }
        }
        else
        {
            // Only a way has a level below it. The children loaded here do not enter the
            // selection, which takes the bounds of the chosen item alone.
            if (level == 3)
                LoadOnce(item);
            const auto& way = RequiredData<VWaySectionItemData>(*this, item);
            SetQueries(level == 3 ? WayQueries(direction->code, way.wayCode, condition, way.bounds)
                                  : WaySectionQueries(direction->code, way.wayCode, condition,
                                                      way.bounds));
            selection.Add({direction->code, way.wayCode, way.bounds, 0});
        }
    }
    else
    {
        selection.Clear();
        SetQueries(WholeDatabaseQueries());
    }
    event.Skip();
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VStationTree, VTrackTree)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VStationTree::OnSelChanged)
wxEND_EVENT_TABLE()

VStationTree::VStationTree(wxWindow* parent, wxWindowID id, const wxString& rootText,
                                       VIBDatabasePtr database)
    : VTrackTree(parent, id, rootText, std::move(database))
{
}

wxTreeItemId VStationTree::AddStation(const wxString& label, const std::wstring& code)
{
    wxTreeItemId item = AppendItem(root, label, -1, -1, new VStationItemData(code));
    SetItemHasChildren(item, true);
    return item;
}

void VStationTree::LoadParks(const wxTreeItemId& item)
{
    const auto& station = RequiredData<VStationItemData>(*this, item);
    Load(item, StationParksStatement(station.code),
         [&](const VIBDataHandlerParameter& rows, size_t row)
         {
             auto* data = new VParkItemData;
             data->name = TreeText(rows, row, 0);
             wxTreeItemId child = AppendItem(item, data->name, 1, -1, data);
             SetItemHasChildren(child, true);
         });
}

// The park is looked up by its name together with the code of its station, so the item must sit
// directly under a station.
void VStationTree::LoadWays(const wxTreeItemId& item)
{
    const auto& park = RequiredData<VParkItemData>(*this, item);
    const auto& station = RequiredData<VStationItemData>(*this, GetItemParent(item));
    Load(item, ParkWaysStatement(park.name, station.code),
         [&](const VIBDataHandlerParameter& rows, size_t row)
         {
             auto* data = new VStationWayItemData;
             data->code = TreeText(rows, row, 0);
             AppendItem(item, data->code, 1, -1, data);
         });
}

void VStationTree::LoadLevel(const wxTreeItemId& item, int level)
{
    if (level == 1)
        LoadParks(item);
    else if (level == 2)
        LoadWays(item);
}

void VStationTree::OnSelChanged(wxTreeEvent& event)
{
    selection.Clear();
    selection.Add(VTreeItemRecord{});
    // Selecting a station or a park loads its lower level just as expanding does. For the root and
    // the ways LoadLevel has no branch, so the call has no effect.
    LoadOnce(event.GetItem());
    event.Skip();
}

// ---------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(VSectionGroupTree, VTrackTree)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VSectionGroupTree::OnSelChanged)
        EVT_KEY_DOWN(VSectionGroupTree::OnKeyDown) EVT_RIGHT_DOWN(VSectionGroupTree::OnRightDown)
            wxEND_EVENT_TABLE()

                VSectionGroupTree::VSectionGroupTree(wxWindow* parent, wxWindowID id,
                                                     const wxString& rootText)
    : VTrackTree(parent, id, rootText, nullptr)
{
}

// Items store positions in the group list, not the groups themselves, so the list and the items
// have to be replaced together. The second section of the first group holds 1 under a parent
// holding 0, and is read back as groups[0].GetSections()[1].
void VSectionGroupTree::SetGroups(const std::vector<VSectionSelection>& list)
{
    groups = list;
    // The list is kept even when there is no root to hang items on.
    if (!root.IsOk())
        return;
    wxWindowUpdateLocker frozen(this);
    DeleteChildren(root);
    for (size_t g = 0; g < groups.size(); ++g)
    {
        wxTreeItemId group =
            AppendItem(root, groups[g].GetName(), -1, -1, new VIndexItemData(int32_t(g)));
        const auto& sections = groups[g].GetSections();
        for (size_t s = 0; s < sections.size(); ++s)
            AppendItem(group,
                       sections[s].directionCode + L"-" + sections[s].wayCode + L" " +
                           SpanLabel(sections[s].bounds),
                       -1, -1, new VIndexItemData(int32_t(s)));
    }
}

// Returns a reference into the stored list, which is valid only until SetGroups replaces the list.
// An item without index data, or with an index outside the list, ends in an error.
const VSectionSelection& VSectionGroupTree::Group(const wxTreeItemId& item) const
{
    const int32_t index = RequiredData<VIndexItemData>(*this, item).index;
    if (index < 0 || size_t(index) >= groups.size())
        ThrowOutOfBounds(__FILE__, __LINE__);
    return groups[size_t(index)];
}

// A group replaces the whole selection, but a section is added to what is there and the root
// leaves the selection alone. The caller therefore has to clear it first, as OnSelChanged does.
void VSectionGroupTree::SelectItem(const wxTreeItemId& item)
{
    const int level = item.IsOk() ? GetLevel(item) : 0;
    if (level == 1)
    {
        selection = Group(item);
        SetQueries(GroupQueries(selection));
    }
    else if (level == 2)
    {
        const VSectionSelection& group = Group(GetItemParent(item));
        const int32_t index = RequiredData<VIndexItemData>(*this, item).index;
        if (index < 0 || size_t(index) >= group.GetSections().size())
            ThrowOutOfBounds(__FILE__, __LINE__);
        const VTreeItemRecord& section = group.GetSections()[size_t(index)];
        selection.Add(section);
        SetQueries(GroupSectionQueries(group, section));
    }
    else
    {
        VRideListQueries whole = WholeDatabaseQueries();
        // The whole database is queried as in the other trees, but here the list gets no title.
        whole.title.clear();
        SetQueries(whole);
    }
}

void VSectionGroupTree::OnSelChanged(wxTreeEvent& event)
{
    selection.Clear();
    SelectItem(event.GetItem());
    event.Skip();
}

// Key events do not travel up the window hierarchy by themselves, so the event is handed directly
// to the window two levels up. The same event object is passed, so that window decides by Skip
// whether the tree's default key handling follows. Without a grandparent the key is consumed here.
void VSectionGroupTree::OnKeyDown(wxKeyEvent& event)
{
    wxWindow* parent = GetParent();
    wxWindow* grandparent = parent ? parent->GetParent() : nullptr;
    if (grandparent)
        grandparent->GetEventHandler()->ProcessEvent(event);
}

// Takes the focus first, so that later keys come to this tree, then passes the click on in the
// same way as a key. The mouse position in the event stays relative to this tree, which the
// receiving window must allow for.
void VSectionGroupTree::OnRightDown(wxMouseEvent& event)
{
    SetFocus();
    wxWindow* parent = GetParent();
    wxWindow* grandparent = parent ? parent->GetParent() : nullptr;
    if (grandparent)
        grandparent->GetEventHandler()->ProcessEvent(event);
}
