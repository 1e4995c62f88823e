/*
 * Tests the template tree from loading and filtering through mouse, keyboard and ticks to the
 * drawn icons. The helpers reduce state to plain strings and vectors: the tree becomes one line of
 * text, and the log records added after a remembered count become a list of errors. Clicks are
 * mouse events built by hand and sent to the tree at points found by hit testing, so the items
 * concerned must be on show. The last test needs neither a frame nor template files.
 */
#include "uilib/reports/report_template_tree.h"

#include "baselib/log.h"
#include "baselib/tests/temp_folder.h"
#include "reports/xml_report_builder.h"
#include "uilib/tests/gui_kit.h"
#include "uilib/tests/reports/report_template_files.h"

#include <gtest/gtest.h>

#include <wx/frame.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{
// The log lines at level 1 written since 'from' records.
std::vector<std::wstring> ReportTreeErrorsSince(size_t from)
{
    // The log is shared by the whole process, so a caller notes the record count before its action
    // and passes it in; earlier records are then left out.
    std::vector<std::wstring> lines;
    VLog& log = VLog::Instance();
    for (size_t i = from; i < log.GetRecordCount(); ++i)
        if (log.GetRecord(i).GetLevel() == 1)
            lines.push_back(log.GetRecord(i).GetText());
    return lines;
}

// "group: name, name | group: name" over the visible tree.
std::string ReportTreeShape(const VReportTemplateTree& tree)
{
    std::string shape;
    const wxTreeItemId root = tree.GetRootItem();
    // Each level of the walk needs its own cookie, since the inner loop would otherwise overwrite
    // the outer loop's position.
    wxTreeItemIdValue groups;
    for (wxTreeItemId g = tree.GetFirstChild(root, groups); g.IsOk(); g = tree.GetNextChild(root, groups))
    {
        if (!shape.empty())
            shape += " | ";
        shape += tree.GetItemText(g).utf8_string() + ":";
        wxTreeItemIdValue items;
        for (wxTreeItemId i = tree.GetFirstChild(g, items); i.IsOk(); i = tree.GetNextChild(g, items))
            shape += " " + tree.GetItemText(i).utf8_string();
    }
    return shape;
}

// Walks the tree with an explicit stack. The last child pushed is looked at first, so of two
// siblings with the same text the lower one is returned. An invalid id means that nothing matched.
wxTreeItemId ReportTreeFind(const VReportTemplateTree& tree, const wxString& text)
{
    std::vector<wxTreeItemId> pending{tree.GetRootItem()};
    while (!pending.empty())
    {
        const wxTreeItemId item = pending.back();
        pending.pop_back();
        if (item != tree.GetRootItem() && tree.GetItemText(item) == text)
            return item;
        wxTreeItemIdValue cookie;
        for (wxTreeItemId c = tree.GetFirstChild(item, cookie); c.IsOk(); c = tree.GetNextChild(item, cookie))
            pending.push_back(c);
    }
    return {};
}

// Keeps the order of the input, so comparing the result with a literal list checks the order as
// well.
std::vector<std::wstring> ReportTreeNames(const std::vector<std::shared_ptr<VXMLReportBuilder>>& reports)
{
    std::vector<std::wstring> names;
    for (const auto& r : reports)
        names.push_back(r->GetName());
    return names;
}

