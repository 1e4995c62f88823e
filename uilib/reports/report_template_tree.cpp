/*
 * Loads report templates from two folders and shows them in a tree of three levels: hidden root,
 * group, template. LoadTemplates reads, sorts and filters the files, and AddTemplate builds the
 * items, each holding a shared pointer to its builder and a tick flag. The mouse handler flips
 * that flag and swaps the icon, and the query methods walk the items to collect the ticked
 * builders. Other handlers keep group icons in step and remember the last selected template. The
 * depth of an item tells groups from templates, so the three levels must stay.
 */
#include "uilib/reports/report_template_tree.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"
#include "reports/xml_report_builder.h"

#include <wx/bitmap.h>
#include <wx/dir.h>
#include <wx/log.h>
#include <wx/wupdlock.h>
#include <wx/cursor.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <locale>

// On Windows wxTreeCtrl calls an overridden OnCompareItems only for a class with its own class
// info; without this macro SortChildren would fall back to plain text order.
wxIMPLEMENT_DYNAMIC_CLASS(VReportTemplateTree, wxTreeCtrl);

wxBEGIN_EVENT_TABLE(VReportTemplateTree, VTree)
    EVT_TREE_ITEM_EXPANDED(wxID_ANY, VReportTemplateTree::OnItemExpanded)
    EVT_TREE_ITEM_COLLAPSED(wxID_ANY, VReportTemplateTree::OnItemCollapsed)
    EVT_LEFT_DOWN(VReportTemplateTree::OnLeftDown)
    EVT_LEFT_DCLICK(VReportTemplateTree::OnLeftDoubleClick)
    EVT_TREE_SEL_CHANGING(wxID_ANY, VReportTemplateTree::OnSelectionChanging)
    EVT_TREE_SEL_CHANGED(wxID_ANY, VReportTemplateTree::OnSelectionChanged)
wxEND_EVENT_TABLE()

