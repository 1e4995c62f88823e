/*
 * Drives the comment dialog against a real measurement file in a temporary folder, once where
 * saving succeeds and once where the file can't be written. Each test fills the text control,
 * clicks OK and then looks at the outcome: in the file itself and in a second dialog after a save,
 * or in the still open dialog after a failure.
 */
#include "uilib/dialogs/comment_dialog.h"

#include "uilib/tests/dialogs/ride_file.h"
#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

TEST(CommentDialog, WritesTheCommentIntoTheFile)
{
    dlgtest::DefaultProgramOptions();
    TempFolder dir;
    const std::wstring path = dir.WFile("ride.o5f");
    dlgtest::WriteRideFile(path, dlgtest::AbsCoords(1000, 2000, 100));
    {
        VCommentDialog dialog(nullptr, VFileName(path));
        EXPECT_EQ(dialog.GetText()->GetValue(), L"");
        // Cyrillic letters and guillemets make the later comparisons cover non-ASCII text as well.
        dialog.GetText()->SetValue(L"Проезд 12 км: «туман»");
        dialog.Show();
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    }
    VDataSet reopened;
    reopened.OpenFile(VFileName(path), 1);
    ASSERT_TRUE(reopened.Load(8)) << reopened.message;
    EXPECT_EQ(reopened.comment.GetText(), L"Проезд 12 км: «туман»");

    // The dialog shows the stored comment next time.
    VCommentDialog again(nullptr, VFileName(path));
    EXPECT_EQ(again.GetText()->GetValue(), L"Проезд 12 км: «туман»");
}

TEST(CommentDialog, ReadOnlyFileKeepsTheDialogOpen)
{
    dlgtest::DefaultProgramOptions();
    TempFolder dir;
    const std::wstring path = dir.WFile("ride.o5f");
    dlgtest::WriteRideFile(path, dlgtest::AbsCoords(1000, 2000, 100));
    // Read-only even for the superuser the tests may run as: the immutable
    // attribute, taken off again at the end.
    struct ImmutableCommentFile
    {
        std::string path;
        // Stays false until chattr has succeeded, so a skipped or non-root run never tries to
        // remove the attribute. The guard is declared after dir and is therefore destroyed first,
        // while the folder object still exists.
        bool set = false;
        ~ImmutableCommentFile()
        {
            if (set)
            {
                EXPECT_EQ(std::system(("chattr -i '" + path + "'").c_str()), 0);
            }
        }
    } guard{dir.File("ride.o5f")};
    std::filesystem::permissions(guard.path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    // Mode bits alone stop an ordinary user, but root bypasses them and needs the attribute too.
    if (::getuid() == 0)
    {
        guard.set = std::system(("chattr +i '" + guard.path + "' 2>/dev/null").c_str()) == 0;
        if (!guard.set)
            GTEST_SKIP() << "no way to make the file read-only for the superuser here";
    }
    VCommentDialog dialog(nullptr, VFileName(path));
    dialog.GetText()->SetValue(L"не потерять");
    dialog.Show();
    {
        // The script must exist before the click, because the error box comes up while OK is being
        // handled.
        uitest::VDialogScript script({wxID_OK});
        ASSERT_TRUE(uitest::Click(&dialog, wxID_OK));
        ASSERT_EQ(script.shown.size(), 1u);
        EXPECT_NE(script.shown[0].message.find(L"Не удалось открыть файл для записи"), std::wstring::npos)
            << wxString(script.shown[0].message);
    }
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_EQ(dialog.GetText()->GetValue(), L"не потерять");
}
