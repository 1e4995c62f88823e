// Loading and saving routes on the route page of the start-of-ride dialog
// over a real track database: the question before the route is dropped, the
// file choices and boxes answered by the test kit's script.
#include "rt/shell/start_ride_dialog.h"

#include "rt/tests/shell/shell_test_kit.h"
#include "rt/tests/shell/start_ride_kit.h"

#include "baselib/singleton.h"
#include "calclib/options/detect_options.h"
#include "rt/rt_config.h"
#include "rt/shell/route_file.h"
#include "rt/shell/user_point_dialog.h"
#include "uilib/common/choosers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace
{

// Hands out a reference to the one shared configuration object, so the assignment in SetUp
// replaces the settings for the dialog too, and the tests can read back what the dialog stored.
VRtConfig& RouteConfig()
{
    return VSingleton<VRtConfig>::Instance();
}

// Walks exactly two levels, sections and their points, and puts two blanks before the inner texts.
// Anything deeper would be left out; SubtreeTexts covers trees of unknown depth.
std::vector<std::wstring> RouteTreeTexts(wxTreeCtrl* tree)
{
    std::vector<std::wstring> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
    {
        out.push_back(tree->GetItemText(item).ToStdWstring());
        // The inner walk needs a cookie of its own: sharing the outer one would lose the place
        // among the top-level items.
        wxTreeItemIdValue inner;
        for (wxTreeItemId child = tree->GetFirstChild(item, inner); child.IsOk();
             child = tree->GetNextChild(item, inner))
            out.push_back(L"  " + tree->GetItemText(child).ToStdWstring());
    }
    return out;
}

// Collects the direct children only, in tree order, so that callers can index them and recurse
// without juggling cookies.
std::vector<wxTreeItemId> Children(wxTreeCtrl* tree, const wxTreeItemId& parent)
{
    std::vector<wxTreeItemId> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie))
        out.push_back(c);
    return out;
}

// The texts below an item, two blanks deeper per level.
void SubtreeTexts(wxTreeCtrl* tree, const wxTreeItemId& item, const std::wstring& indent,
                  std::vector<std::wstring>& out)
{
    for (const wxTreeItemId& c : Children(tree, item))
    {
        // The parent goes in before its subtree, so the list reads top to bottom like the fully
        // opened tree.
        out.push_back(indent + tree->GetItemText(c).ToStdWstring());
        SubtreeTexts(tree, c, indent + L"  ", out);
    }
}

// The item at the positions below the root, the top level first.
wxTreeItemId ItemAt(wxTreeCtrl* tree, const std::vector<size_t>& path)
{
    wxTreeItemId item = tree->GetRootItem();
    for (size_t position : path)
    {
        const std::vector<wxTreeItemId> children = Children(tree, item);
        // A position past the last child gives an invalid item, which the caller has to test with
        // IsOk. An empty path gives the root.
        if (position >= children.size())
            return {};
        item = children[position];
    }
    return item;
}

// Gives each test fresh settings and an empty way list. The members outlive the dialog, which is a
// local of the test body and holds the address of the list.
class RoutePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shelltest::ClearConfigFolder();
        // Loading comes after the folder is cleared, so that settings saved by an earlier test do
        // not leak into this one.
        RouteConfig() = VRtConfig::Load((shelltest::ConfigFolder() / ".lavesta").wstring());
        RouteConfig().SetInitialized(true);
        RouteConfig().BuildRoutes = true;
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetInitialized(true);
        options.SetDefaults();
    }
    // The choosers set in a test capture its locals by reference. They must be replaced here,
    // since those locals are gone by now and a later call would use dead references.
    void TearDown() override { SetPathChooser({}); }

    startride::TrackDb track;
    // Nothing here fills the list: the dialog gets its address, and the tests read the entries
    // once the dialog is up.
    VRtWayList ways;
};

