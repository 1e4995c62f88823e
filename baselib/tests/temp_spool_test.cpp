// The temporary spool: what is appended reads back at its offsets, the file
// leaves no name in its folder, a read past the end says so, and after a
// refused append (a file size limit) what came before still reads back.
#include "baselib/platform/temp_spool.h"

#include "baselib/tests/file_size_limit.h"
#include "baselib/tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

TEST(TempSpool, AppendsReadBackAtTheirOffsetsAndTheFolderStaysEmpty)
{
    TempFolder folder;
    platform::VTempSpool spool(folder.path);
    ASSERT_TRUE(spool.IsOpen());
    const std::string a = "first piece", b(100000, 'x');
    ASSERT_TRUE(spool.Append(a.data(), a.size()));
    ASSERT_TRUE(spool.Append(b.data(), b.size()));
    EXPECT_EQ(spool.Size(), a.size() + b.size());
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));

    std::string got(6, '\0');
    ASSERT_TRUE(spool.ReadAt(6, got.data(), got.size()));
    EXPECT_EQ(got, "piece" + std::string(1, 'x'));
    std::string whole(b.size(), '\0');
    ASSERT_TRUE(spool.ReadAt(a.size(), whole.data(), whole.size()));
    EXPECT_EQ(whole, b);
    char past[2];
    errno = EINVAL;
    EXPECT_FALSE(spool.ReadAt(spool.Size() - 1, past, sizeof(past)));
    EXPECT_EQ(errno, 0);

    spool.Close();
    EXPECT_FALSE(spool.IsOpen());
    EXPECT_FALSE(spool.Append(a.data(), a.size()));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
}

TEST(TempSpool, ARefusedAppendKeepsWhatCameBeforeAndTakesNoMore)
{
    platform::VTempSpool spool;
    ASSERT_TRUE(spool.IsOpen());
    const std::string kept = "kept";
    ASSERT_TRUE(spool.Append(kept.data(), kept.size()));
    const std::string big(64, 'b');
    {
        const VFileSizeLimit limit(16);
        EXPECT_FALSE(spool.Append(big.data(), big.size()));
    }
    EXPECT_EQ(spool.Size(), kept.size());
    const std::string later = "later";
    EXPECT_FALSE(spool.Append(later.data(), later.size()));
    EXPECT_EQ(errno, EIO);
    std::string got(kept.size(), '\0');
    ASSERT_TRUE(spool.ReadAt(0, got.data(), got.size()));
    EXPECT_EQ(got, kept);
}
