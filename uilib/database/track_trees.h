// Trees of the track database's structure: roads with their distances and
// distance sections, way kinds with directions, ways and their distance
// sections, stations with parks and station ways, and named groups of way
// sections. The lower levels are read when an item is first expanded or
// selected and then kept. A selection fills the tree's section selection
// and the way-section query, ride query and title that the owning window
// reads (it runs the queries; the trees never do).
//
// The window that owns a tree makes its upper levels with the Add
// functions; level 0 is the root.
#pragma once

#include "dblib/ib_database.h"
#include "uilib/common/tree.h"
#include "uilib/database/section_selection.h"
#include "uilib/database/track_queries.h"

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class VIBDataHandlerParameter;

// What the trees share: the database, the selection, the three texts, the
// frame of a load and the level of an item.
class VTrackTree : public VTree
{
public:
    VTrackTree(wxWindow* parent, wxWindowID id, const wxString& rootText, VIBDatabasePtr database);

    const std::wstring& GetSectionQuery() const { return sectionQuery; }
    const std::wstring& GetRideQuery() const { return rideQuery; }
    const std::wstring& GetTitle() const { return title; }
    const VSectionSelection& GetSectionSelection() const { return selection; }
    wxTreeItemId GetRoot() const { return root; }
    // Number of ancestors (root 0).
    int GetLevel(const wxTreeItemId& item) const;

protected:
    using VRowReader = std::function<void(const VIBDataHandlerParameter& rows, size_t row)>;
    // Freezes the tree, deletes the item's children, runs the statement in a
    // transaction of its own and hands every row to the reader; no row takes
    // the expand button away. A failure is shown and rolled back (with
    // safeCommit, committed safely instead); the rows added stay.
    void Load(const wxTreeItemId& item, const VBoundStatement& statement, const VRowReader& reader,
              bool safeCommit = false);
    void SetQueries(const VRideListQueries& queries);
    // Reads the item's children when it has none yet: the level decides
    // which statement (LoadLevel).
    void LoadOnce(const wxTreeItemId& item);
    // Reads the children of an item of the level; levels without lower ones
    // do nothing.
    virtual void LoadLevel(const wxTreeItemId& item, int level);

    VIBDatabasePtr database;
    VSectionSelection selection;
    std::wstring sectionQuery;
    std::wstring rideQuery;
    std::wstring title;

private:
    void OnItemExpanding(wxTreeEvent& event);
    wxDECLARE_EVENT_TABLE();
};

class VRoadTree : public VTrackTree
{
public:
    struct VRoadItemData : public wxTreeItemData
    {
        VRoadItemData(std::wstring code, std::wstring name) : code(std::move(code)), name(std::move(name)) {}
        std::wstring code, name;
    };
    struct VDistantionItemData : public wxTreeItemData
    {
        std::wstring kindName, code, name;
    };
    struct VDistantionSectionItemData : public wxTreeItemData
    {
        std::wstring directionCode, wayCode;
        VSectionBounds bounds;
    };

    VRoadTree(wxWindow* parent, wxWindowID id, const wxString& rootText, VIBDatabasePtr database);
    wxTreeItemId AddRoad(const std::wstring& code, const std::wstring& name);

    void LoadDistantions(const wxTreeItemId& item);
    void LoadDistantionSections(const wxTreeItemId& item);
    void OnSelChanged(wxTreeEvent& event);

private:
    void LoadLevel(const wxTreeItemId& item, int level) override;
    wxDECLARE_EVENT_TABLE();
};

class VDirectionTree : public VTrackTree
{
public:
    struct VWayKindItemData : public wxTreeItemData
    {
        explicit VWayKindItemData(int32_t kind) : kind(kind) {}
        int32_t kind;
    };
    struct VDirectionItemData : public wxTreeItemData
    {
        VDirectionItemData(std::wstring code, int32_t kind) : code(std::move(code)), kind(kind) {}
        std::wstring code;
        int32_t kind;
    };
    struct VWaySectionItemData : public wxTreeItemData
    {
        std::wstring wayCode;
        VSectionBounds bounds;
        // The validity period of the way.
        std::tm startDate{}, endDate{};
    };

    VDirectionTree(wxWindow* parent, wxWindowID id, const wxString& rootText,
                   VIBDatabasePtr database);
    wxTreeItemId AddWayKind(const wxString& label, int32_t kind);
    wxTreeItemId AddDirection(const wxTreeItemId& wayKind, const std::wstring& code, int32_t kind);
    // ALL_ROADS or the name of one road.
    void SetRoadFilter(const std::wstring& filter) { roadFilter = filter; }
    const std::wstring& GetRoadFilter() const { return roadFilter; }

    void LoadWays(const wxTreeItemId& item);
    void LoadDistantionSections(const wxTreeItemId& item);
    void OnSelChanged(wxTreeEvent& event);

private:
    void LoadLevel(const wxTreeItemId& item, int level) override;
    // The direction item above a way or section item.
    const VDirectionItemData* Direction(const wxTreeItemId& item, int up) const;

    std::wstring roadFilter = ALL_ROADS;
    wxDECLARE_EVENT_TABLE();
};

class VStationTree : public VTrackTree
{
public:
    struct VStationItemData : public wxTreeItemData
    {
        explicit VStationItemData(std::wstring code) : code(std::move(code)) {}
        std::wstring code;
    };
    struct VParkItemData : public wxTreeItemData
    {
        std::wstring name;
    };
    struct VStationWayItemData : public wxTreeItemData
    {
        std::wstring code;
    };

    VStationTree(wxWindow* parent, wxWindowID id, const wxString& rootText, VIBDatabasePtr database);
    wxTreeItemId AddStation(const wxString& label, const std::wstring& code);

    void LoadParks(const wxTreeItemId& item);
    void LoadWays(const wxTreeItemId& item);
    void OnSelChanged(wxTreeEvent& event);

private:
    void LoadLevel(const wxTreeItemId& item, int level) override;
    wxDECLARE_EVENT_TABLE();
};

class VSectionGroupTree : public VTrackTree
{
public:
    struct VIndexItemData : public wxTreeItemData
    {
        explicit VIndexItemData(int32_t index) : index(index) {}
        int32_t index;
    };

    VSectionGroupTree(wxWindow* parent, wxWindowID id, const wxString& rootText);
    // Replaces the groups and their items (a group item per group, a
    // section item per section).
    void SetGroups(const std::vector<VSectionSelection>& list);
    const std::vector<VSectionSelection>& GetGroups() const { return groups; }

    // Fills selection, queries and title for the item; an index beyond the
    // groups or the group's sections raises the out-of-range error.
    void SelectItem(const wxTreeItemId& item);
    void OnSelChanged(wxTreeEvent& event);

private:
    const VSectionSelection& Group(const wxTreeItemId& item) const;
    void OnKeyDown(wxKeyEvent& event);
    void OnRightDown(wxMouseEvent& event);

    std::vector<VSectionSelection> groups;
    wxDECLARE_EVENT_TABLE();
};