// Mouse clicks as the control receives them, on the icon or on the text of
// a shown item.
void ReportTreeClick(VReportTemplateTree& tree, const wxTreeItemId& item, bool onIcon,
                     wxEventType type = wxEVT_LEFT_DOWN)
{
    wxRect rect;
    // Fails for an item that is not visible, such as a template in a collapsed group, so open the
    // group before clicking its children.
    ASSERT_TRUE(tree.GetBoundingRect(item, rect, false));
    // The middle of the icon's or the text's columns along the item's line.
    const int y = rect.y + rect.height / 2;
    // The icon's and text's positions depend on indent and font, so the line is probed pixel by
    // pixel. If the icon answers from x = 20 to x = 35, the click lands at 27.
    int first = -1, last = -1;
    for (int x = 0; x < tree.GetClientSize().x; ++x)
    {
        int flags = 0;
        if (tree.HitTest(wxPoint(x, y), flags) == item &&
            (flags & (onIcon ? wxTREE_HITTEST_ONITEMICON : wxTREE_HITTEST_ONITEMLABEL)) != 0)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    // Without this stop a part that was not found would be clicked at x = -1.
    ASSERT_GE(first, 0) << (onIcon ? "no icon" : "no text");
    const wxPoint at((first + last) / 2, y);
    // A left press is followed by its release. Other types, such as the double click, get the null
    // type here, which the loop skips.
    const wxEventType up = type == wxEVT_LEFT_DOWN ? wxEventType(wxEVT_LEFT_UP) : wxEventType(wxEVT_NULL);
    const wxEventType types[] = {type, up};
    for (wxEventType t : types)
    {
        if (t == wxEVT_NULL)
            continue;
        wxMouseEvent mouse(t);
        mouse.SetPosition(at);
        mouse.SetEventObject(&tree);
        // The button counts as held for the press and the double click, and as free for the
        // release.
        mouse.m_leftDown = t != wxEVT_LEFT_UP;
        tree.GetEventHandler()->ProcessEvent(mouse);
    }
}
} // namespace

TEST(ReportTemplateTree, LoadsBothFoldersGroupedAndLogsBadFiles)
{
    namespace fs = std::filesystem;
    TempFolder a, b;
    using uireporttest::WriteTemplate;
    // Two clashes are set up across the folders: "Zeta" is the name in both a.xml and d.xml, and
    // "S" is the short name in both b.xml and e.xml.
    WriteTemplate(a.path / "a.xml", "name=\"Zeta\" group=\"Путь\"");
    WriteTemplate(a.path / "sub" / "b.xml", "name=\"Beta\" group=\"Кривые\" short_name=\"S\"");
    // A leading dot does not hide a template: "Alpha" is expected in the tree. The .txt file after
    // it is left out by its extension, without an error.
    WriteTemplate(a.path / ".hidden.xml", "name=\"Alpha\" group=\"Кривые\"");
    WriteTemplate(a.path / "other.txt", "name=\"NotXml\"");
    uireporttest::WriteBytes(a.path / "bad.xml", "not xml at all");
    // Well-formed XML with the wrong root element, which has to give a different message from the
    // unparsable files.
    uireporttest::WriteBytes(a.path / "noreport.xml", "<?xml version=\"1.0\"?><doc/>");
    // With no encoding declared, XML is read as UTF-8, and these bytes are not valid UTF-8, so
    // parsing has to fail.
    uireporttest::WriteBytes(a.path / "cp1251.xml", "<report name=\"\xcf\xf3\xf2\"/>");
    // A directory link back to the folder: the walk must not go round it.
    fs::create_directory_symlink(a.path, a.path / "sub" / "loop");
    WriteTemplate(b.path / "d.xml", "name=\"Zeta\" group=\"Путь\" short_name=\"Z2\"");
    WriteTemplate(b.path / "e.xml", "name=\"Gamma\" group=\"Кривые\" short_name=\"S\"");

    auto* frame = new wxFrame(nullptr, wxID_ANY, "templates");
    auto* tree = new VReportTemplateTree(frame, wxID_ANY);
    const size_t logged = VLog::Instance().GetRecordCount();
    tree->LoadTemplates(a.Wide(), b.Wide(), "", 1);

    // Both templates named "Zeta" stay in the tree; a duplicate is logged, not dropped. Groups and
    // the templates in them come in alphabetical order.
    EXPECT_EQ(ReportTreeShape(*tree), "Кривые: Alpha Beta Gamma | Путь: Zeta Zeta");
    const std::vector<std::wstring> errors = ReportTreeErrorsSince(logged);
    // Looks for a line that begins with the message and holds the path anywhere after it, so the
    // order in which files are visited does not matter.
    auto logs = [&errors](const std::wstring& start, const std::wstring& path)
    {
        for (const std::wstring& line : errors)
            if (line.rfind(start, 0) == 0 && line.find(path) != std::wstring::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logs(L"Ошибка загрузки XML: ", a.Wide("bad.xml")));
    EXPECT_TRUE(logs(L"Ошибка загрузки XML: ", a.Wide("cp1251.xml")));
    EXPECT_TRUE(logs(L"Файл не является шаблоном ведомости: ", a.Wide("noreport.xml")));
    // The path reported is that of the second folder's file, the one that repeats a name already
    // loaded.
    EXPECT_TRUE(logs(L"Дублируются названия отчетных форм: Zeta (", b.Wide("d.xml") + L")"));
    EXPECT_TRUE(logs(L"Дублируются короткие названия отчетных форм: S (", b.Wide("e.xml") + L")"));
    // Two unparsable files, one wrong root and two duplicates make five. Following the directory
    // link would meet the same templates again and add more.
    EXPECT_EQ(errors.size(), 5u);

    // A new load starts over; two empty folders (one missing) leave the
    // hidden root alone.
    TempFolder empty;
    tree->LoadTemplates(empty.Wide(), empty.Wide("missing"), "", 1);
    ASSERT_TRUE(tree->GetRootItem().IsOk());
    EXPECT_EQ(tree->GetChildrenCount(tree->GetRootItem(), true), 0u);
    frame->Destroy();
    uitest::Pump();
}

TEST(ReportTemplateTree, FilterWithoutRegardToCase)
{
    TempFolder a;
    uireporttest::WriteTemplate(a.path / "s.xml", "name=\"StationRepair\" filter=\"station;repair\"");
    // A template with neither group nor filter: it lands in the "Остальные" group and, in the
    // cases below, is hidden only for "rt".
    uireporttest::WriteTemplate(a.path / "d.xml", "name=\"Default\"");
    uireporttest::WriteTemplate(a.path / "r.xml", "name=\"Ride\" filter=\"main;rt\"");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "filter");
    auto* tree = new VReportTemplateTree(frame, wxID_ANY);
    struct Case
    {
        const char* filter;
        const char* shape;
    };
    // A filter has to equal one part of the semicolon list in any case: "STATION" finds
    // "station;repair", while "database" finds no list and leaves only the template without a
    // filter. An empty filter shows all three.
    const Case cases[] = {
        {"rt", "Остальные: Ride"},
        {"STATION", "Остальные: Default StationRepair"},
        {"Station", "Остальные: Default StationRepair"},
        {"database", "Остальные: Default"},
        {"", "Остальные: Default Ride StationRepair"},
    };
    for (const Case& c : cases)
    {
        // The same tree is loaded again for each case, so items left over from the case before
        // would show in the shape.
        tree->LoadTemplates(a.Wide(), "", c.filter, 0);
        EXPECT_EQ(ReportTreeShape(*tree), c.shape) << c.filter;
    }
    frame->Destroy();
    uitest::Pump();
}

