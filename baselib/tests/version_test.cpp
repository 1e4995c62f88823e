/*
 * Pins the exact version number, dated version text and branch name that the library reports, so
 * changing any of them means updating these values.
 */
#include "baselib/version.h"

#include <gtest/gtest.h>

TEST(Version, Texts)
{
    struct Case
    {
        std::wstring text, expected;
    } cases[] = {
        {GetVersionString(), L"3.76.29011"},
        {GetVersionDateString(), L"3.76[2026-02-02]"},
        {GetVersionBranch(), L"development"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
    EXPECT_EQ(GetVersionStringA(), "3.76.29011");
}
