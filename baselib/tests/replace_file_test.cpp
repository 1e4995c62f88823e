#include "baselib/platform/file_system.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace
{
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

TEST(ReplaceFile, WritesThePiecesInOrderWithTheModeAndLeavesNothingBeside)
{
    TempFolder folder;
    const fs::path target = folder.path / "target.bin";
    WriteFile(target, "old contents");
    ASSERT_TRUE(platform::ReplaceFile(target, {"head", std::string(3, '\0'), "", "tail"}, 0600));
    EXPECT_EQ(Read(target), std::string("head\0\0\0tail", 11));
    struct stat info{};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

TEST(ReplaceFile, AFailureKeepsTheOldFileAndSaysWhy)
{
    TempFolder folder;
    // The target is a folder that is not empty: the rename fails.
    const fs::path target = folder.path / "busy";
    fs::create_directories(target / "inside");
    errno = 0;
    EXPECT_FALSE(platform::ReplaceFile(target, {"bytes"}));
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    // A missing folder: nothing can be created.
    EXPECT_FALSE(platform::ReplaceFile(folder.path / "none" / "file", {"bytes"}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}