TEST_F(RoutePageTest, LoadAsksFirstAndSaveReportsAFolderItCannotWrite)
{
    const std::filesystem::path folder = shelltest::ConfigFolder() / "routes";
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / "r.MCH").wstring();
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    uitest::VDialogScript script;
    // The callback runs while ShowModal below is active, so the script is set up first. It returns
    // a button id, which rules out ASSERT macros inside: they return without a value. Hence the
    // plain EXPECT checks.
    script.Act(
        [&](wxDialog*)
        {
            std::vector<VRtRouteSection> saved;
            // Takes the first way that has both end points and stops adding after it, so the saved
            // route has exactly one section.
            for (const VRtWayEntry& e : ways)
                if (e.wayStart && e.wayEnd && saved.empty())
                    saved.emplace_back(e.way, e.wayStart, e.wayEnd);
            EXPECT_EQ(saved.size(), 1u);
            EXPECT_EQ(SaveRouteFile(file, saved), L"");
            // The route page: its buttons follow the route only there.
            dialog.wayBook->SetSelection(2);
            EXPECT_EQ(dialog.GetStartRideData()->waySelectionMode, 1);
            auto& route = dialog.GetStartRideData()->route;
            // The route is set in the data directly, not through the page. The name is a
            // reference, so the later checks see what the button handlers do to it.
            route = saved;

            // "No" keeps the route; the file chooser is not asked.
            int choices = 0;
            // An empty string stands for a cancelled choice. The counter tells whether the chooser
            // was reached at all.
            SetPathChooser([&](const VPathRequest&) { ++choices; return std::wstring(); });
            // The answer is queued before the click, because the question box opens and closes
            // inside the click.
            script.Answer(wxID_NO);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_LOAD_ROUTE));
            EXPECT_EQ(route.size(), 1u);
            EXPECT_EQ(choices, 0);

            // "Yes" and a cancelled choice leave it empty.
            script.Answer(wxID_YES);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_LOAD_ROUTE));
            EXPECT_TRUE(route.empty());
            EXPECT_EQ(choices, 1);
            EXPECT_FALSE(dialog.saveRouteButton->IsEnabled());

            SetPathChooser([&](const VPathRequest& r)
                           {
                               EXPECT_EQ(r.message, L"Выберите файл MCH");
                               return file;
                           });
            // No answer is queued here: the route is already empty, so there is nothing to ask
            // about and no box is added to the script's list.
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_LOAD_ROUTE));
            EXPECT_EQ(route.size(), 1u);
            // The setting keeps the folder, not the file: after loading routes/r.MCH it names
            // routes.
            EXPECT_EQ(RouteConfig().MCHFilePath.Get(), VFileName(file).GetFolder());
            EXPECT_EQ(RouteTreeTexts(dialog.routeTree),
                      (std::vector<std::wstring>{saved[0].way->GetName(),
                                                 L"  " + saved[0].start->GetText(true),
                                                 L"  " + saved[0].end->GetText(false)}));
            EXPECT_TRUE(dialog.saveRouteButton->IsEnabled());

            // Saving into a missing folder: a box, nothing written, the
            // folder setting unchanged.
            SetPathChooser([&](const VPathRequest&) { return (folder / "no" / "x.MCH").wstring(); });
            script.Answer(wxID_OK);
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_SAVE_ROUTE));
            EXPECT_EQ(RouteConfig().MCHFilePath.Get(), VFileName(file).GetFolder());
            return wxID_CANCEL;
        });
    dialog.ShowModal();
    // The four are the start dialog itself, the question answered "No", the question answered
    // "Yes" and the failed save. The assertion also guards the indexes used below.
    ASSERT_EQ(script.shown.size(), 4u);
    EXPECT_EQ(script.shown[1].message, L"Набранный маршрут будет утерян");
    EXPECT_EQ(script.shown[3].message, L"Не открыть для записи выбранный файл");
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

