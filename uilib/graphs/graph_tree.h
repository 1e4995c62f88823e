// VGraphTreeCtrl: the graph descriptions of a context, from the program's and
// the user's "graphics" folders, grouped by their group, and their files:
// new and edited through the setup dialog, delete, export to a file of the
// operator's choice, import from one.
#pragma once

#include "uilib/common/tree.h"

#include <wx/imaglist.h>

#include <memory>
#include <set>
#include <string>

class VParameterDrawing;

// The data of a description item: the loaded description and its file.
class VTreeItemGraph : public wxTreeItemData
{
public:
    VTreeItemGraph(std::shared_ptr<VParameterDrawing> drawing, std::wstring path)
        : drawing(std::move(drawing)), path(std::move(path))
    {
    }

    std::shared_ptr<VParameterDrawing> drawing;
    std::wstring path;
};

class VGraphTreeCtrl : public VTree
{
public:
    // Positions in the image list.
    enum
    {
        IMAGE_GROUP = 0,
        IMAGE_PROGRAM = 1,
        IMAGE_USER = 2,
    };

    // Empty folders stand for the program's and the user's graphics folders.
    // The tree is loaded at once; an error of the program's folder passes.
    VGraphTreeCtrl(wxWindow* parent, wxWindowID id, const wxString& context,
                   const wxString& programFolder = wxString(),
                   const wxString& userFolder = wxString());
    ~VGraphTreeCtrl() override;

    // Deletes all items and loads the tree again.
    void Update() override;
    void LoadGraphs();
    wxTreeItemId GetGroupItem(const wxString& group);
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

    bool IsGraphSelected() const;
    // The data of the selected description; null without one.
    VTreeItemGraph* GetSelectedGraph() const;
    void SelectGraph(const wxString& group, const wxString& name);

    // Open the setup dialog for a new description or the selected one; after
    // OK the tree reloads and selects the saved description.
    void NewGraph();
    void EditGraph();
    void DeleteGraph();
    void ExportGraph();
    void ImportGraph();

    const wxString& GetUserFolder() const { return userFolder; }

private:
    VGraphTreeCtrl();
    void MakeImages();
    // Reads one file and lists it when its filter names the context.
    void AddGraphFile(const std::wstring& path, int image);
    void OnSelectionChanging(wxTreeEvent& event);
    void RunSetupDialog(const wxString& fileName);

    wxImageList images;
    wxString context;
    std::set<std::wstring> names;
    wxString programFolder;
    wxString userFolder;

    wxDECLARE_DYNAMIC_CLASS(VGraphTreeCtrl);
    wxDECLARE_EVENT_TABLE();
};
