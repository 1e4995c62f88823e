/*
 * Checks EncodeBase64 against fixed texts and against the base64 command-line tool, using seeded
 * random bytes of each length from 0 to 200.
 */
#include "baselib/base64.h"

#include "peer_tool.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(EncodeBase64, PaddingCases)
{
    // The s suffix on the zero bytes keeps their length; a plain literal would end at the first
    // zero.
    struct Case
    {
        std::string bytes, text;
    } cases[] = {
        {"", ""},        {"M", "TQ=="},        {"Ma", "TWE="},
        {"Man", "TWFu"}, {"\xFF\xFF", "//8="}, {"\x00\x00\x00\x00"s, "AAAAAA=="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.text;
}

TEST(EncodeBase64, MatchesTheCoreutilsTool)
{
    std::mt19937 random(20261212);
    std::vector<std::string> inputs;
    for (size_t size = 0; size <= 200; ++size)
        inputs.push_back(RandomBytes(random, size));
    const auto texts = RunToolOnEach("base64 -w0", inputs);
    for (size_t size = 0; size <= 200; ++size)
    {
        // Stops here when the tool gave no text, before the result is dereferenced.
        ASSERT_TRUE(texts[size]) << "size " << size;
        EXPECT_EQ(EncodeBase64(inputs[size]), *texts[size]) << "size " << size;
    }
}
