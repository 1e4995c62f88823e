/*
 * Checks which files VLogViewer::ArchiveLogs puts into a zip, with what contents, and how the
 * viewer's menu leads to it. The tests work on real files: VArchiveFolders empties the log and
 * configuration folders that VFolders names, WriteAged fills them with files of a chosen age, and
 * ListZip reads the finished archive back through python3, so that the reader shares no code with
 * the writer. The folders, VLog::Instance and the path chooser belong to the whole process, so a
 * test has to put back what it changed before it ends.
 */
#include "uilib/log/log_viewer.h"

#include "baselib/folders.h"
#include "baselib/log.h"
#include "baselib/tests/log_capture.h"
#include "baselib/text.h"
#include "calclib/tests/test_profile.h"
#include "uilib/common/choosers.h"
#include "uilib/tests/gui_kit.h"

#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cwctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace
{
namespace fs = std::filesystem;

fs::path LogFolder()
{
    return fs::path(ToNarrow(VFolders::Instance().GetLogFolder().GetFullPath()));
}
fs::path ConfigFolder()
{
    return fs::path(ToNarrow(VFolders::Instance().GetConfigFolder().GetFullPath()));
}

// A file with its last write time the given age before now.
void WriteAged(const fs::path& file, const std::string& bytes, std::chrono::seconds age)
{
    testprofile::WriteFile(file, bytes);
    // Set after the write, which would itself move the time to now. The clock is the file system's
    // own, so no conversion between clocks shifts the age.
    fs::last_write_time(file, fs::file_time_type::clock::now() - age);
}

struct VZipEntry
{
    // Bit 11 of the entry's general purpose flags, which marks its name as UTF-8.
    bool utf8Flag = false;
    std::string bytes;
};

// The archive as python3's zipfile reads it: entry name to flag and bytes.
std::map<std::string, VZipEntry> ListZip(const fs::path& zip)
{
    const fs::path out = zip.string() + ".list";
    // Prints one line per entry: name, flag and contents, parted by tabs. Name and contents go as
    // hex, so that tabs, line ends or Cyrillic in them cannot break the line apart; "log/" is
    // written as 6c6f672f. Reading an entry also checks its CRC, so a damaged one ends the script
    // with an error.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "with open(sys.argv[2], 'w') as o:\n"
        "    for i in z.infolist():\n"
        "        o.write('%s\\t%d\\t%s\\n' % (i.filename.encode().hex(), "
        "(i.flag_bits >> 11) & 1, z.read(i).hex()))\n";
    const fs::path py = zip.string() + ".py";
    testprofile::WriteFile(py, script);
    // Spawned, not forked: copying this process's sanitizer mappings is slow.
    std::string args[] = {"python3", py.string(), zip.string(), out.string()};
    // The spawn call wants writable, null-terminated strings and a null pointer after the last;
    // the strings in args own the memory and have to outlive the call.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    std::map<std::string, VZipEntry> entries;
    pid_t child = 0;
    int status = -1;
    // posix_spawnp returns an error number rather than -1, hence the comparison with 0. The order
    // matters: waitpid needs a started child, and WEXITSTATUS has a meaning only after WIFEXITED.
    if (posix_spawnp(&child, "python3", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        // Marks the test as failed but lets it run on with an empty map, as ASSERT cannot be used
        // in a function that returns a value.
        ADD_FAILURE() << "python3 zipfile cannot read " << zip;
        return entries;
    }
    auto unhex = [](const std::string& hex)
    {
        std::string bytes;
        // Two digits make one byte, so "6c6f" gives "lo"; an empty field gives an empty string.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    };
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream fields(line);
        std::string name, flag, bytes;
        std::getline(fields, name, '\t');
        std::getline(fields, flag, '\t');
        // A directory entry has nothing after the second tab: this read then fails and leaves
        // bytes empty.
        std::getline(fields, bytes, '\t');
        entries[unhex(name)] = {flag == "1", unhex(bytes)};
    }
    fs::remove(out);
    fs::remove(py);
    return entries;
}

// Names alone, so that a test can compare the whole list at once and an unexpected extra entry
// fails as well as a missing one.
std::set<std::string> Names(const std::map<std::string, VZipEntry>& entries)
{
    std::set<std::string> names;
    for (const auto& [name, entry] : entries)
        names.insert(name);
    return names;
}

// Fresh log and configuration folders for one test.
struct VArchiveFolders
{
    VArchiveFolders()
    {
        // Whatever an earlier test left would otherwise turn up in the archive and break the exact
        // comparison of names.
        fs::remove_all(LogFolder());
        fs::remove_all(ConfigFolder());
        fs::create_directories(LogFolder());
        fs::create_directories(ConfigFolder());
        out = testprofile::MakeTempFolder("archive");
    }
    // Runs also when an ASSERT leaves the test early, so a failed test does not pass its files on
    // to the next.
    ~VArchiveFolders()
    {
        // Empty, as other tests may expect the folders to be there.
        fs::remove_all(LogFolder());
        fs::remove_all(ConfigFolder());
        fs::create_directories(LogFolder());
        fs::create_directories(ConfigFolder());
        fs::remove_all(out);
    }
    fs::path out;
};
} // namespace

TEST(LogArchive, SelectsLogsByAgeAndEveryConfigurationFile)
{
    VArchiveFolders folders;
    using std::chrono::hours;
    const auto day = hours(24);
    WriteAged(LogFolder() / "hour.log", "час назад\r\n", hours(1));
    WriteAged(LogFolder() / "Журнал заезда.log", "кириллица\r\n", hours(2));
    // A file exactly as old as the limit falls outside it: by the time the archive is made,
    // day.log is slightly more than 24 hours old, so the 1 day case leaves it out and the 7 day
    // case takes it. week.log and year.log do the same at 7 and 365 days.
    WriteAged(LogFolder() / "day.log", "ровно сутки\r\n", day);
    WriteAged(LogFolder() / "days3.log", "три дня\r\n", 3 * day);
    WriteAged(LogFolder() / "week.log", "ровно неделя\r\n", 7 * day);
    WriteAged(LogFolder() / "days30.log", "месяц\r\n", 30 * day);
    WriteAged(LogFolder() / "year.log", "ровно год\r\n", 365 * day);
    WriteAged(LogFolder() / "days400.log", "давно\r\n", 400 * day);
    // This and sub.dir are expected in none of the archives: one is a file without a dot in its
    // name, the other a folder with one.
    WriteAged(LogFolder() / "nodot", "без точки\r\n", hours(1));
    fs::create_directories(LogFolder() / "sub.dir");
    // Far older than the longest limit, yet expected in each archive: age selects logs, not
    // configuration files.
    WriteAged(ConfigFolder() / "calc.opt", "// Группа : Описание\r\nA=1\r\n", 1000 * day);
    // Two spellings of a password key, the second with leading blanks, mixed case and a bare line
    // feed, around a login that must stay readable.
    const std::string exportText = "// FTP : Пароль FTP\r\nRAILS_FTP_PASSWORD=тайна\r\n"
                                   "// FTP : Логин\r\nRAILS_FTP_USER=oper\r\n"
                                   "  Ftp_Passwd = x\n";
    WriteAged(ConfigFolder() / "export.opt", exportText, hours(1));
    WriteAged(ConfigFolder() / "nodot", "без точки", hours(1));

    const std::set<std::string> always = {"log/", "config/", "config/calc.opt", "config/export.opt"};
    struct Case
    {
        int days;
        std::set<std::string> logs;
    } cases[] = {
        {1, {"log/hour.log", "log/Журнал заезда.log"}},
        {7, {"log/hour.log", "log/Журнал заезда.log", "log/day.log", "log/days3.log"}},
        {365,
         {"log/hour.log", "log/Журнал заезда.log", "log/day.log", "log/days3.log", "log/week.log",
          "log/days30.log"}},
    };
    for (const Case& c : cases)
    {
        const fs::path zip = folders.out / ("архив " + std::to_string(c.days) + ".zip");
        ASSERT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), c.days));
        const auto entries = ListZip(zip);
        std::set<std::string> expected = always;
        expected.insert(c.logs.begin(), c.logs.end());
        EXPECT_EQ(Names(entries), expected) << c.days;
        for (const std::string& name : c.logs)
        {
            ASSERT_TRUE(entries.count(name));
            // Drops the "log/" prefix of four characters: "log/hour.log" is compared with hour.log
            // on disk.
            const fs::path file = LogFolder() / name.substr(4);
            EXPECT_EQ(entries.at(name).bytes, ReadFileBytes(file)) << name;
        }
        ASSERT_TRUE(entries.count("log/Журнал заезда.log"));
        // Without the flag python would decode the name as code page 437, and the Cyrillic entry
        // would not be found under its own name.
        EXPECT_TRUE(entries.at("log/Журнал заезда.log").utf8Flag);
        EXPECT_EQ(entries.at("config/calc.opt").bytes, ReadFileBytes(ConfigFolder() / "calc.opt"));
    }

    // Passwords leave only as "***"; the file itself is untouched.
    const auto entries = ListZip(folders.out / "архив 1.zip");
    // Everything between "=" and the line end is replaced, the blank in "= x" included, while the
    // text before "=" and both kinds of line end stay. The comment line that mentions a password
    // is left alone.
    EXPECT_EQ(entries.at("config/export.opt").bytes,
              "// FTP : Пароль FTP\r\nRAILS_FTP_PASSWORD=***\r\n"
              "// FTP : Логин\r\nRAILS_FTP_USER=oper\r\n"
              "  Ftp_Passwd =***\n");
    EXPECT_EQ(ReadFileBytes(ConfigFolder() / "export.opt"), exportText);

    // An existing archive is replaced.
    const fs::path zip = folders.out / "архив 1.zip";
    // With one log gone, an archive that was added to instead of replaced would still list
    // hour.log.
    fs::remove(LogFolder() / "hour.log");
    ASSERT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), 1));
    EXPECT_EQ(Names(ListZip(zip)),
              (std::set<std::string>{"log/", "config/", "config/calc.opt", "config/export.opt",
                                     "log/Журнал заезда.log"}));
}