TEST(ReportTemplateTree, ClicksChecksAndSelection)
{
    TempFolder a;
    // The order values run against the names: Alpha has 5 and Beta 2. Loading still puts Alpha
    // first, and only the explicit sort near the end turns them round.
    uireporttest::WriteTemplate(a.path / "1.xml", "name=\"Beta\" group=\"G1\" order=\"2\"");
    uireporttest::WriteTemplate(a.path / "2.xml", "name=\"Alpha\" group=\"G1\" order=\"5\"");
    uireporttest::WriteTemplate(a.path / "3.xml", "name=\"Zeta\" group=\"G2\"");
    auto* frame = new wxFrame(nullptr, wxID_ANY, "clicks", wxDefaultPosition, wxSize(400, 400));
    auto* tree = new VReportTemplateTree(frame, wxID_ANY);
    tree->LoadTemplates(a.Wide(), "", "", 0);
    // Hit testing needs items that have been laid out, so the frame is shown and its events are
    // handled before the first click.
    frame->Show();
    uitest::Pump();

    const wxTreeItemId g1 = ReportTreeFind(*tree, "G1"), g2 = ReportTreeFind(*tree, "G2");
    ASSERT_TRUE(g1.IsOk() && g2.IsOk());
    EXPECT_EQ(tree->GetItemImage(g1), VReportTemplateTree::ICON_GROUP_COLLAPSED);
    // A click on a group's icon opens it, another closes it.
    ReportTreeClick(*tree, g1, true);
    EXPECT_TRUE(tree->IsExpanded(g1));
    EXPECT_EQ(tree->GetItemImage(g1), VReportTemplateTree::ICON_GROUP_EXPANDED);
    // The control keeps its hidden root as the current item of a new tree.
    auto noneSelected = [tree] {
        const wxTreeItemId selected = tree->GetSelection();
        return !selected.IsOk() || selected == tree->GetRootItem();
    };
    EXPECT_TRUE(noneSelected());
    ReportTreeClick(*tree, g2, true);
    ReportTreeClick(*tree, g2, true);
    EXPECT_FALSE(tree->IsExpanded(g2));
    EXPECT_EQ(tree->GetItemImage(g2), VReportTemplateTree::ICON_GROUP_COLLAPSED);
    // The third click leaves G2 open. A double click that toggled would then show as a collapse,
    // and Zeta stays visible for the clicks further down.
    ReportTreeClick(*tree, g2, true);
    // A double click neither opens nor closes; a click on a group's text
    // does not select it.
    ReportTreeClick(*tree, g2, false, wxEVT_LEFT_DCLICK);
    EXPECT_TRUE(tree->IsExpanded(g2));
    ReportTreeClick(*tree, g2, false);
    EXPECT_TRUE(noneSelected());

    const wxTreeItemId alpha = ReportTreeFind(*tree, "Alpha"), beta = ReportTreeFind(*tree, "Beta"),
                       zeta = ReportTreeFind(*tree, "Zeta");
    // The text selects without ticking; the icon ticks and selects.
    ReportTreeClick(*tree, alpha, false);
    EXPECT_EQ(tree->GetSelection(), alpha);
    EXPECT_EQ(tree->GetSelectedTemplate()->GetName(), L"Alpha");
    EXPECT_FALSE(tree->HasCheckedTemplates());
    EXPECT_EQ(tree->GetItemImage(alpha), VReportTemplateTree::ICON_UNCHECKED);
    ReportTreeClick(*tree, zeta, true);
    EXPECT_EQ(tree->GetSelection(), zeta);
    EXPECT_EQ(tree->GetItemImage(zeta), VReportTemplateTree::ICON_CHECKED);
    // The control keeps a separate image for the selected state, so a tick has to update both or
    // it would vanish while the item is selected.
    EXPECT_EQ(tree->GetItemImage(zeta, wxTreeItemIcon_Selected), VReportTemplateTree::ICON_CHECKED);
    ReportTreeClick(*tree, beta, true);
    EXPECT_TRUE(tree->HasCheckedTemplates());
    // Zeta was ticked before Beta, yet Beta comes first: the list follows the tree, not the order
    // of ticking.
    EXPECT_EQ(ReportTreeNames(tree->GetCheckedTemplates()), (std::vector<std::wstring>{L"Beta", L"Zeta"}));
    ReportTreeClick(*tree, beta, true);
    EXPECT_EQ(ReportTreeNames(tree->GetCheckedTemplates()), (std::vector<std::wstring>{L"Zeta"}));
    EXPECT_EQ(tree->GetItemImage(beta), VReportTemplateTree::ICON_UNCHECKED);

    // Groups stay unselectable from the keyboard or the program.
    tree->SelectItem(alpha);
    tree->SetFocus();
    // The key goes straight to the tree's handler, so the result does not depend on the system
    // delivering keyboard input.
    auto press = [tree](int code) {
        wxKeyEvent key(wxEVT_CHAR);
        key.m_keyCode = code;
        key.SetEventObject(tree);
        tree->GetEventHandler()->ProcessEvent(key);
    };
    // Beta is below Alpha here because the tree still has its order from loading.
    press(WXK_DOWN);
    EXPECT_EQ(tree->GetSelection(), beta);
    press(WXK_UP);
    EXPECT_EQ(tree->GetSelection(), alpha);
    press(WXK_UP); // onto the group: refused
    EXPECT_EQ(tree->GetSelection(), alpha);
    tree->SelectItem(g2);
    // Says only that the group was refused, not which item is selected afterwards.
    EXPECT_NE(tree->GetSelection(), g2);

    // Collapsing the group of the selected template leaves nothing selected;
    // the current template stays until the next selection.
    tree->SelectItem(zeta);
    ReportTreeClick(*tree, g2, true);
    EXPECT_FALSE(tree->GetSelection().IsOk());
    EXPECT_EQ(tree->GetSelectedTemplate()->GetName(), L"Zeta");

    // A caller's sort orders templates by their order value, then text.
    tree->SortChildren(g1);
    EXPECT_EQ(ReportTreeShape(*tree), "G1: Beta Alpha | G2: Zeta");
    frame->Destroy();
    uitest::Pump();
}

