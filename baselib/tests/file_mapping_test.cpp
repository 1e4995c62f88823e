#include "baselib/platform/file_mapping.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace
{
std::string Content(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

// An append that writes its data first and lets the header be completed
// afterwards: the hook sees the data in the file, what it puts into the
// header is written, and a hook that declines (or throws) leaves the file
// as it was.
TEST(MappedFile, AppendCompletesTheFirstPieceAfterTheSecond)
{
    TempFolder folder;
    const auto path = folder.path / "f.bin";
    VMappedFile file;
    ASSERT_TRUE(file.Open(folder.Wide("f.bin"), 3));
    ASSERT_TRUE(file.Append("ab", 2, "", 0));

    std::string header = "H?";
    std::string seen;
    ASSERT_TRUE(file.Append(header.data(), 2, "data", 4,
                            [&]
                            {
                                seen = Content(path);
                                header[1] = '!';
                                return true;
                            }));
    EXPECT_EQ(seen.substr(4), "data");
    EXPECT_EQ(Content(path), "abH!data");
    EXPECT_EQ(file.GetFileSize(), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data()), 8), "abH!data");

    for (bool throws : {false, true})
    {
        SCOPED_TRACE(throws);
        EXPECT_FALSE(file.Append("XY", 2, "more", 4,
                                 [throws]
                                 {
                                     if (throws)
                                         throw std::runtime_error("no checksum");
                                     return false;
                                 }));
        EXPECT_EQ(file.GetLastError(), ECANCELED);
        EXPECT_EQ(file.GetFileSize(), 8u);
        EXPECT_EQ(Content(path), "abH!data");
    }
}

namespace
{
// The process's resident pages of mapped files, in kB.
long ResidentFileKb()
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("RssFile:", 0) == 0)
            return std::stol(line.substr(8));
    return -1;
}
} // namespace

// Released pages leave the process's memory, and every byte still reads as
// it was, a byte written through the mapping too; a range past the end is
// nothing.
TEST(MappedFile, ReleasedPagesLeaveTheProcessAndReadBackTheSame)
{
    TempFolder folder;
    const std::string pattern = [] {
        std::string p(1 << 20, '\0');
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<char>(i * 7 + i / 4096);
        return p;
    }();
    constexpr int MEGABYTES = 32;
    {
        VMappedFile file;
        ASSERT_TRUE(file.Open(folder.Wide("big.bin"), 3));
        for (int i = 0; i < MEGABYTES; ++i)
            ASSERT_TRUE(file.Append(pattern.data(), pattern.size(), "", 0));
    }
    VMappedFile file;
    ASSERT_TRUE(file.Open(folder.Wide("big.bin"), 2));
    const uint64_t size = file.GetFileSize();
    ASSERT_EQ(size, uint64_t{MEGABYTES} << 20);
    file.Data()[5000] = 'W';
    auto sum = [&]
    {
        uint64_t s = 0;
        for (uint64_t i = 0; i < size; ++i)
            s = s * 31 + file.Data()[i];
        return s;
    };
    const uint64_t before = sum();
    const long touched = ResidentFileKb();

    file.ReleasePages(0, size);
    const long released = ResidentFileKb();
    EXPECT_LT(released, touched - (MEGABYTES - 4) * 1024) << touched << " kB before";
    EXPECT_EQ(file.Data()[5000], 'W');
    EXPECT_EQ(sum(), before);

    file.ReleasePages(size, 4096);
    file.ReleasePages(size - 10, 1 << 20);
    EXPECT_EQ(file.Data()[size - 1], static_cast<uint8_t>(pattern.back()));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(Content(folder.path / "big.bin")[5000], 'W');
}
