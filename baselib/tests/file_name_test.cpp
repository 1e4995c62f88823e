/*
 * Checks how VFileName splits a wide path into folder parts and a name, joins them again with '/',
 * and replaces characters a file name may not hold, together with the free helpers around it. The
 * first tests work on text alone; the later ones build a TempFolder and ask the real file system
 * about sizes, times, creation and removal. The home folder test changes the process's USERPROFILE
 * variable and sets a value it found there again at its end.
 */
#include "baselib/file_name.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
// g++ 12 warns about its own <regex> internals at -O1 (a false positive).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <unistd.h>

namespace fs = std::filesystem;

TEST(VFileName, SplitsAndJoinsPaths)
{
    // There are as many parts as separators in the path, because the text after the last separator
    // is the name: a\\f has two separators and gives the parts "a" and "".
    struct Case
    {
        std::wstring path;
        std::vector<std::wstring> parts;
        std::wstring name, full_path;
    } cases[] = {
        {L"C:\\Users\\op\\Kolvet3\\log\\lavesta.log",
         {L"C:", L"Users", L"op", L"Kolvet3", L"log"},
         L"lavesta.log",
         L"C:/Users/op/Kolvet3/log/lavesta.log"},
        // Both separators split, so a path with '/' only splits too.
        {L"C:/data/file.o5f", {L"C:", L"data"}, L"file.o5f", L"C:/data/file.o5f"},
        // Leading separators keep one empty part each.
        {L"\\\\server\\share\\f.txt",
         {L"", L"", L"server", L"share"},
         L"f.txt",
         L"//server/share/f.txt"},
        {L"//server/share/f.txt",
         {L"", L"", L"server", L"share"},
         L"f.txt",
         L"//server/share/f.txt"},
        {L"/home/op/x", {L"", L"home", L"op"}, L"x", L"/home/op/x"},
        // Before, a file directly under the root lost the root and became
        // relative.
        {L"/f.txt", {L""}, L"f.txt", L"/f.txt"},
        {L"a\\\\f", {L"a", L""}, L"f", L"a//f"},
        {L"plain.txt", {}, L"plain.txt", L"plain.txt"},
        {L"", {}, L"", L""},
        // Only a first part that is a drive name keeps its colon.
        {L"C:\\tmp:1\\a:b?c", {L"C:", L"tmp_1"}, L"a_b_c", L"C:/tmp_1/a_b_c"},
        {L"CC:\\x\\y", {L"CC_", L"x"}, L"y", L"CC_/x/y"},
        {L"1:\\x\\y", {L"1_", L"x"}, L"y", L"1_/x/y"},
        {L"/home/z:\\f", {L"", L"home", L"z_"}, L"f", L"/home/z_/f"},
    };
    for (const auto& c : cases)
    {
        VFileName f(c.path);
        EXPECT_EQ(f.GetFolderParts(), c.parts) << c.path;
        EXPECT_EQ(f.GetName(), c.name) << c.path;
        EXPECT_EQ(f.GetFullPath(), c.full_path) << c.path;
        // GetFolder brings its own closing separator and is empty when there are no parts, so
        // plain concatenation gives the full path for "plain.txt" as well as for "/f.txt".
        EXPECT_EQ(f.GetFolder() + f.GetName(), c.full_path) << c.path;
        // The text form reads back to the same value.
        EXPECT_EQ(VFileName(f.GetFullPath()).GetFullPath(), c.full_path) << c.path;
    }
    EXPECT_EQ(VFileName(L"C:\\Users\\op\\Kolvet3\\log\\lavesta.log").GetFolder(),
              L"C:/Users/op/Kolvet3/log/");
}

// Folder text is split like a path, but one trailing separator only closes the last part and adds
// no empty one. The name set by the constructor stays through all the calls.
TEST(VFileName, SetFolderKeepsInnerEmptyPartsAndDropsOneTrailing)
{
    VFileName f(L"keep.txt");
    f.SetFolder(L"D:/data//rides/");
    EXPECT_EQ(f.GetFolderParts(), (std::vector<std::wstring>{L"D:", L"data", L"", L"rides"}));
    EXPECT_EQ(f.GetFolder(), L"D:/data//rides/");
    EXPECT_EQ(f.GetName(), L"keep.txt");

    // Of the two trailing separators one is dropped; the other still leaves an empty part after
    // "a".
    f.SetFolder(L"a\\\\");
    EXPECT_EQ(f.GetFolderParts(), (std::vector<std::wstring>{L"a", L""}));
    // The root must not be lost as a mere trailing separator: it reads back as "/", whereas the
    // empty text below clears the parts and leaves a relative name.
    f.SetFolder(L"/");
    EXPECT_EQ(f.GetFolder(), L"/");
    f.SetFolder(L"");
    EXPECT_TRUE(f.GetFolderParts().empty());
    EXPECT_EQ(f.GetFullPath(), L"keep.txt");
}