TEST(LogArchive, RunningLogGoesInAsItStands)
{
    VArchiveFolders folders;
    const fs::path active = LogFolder() / "run.log";
    VLog::Instance().Open(Utf8ToWide(active.string()), 3);
    VLog::Instance().Write(VLogRecord(L"запись перед архивом", 3));
    const fs::path zip = folders.out / "run.zip";
    ASSERT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), 1));
    // Read before the log is opened anew and with no record written in between: a line added after
    // archiving would make the file longer than its archived copy.
    const std::string bytes = ReadFileBytes(active);
    // The instance outlives this test, so it is turned away from run.log before the folders are
    // removed.
    VLog::Instance().Open(L"", 3);
    const auto entries = ListZip(zip);
    ASSERT_TRUE(entries.count("log/run.log"));
    EXPECT_EQ(entries.at("log/run.log").bytes, bytes);
    EXPECT_NE(bytes.find("запись перед архивом"), std::string::npos);
}

TEST(LogArchive, FailuresAreShownAndTheRestIsArchived)
{
    VArchiveFolders folders;
    WriteAged(LogFolder() / "a.log", "a\r\n", std::chrono::hours(1));
    WriteAged(ConfigFolder() / "b.opt", "B=1\r\n", std::chrono::hours(1));

    // A target that cannot be created: libzip finds out only when closing.
    {
        VLogCapture log;
        uitest::VDialogScript dialogs({wxID_OK});
        // The parent folder "нет" does not exist, and the last check of this block makes sure that
        // archiving did not create it.
        EXPECT_FALSE(VLogViewer::ArchiveLogs(Utf8ToWide((folders.out / "нет/a.zip").string()), 1));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].message, L"Не удалось создать ZIP-файл!");
        EXPECT_EQ(dialogs.shown[0].style & wxOK, wxOK);
        EXPECT_FALSE(log.At(1).empty());
        EXPECT_FALSE(fs::exists(folders.out / "нет"));
    }

    // A file that cannot be read: its line, the others archived. Only a
    // process without the right to read every file can show it.
    if (geteuid() != 0)
    {
        const fs::path locked = LogFolder() / "locked.log";
        WriteAged(locked, "x", std::chrono::hours(1));
        // The name can still be listed, as that depends on the rights of the folder; it is opening
        // the file that fails.
        fs::permissions(locked, fs::perms::none);
        VLogCapture log;
        const fs::path zip = folders.out / "locked.zip";
        EXPECT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), 1));
        // Exactly one line at level 1, and the call above still gives true: one unreadable file
        // does not make the archive a failure.
        EXPECT_EQ(log.At(1), std::vector<std::wstring>{L"Не удалось добавить в архив файл " +
                                                       Utf8ToWide(locked.string())});
        EXPECT_EQ(Names(ListZip(zip)),
                  (std::set<std::string>{"log/", "config/", "log/a.log", "config/b.opt"}));
        fs::remove(locked);
    }

    // Missing folders: the directory entries and whatever the other gave.
    fs::remove_all(LogFolder());
    // The same archive is written twice, first without the log folder and then without both, so
    // the second list also shows that config/b.opt did not survive from the first.
    const fs::path zip = folders.out / "noconfig.zip";
    ASSERT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), 365));
    EXPECT_EQ(Names(ListZip(zip)), (std::set<std::string>{"log/", "config/", "config/b.opt"}));
    fs::remove_all(ConfigFolder());
    ASSERT_TRUE(VLogViewer::ArchiveLogs(Utf8ToWide(zip.string()), 365));
    EXPECT_EQ(Names(ListZip(zip)), (std::set<std::string>{"log/", "config/"}));
}

