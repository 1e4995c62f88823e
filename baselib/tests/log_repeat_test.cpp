#include "baselib/log_repeat.h"

#include "baselib/tests/log_capture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using RepeatClock = std::chrono::steady_clock;

// A clock that the test moves.
struct RepeatTime
{
    RepeatClock::time_point now{};
    VLogRepeat::Clock Get()
    {
        return [this] { return now; };
    }
};

struct RepeatLines
{
    std::vector<std::wstring> texts;
    VLogRepeat::Sink Get()
    {
        return [this](int, const std::wstring& t) { texts.push_back(t); };
    }
};
} // namespace

TEST(LogRepeat, WritesABurstPerIntervalAndCountsTheRest)
{
    RepeatTime time;
    RepeatLines lines;
    VLogRepeat repeat(1, L"Вход: сбой", 2, std::chrono::seconds(10), time.Get(), lines.Get());
    for (int i = 0; i < 5; ++i)
        repeat.Write(L"сбой " + std::to_wstring(i));
    EXPECT_EQ(lines.texts, (std::vector<std::wstring>{L"сбой 0", L"сбой 1"}));
    time.now += std::chrono::seconds(10);
    repeat.Write(L"сбой 5");
    time.now += std::chrono::seconds(3);
    repeat.Write(L"сбой 6");
    repeat.Write(L"сбой 7");
    repeat.Flush();
    EXPECT_EQ(lines.texts, (std::vector<std::wstring>{L"сбой 0", L"сбой 1",
                                                      L"Вход: сбой: ещё 3 таких же сообщений за 10 с",
                                                      L"сбой 5", L"сбой 6",
                                                      L"Вход: сбой: ещё 1 таких же сообщений за 3 с"}));
    EXPECT_EQ(repeat.GetTotal(), 8u);
}

// A line made on demand is made only when it is written, and the log is the
// same as with lines given whole.
TEST(LogRepeat, AMadeLineIsMadeOnlyWhenWritten)
{
    RepeatTime time;
    RepeatLines given, made;
    VLogRepeat a(1, L"Вход", 2, std::chrono::seconds(10), time.Get(), given.Get());
    VLogRepeat b(1, L"Вход", 2, std::chrono::seconds(10), time.Get(), made.Get());
    int makes = 0;
    for (int i = 0; i < 12; ++i)
    {
        if (i == 5)
            time.now += std::chrono::seconds(11);
        const std::wstring text = L"сбой " + std::to_wstring(i);
        a.Write(text);
        b.Write([&] { ++makes; return text; });
    }
    a.Flush();
    b.Flush();
    EXPECT_EQ(made.texts, given.texts);
    EXPECT_EQ(makes, 4);
    EXPECT_EQ(b.GetTotal(), 12u);
}

// Garbage on an input logged a line per fault: 142 MB of log in a minute.
// A minute of faults at 10,000 a second, in driven time, writes a few lines.
TEST(LogRepeat, AMinuteOfFaultsAtFullRateWritesAFewLines)
{
    RepeatTime time;
    RepeatLines lines;
    {
        VLogRepeat repeat(2, L"NetworkReceiver: поток кадров нарушен", 1,
                          VLogRepeat::DEFAULT_INTERVAL, time.Get(), lines.Get());
        for (int i = 0; i < 600000; ++i)
        {
            repeat.Write(L"NetworkReceiver: приём кадров продолжен, пропущено 700 байт");
            time.now += std::chrono::microseconds(100);
        }
    }
    // One line and one count per interval, and the last count at the end.
    EXPECT_EQ(lines.texts.size(), 12u);
    size_t bytes = 0;
    for (const auto& t : lines.texts)
        bytes += t.size();
    EXPECT_LT(bytes, 2000u);
}

TEST(LogRepeat, OutsideBytesAreEscapedAndCut)
{
    const struct
    {
        std::string bytes;
        size_t limit;
        std::wstring text;
    } cases[] = {
        {"STOP {\"a\":1}", 200, L"STOP {\"a\":1}"},
        {"Привет", 200, L"Привет"},
        {std::string("a\0b\r\n\x7f", 6), 200, L"a\\x00b\\x0D\\x0A\\x7F"},
        {"\xFF\xFE\xD0", 200, L"\\xFF\\xFE\\xD0"},
        {"back\\slash", 200, L"back\\\\slash"},
        {"\xC0\xAF", 200, L"\\xC0\\xAF"}, // an overlong form
        {"\xE2\x80\xA8", 200, L"\\xE2\\x80\\xA8"}, // a line separator
        {"abcdefgh", 4, L"abcd… (всего 8 байт)"},
        {"ab\xD0\x9F", 3, L"ab\\xD0… (всего 4 байт)"}, // a character cut at the bound
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogSafeText(c.bytes, c.limit), c.text) << c.bytes;
    // Random bytes of any length stay within a bound and on one line.
    std::mt19937 random(1);
    std::string noise(4096, '\0');
    for (char& ch : noise)
        ch = static_cast<char>(random());
    const std::wstring safe = LogSafeText(noise);
    EXPECT_LE(safe.size(), 4 * 200 + 30);
    EXPECT_EQ(safe.find_first_of(L"\r\n"), std::wstring::npos);
}