TEST(VFileName, NamesFromDataAreMadeValid)
{
    std::wstring text = L"a:b*c?d\"e<f>g|h/i\\j\tk\x01л";
    MakeValidFileName(text);
    EXPECT_EQ(text, L"a_b_c_d_e_f_g_h_i_j\tk\x01л");

    VFileName f(L"/tmp/x");
    f.SetName(L"a:b?c");
    EXPECT_EQ(f.GetName(), L"a_b_c");

    // A drive name is exactly one ASCII letter and a colon; this decides whether the first part of
    // a path keeps its colon.
    EXPECT_TRUE(IsDriveName(L"z:"));
    EXPECT_FALSE(IsDriveName(L"z"));
    EXPECT_FALSE(IsDriveName(L"ж:"));
    EXPECT_FALSE(IsDriveName(L"ab:"));
}

TEST(VFileName, ConstructorsFromFoldersAndExtensions)
{
    // A folder value is a folder's path: its name becomes the last part.
    VFileName log(L"C:\\x\\log");
    // The path was split into the parts C: and x and the name log, so the constructor has to add
    // log to the parts before it sets the new name.
    EXPECT_EQ(VFileName(log, L"f.txt").GetFullPath(), L"C:/x/log/f.txt");
    // A trailing separator leaves the name empty, and an empty name must add no part, or the
    // result would hold a double '/'.
    VFileName folder_only(L"C:\\x\\");
    EXPECT_EQ(VFileName(folder_only, L"f:txt").GetFullPath(), L"C:/x/f_txt");

    // A folder given as text works with or without its closing separator, and the new name goes
    // through the same replacement of characters.
    EXPECT_EQ(VFileName(L"/data/", L"ride?1").GetFullPath(), L"/data/ride_1");
    EXPECT_EQ(VFileName(L"/data", L"zeroLinePlan", L".tmp").GetFullPath(),
              L"/data/zeroLinePlan.tmp");

    // The name is cut at its first dot, not its last, so data.tar.gz becomes data.tmp. The
    // extension text carries its own dot, which is why "x." does not end up with two.
    struct Case
    {
        std::wstring name, extension, expected;
    } cases[] = {{L"zeroLinePlan", L".tmp", L"zeroLinePlan.tmp"},
                 {L"a.b.c", L".tmp", L"a.tmp"},
                 {L"data.tar.gz", L".tmp", L"data.tmp"},
                 {L"x.", L".o5f", L"x.o5f"}};
    for (const auto& c : cases)
    {
        VFileName f(c.name);
        f.SetExtension(c.extension);
        EXPECT_EQ(f.GetName(), c.expected) << c.name;
    }
}

TEST(VFileName, HomeFolderComesFromTheProfile)
{
    // The text is copied at once, since the pointer from getenv may no longer hold the old value
    // after setenv.
    const char* saved_profile = std::getenv("USERPROFILE");
    std::string saved = saved_profile ? saved_profile : "";

    setenv("USERPROFILE", "/home/op", 1);
    // The default constructor gives the profile as a folder with an empty name, while
    // GetUserProfilePath keeps its last part, op, as the name.
    EXPECT_EQ(VFileName().GetFullPath(), L"/home/op/");
    EXPECT_EQ(GetUserProfilePath().GetName(), L"op");
    EXPECT_EQ(GetUserProfilePath().GetFolder(), L"/home/");

    unsetenv("USERPROFILE");
    // Without USERPROFILE the home folder comes from HOME; the check is skipped when that is unset
    // or empty.
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        std::string h = home;
        VFileName from_home;
        EXPECT_EQ(from_home.GetFullPath(),
                  VFileName(std::wstring(h.begin(), h.end()) + L"/").GetFullPath());
        EXPECT_TRUE(from_home.GetName().empty());
    }
    // A variable that was not set before needs nothing here, as unsetenv has already left it that
    // way.
    if (saved_profile)
        setenv("USERPROFILE", saved.c_str(), 1);
}

TEST(FreeNameFunctions, Base36AndSeparator)
{
    // The digits run from 0 to 9 and then a to z: 100 = 2 * 36 + 28, and 28 is 's'. Zero gives an
    // empty text, not "0".
    EXPECT_EQ(ToBase36(100), L"2s");
    EXPECT_EQ(ToBase36(0), L"");
    EXPECT_EQ(ToBase36(35), L"z");
    EXPECT_EQ(ToBase36(36), L"10");
    // The cast wraps to 2^64 - 5, and the expected text is empty, as for zero.
    EXPECT_EQ(ToBase36(static_cast<std::uint64_t>(-5)), L"");
    EXPECT_EQ(ToBase36(1767225600), L"t85s00");
    EXPECT_EQ(std::wstring(GetPathSeparator()), L"/");
}

