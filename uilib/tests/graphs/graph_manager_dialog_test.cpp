/*
 * Runs the graph manager dialog over a folder with one description file and checks which buttons
 * are enabled as the selection in the tree changes. The update of the user interface is forced
 * before the buttons are read. New, Edit and Delete are then clicked with their follow-up dialogs
 * answered by a script, and Delete must remove the file from the disk.
 */
#include "uilib/graphs/graph_manager_dialog.h"

#include "baselib/tests/temp_folder.h"
#include "grlib/graph_description.h"
#include "uilib/graphs/graph_tree.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/button.h>

#include <filesystem>
#include <string>

namespace
{
// Which of the dialog's buttons are enabled after an update of the user
// interface: "1 2 C" and the like.
std::string GraphManagerEnabled(wxDialog& dialog)
{
    // Enabling normally happens in idle time. Forcing the update here, for the dialog and its
    // children, makes the state current before it is read.
    dialog.UpdateWindowUI(wxUPDATE_UI_RECURSE);
    std::string enabled;
    const std::pair<int, const char*> buttons[] = {
        {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {6, "6"}, {wxID_OK, "O"}, {wxID_CANCEL, "C"},
    };
    for (const auto& [id, name] : buttons)
    {
        wxWindow* button = dialog.FindWindow(id);
        EXPECT_NE(dynamic_cast<wxButton*>(button), nullptr) << name;
        if (button != nullptr && button->IsEnabled())
            enabled += enabled.empty() ? name : std::string(" ") + name;
    }
    return enabled;
}
} // namespace

TEST(GraphManagerDialog, ButtonsFollowTheSelectionAndDeleteGoesToTheTree)
{
    TempFolder data;
    const std::filesystem::path user = data.path / "user";
    std::filesystem::create_directories(user);
    VGraphDescription d;
    d.name = L"Уровень";
    d.group = L"G";
    d.filter = L"rt";
    WriteGraphDescription(d, (user / "a.xml").wstring());

    // Made with new because Destroy deletes a dialog; the pump after it at the end lets a delayed
    // deletion run.
    auto* dialog = new VGraphManagerDialog(nullptr, L"rt", (data.path / "none").wstring(),
                                           user.wstring());
    dialog->Show();
    uitest::Pump();
    EXPECT_EQ(GraphManagerEnabled(*dialog), "1 2 C");
    EXPECT_EQ(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK))->GetLabel(), L"ОК");

    // Until a graph is selected, buttons 3 to 6 and OK have nothing to act on and are disabled.
    dialog->GetTree()->SelectGraph(L"G", L"Уровень");
    EXPECT_EQ(GraphManagerEnabled(*dialog), "1 2 3 4 5 6 O C");

    // New and Edit open the setup dialog.
    for (int id : {VGraphManagerDialog::ID_NEW, VGraphManagerDialog::ID_EDIT})
    {
        uitest::VDialogScript script({wxID_CANCEL});
        ASSERT_TRUE(uitest::Click(dialog, id));
        ASSERT_EQ(script.shown.size(), 1u) << id;
        EXPECT_EQ(script.shown[0].caption, L"Свойства графика");
    }
    {
        uitest::VDialogScript script({wxID_YES});
        ASSERT_TRUE(uitest::Click(dialog, VGraphManagerDialog::ID_DELETE));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_EQ(script.shown[0].message, L"Удалить файл графика?");
    }
    EXPECT_FALSE(std::filesystem::exists(user / "a.xml"));
    // Deleting the graph took the selection with it, so the buttons are back in their starting
    // state.
    EXPECT_EQ(GraphManagerEnabled(*dialog), "1 2 C");
    dialog->Destroy();
    uitest::Pump();
}
