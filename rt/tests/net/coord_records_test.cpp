#include "rt/ride/dpp_pair_builder.h"
#include "rt/net/wire_record.h"
#include "rt/tests/rt_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rttest;

namespace
{
// The iconv command's CP1251 bytes of a UTF-8 text.
std::string IconvCp1251(const std::wstring& text)
{
    TempDir dir;
    WriteAll(dir.File("in"), ToUtf8(text));
    const std::string command =
        "iconv -f UTF-8 -t CP1251 '" + dir.File("in") + "' > '" + dir.File("out") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir.File("out"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(WireText, Cp1251AsIconvWritesIt)
{
    std::wstring all;
    for (wchar_t c = L'А'; c <= L'я'; ++c)
        all += c;
    all += L"Ёё№«»— €‰ 0-9 abc";
    EXPECT_EQ(ToCp1251(all), IconvCp1251(all));
    // Characters the code page lacks become '?'.
    EXPECT_EQ(ToCp1251(L"a\u4E2Db\U0001F600c"), "a?b?c");
}

TEST(WireText, LongTextIsCutBeforeTheLastByte)
{
    const std::wstring station(40, L'Ж');
    VCxAnswer r{};
    r.fill(0xEE);
    wire::PutText(r, 121, 32, station);
    const std::string expected = IconvCp1251(station).substr(0, 31);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 121), 31), expected);
    EXPECT_EQ(r[152], 0);
    EXPECT_EQ(r[153], 0xEE); // nothing written past the field
    // A short text is padded with zeros to the end of its field.
    wire::PutText(r, 121, 32, L"ab");
    EXPECT_EQ(r[121], 'a');
    for (size_t i = 123; i < 153; ++i)
        EXPECT_EQ(r[i], 0) << i;
}

TEST(WireText, NumbersReadFromTexts)
{
    const std::pair<std::wstring, int32_t> cases[] = {{L"12", 12},
                                                      {L"  -7x", -7},
                                                      {L"012", 10},
                                                      {L"0x1A", 26},
                                                      {L"", 0},
                                                      {L"ПЧ", 0},
                                                      {L"+5", 5},
                                                      {L"99999999999", INT32_MAX},
                                                      {L"-99999999999", INT32_MIN}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(TextToInt32(text), value) << ToUtf8(text);
}

TEST(WireText, TruncationIsDefinedForEveryValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int32_t> cases[] = {
        {999.6, 999},      {-999.6, -999},    {std::nan(""), 0}, {inf, INT32_MAX},
        {-inf, INT32_MIN}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}};
    for (const auto& [x, value] : cases)
        EXPECT_EQ(TruncToInt32(x), value) << x;
}

TEST(DppPairBuilder, TheSequenceOfPairs)
{
    struct Step
    {
        double abs;
        uint32_t dpp;
        bool changed;
        VRtDppPair pair;
    };
    // Each row feeds one point; the pair is read after it.
    const Step steps[] = {
        {1000.0, 5, false, {5, 1000.0, 0, 0}},
        {1050.0, 1000, true, {5, 1000.0, 1000, 1050.0}},
        {1100.0, 5, false, {5, 1000.0, 1000, 1050.0}},    // point 1's DPP: ignored
        {1120.0, 1500, false, {5, 1000.0, 1000, 1050.0}}, // not 100 m from point 2
        {1200.0, 4000, true, {5, 1000.0, 4000, 1200.0}},
    };
    VRtDppPairBuilder b;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.dpp);
        EXPECT_EQ(b.AddPoint(s.abs, s.dpp), s.changed);
        if (s.pair.dpp2 != 0)
            EXPECT_EQ(b.GetPair(), s.pair);
    }

    // Less than 200 pulses apart: a made-up second point 2000 pulses and
    // 96 m away, on the side of the stored second point.
    VRtDppPairBuilder near;
    near.AddPoint(1000.0, 5);
    EXPECT_TRUE(near.AddPoint(1001.0, 100));
    EXPECT_EQ(near.GetPair(), (VRtDppPair{5, 1000.0, 2005, 1096.0}));
    VRtDppPairBuilder back;
    back.AddPoint(1000.0, 5);
    back.AddPoint(999.0, 100);
    EXPECT_EQ(back.GetPair(), (VRtDppPair{5, 1000.0, 2005, 904.0}));
    // The difference is taken modulo 2^32: a counter that wrapped 16 pulses
    // on is near too.
    VRtDppPairBuilder wrapped;
    wrapped.AddPoint(1000.0, 4294967290u);
    wrapped.AddPoint(1050.0, 10);
    EXPECT_EQ(wrapped.GetPair(),
              (VRtDppPair{4294967290.0, 1000.0, 2005 + 4294967290.0 - 5, 1096.0}));
}