TEST(ReportTemplateTree, IconsAndRunTimeClass)
{
    struct Case
    {
        int icon;
        // A valid colour means the pixel is marked in exactly that colour, and wxNullColour means
        // it keeps the fill. The checked icon is the exception: its centre must be marked, but the
        // colour is left open.
        wxColour centre, aboveCentre;
    };
    const wxColour black(0, 0, 0), grey(0xC0, 0xC0, 0xC0);
    // The two group icons are told apart by the pixel in row 3 of the middle column, black when
    // collapsed and plain when expanded.
    const Case cases[] = {{VReportTemplateTree::ICON_GROUP_COLLAPSED, black, black},
                          {VReportTemplateTree::ICON_GROUP_EXPANDED, black, wxNullColour},
                          {VReportTemplateTree::ICON_UNUSED, grey, grey},
                          {VReportTemplateTree::ICON_UNCHECKED, wxNullColour, wxNullColour},
                          {VReportTemplateTree::ICON_CHECKED, wxNullColour, wxNullColour}};
    const int n = VReportTemplateTree::ICON_SIZE;
    // One counter carries two checks: a green pixel adds 1 in the checked icon and 1000 in any
    // other. Twelve in the tick give 12 and pass, while a single stray one elsewhere gives 1012
    // and fails the upper bound.
    int greens = 0;
    for (const Case& c : cases)
    {
        const wxImage icon = VReportTemplateTree::MakeIcon(c.icon);
        ASSERT_EQ(icon.GetSize(), wxSize(n, n));
        auto at = [&icon](int x, int y) { return wxColour(icon.GetRed(x, y), icon.GetGreen(x, y), icon.GetBlue(x, y)); };
        EXPECT_EQ(at(0, 0), wxColour(0x1C, 0x51, 0x80)) << c.icon;
        EXPECT_EQ(at(n - 1, n / 2), wxColour(0x1C, 0x51, 0x80)) << c.icon;
        // The inside is shaded, from light grey at the top left to white at the bottom right, so
        // opposite corners are sampled.
        EXPECT_EQ(at(1, 1), wxColour(0xDC, 0xDC, 0xD7)) << c.icon;
        EXPECT_EQ(at(n - 2, n - 2), wxColour(255, 255, 255)) << c.icon;
        // Unmarked pixels are the light fill.
        auto mark = [&](int x, int y) { return at(x, y).Red() < 0xC8 || at(x, y).Red() != at(x, y).Green(); };
        // A pixel counts as marked when its red is below 0xC8 or differs from its green. The grey
        // mark 0xC0 therefore counts, while the fill, with red and green both 0xDC at its darkest
        // sampled corner, does not.
        EXPECT_EQ(mark(n / 2, n / 2), c.centre.IsOk() || c.icon == VReportTemplateTree::ICON_CHECKED) << c.icon;
        if (c.centre.IsOk())
        {
            EXPECT_EQ(at(n / 2, n / 2), c.centre) << c.icon;
        }
        EXPECT_EQ(mark(n / 2, 3), c.aboveCentre.IsOk()) << c.icon;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                if (at(x, y) == wxColour(0x21, 0xA1, 0x21))
                {
                    greens += c.icon == VReportTemplateTree::ICON_CHECKED ? 1 : 1000;
                }
    }
    EXPECT_GT(greens, 5);
    EXPECT_LT(greens, 1000);

    // Creating by name works only while the class is registered with wxWidgets' run-time class
    // information and has a default constructor.
    wxObject* object = wxCreateDynamicObject("VReportTemplateTree");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(wxCLASSINFO(wxTreeCtrl)));
    EXPECT_EQ(dynamic_cast<VReportTemplateTree*>(object)->GetSelectedTemplate(), nullptr);
    // The object was never given a window or a parent, so nothing else will delete it.
    delete object;
}
