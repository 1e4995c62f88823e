/*
 * Checks finding, deleting and backing up log files in a real temporary folder. The helpers write
 * files and set their last write times, either relative to now or to a fixed second, because age
 * decides what is kept. Name patterns are a mix of file mask and regular expression, and searches
 * take regular files only. The backup tests share a fixture with a log folder and four earlier
 * backups, and check that a log is moved under a name made from its write time and that outdated
 * backups of the same log go.
 */
#include "baselib/date_time.h"
#include "baselib/file_housekeeping.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
// g++ 12 warns about its own <regex> internals at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{

// Writes a file and dates its last write the given time before now.
void WriteAged(const fs::path& path, std::chrono::seconds age)
{
    WriteFile(path, "x");
    fs::last_write_time(path, std::chrono::file_clock::now() - age);
}

// The file contains its own name, so a test can recognise it after it has been moved and renamed.
void WriteAt(const fs::path& path, std::int64_t seconds)
{
    WriteFile(path, path.filename().string());
    fs::last_write_time(path, std::chrono::file_clock::from_sys(
                                  std::chrono::sys_seconds(std::chrono::seconds(seconds))));
}

// Directory order is not defined, so the names are sorted before they are compared.
std::vector<std::wstring> Names(const std::vector<VFileName>& files)
{
    std::vector<std::wstring> names;
    for (const auto& f : files)
        names.push_back(f.GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// Widens each char on its own, which is right only for ASCII paths.
std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

constexpr auto day = std::chrono::seconds(86400);

} // namespace

TEST(DeleteOldFiles, RemovesOnlyOldRunLogs)
{
    TempFolder tmp;
    std::string run_log = "lavesta[20251101.101010.4242].log";
    WriteAged(tmp.path / "lavesta.log", 1 * day);
    WriteAged(tmp.path / run_log, 40 * day);
    // Old enough to go, but its name does not start with the given prefix.
    WriteAged(tmp.path / "notes.txt", 60 * day);
    // The clock moves during the test: no exact-second case.
    WriteAged(tmp.path / "lavesta_young.log", 30 * day - 2s);
    WriteAged(tmp.path / "lavesta_old.log", 30 * day + 2s);
    // A folder with a matching name and an old date must survive, since only files are removed.
    // Its date is set after it is created, because creation sets it to now.
    fs::create_directory(tmp.path / "lavesta_folder.log");
    fs::last_write_time(tmp.path / "lavesta_folder.log", std::chrono::file_clock::now() - 90 * day);

    // No age is given, so the default of 30 days applies: files two seconds either side of it fall
    // on different sides.
    std::vector<std::wstring> removed = DeleteOldFiles(VFileName(tmp.Wide()), L"lavesta");
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::wstring>{tmp.Wide("lavesta[20251101.101010.4242].log"),
                                                  tmp.Wide("lavesta_old.log")}));
    EXPECT_FALSE(fs::exists(tmp.path / run_log));
    EXPECT_FALSE(fs::exists(tmp.path / "lavesta_old.log"));
    for (const char* kept : {"lavesta.log", "notes.txt", "lavesta_young.log", "lavesta_folder.log"})
        EXPECT_TRUE(fs::exists(tmp.path / kept)) << kept;
}

TEST(FindFiles, MatchesWholeNamesWithCaseAndExpressionMeaning)
{
    TempFolder tmp;
    // The upper-case name shows that case matters, and the .bak name that the pattern has to cover
    // the whole name and not just its start.
    for (const char* name : {"LAVESTA2.LOG", "lavesta1.log", "lavesta.log.bak", "a+b.log",
                             "aab.log", "ab.log", "axb.log"})
        WriteFile(tmp.path / name, "x");
    fs::create_directory(tmp.path / "lavesta_dir.log");

    struct Case
    {
        std::wstring pattern;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"lavesta*.log", {L"lavesta1.log"}},
        // '+' keeps its expression meaning, '.' does not.
        {L"a+b.log", {L"aab.log", L"ab.log"}},
        {L"a?b.log", {L"ab.log"}},
        {L"a[x+]b.log", {L"a+b.log", L"axb.log"}},
        {L"*",
         {L"LAVESTA2.LOG", L"a+b.log", L"aab.log", L"ab.log", L"axb.log", L"lavesta.log.bak",
          L"lavesta1.log"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(FindFiles(tmp.Wide(), c.pattern)), c.names)
            << std::string(c.pattern.begin(), c.pattern.end());

    auto found = FindFiles(tmp.Wide(), L"lavesta*.log");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetFullPath(), tmp.Wide("lavesta1.log"));
}

