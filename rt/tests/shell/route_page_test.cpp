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
#include "uilib/common/choosers.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/treectrl.h>

namespace
{

VRtConfig& RouteConfig()
{
    return VSingleton<VRtConfig>::Instance();
}

std::vector<std::wstring> RouteTreeTexts(wxTreeCtrl* tree)
{
    std::vector<std::wstring> out;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId item = tree->GetFirstChild(tree->GetRootItem(), cookie); item.IsOk();
         item = tree->GetNextChild(tree->GetRootItem(), cookie))
    {
        out.push_back(tree->GetItemText(item).ToStdWstring());
        wxTreeItemIdValue inner;
        for (wxTreeItemId child = tree->GetFirstChild(item, inner); child.IsOk();
             child = tree->GetNextChild(item, inner))
            out.push_back(L"  " + tree->GetItemText(child).ToStdWstring());
    }
    return out;
}

class RoutePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shelltest::ClearConfigFolder();
        RouteConfig() = VRtConfig::Load((shelltest::ConfigFolder() / ".lavesta").wstring());
        RouteConfig().SetInitialized(true);
        RouteConfig().BuildRoutes = true;
        VDetectOptions& options = VSingleton<VDetectOptions>::Instance();
        options.SetInitialized(true);
        options.SetDefaults();
    }
    void TearDown() override { SetPathChooser({}); }

    startride::TrackDb track;
    VRtWayList ways;
};

TEST_F(RoutePageTest, LoadAsksFirstAndSaveReportsAFolderItCannotWrite)
{
    const std::filesystem::path folder = shelltest::ConfigFolder() / "routes";
    std::filesystem::create_directories(folder);
    const std::wstring file = (folder / "r.MCH").wstring();
    VRtStartRideDialog dialog(nullptr, track.db, &ways, false);
    uitest::VDialogScript script;
    script.Act(
        [&](wxDialog*)
        {
            std::vector<VRtRouteSection> saved;
            for (const VRtWayEntry& e : ways)
                if (e.wayStart && e.wayEnd && saved.empty())
                    saved.emplace_back(e.way, e.wayStart, e.wayEnd);
            EXPECT_EQ(saved.size(), 1u);
            EXPECT_EQ(SaveRouteFile(file, saved), L"");
            // The route page: its buttons follow the route only there.
            dialog.wayBook->SetSelection(2);
            EXPECT_EQ(dialog.GetStartRideData()->waySelectionMode, 1);
            auto& route = dialog.GetStartRideData()->route;
            route = saved;

            // "No" keeps the route; the file chooser is not asked.
            int choices = 0;
            SetPathChooser([&](const VPathRequest&) { ++choices; return std::wstring(); });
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
            EXPECT_TRUE(uitest::Click(&dialog, VRtStartRideDialog::ID_LOAD_ROUTE));
            EXPECT_EQ(route.size(), 1u);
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
    ASSERT_EQ(script.shown.size(), 4u);
    EXPECT_EQ(script.shown[1].message, L"Набранный маршрут будет утерян");
    EXPECT_EQ(script.shown[3].message, L"Не открыть для записи выбранный файл");
    EXPECT_FALSE(std::filesystem::exists(folder / "no"));
}

} // namespace
