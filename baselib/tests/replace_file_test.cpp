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

// Putting aside never replaces: a taken name, also an empty folder that a
// plain rename would silently replace, gives the next number.
TEST(RenameAside, TakesTheFirstFreeNumberAndReplacesNothing)
{
    TempFolder folder;
    const fs::path ride = folder.path / "ride";
    fs::create_directory(ride);
    WriteFile(ride / "data", "ride");
    fs::create_directory(folder.path / "ride.1"); // empty
    WriteFile(folder.path / "ride.2", "a file");
    std::error_code ec;
    const auto moved = platform::RenameAside(ride, ec);
    ASSERT_TRUE(moved.has_value()) << ec.message();
    EXPECT_EQ(*moved, folder.path / "ride.3");
    EXPECT_EQ(Read(*moved / "data"), "ride");
    EXPECT_TRUE(fs::is_empty(folder.path / "ride.1"));
    EXPECT_EQ(Read(folder.path / "ride.2"), "a file");
    EXPECT_FALSE(fs::exists(ride));
    // A missing source is an error, not an endless search.
    EXPECT_FALSE(platform::RenameAside(ride, ec).has_value());
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
}

// A second lock of the same file waits for the first; a file that cannot be
// opened says why.
TEST(FileLock, IsHeldByOneAtATime)
{
    TempFolder folder;
    const fs::path path = folder.path / "lock";
    platform::VFileLock first(path);
    ASSERT_TRUE(first.IsLocked());
    platform::VFileLock second(path);
    EXPECT_FALSE(second.IsLocked());
    EXPECT_TRUE(second.IsHeldElsewhere());
    first.Release();
    EXPECT_TRUE(second.Wait());
    EXPECT_TRUE(second.IsLocked());
    EXPECT_FALSE(second.IsHeldElsewhere());
    platform::VFileLock nowhere(folder.path / "missing" / "lock");
    EXPECT_EQ(nowhere.GetOpenError(), ENOENT);
    EXPECT_FALSE(nowhere.IsLocked());
    EXPECT_FALSE(nowhere.Wait());
}
