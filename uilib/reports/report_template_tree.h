// VReportTemplateTree: the report templates of two folders as a tree, one
// group item per template group and a check box per template; the checked
// templates are the ones the operator wants built. The tree's order is the
// order of the load (groups, then names); nothing sorts it afterwards.
#pragma once

#include "uilib/common/tree.h"

#include <wx/imaglist.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VXMLReportBuilder;

// The data of a template item: the template and its check box.
class VTreeItemReport : public wxTreeItemData
{
public:
    explicit VTreeItemReport(std::shared_ptr<VXMLReportBuilder> report)
        : report(std::move(report))
    {
    }

    std::shared_ptr<VXMLReportBuilder> report;
    bool checked = false;
};

class VReportTemplateTree : public VTree
{
public:
    // Positions in the tree's image list.
    enum
    {
        ICON_GROUP_COLLAPSED = 0,
        ICON_GROUP_EXPANDED = 1,
        ICON_UNUSED = 2,
        ICON_UNCHECKED = 3,
        ICON_CHECKED = 4,
    };
    static constexpr int ICON_SIZE = 13;

    VReportTemplateTree(wxWindow* parent, wxWindowID id);
    ~VReportTemplateTree() override;

    // Replaces the content by the "*.xml" templates under both folders (all
    // sub-folders, hidden files included, directory links not followed)
    // whose filter text holds the filter, without regard to case; an empty
    // filter takes all. Files that do not load are logged and left out. The
    // mode goes to every template's builder.
    void LoadTemplates(const wxString& folderA, const wxString& folderB, const wxString& filter,
                       int mode);

    // The templates of the checked items, groups and templates top down.
    std::vector<std::shared_ptr<VXMLReportBuilder>> GetCheckedTemplates() const;
    bool HasCheckedTemplates() const;
    // The template of the last selected item; empty until one is selected.
    std::shared_ptr<VXMLReportBuilder> GetSelectedTemplate() const { return current; }

    // One template item under the item of its group (made when missing).
    // A repeated name or short name is logged and listed all the same.
    void AddTemplate(const std::shared_ptr<VXMLReportBuilder>& report);

    // Templates by order, then text; any pair with a group by text. Used
    // only when a caller sorts children.
    int OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second) override;

    // The five icons of the image list, for tests and for drawing.
    static wxImage MakeIcon(int index);

private:
    // For the run-time class information: members, no window.
    VReportTemplateTree();
    void MakeImages();
    // The template items, groups and templates top down.
    std::vector<wxTreeItemId> TemplateItems() const;

    void OnItemExpanded(wxTreeEvent& event);
    void OnItemCollapsed(wxTreeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnSelectionChanging(wxTreeEvent& event);
    void OnSelectionChanged(wxTreeEvent& event);

    wxString folderA;
    wxString folderB;
    std::deque<std::shared_ptr<VXMLReportBuilder>> templates;
    std::shared_ptr<VXMLReportBuilder> current;
    wxImageList images;
    std::set<std::wstring> names;
    std::set<std::wstring> shortNames;

    wxDECLARE_DYNAMIC_CLASS(VReportTemplateTree);
    wxDECLARE_EVENT_TABLE();
};