TEST(FreeNameFunctions, TimeStampedNames)
{
    std::wstring name = MakeTimeStampedName(L"lavesta", L"log");
    // The clock runs on, so date and time are matched only as digits; the process id is known and
    // must match exactly.
    std::wregex pattern(L"lavesta\\[\\d{8}\\.\\d{6}\\." + std::to_wstring(getpid()) + L"\\]\\.log");
    EXPECT_TRUE(std::regex_match(name, pattern)) << std::string(name.begin(), name.end());

    // Here the time stands in front and '-' joins the two texts, each made valid first: 12:3
    // becomes 12_3 and the '/' in the second becomes '_'.
    std::wstring way = MakeTimeStampedWayName(L"12:3", L"1/Гл");
    EXPECT_TRUE(std::regex_match(
        way, std::wregex(L"\\d{4}\\.\\d{2}\\.\\d{2} \\d{2}\\.\\d{2}\\.\\d{2} 12_3-1_Гл")))
        << std::string(way.begin(), way.end());
}

TEST(VFileName, FileSystemQueries)
{
    TempFolder tmp;
    WriteFile(tmp.path / "f.bin", std::string(1234, 'x'));
    fs::create_directory(tmp.path / "dir");
    fs::create_symlink(tmp.path / "f.bin", tmp.path / "link");

    VFileName file(tmp.Wide("f.bin"));
    EXPECT_TRUE(file.Exists());
    // Only a regular file has a size. The link gives -1 although its target holds 1234 bytes, so
    // links are not followed here.
    EXPECT_EQ(file.GetFileSize(), 1234);
    for (const char* other : {"dir", "missing", "link"})
        EXPECT_EQ(VFileName(tmp.Wide(other)).GetFileSize(), -1) << other;

    // The file clock may count from another epoch than the system clock, so the Unix seconds are
    // converted before they are set.
    fs::last_write_time(tmp.path / "f.bin",
                        std::chrono::file_clock::from_sys(
                            std::chrono::sys_seconds(std::chrono::seconds(1770095109))));
    FileTimes times;
    EXPECT_TRUE(file.GetFileTimes(&times));
    EXPECT_EQ(times.size, 1234);
    EXPECT_EQ(times.last_write_time, 1770095109);
    // The test cannot choose the creation time, so it only asks for a value other than the -1 that
    // marks an unknown one.
    EXPECT_GE(times.creation_time, 0);
    EXPECT_TRUE(VFileName(tmp.Wide("dir")).GetFileTimes(&times));
    EXPECT_EQ(times.size, -1);

    // The structure still holds the folder's times from the call before, so the -1 values show
    // that a failed call overwrites them.
    EXPECT_FALSE(VFileName(tmp.Wide("missing")).GetFileTimes(&times));
    EXPECT_EQ(times.creation_time, -1);
    EXPECT_EQ(times.last_write_time, -1);
    EXPECT_EQ(times.size, -1);
    EXPECT_THROW(file.GetFileTimes(nullptr), std::runtime_error);
    EXPECT_FALSE(VFileName(tmp.Wide("missing")).Exists());

    // Names outside ASCII reach the file system as UTF-8.
    VFileName cyrillic(tmp.Wide() + L"/Журнал", L"ж.txt");
    EXPECT_TRUE(VFileName(cyrillic.GetFolder()).CreateDirectories());
    WriteFile(tmp.path / "Журнал" / "ж.txt", "abc");
    // The file was written through the narrow UTF-8 path and is measured through the wide one;
    // three bytes mean that both reach the same file.
    EXPECT_EQ(cyrillic.GetFileSize(), 3);

    EXPECT_TRUE(file.Remove());
    // Removing what is no longer there is no error, just false.
    EXPECT_FALSE(file.Remove());
    EXPECT_FALSE(file.Exists());
}

TEST(CreateDirectories, CreatesParentsAndRefusesFiles)
{
    TempFolder tmp;
    EXPECT_TRUE(CreateDirectories(tmp.Wide("a/b/c")));
    EXPECT_TRUE(fs::is_directory(tmp.path / "a/b/c"));
    // Folders that already exist count as success, so the call can be repeated.
    EXPECT_TRUE(CreateDirectories(tmp.Wide("a/b/c")));

    WriteFile(tmp.path / "file", "x");
    // A file in the way, as the last part or as a parent, gives false and stays a file.
    EXPECT_FALSE(CreateDirectories(tmp.Wide("file")));
    EXPECT_FALSE(VFileName(tmp.Wide("file/sub")).CreateDirectories());
    EXPECT_TRUE(fs::is_regular_file(tmp.path / "file"));
}

TEST(VFileName, RemoveOfANonEmptyFolderRaises)
{
    TempFolder tmp;
    fs::create_directories(tmp.path / "full" / "inner");
    VFileName full(tmp.Wide("full"));
    // The exception is caught by hand because its path is checked too, which EXPECT_THROW cannot
    // do.
    try
    {
        full.Remove();
        FAIL() << "no error";
    }
    catch (const fs::filesystem_error& e)
    {
        EXPECT_EQ(e.path1(), tmp.path / "full");
    }
    EXPECT_TRUE(fs::is_directory(tmp.path / "full" / "inner"));
}
