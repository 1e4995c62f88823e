/*
 * Points USERPROFILE at a temporary profile, builds VFolders on it and checks which folders appear
 * and which paths are reported. The data folders are made under Kolvet3 in the profile, while sql
 * and the program's own template, export and graphics paths lie beside the executable and are only
 * named. The prepared files and the variable must be in place before the first Instance call.
 */
#include "baselib/folders.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;

// VFolders is built once per process, so this is the one test that builds
// it; ctest runs every test in a process of its own.
TEST(VFolders, FirstUseCreatesTheDataTree)
{
    TempFolder profile;
    fs::path root = profile.path / "Kolvet3";
    fs::create_directories(root / "config");
    WriteFile(root / "config" / ".lavesta", "CompactMode=1\r\n");
    // A folder of the layout that cannot be created.
    WriteFile(root / "video", "not a folder");

    // The link leads to the running test program, whose folder is the one expected as the program
    // folder.
    fs::path program_folder = fs::read_symlink("/proc/self/exe").parent_path();
    // These must be absent beforehand, or the later check could not show that VFolders does not
    // create them.
    for (const char* sub : {"sql", "template", "export", "graphics"})
        ASSERT_FALSE(fs::exists(program_folder / sub)) << "the test needs no " << sub;

    setenv("USERPROFILE", profile.path.c_str(), 1);
    const VFolders& folders = VFolders::Instance();

    // The name video is left out because a file occupies it; that one failure must not keep the
    // other folders from being made.
    for (const char* sub :
         {"config", "log", "logbackup", "backup", "report", "spooler", "routes", "temp", "debug",
          "forsat", "forsat_sdmi", "template", "export", "graphics"})
        EXPECT_TRUE(fs::is_directory(root / sub)) << sub;
    EXPECT_TRUE(fs::is_regular_file(root / "video"));
    // The settings file was there before the first use and must keep its bytes.
    std::ifstream settings(root / "config" / ".lavesta", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(settings)), {});
    EXPECT_EQ(content, "CompactMode=1\r\n");

    for (const char* sub : {"sql", "template", "export", "graphics"})
        EXPECT_FALSE(fs::exists(program_folder / sub)) << sub;

    std::wstring wroot = profile.Wide("Kolvet3");
    // The paths end without a separator, so the last folder is the name part.
    EXPECT_EQ(folders.GetDataRoot().GetFullPath(), wroot);
    EXPECT_EQ(folders.GetConfigFolder().GetFullPath(), wroot + L"/config");
    EXPECT_EQ(folders.GetLogFolder().GetFullPath(), wroot + L"/log");
    EXPECT_EQ(folders.GetLogBackupFolder().GetFullPath(), wroot + L"/logbackup");
    EXPECT_EQ(folders.GetBackupFolder().GetFullPath(), wroot + L"/backup");
    EXPECT_EQ(folders.GetReportFolder().GetFullPath(), wroot + L"/report");
    EXPECT_EQ(folders.GetSpoolerFolder().GetFullPath(), wroot + L"/spooler");
    EXPECT_EQ(folders.GetTempFolder().GetFullPath(), wroot + L"/temp");
    EXPECT_EQ(folders.GetTemplateFolder().GetFullPath(), wroot + L"/template");
    EXPECT_EQ(folders.GetGraphicsFolder().GetFullPath(), wroot + L"/graphics");
    EXPECT_EQ(folders.GetExportFolder().GetFullPath(), wroot + L"/export");
    // Widening byte by byte is right only for an ASCII program path.
    std::string program = program_folder.string();
    std::wstring wprogram(program.begin(), program.end());
    EXPECT_EQ(folders.GetSqlFolder().GetFullPath(), wprogram + L"/sql");
    EXPECT_EQ(folders.GetProgramTemplateFolder().GetFullPath(), wprogram + L"/template");
    EXPECT_EQ(folders.GetProgramExportFolder().GetFullPath(), wprogram + L"/export");
    EXPECT_EQ(folders.GetProgramGraphicsFolder().GetFullPath(), wprogram + L"/graphics");
    // A file built inside a folder of the layout.
    EXPECT_EQ(VFileName(folders.GetConfigFolder(), L".lavesta").GetFullPath(),
              wroot + L"/config/.lavesta");
    unsetenv("USERPROFILE");
}
