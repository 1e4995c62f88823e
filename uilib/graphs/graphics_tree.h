// The left pane of the graph setup dialog: one graph description as a tree
// (the description, its areas, the graph lines of each area), edited through
// a popup menu and the Insert and Delete keys. The description and the items
// change only together, so that each item's data always holds its record's
// position.
#pragma once

#include "grlib/graph_description.h"

#include <wx/menu.h>
#include <wx/treectrl.h>

#include <cstdint>
#include <memory>

class VGraphicsTree : public wxTreeCtrl
{
public:
    // An area item: the area's position in the description's list.
    class VAreaItemData : public wxTreeItemData
    {
    public:
        explicit VAreaItemData(int32_t index) : index(index) {}
        int32_t index;
    };
    // An item under an area: its position among the siblings with the same
    // flag; the flag tells a graph line from another element of the area.
    class VGraphicsItemData : public wxTreeItemData
    {
    public:
        VGraphicsItemData(int32_t index, bool graph) : index(index), graph(graph) {}
        int32_t index;
        bool graph;
    };

    // Popup menu ids.
    enum
    {
        ID_ADD_AREA = 1,
        ID_ADD_EMPTY_AREAS = 2,
        ID_DELETE_AREA = 4,
        ID_DELETE_ALL_AREAS = 5,
        ID_ADD_GRAPH = 6,
        ID_DELETE_GRAPH = 8,
    };

    // The description belongs to the caller and outlives the tree.
    VGraphicsTree(wxWindow* parent, VGraphDescription* description, wxWindowID id = wxID_ANY);
    ~VGraphicsTree() override;

    // The items of the description's areas and graph lines (tools get none).
    void Fill();

    // With an area selected, a new area right after it; else one after the
    // last area.
    void AddArea();
    // Asks how many areas share the free space after the last one; false
    // after an input error (reported in a message box), true otherwise.
    bool AddEmptyAreas();
    // A default line "График" in the selected area, or in the area of the
    // selected graph.
    void AddGraph();
    void DeleteArea();
    void DeleteAllAreas();
    void DeleteGraph();

    // 0 the root, 1 an area, 2 a graph; -1 for an item that is not valid.
    int GetItemLevel(const wxTreeItemId& item) const;
    // An area's position, a graph's position among its like siblings; -1 for
    // the root and anything else.
    int32_t GetItemIndex(const wxTreeItemId& item) const;
    // The graph flag of the selected item's data (false without one).
    bool IsGraphSelected() const;

    // Selects the item under the point (a window position) and enables the
    // popup's commands for it; the right button does this before showing it.
    void PreparePopup(const wxPoint& position);
    wxMenu& GetPopupMenu() { return *popup; }

private:
    void OnRightDown(wxMouseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void AppendAreaAtEnd(const wxString& name);
    void RenumberAreas();
    // The previous sibling, else the parent: where the selection goes when
    // the item is deleted.
    wxTreeItemId SelectionAfterDeleting(const wxTreeItemId& item) const;

    wxTreeItemId root;
    std::unique_ptr<wxMenu> popup;
    VGraphDescription* description;
};