namespace
{
const wxString REPORT_TREE_ROOT_TEXT = L"Отчеты";

// The paths of the "*.xml" files under the folder, sorted so that a load
// over the same files always meets them in the same order. A missing folder
// gives none: the user's template folder need not exist.
void CollectReportTemplateFiles(const wxString& folder, wxArrayString& files)
{
    if (folder.empty() || !wxDir::Exists(folder))
        return;
    // Unreadable sub-folders are skipped without a message box; directory
    // links are not followed, so a link loop cannot keep the walk going.
    wxLogNull quiet;
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, "*.xml",
                       wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
    // Sorted per folder and then appended, so the files of the first folder given stay ahead of
    // those of the second.
    found.Sort();
    for (const wxString& file : found)
        files.Add(file);
}

// Upper case as the global locale has it, its facet looked up once.
std::wstring UpperReportFilter(const std::wstring& text, const std::ctype<wchar_t>& ctype)
{
    std::wstring upper(text);
    ctype.toupper(upper.data(), upper.data() + upper.size());
    return upper;
}

int ReportItemTextOrder(const wxString& a, const wxString& b)
{
    const int c = a.Cmp(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
} // namespace

// Draws the frame and the fill first, then the mark of the given index over them; an index without
// a mark gives the empty box.
wxImage VReportTemplateTree::MakeIcon(int index)
{
    const int n = ICON_SIZE;
    wxImage image(n, n);
    // Frame around a light fill that runs from the top left corner to white.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            if (x == 0 || y == 0 || x == n - 1 || y == n - 1)
            {
                image.SetRGB(x, y, 0x1C, 0x51, 0x80);
                continue;
            }
            // Runs from 0 at pixel (1, 1) to 1 at (n - 2, n - 2), so a channel starting at 220
            // passes 238 halfway and ends at 255. The added 0.5 rounds to nearest. A size of 3
            // would divide by zero.
            const double t = static_cast<double>(x - 1 + y - 1) / (2 * (n - 3));
            auto mix = [t](int from) { return static_cast<unsigned char>(from + (255 - from) * t + 0.5); };
            image.SetRGB(x, y, mix(0xDC), mix(0xDC), mix(0xD7));
        }
    // The arms stop short of the frame and cross at n / 2: with n = 13 they cover pixels 3 to 9
    // around 6. Without the vertical arm the mark is a minus.
    auto plus = [&](unsigned char grey, bool vertical)
    {
        for (int i = 3; i <= n - 4; ++i)
        {
            image.SetRGB(i, n / 2, grey, grey, grey);
            if (vertical)
                image.SetRGB(n / 2, i, grey, grey, grey);
        }
    };
    switch (index)
    {
    case ICON_GROUP_COLLAPSED:
        plus(0, true);
        break;
    case ICON_GROUP_EXPANDED:
        plus(0, false);
        break;
    case ICON_UNUSED:
        plus(0xC0, true);
        break;
    case ICON_CHECKED:
    {
        // A tick two pixels thick: down to the lowest point, then up right.
        static const int tick[][2] = {{3, 6}, {4, 7}, {5, 8}, {6, 7}, {7, 6}, {8, 5}, {9, 4}};
        // These points are fixed, columns 3 to 9 and rows 3 to 8, and do not scale with ICON_SIZE;
        // another size needs other points.
        for (const auto& p : tick)
        {
            image.SetRGB(p[0], p[1], 0x21, 0xA1, 0x21);
            image.SetRGB(p[0], p[1] - 1, 0x21, 0xA1, 0x21);
        }
        break;
    }
    default: // the empty box
        break;
    }
    return image;
}

// Required by the dynamic class macro, which creates objects without arguments. No icons are made
// on this path.
VReportTemplateTree::VReportTemplateTree() = default;

VReportTemplateTree::VReportTemplateTree(wxWindow* parent, wxWindowID id)
    : VTree(parent, id, REPORT_TREE_ROOT_TEXT, wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT)
{
    MakeImages();
}

VReportTemplateTree::~VReportTemplateTree()
{
    // The items outlive this part of the object (the base deletes them):
    // they must not draw with the image list about to go.
    if (GetHandle() != nullptr)
        SetImageList(nullptr);
}

void VReportTemplateTree::MakeImages()
{
    images.Create(ICON_SIZE, ICON_SIZE, false, 5);
    // Added in the order of the constants, because items name their icon by its position in the
    // list. The constants must therefore start at 0 and run without gaps.
    for (int i = ICON_GROUP_COLLAPSED; i <= ICON_CHECKED; ++i)
        images.Add(wxBitmap(MakeIcon(i)));
    // SetImageList leaves ownership with this object, unlike AssignImageList, which is why the
    // destructor has to detach the list.
    SetImageList(&images);
}

// Replaces the whole content, ticks included. A file that fails to load is logged and left out
// while the others go on loading.
void VReportTemplateTree::LoadTemplates(const wxString& folderA, const wxString& folderB,
                                        const wxString& filter, int mode)
{
    this->folderA = folderA;
    this->folderB = folderB;
    // One redraw for the whole load instead of one per item.
    wxWindowUpdateLocker frozen(this);
    DeleteAllItems();
    // The old identifier died with the items. The name sets are emptied too, or a reload would
    // report every template as a duplicate of itself.
    root = wxTreeItemId();
    names.clear();
    shortNames.clear();

    wxArrayString files;
    CollectReportTemplateFiles(folderA, files);
    CollectReportTemplateFiles(folderB, files);

    templates.clear();
    root = AddRoot(REPORT_TREE_ROOT_TEXT);

    for (const wxString& file : files)
    {
        auto report = std::make_shared<VXMLReportBuilder>(mode != 0);
        try
        {
            report->LoadTemplate(file.ToStdWstring());
        }
        catch (const VException& e)
        {
            VLogMessage(1) << e.GetFullText();
            wxSetCursor(wxNullCursor);
            continue;
        }
        catch (const std::exception& e)
        {
            VLogMessage(1) << ToWide(e.what());
            wxSetCursor(wxNullCursor);
            continue;
        }
        // Keeps every template that loaded, including those the filter below leaves out of the
        // tree.
        templates.push_back(std::move(report));
    }

    // Folder A's template before folder B's where group and name agree.
    std::stable_sort(templates.begin(), templates.end(),
                     [](const std::shared_ptr<VXMLReportBuilder>& a,
                        const std::shared_ptr<VXMLReportBuilder>& b)
                     {
                         if (a->GetGroup() != b->GetGroup())
                             return a->GetGroup() < b->GetGroup();
                         return a->GetName() < b->GetName();
                     });

    // A copy of the current global locale. It must live as long as the facet reference taken from
    // it.
    const std::locale global;
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(global);
    const std::wstring wanted = UpperReportFilter(filter.ToStdWstring(), ctype);
    // Both sides are in upper case and a part is enough: the filter "abc" keeps a template whose
    // filter text is "x_Abc". An empty filter keeps all.
    for (const auto& report : templates)
        if (wanted.empty() ||
            UpperReportFilter(report->GetFilter(), ctype).find(wanted) != std::wstring::npos)
            AddTemplate(report);
}

// Finds the group by its text or appends it, then appends the template beneath. Items come in call
// order, so the sort in LoadTemplates decides the order shown. It also works on an empty tree, as
// the root is made on demand.
void VReportTemplateTree::AddTemplate(const std::shared_ptr<VXMLReportBuilder>& report)
{
    if (!report)
        ThrowNullPointer(__FILE__, __LINE__);
    if (!root.IsOk())
        root = AddRoot(REPORT_TREE_ROOT_TEXT);
    const wxString groupText = report->GetGroup();
    wxTreeItemId group;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = GetFirstChild(root, cookie); item.IsOk();
         item = GetNextChild(root, cookie))
        if (GetItemText(item) == groupText)
        {
            group = item;
            break;
        }
    if (!group.IsOk())
        group = AppendItem(root, groupText, ICON_GROUP_COLLAPSED, ICON_GROUP_COLLAPSED);

