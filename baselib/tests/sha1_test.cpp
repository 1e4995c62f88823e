/*
 * Compares SHA1 with two fixed digests and with the sha1sum command. The digest text drops the
 * leading zeros of each 32-bit word, so the tool's output is cut to the same form first. Further
 * tests count the hashed blocks around the padding limits and look for a message whose text really
 * comes out shorter.
 */
#include "baselib/sha1.h"

#include "peer_tool.h"

#include <gtest/gtest.h>

namespace
{
std::string Digest(const std::string& message, std::uint64_t* blocks = nullptr)
{
    SHA1 sha;
    for (char c : message)
        sha.Update(static_cast<std::uint8_t>(c));
    std::string text = sha.Final();
    // Read after Final, so the count includes the padding: 56 bytes give 2.
    if (blocks)
        *blocks = sha.GetBlockCount();
    return text;
}

// sha1sum's 40 digits with the leading zeros of each 8-digit word dropped.
std::string WithoutLeadingZeros(const std::string& toolOutput)
{
    const std::string hex = toolOutput.substr(0, 40);
    std::string text;
    for (size_t w = 0; w < 5; ++w)
    {
        std::string word = hex.substr(8 * w, 8);
        const size_t first = word.find_first_not_of('0');
        // An all-zero word keeps one digit: 00000000 becomes 0, while 00ab12cd becomes ab12cd.
        text += first == std::string::npos ? "0" : word.substr(first);
    }
    return text;
}

std::string ToolDigestWithoutLeadingZeros(const std::string& message)
{
    return WithoutLeadingZeros(RunToolOnBytes("sha1sum", message));
}
} // namespace

TEST(SHA1, StandardDigests)
{
    // No word of these two digests starts with 0, so the text has all 40 digits.
    EXPECT_EQ(Digest(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Digest("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(SHA1, MatchesTheCoreutilsToolWithoutLeadingZeros)
{
    // The fixed seed repeats the same messages on each run.
    std::mt19937 random(1807);
    std::vector<std::string> messages;
    for (size_t size = 0; size <= 200; ++size)
        messages.push_back(RandomBytes(random, size));
    const auto digests = RunToolOnEach("sha1sum", messages);
    for (size_t size = 0; size <= 200; ++size)
    {
        ASSERT_TRUE(digests[size]) << "size " << size;
        EXPECT_EQ(Digest(messages[size]), WithoutLeadingZeros(*digests[size])) << "size " << size;
    }
}

TEST(SHA1, FinalBlocksFollowTheMessageLength)
{
    // 55 bytes leave room for the 0x80 byte and the length in one block;
    // 56 do not; 64 fill a block of their own before the padding block.
    struct Case
    {
        size_t size;
        // 119 = 64 + 55 still closes in its second block; 120 = 64 + 56 needs a third.
        std::uint64_t blocks;
    } cases[] = {{0, 1}, {55, 1}, {56, 2}, {63, 2}, {64, 2}, {119, 2}, {120, 3}};
    for (const auto& c : cases)
    {
        const std::string message(c.size, 'q');
        std::uint64_t blocks = 0;
        EXPECT_EQ(Digest(message, &blocks), ToolDigestWithoutLeadingZeros(message)) << c.size;
        EXPECT_EQ(blocks, c.blocks) << c.size;
    }
}

TEST(SHA1, WordWithLeadingZeroShortensTheText)
{
    // Search for a message whose standard digest has a word starting with 0.
    for (int i = 0; i < 1000; ++i)
    {
        // Each of the five words starts with 0 about once in 16, so roughly a quarter of the
        // messages qualify.
        const std::string message = "report " + std::to_string(i);
        const std::string full = RunToolOnBytes("sha1sum", message).substr(0, 40);
        bool zeroWord = false;
        for (size_t w = 0; w < 5; ++w)
            zeroWord = zeroWord || full[8 * w] == '0';
        if (!zeroWord)
            continue;
        const std::string text = Digest(message);
        EXPECT_LT(text.size(), 40u) << message;
        EXPECT_EQ(text, ToolDigestWithoutLeadingZeros(message));
        return;
    }
    FAIL() << "no message with a leading-zero word found";
}
