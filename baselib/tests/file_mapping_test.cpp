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
