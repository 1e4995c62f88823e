/*
 * Checks that LoadDatabaseLogin overlays the process-wide IB settings with the values a login file
 * names, and that the password stays out of the log. One file goes through three states in turn:
 * absent, private to its owner, and readable by others.
 */
#include "rt/shell/database_login.h"
#include "rt_test_util.h"

#include "dblib/ib_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

TEST(DatabaseLogin, FileReplacesTheDefaultsItNames)
{
    rttest::TempDir dir;
    // A copy, not a reference: the loads below change the settings, and the last line puts these
    // back for later tests.
    const VIBSettings defaults = GetIBSettings();
    // Absent: the defaults stay.
    EXPECT_TRUE(LoadDatabaseLogin(dir.WFile(".dblogin")));
    EXPECT_EQ(GetIBSettings().stationLogin, defaults.stationLogin);

    rttest::WriteAll(dir.File(".dblogin"), "StationUser=CAR7\r\nStationPassword=s3cret-pass\r\n");
    // Replaces the whole mode, so the umask cannot leave a read bit for others that would bring
    // the warning early.
    std::filesystem::permissions(dir.File(".dblogin"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_write);
    {
        rttest::LogMark mark;
        EXPECT_TRUE(LoadDatabaseLogin(dir.WFile(".dblogin")));
        EXPECT_EQ(GetIBSettings().stationLogin, "CAR7");
        EXPECT_EQ(GetIBSettings().stationPassword, "s3cret-pass");
        // The file does not name this setting, so it keeps its default.
        EXPECT_EQ(GetIBSettings().serviceUser, defaults.serviceUser);
        for (const auto& [level, text] : mark.Since())
            EXPECT_EQ(text.find(L"s3cret"), std::wstring::npos) << text;
        EXPECT_FALSE(mark.Holds(L"доступен другим пользователям", 2));
    }
    // Readable by others: taken, with a warning that never shows the password.
    std::filesystem::permissions(dir.File(".dblogin"), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    {
        rttest::LogMark mark;
        EXPECT_TRUE(LoadDatabaseLogin(dir.WFile(".dblogin")));
        EXPECT_TRUE(mark.Holds(L"Файл паролей доступен другим пользователям: ", 2));
        for (const auto& [level, text] : mark.Since())
            EXPECT_EQ(text.find(L"s3cret"), std::wstring::npos) << text;
    }
    SetIBSettings(defaults);
}
