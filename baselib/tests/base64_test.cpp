#include "baselib/base64.h"

#include "peer_tool.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(EncodeBase64, PaddingCases)
{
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
    for (size_t size = 0; size <= 200; ++size)
    {
        const std::string bytes = RandomBytes(random, size);
        EXPECT_EQ(EncodeBase64(bytes), RunToolOnBytes("base64 -w0", bytes)) << "size " << size;
    }
}