    // The tree owns the item data and deletes it with the item; the builder lives on while another
    // shared pointer holds it.
    AppendItem(group, report->GetName(), ICON_UNCHECKED, ICON_UNCHECKED,
               new VTreeItemReport(report));

    // A repeated name is only logged, and both templates stay in the tree. Templates dropped by
    // the filter never get here, so they are not compared.
    if (!names.insert(report->GetName()).second)
        VLogMessage(1) << L"Дублируются названия отчетных форм: " << report->GetName() << L" ("
                       << report->GetTemplateFile() << L")";
    if (!shortNames.insert(report->GetShortName()).second)
        VLogMessage(1) << L"Дублируются короткие названия отчетных форм: "
                       << report->GetShortName() << L" (" << report->GetTemplateFile() << L")";
}

// Returns only items whose data is a VTreeItemReport, which lets the callers use static_cast
// without a null check. Each level needs its own cookie, since the inner walk would otherwise
// upset the outer one.
std::vector<wxTreeItemId> VReportTemplateTree::TemplateItems() const
{
    std::vector<wxTreeItemId> items;
    if (!root.IsOk())
        return items;
    wxTreeItemIdValue groups;
    for (wxTreeItemId group = GetFirstChild(root, groups); group.IsOk();
         group = GetNextChild(root, groups))
    {
        wxTreeItemIdValue children;
        for (wxTreeItemId item = GetFirstChild(group, children); item.IsOk();
             item = GetNextChild(group, children))
            if (dynamic_cast<VTreeItemReport*>(GetItemData(item)) != nullptr)
                items.push_back(item);
    }
    return items;
}

std::vector<std::shared_ptr<VXMLReportBuilder>> VReportTemplateTree::GetCheckedTemplates() const
{
    std::vector<std::shared_ptr<VXMLReportBuilder>> checked;
    for (const wxTreeItemId& item : TemplateItems())
    {
        const auto* data = static_cast<VTreeItemReport*>(GetItemData(item));
        if (data->checked)
            checked.push_back(data->report);
    }
    return checked;
}

// Stops at the first tick and builds no list of builders, as the dialog asks repeatedly.
bool VReportTemplateTree::HasCheckedTemplates() const
{
    for (const wxTreeItemId& item : TemplateItems())
        if (static_cast<VTreeItemReport*>(GetItemData(item))->checked)
            return true;
    return false;
}