TEST(LogArchive, MenuCommandProposesATimeStampedName)
{
    VArchiveFolders folders;
    VLog log;
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "log");
    auto* viewer = new VLogViewer(frame, wxID_ANY, log);
    frame->Show();
    std::vector<VPathRequest> asked;
    std::wstring answer;
    // The chooser keeps references to asked and answer, so the previous one has to be back before
    // these locals go out of scope.
    const VPathChooser previous = SetPathChooser(
        [&](const VPathRequest& r)
        {
            asked.push_back(r);
            return answer;
        });
    struct Case
    {
        int id;
        // False stands for a cancelled chooser: the answer is then an empty path, and no file may
        // appear.
        bool chosen;
    } cases[] = {{VLogViewer::ID_ARCHIVE_DAY, false}, {VLogViewer::ID_ARCHIVE_WEEK, true},
                 {VLogViewer::ID_ARCHIVE_ALL, true}};
    for (const Case& c : cases)
    {
        const fs::path zip = folders.out / ("menu" + std::to_string(c.id) + ".zip");
        answer = c.chosen ? Utf8ToWide(zip.string()) : std::wstring();
        wxCommandEvent command(wxEVT_MENU, c.id);
        // Handled before the call returns, so the archive can be looked for on the next line.
        viewer->ProcessWindowEvent(command);
        EXPECT_EQ(fs::exists(zip), c.chosen) << c.id;
    }
    SetPathChooser(previous);
    ASSERT_EQ(asked.size(), 3u);
    const VPathRequest& r = asked[0];
    EXPECT_EQ(r.kind, VPathRequest::SAVE_FILE);
    EXPECT_EQ(r.parent, viewer);
    EXPECT_EQ(r.message, L"Сохранить как...");
    EXPECT_EQ(r.start, VFolders::Instance().GetDataRoot().GetFullPath());
    // logs[YYYYMMDD.hhmmss.pid].zip
    const std::wstring pid = std::to_wstring(getpid());
    // "logs[" takes 5 characters, the date 8, the time 6, the two dots 2 and "].zip" 5, which
    // makes 26; a pid of 1234 gives 30 in all. The dots therefore sit at 13 and 20, and the pid
    // starts at 21.
    ASSERT_EQ(r.fileName.size(), 26 + pid.size()) << r.fileName;
    EXPECT_EQ(r.fileName.substr(0, 5), L"logs[");
    EXPECT_EQ(r.fileName.substr(13, 1) + r.fileName.substr(20, 1), L"..");
    EXPECT_EQ(r.fileName.substr(21), pid + L"].zip");
    // The first and last digit of the date (5 and 12) and of the time (14 and 19).
    for (size_t i : {5, 12, 14, 19})
        EXPECT_TRUE(iswdigit(r.fileName[i])) << r.fileName;
    EXPECT_EQ(r.wildcard, L"Файлы zip(*.zip)|*.zip");
    EXPECT_EQ(r.style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    delete viewer; // before its log
    frame->Destroy();
    uitest::Pump();
}
