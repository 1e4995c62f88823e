#include "rt/ride_convert.h"

#include "rt/tests/ride_folder_test_util.h"
#include "rt/tests/rt_test_util.h"

#include "baselib/text.h"
#include "calclib/tests/test_profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Runs the command and returns what it printed.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r"))
    {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

// A shell word holding the text.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
} // namespace

TEST(RideConvertParts, SidewayRunsInDataSetOrder)
{
    struct Case
    {
        std::vector<int32_t> values;
        std::vector<std::vector<uint64_t>> runs;
    };
    const Case cases[] = {
        {{0, 0, 1, 1, 0, 1}, {{2, 4, 3}, {5, 5, 3}}},
        {{1, 1, 1}, {{0, 2, 3}}},
        {{1}, {{0, 0, 3}}},
        {{0, 2, 1, 2}, {{2, 3, 3}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<uint64_t>> got;
        for (const VSideway& s : FindSidewayRuns(c.values.size(), [&](uint64_t i) { return c.values[i]; }))
            got.push_back({s.first, s.last, static_cast<uint64_t>(s.kind)});
        EXPECT_EQ(got, c.runs) << ::testing::PrintToString(c.values);
    }
}

TEST(RideConvertParts, TapePageNames)
{
    struct Case
    {
        const wchar_t* name;
        int parsed;
        const wchar_t* prefix;
        int32_t a, b, kind;
    };
    const Case cases[] = {
        {L"G_12_3.tmp", 1, L"G", 12, 3, 3},
        {L"X_1_2.png", 1, L"X", 1, 2, 4},
        {L"E_0_7", 1, L"E", 0, 7, 5},
        {L"T_1_2.tmp", 1, L"T", 1, 2, 0},
        {L"G_1.tmp", 0, L"", 0, 0, 0},
        {L"G_1_2_3.tmp", 0, L"", 0, 0, 0},
        {L"G_a_b.tmp", -1, L"", 0, 0, 0},
        {L"G_1_99999999999.tmp", -1, L"", 0, 0, 0},
        {L"G_-1_2.tmp", -1, L"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(ToUtf8(c.name));
        VTapePageFile page;
        ASSERT_EQ(ParseTapePageName(c.name, page), c.parsed);
        if (c.parsed != 1)
            continue;
        EXPECT_EQ(page.prefix, c.prefix);
        EXPECT_EQ(page.a, c.a);
        EXPECT_EQ(page.b, c.b);
        EXPECT_EQ(GetTapePageKind(page.prefix), c.kind);
    }
}

TEST(RideConvertParts, TapePagesAreListedByPrefixThenSecondNumber)
{
    const auto folder = testprofile::MakeTempFolder("tape_pages");
    for (const char* name : {"X_1_1.tmp", "G_9_2.tmp", "G_1_10.tmp", "E_5_0.tmp", "G_a_b.tmp",
                             "G_1.tmp", "sub/G_3_1.tmp", ".hidden/G_4_3.tmp"})
        testprofile::WriteFile(folder / name, "x");
    rttest::LogMark log;
    std::vector<std::string> order;
    for (const VTapePageFile& page : ListTapePages(ToWide(folder.string())))
        order.push_back(fs::path(ToUtf8(page.path)).lexically_relative(folder).string());
    EXPECT_EQ(order, (std::vector<std::string>{"E_5_0.tmp", "sub/G_3_1.tmp", "G_9_2.tmp",
                                               ".hidden/G_4_3.tmp", "G_1_10.tmp", "X_1_1.tmp"}));
    int warnings = 0;
    for (const auto& [level, text] : log.Since())
        warnings += level == 2 && text.find(L"G_a_b.tmp") != std::wstring::npos;
    EXPECT_EQ(warnings, 1);
    fs::remove_all(folder);
}

TEST(RideConvertParts, RideTimeIsTheFirstPlausibleValue)
{
    const int64_t now = std::time(nullptr);
    std::tm t2000{};
    t2000.tm_year = 100;
    t2000.tm_mday = 1;
    t2000.tm_isdst = 0;
    const int64_t start = mktime(&t2000);
    const uint32_t before = static_cast<uint32_t>(start);
    const uint32_t good = static_cast<uint32_t>(now - 100);
    const uint32_t future = static_cast<uint32_t>(now + 100000);
    struct Case
    {
        const char* what;
        std::vector<uint32_t> values;
        int64_t description, expected;
    };
    const Case cases[] = {
        {"first good value", {0, before, future, good, good + 1}, 5, good},
        {"none: the description", {0, before, future}, 5, 5},
        {"none and no description: the file time", {before}, 0, 77},
        {"no file", {}, 0, 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseRideTime(c.values.data(), c.values.size(), c.description, 77, now),
                  c.expected)
            << c.what;
}

// The announcement is read by other programs: exact piece order, and valid
// JSON whatever the texts hold.
TEST(RideConvertParts, FragmentJsonParsesAndKeepsItsOrder)
{
    VRideFragmentInfo info;
    info.filePath = L"/data/Ï \"q\"\\x.o5f";
    info.dirCode = L"123";
    info.way = L"1\n";
    info.beginKm = 12;
    info.beginM = 345.5f;
    info.endKm = 14;
    info.endM = 0.125f;
    info.guid = L"g";
    info.fragment = L"f";
    const std::wstring json = MakeRideFragmentJson(info);
    EXPECT_EQ(json, L"{\"system\": \"1\", \"o5f\": \"/data/Ï \\\"q\\\"\\\\x.o5f\", \"siteid\": \"0\", "
                    L"\"upnom\": \"123\", \"putnom\": \"1\\n\", \"beg_km\": \"12\", "
                    L"\"beg_m\": \"345.5\", \"end_km\": \"14\", \"end_m\": \"0.125\", "
                    L"\"guid\": \"g\", \"fragid\": \"f\"}");
    const std::string script =
        "import json,sys; d=json.loads(sys.argv[1]); print('|'.join(k+'='+d[k] for k in d))";
    EXPECT_EQ(RunCommand("python3 -c " + Quoted(script) + " " + Quoted(ToUtf8(json))),
              "system=1|o5f=/data/Ï \"q\"\\x.o5f|siteid=0|upnom=123|putnom=1\n|beg_km=12|"
              "beg_m=345.5|end_km=14|end_m=0.125|guid=g|fragid=f\n");
    info.road = L"17";
    EXPECT_NE(MakeRideFragmentJson(info).find(L"\"siteid\": \"17\""), std::wstring::npos);
}