// Two templates go by order number first, so 2 precedes 10 whatever their names; equal numbers, or
// a group on either side, fall back to the text. Comparing instead of subtracting avoids overflow.
int VReportTemplateTree::OnCompareItems(const wxTreeItemId& first, const wxTreeItemId& second)
{
    const auto* a = dynamic_cast<VTreeItemReport*>(GetItemData(first));
    const auto* b = dynamic_cast<VTreeItemReport*>(GetItemData(second));
    if (a != nullptr && b != nullptr)
    {
        const int32_t orderA = a->report->GetOrder();
        const int32_t orderB = b->report->GetOrder();
        if (orderA != orderB)
            return orderA < orderB ? -1 : 1;
    }
    return ReportItemTextOrder(GetItemText(first), GetItemText(second));
}

void VReportTemplateTree::OnItemExpanded(wxTreeEvent& event)
{
    // Both states get the same image, so the icon does not change with the selection.
    SetItemImage(event.GetItem(), ICON_GROUP_EXPANDED, wxTreeItemIcon_Normal);
    SetItemImage(event.GetItem(), ICON_GROUP_EXPANDED, wxTreeItemIcon_Selected);
}

void VReportTemplateTree::OnItemCollapsed(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    SetItemImage(item, ICON_GROUP_COLLAPSED, wxTreeItemIcon_Normal);
    SetItemImage(item, ICON_GROUP_COLLAPSED, wxTreeItemIcon_Selected);
    // A selection hidden inside the collapsed group would stay the current
    // one without the operator seeing it: it goes.
    const wxTreeItemId selected = GetSelection();
    if (!selected.IsOk())
        return;
    // Climbs from the selected item to the root. Meeting the collapsed item on the way means the
    // selection lies inside it; a selection in another group is left alone.
    for (wxTreeItemId at = selected; at.IsOk(); at = GetItemParent(at))
        if (at == item)
        {
            UnselectAll();
            return;
        }
}

// Counts the ancestors to tell the levels apart: 1 is a group, 2 a template. A template's icon
// flips its tick, while a click on its label only selects it. For a group only the icon acts, and
// the click is not passed on to the control. Clicks beside the items are consumed as well.
void VReportTemplateTree::OnLeftDown(wxMouseEvent& event)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    if (!item.IsOk())
        return;
    int ancestors = 0;
    for (wxTreeItemId at = GetItemParent(item); at.IsOk(); at = GetItemParent(at))
        ++ancestors;
    if (ancestors == 2)
    {
        auto* data = dynamic_cast<VTreeItemReport*>(GetItemData(item));
        if (data != nullptr && (flags & wxTREE_HITTEST_ONITEMICON) != 0)
        {
            data->checked = !data->checked;
            const int image = data->checked ? ICON_CHECKED : ICON_UNCHECKED;
            // Set for both states, because the click that ticks an item also selects it.
            SetItemImage(item, image, wxTreeItemIcon_Normal);
            SetItemImage(item, image, wxTreeItemIcon_Selected);
        }
        // The control selects the item as for any click.
        event.Skip();
    }
    else if (ancestors == 1 && (flags & wxTREE_HITTEST_ONITEMICON) != 0)
    {
        if (IsExpanded(item))
            Collapse(item);
        else
            Expand(item);
    }
}

void VReportTemplateTree::OnLeftDoubleClick(wxMouseEvent&)
{
    // Consumed: a double click neither expands nor collapses.
}

void VReportTemplateTree::OnSelectionChanging(wxTreeEvent& event)
{
    // Groups are not selectable, by mouse or keyboard.
    const wxTreeItemId item = event.GetItem();
    // Having children marks a group: AddTemplate creates a group together with its first template,
    // so none stays empty.
    if (item.IsOk() && GetChildrenCount(item, true) > 0)
        event.Veto();
}

void VReportTemplateTree::OnSelectionChanged(wxTreeEvent& event)
{
    const wxTreeItemId item = event.GetItem();
    // An event without a template item leaves the remembered template as it was.
    if (item.IsOk())
        if (auto* data = dynamic_cast<VTreeItemReport*>(GetItemData(item)))
            current = data->report;
    // The dialog around shows the template's parameters.
    event.Skip();
}