// The points tree of the loaded ways, and what activating its items adds
// to an empty route.
void CheckPointsTree(VRtStartRideDialog& dialog, const VRtWayList& ways,
                     uitest::VDialogScript& script)
{
    // A failed ASSERT leaves only this function. The calling lambda still returns wxID_CANCEL, so
    // the dialog closes instead of hanging the test.
    wxTreeCtrl* tree = dialog.pointsTree;
    const std::vector<wxTreeItemId> top = Children(tree, tree->GetRootItem());
    EXPECT_EQ(top.size(), ways.size());
    // Finds a way by its id, since its place in the list is not fixed here. An unknown id gives
    // ways.size(), which the ASSERT_LT below turns into a failure before the lists are indexed.
    auto index = [&](int64_t wayId)
    {
        return static_cast<size_t>(std::find_if(ways.begin(), ways.end(),
                                                [&](const VRtWayEntry& e)
                                                { return e.way->wayId == wayId; }) -
                                   ways.begin());
    };
    const size_t a = index(30);
    const size_t g = index(40);
    ASSERT_LT(std::max(a, g), top.size());
    const VRtWayEntry& alpha = ways[a];
    const VRtWayEntry& gamma = ways[g];
    EXPECT_EQ(tree->GetItemText(top[a]), L"11000-1 (Альфа - Бета) 5 км 0 м - 15 км 250 м");
    std::vector<std::wstring> texts;
    SubtreeTexts(tree, top[a], L"", texts);
    // Station points stand in the order start, axis, end, not by coordinate: here the axis at 5 км
    // 50 м comes before the end at 4 км 950 м.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Пользовательская точка",
                                                L"Начало участка: 5 км 0 м",
                                                L"Стрелки",
                                                L"  6 км 100 м: 12 (лев/ш)",
                                                L"  7 км 0 м: N/A (пр/пш)",
                                                L"Станции",
                                                L"  Бета (B7)",
                                                L"    4 км 800 м: Бета (B7) - начало",
                                                L"    5 км 50 м: Бета (B7) - ось",
                                                L"    4 км 950 м: Бета (B7) - конец",
                                                L"Конец участка: 15 км 250 м"}));
    // A way without switches and stations has no groups.
    texts.clear();
    SubtreeTexts(tree, top[g], L"", texts);
    // With both groups absent the way end moves up from position 4 to position 2, which the case
    // {g, 2} below relies on.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Пользовательская точка",
                                                L"Начало участка: 100 км 0 м",
                                                L"Конец участка: 110 км 0 м"}));

    // Each item activated on an empty route: a way item appends the
    // whole way, a point opens a section there, a group does nothing.
    struct Case
    {
        std::vector<size_t> path;
        // Null means that the item must leave the route empty.
        const VRtWayEntry* way;
        // Null together with a given way means that the whole way is expected.
        std::shared_ptr<VWayPoint> start;
    };
    // Paths count from zero at every level. For example {a, 3, 0, 2} goes to the way, its
    // "Станции" group, the first station and that station's third point, the end.
    const Case cases[] = {
        {{a, 1}, &alpha, alpha.wayStart},
        {{a, 2, 1}, &alpha, alpha.switches[1]},
        {{a, 3, 0, 2}, &alpha, alpha.stations[0]->end},
        {{a, 3, 0, 1}, &alpha, alpha.stations[0]->axis},
        {{a, 4}, &alpha, alpha.wayEnd},
        {{g, 2}, &gamma, gamma.wayEnd},
        {{a, 2}, nullptr, nullptr},
        {{a, 3, 0}, nullptr, nullptr},
        {{a}, &alpha, nullptr},
        {{g}, &gamma, nullptr},
    };
    auto& route = dialog.GetStartRideData()->route;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.path));
        // Each case starts from an empty route, so a section left by the previous item cannot
        // affect the result.
        route.clear();
        const wxTreeItemId item = ItemAt(tree, c.path);
        ASSERT_TRUE(item.IsOk());
        wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
        // ProcessEvent runs the handler before it returns, so the route can be checked at once.
        tree->GetEventHandler()->ProcessEvent(event);
        if (!c.way)
        {
            EXPECT_TRUE(route.empty());
            continue;
        }
        ASSERT_EQ(route.size(), 1u);
        EXPECT_EQ(route[0].way, c.way->way);
        if (c.start)
        {
            // Compares pointers: the section must hold the way's own point object, not an equal
            // copy.
            EXPECT_EQ(route[0].start, c.start);
            // An open section still has an end object; only its kind says that no end was chosen.
            EXPECT_EQ(route[0].end->kind, POINT_NOT_GIVEN);
        }
        else
        {
            EXPECT_EQ(route[0].start->coord, c.way->way->range.start);
            EXPECT_EQ(route[0].end->coord, c.way->way->range.end);
            EXPECT_EQ(route[0].end->kind, POINT_WAY_END);
        }
    }

    // The user point item asks for the point; the section gets it.
    route.clear();
    // Queued before the event is sent, because the point dialog runs modally inside the event's
    // handler.
    script.Act(
        [](wxDialog* d)
        {
            auto* points = dynamic_cast<VRtUserPointDialog*>(d);
            EXPECT_NE(points, nullptr);
            if (!points)
                return wxID_CANCEL;
            // A field that is not found is skipped here, and the coordinate check below then
            // fails. The two texts should give VWayCoord(8, 20).
            for (auto [id, text] : {std::pair{VRtUserPointDialog::ID_USER_KM, "8"},
                                    std::pair{VRtUserPointDialog::ID_USER_M, "20"}})
                if (auto* field = dynamic_cast<wxTextCtrl*>(points->FindWindow(id)))
                    field->SetValue(text);
            return wxID_OK;
        });
    wxTreeEvent event(wxEVT_TREE_ITEM_ACTIVATED, tree, ItemAt(tree, {a, 0}));
    tree->GetEventHandler()->ProcessEvent(event);
    EXPECT_EQ(route.size(), 1u);
    if (!route.empty())
    {
        EXPECT_EQ(route[0].start->kind, POINT_USER);
        EXPECT_EQ(route[0].start->coord, VWayCoord(8, 20));
    }
    // The entered point belongs to the section alone. Were the way's own user point changed
    // instead, it would read 8 km 20 m here rather than zero.
    EXPECT_EQ(alpha.userPoint->coord, VWayCoord(0, 0));
}

TEST_F(RoutePageTest, PointsTreeShowsEachWaysPointsAndItsItemsEditTheRoute)
{
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    uitest::VDialogScript script;
    script.Act(
        [&](wxDialog*)
        {
            CheckPointsTree(dialog, ways, script);
            return wxID_CANCEL;
        });
    dialog.ShowModal();
    // The start dialog and the user point dialog. A third entry would mean that one of the other
    // activated items opened a box as well.
    EXPECT_EQ(script.shown.size(), 2u);
}

} // namespace
