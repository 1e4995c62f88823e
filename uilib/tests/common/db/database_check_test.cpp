// The helpers that speak to a Firebird server: a program of their own, as a
// process that has loaded the Firebird client cannot run LeakSanitizer.
#include "uilib/common/functions.h"

#include "baselib/version.h"
#include "dblib/ib_service.h"
#include "dblib/tests/db_fixture.h"
#include "uilib/tests/gui_kit.h"

#include <gtest/gtest.h>

#include <wx/msgdlg.h>

#include <boost/algorithm/string.hpp>

using namespace dbtest;

// The script answers the message box with OK and records its caption, style and text, so the test
// runs without an operator. The text is then compared line by line.
TEST(AboutBox, EveryLine)
{
    uitest::VDialogScript dialogs({wxID_OK});
    ShowAboutBox(L"Лавеста");
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].caption, L"О программе");
    // OK alone and no icon.
    EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxYES_NO | wxCANCEL), wxOK);
    EXPECT_EQ(dialogs.shown[0].style & wxICON_MASK, wxICON_NONE);
    std::vector<std::wstring> lines;
    boost::split(lines, dialogs.shown[0].message, boost::is_any_of(L"\n"));
    // Must stop the test on a wrong count, as the lines below are read by fixed index.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], L"Лавеста");
    EXPECT_EQ(lines[1], L"Ревизия " + GetVersionString());
    EXPECT_EQ(lines[2], L"Ветка: " + GetVersionBranch());
    // The rest of this line changes with the build, so only its first 10 characters and the " - "
    // separator are checked.
    EXPECT_EQ(lines[3].substr(0, 10), L"Сборка от ");
    EXPECT_NE(lines[3].find(L" - "), std::wstring::npos);
    // The release number follows the headers, but "3.2" here and "1_81" below are fixed text, so
    // moving to another series of either library means changing the test.
    EXPECT_EQ(lines[4], L"wxWidgets 3.2." + std::to_wstring(wxRELEASE_NUMBER));
    EXPECT_EQ(lines[5].substr(0, 8), L"Cairo 1.");
    EXPECT_EQ(lines[6], L"boost 1_81");
    // The server on the local host's standard port answers with its version
    // or the failure text.
    const std::wstring server = GetServerVersion("127.0.0.1");
    EXPECT_EQ(lines[7], L"Локальный сервер: " + server);
    // Either outcome is accepted, so the test does not need a server on this host.
    EXPECT_TRUE(server == L"не удалось соединиться" || server.find(L"-V") != std::wstring::npos)
        << lines[7].size();
    EXPECT_EQ(lines[8], L"Клиент: " + GetClientVersion());
    EXPECT_NE(GetClientVersion().find(L"3."), std::wstring::npos);
}

// Puts one version number after another into the same database file and checks both the result and
// the message. The accepted range is 1000 to 1395: 999 is refused with an error, 1396 is refused
// without a word, and 1397 is refused with a warning.
TEST(CheckDatabaseStructure, ByVersion)
{
    const ServerInfo& server = TestServer();
    UseServerSettings();
    TempDir dir;
    const std::string path = dir.File("check.fdb");
    CreateDatabase(path, server.host, server.password);
    {
        VIBDatabase db;
        db.Attach(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        db.ExecuteCommand(t, "create table srv_version (version integer)");
        db.CommitTransaction(t);
    }
    struct Case
    {
        int version;
        bool result;
        const wchar_t* message; // none when null
        const wchar_t* caption;
        long icon;
    } cases[] = {
        {999, false, L"База данных устарела и не может быть использована", L"Ошибка", wxICON_ERROR},
        {1000, true, nullptr, nullptr, 0},
        {1395, true, nullptr, nullptr, 0},
        {1396, false, nullptr, nullptr, 0},
        {1397, false,
         L"Используемая база более новая, чем поддерживает программа.\nНеобходимо обновить программу.",
         L"Требуется обновление программы", wxICON_WARNING},
    };
    for (const Case& c : cases)
    {
        VIBDatabase db;
        db.Attach(server.host.c_str(), path.c_str(), "SYSDBA", server.password.c_str(),
                  VIBDatabase::SV_3, true);
        VIBTransaction t;
        db.StartTransaction(t);
        // Keeps the table at one row; on the first turn there is nothing to delete. The commit
        // comes before the check, so that the check finds the new version stored.
        db.ExecuteCommand(t, "delete from srv_version");
        const std::string insert = "insert into srv_version values (" + std::to_string(c.version) + ")";
        db.ExecuteCommand(t, insert.c_str());
        db.CommitTransaction(t);

        uitest::VDialogScript dialogs;
        // An answer is prepared only where a box is due; in the other cases the list of shown
        // boxes must stay empty.
        if (c.message)
            dialogs.Answer(wxID_OK);
        EXPECT_EQ(CheckDatabaseStructure(db), c.result) << c.version;
        if (!c.message)
        {
            EXPECT_TRUE(dialogs.shown.empty()) << c.version;
            continue;
        }
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.version;
        EXPECT_EQ(dialogs.shown[0].message, c.message);
        EXPECT_EQ(dialogs.shown[0].caption, c.caption);
        EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxICON_MASK), wxOK | c.icon);
    }

    // Never attached, so the check has to report the missing connection instead of reading a
    // version.
    VIBDatabase disconnected;
    uitest::VDialogScript dialogs({wxID_OK});
    EXPECT_FALSE(CheckDatabaseStructure(disconnected));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].message, L"Отсутствует соединение с базой версии 3");
    EXPECT_EQ(dialogs.shown[0].caption, L"Ошибка");
    EXPECT_EQ(dialogs.shown[0].style & (wxOK | wxICON_MASK), wxOK | wxICON_ERROR);
}