TEST(FindRecentFiles, KeepsFilesWrittenWithinTheDays)
{
    TempFolder tmp;
    WriteAged(tmp.path / "new.log", 1 * day);
    // A minute inside the limit, so the time the test takes cannot push the file past three days.
    WriteAged(tmp.path / "edge.log", 3 * day - 60s);
    WriteAged(tmp.path / "old.log", 5 * day);
    WriteAged(tmp.path / "new.txt", 1 * day);
    EXPECT_EQ(Names(FindRecentFiles(tmp.Wide(), L"*.log", 3)),
              (std::vector<std::wstring>{L"edge.log", L"new.log"}));
    EXPECT_EQ(Names(FindRecentFiles(tmp.Wide(), L"*.log", 10)),
              (std::vector<std::wstring>{L"edge.log", L"new.log", L"old.log"}));
    // With zero days the limit is now, and files written earlier are all too old.
    EXPECT_TRUE(FindRecentFiles(tmp.Wide(), L"*.log", 0).empty());
}

TEST(FindFiles, FoldersThatAreNoneGiveNothingAndUnreadableStatusRaises)
{
    TempFolder tmp;
    fs::create_directory(tmp.path / "real");
    WriteFile(tmp.path / "real" / "lavesta.log", "x");
    WriteFile(tmp.path / "file", "x");
    // The link leads to a real folder with a matching file, so an empty result shows that links
    // are not followed.
    fs::create_directory_symlink(tmp.path / "real", tmp.path / "link");

    for (const char* folder : {"missing", "file", "link"})
    {
        EXPECT_TRUE(FindFiles(tmp.Wide(folder), L"*").empty()) << folder;
        EXPECT_TRUE(FindRecentFiles(tmp.Wide(folder), L"*", 10).empty()) << folder;
    }
    // A log folder made a link is never cleaned.
    fs::last_write_time(tmp.path / "real" / "lavesta.log",
                        std::chrono::file_clock::now() - 90 * day);
    EXPECT_TRUE(DeleteOldFiles(VFileName(tmp.Wide("link")), L"lavesta").empty());
    EXPECT_TRUE(fs::exists(tmp.path / "real" / "lavesta.log"));

    // A name longer than the file system allows: its status cannot be read.
    std::string too_long(300, 'n');
    // The unary plus turns each lambda into a plain function pointer; the list needs both elements
    // to have one type.
    for (auto find : {+[](const std::wstring& f) { FindFiles(f, L"*"); },
                      +[](const std::wstring& f) { FindRecentFiles(f, L"*", 1); }})
    {
        try
        {
            find(tmp.Wide(too_long));
            ADD_FAILURE() << "no error";
        }
        catch (const fs::filesystem_error& e)
        {
            EXPECT_EQ(e.path1(), tmp.path / too_long);
        }
    }
}

// The open bracket makes the expression invalid. It is rejected before any file is touched, so
// even a file 90 days old stays.
TEST(FindFiles, BadPatternRaisesBeforeAnythingIsRemoved)
{
    TempFolder tmp;
    WriteAged(tmp.path / "a(b.log", 90 * day);
    EXPECT_THROW(FindFiles(tmp.Wide(), L"a(b"), std::regex_error);
    EXPECT_THROW(FindRecentFiles(tmp.Wide(), L"a(b", 1), std::regex_error);
    EXPECT_THROW(DeleteOldFiles(VFileName(tmp.Wide()), L"a(b"), std::regex_error);
    EXPECT_TRUE(fs::exists(tmp.path / "a(b.log"));
}

class BackupFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directory(tmp.path / "log");
        fs::create_directory(tmp.path / "logbackup");
        // The backups are dated by local time; Europe/Moscow keeps no summer
        // time, so the reference is exactly 2600000 s of wall clock earlier.
        VDateTime written;
        written.year = 2026;
        written.month = 2;
        written.day = 3;
        written.hour = 8;
        written.minute = 5;
        written.second = 9;
        // Converts the local wall clock to the seconds WriteAt expects, so the log's date and the
        // time in its backup name agree.
        written_at = written.GetTime();
        // The reference is 30 days and 8000 s before the log's time, that is 2026-01-04 05:51:49.
        // The first name is one second newer and stays, the second is one second older and goes.
        // The last is the oldest but belongs to another log.
        for (const char* name : {"lavesta.log.20260104_055150", "lavesta.log.20260104_055148",
                                 "lavesta.log.20251001_000000", "other.log.20200101_000000"})
            WriteFile(backups() / name, name);
    }
    fs::path backups() const { return tmp.path / "logbackup"; }
    VFileName Log() const { return VFileName(tmp.Wide("log/lavesta.log")); }

    TempFolder tmp;
    std::int64_t written_at = 0;
};

TEST_F(BackupFileTest, MovesTheLogAndRemovesBackupsOlderThanItsReference)
{
    WriteAt(tmp.path / "log" / "lavesta.log", written_at);
    // The limit counts from the log's own write time and not from now, so the result is the same
    // on whatever day the test runs.
    std::vector<std::wstring> removed = BackupFile(VFileName(Widen(backups().string())), Log());

    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed,
              (std::vector<std::wstring>{tmp.Wide("logbackup/lavesta.log.20251001_000000"),
                                         tmp.Wide("logbackup/lavesta.log.20260104_055148")}));
    EXPECT_FALSE(fs::exists(tmp.path / "log" / "lavesta.log"));
    // The new name is the log's name followed by its local write time. The content shows that this
    // is the log itself.
    std::ifstream moved(backups() / "lavesta.log.20260203_080509");
    std::string content;
    moved >> content;
    EXPECT_EQ(content, "lavesta.log");
    EXPECT_TRUE(fs::exists(backups() / "lavesta.log.20260104_055150"));
    EXPECT_TRUE(fs::exists(backups() / "other.log.20200101_000000"));
}

TEST_F(BackupFileTest, WithoutALogNothingMovesOrGoes)
{
    // Without a log there is no time to count from, so even the oldest backup stays.
    EXPECT_TRUE(BackupFile(VFileName(Widen(backups().string())), Log()).empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(backups()), fs::directory_iterator()), 4);
}

TEST_F(BackupFileTest, AFailedRenameLeavesTheLogInPlace)
{
    WriteAt(tmp.path / "log" / "lavesta.log", written_at);
    // The rename into a missing folder fails; the call reports nothing removed and does not throw.
    EXPECT_TRUE(BackupFile(VFileName(tmp.Wide("missing_backup")), Log()).empty());
    EXPECT_TRUE(fs::exists(tmp.path / "log" / "lavesta.log"));
}

TEST_F(BackupFileTest, ARenameOntoAnotherFileSystemLeavesTheLogInPlace)
{
    // /dev/shm is a memory file system wherever it exists.
    std::string pattern = "/dev/shm/lavesta_backup_XXXXXX";
    struct stat shm = {}, here = {};
    // Different device numbers mean different file systems. The folder is created last, so a skip
    // for any of the earlier reasons leaves nothing behind.
    if (stat("/dev/shm", &shm) != 0 || stat(tmp.path.c_str(), &here) != 0 ||
        shm.st_dev == here.st_dev || !mkdtemp(pattern.data()))
        GTEST_SKIP() << "no second file system at hand";
    // Taken only now, because mkdtemp writes the real name over the X characters in pattern.
    fs::path other = pattern;
    WriteAt(tmp.path / "log" / "lavesta.log", written_at);
    // A rename cannot cross file systems, and the log is not copied instead: it stays where it was
    // and the target gets no file.
    BackupFile(VFileName(Widen(other.string())), Log());
    EXPECT_TRUE(fs::exists(tmp.path / "log" / "lavesta.log"));
    EXPECT_FALSE(fs::exists(other / "lavesta.log.20260203_080509"));
    // This folder lies outside the fixture's temporary one, so the test has to remove it itself.
    fs::remove_all(other);
}
