/*
 * Checks a broken-down local date and time: its text forms, its conversion to and from seconds
 * since 1970, and its comparison by minute. Expected values are built field by field or given as
 * fixed second counts, so the results depend on the time zone the programs run in. The last tests
 * cover two free functions, one that words a duration in Russian and one that measures the
 * distance between two moments of a week.
 */
#include "baselib/date_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

// The test programs run with TZ=Europe/Moscow.
namespace
{
// Sets the fields directly with no range check and leaves dayOfWeek as constructed, so a value to
// be compared with a converted one needs the weekday set separately.
VDateTime Make(int y, int mo, int d, int h, int mi, int s, int ms)
{
    VDateTime v;
    v.year = y;
    v.month = mo;
    v.day = d;
    v.hour = h;
    v.minute = mi;
    v.second = s;
    v.millisecond = ms;
    return v;
}
} // namespace

TEST(VDateTime, TextForms)
{
    const VDateTime t = Make(2026, 2, 2, 8, 5, 3, 7);
    struct Case
    {
        // The argument picks the precision: 1 stops at minutes, 2 at seconds, 3 adds milliseconds,
        // and 0 gives the same text as 2. Milliseconds follow a point in the ISO form and a colon
        // in the Russian one. A year above 9999 is printed in full, not cut to four digits.
        std::string text, expected;
    } narrow[] = {
        {t.IsoDateA(), "2026-02-02"},
        {t.MonthYearA(), "02-2026"},
        {t.IsoDateTimeA(1), "2026-02-02 08:05"},
        {t.IsoDateTimeA(2), "2026-02-02 08:05:03"},
        {t.IsoDateTimeA(3), "2026-02-02 08:05:03.007"},
        {t.IsoDateTimeA(0), "2026-02-02 08:05:03"},
        {t.RuDateTimeA(1), "02.02.2026 08:05"},
        {t.RuDateTimeA(2), "02.02.2026 08:05:03"},
        {t.RuDateTimeA(3), "02.02.2026 08:05:03:007"},
        {VDateTime().IsoDateTimeA(), "0000-00-00 00:00:00"},
        {Make(12345, 1, 1, 0, 0, 0, 0).IsoDateA(), "12345-01-01"},
    };
    for (const auto& c : narrow)
        EXPECT_EQ(c.text, c.expected);

    EXPECT_EQ(t.IsoDateW(), L"2026-02-02");
    EXPECT_EQ(t.RuDateW(), L"02.02.2026");
    EXPECT_EQ(t.TimeW(), L"08:05:03");
    EXPECT_EQ(t.IsoDateTimeW(3), L"2026-02-02 08:05:03.007");
    EXPECT_EQ(t.RuDateTimeW(3), L"02.02.2026 08:05:03:007");
    EXPECT_EQ(VDateTime::Minimum().IsoDateTimeA(3), "1970-01-01 00:00:00.000");
    // The maximum is the start of the last day, not its end, so times later on that day compare
    // beyond it.
    EXPECT_EQ(VDateTime::Maximum().IsoDateTimeA(3), "9999-12-31 00:00:00.000");
}

TEST(VDateTime, ConversionsInLocalTime)
{
    const int64_t t = 1770008703; // 2026-02-02 08:05:03 in Moscow, a Monday
    const VDateTime fromTime(t);
    VDateTime expected = Make(2026, 2, 2, 8, 5, 3, 0);
    // The conversion from seconds fills in the weekday, and Monday is 1.
    expected.dayOfWeek = 1;
    EXPECT_EQ(fromTime, expected);
    EXPECT_EQ(VDateTime(static_cast<uint32_t>(t)), fromTime);
    EXPECT_EQ(fromTime.GetTime(), t);

    // A quarter is exact in binary even next to a number this large, so the round trip through 250
    // ms gives the same double.
    const VDateTime fractional(static_cast<double>(t) + 0.25);
    EXPECT_EQ(fractional.millisecond, 250);
    EXPECT_DOUBLE_EQ(fractional.GetSeconds(), static_cast<double>(t) + 0.25);

    // The rounded fraction is not clamped.
    const VDateTime edge(1.9996);
    // The fraction 0.9996 s is 999.6 ms and rounds to 1000, while the second stays 1; the text
    // then has four digits after the point. The hour is 3 because Moscow was at UTC+3 in 1970.
    EXPECT_EQ(edge.millisecond, 1000);
    EXPECT_EQ(edge.IsoDateTimeA(3), "1970-01-01 03:00:01.1000");

    // A value that local time cannot hold leaves Assign's target unchanged.
    VDateTime kept = fromTime;
    kept.Assign(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(kept, fromTime);
    // The constructor has no earlier value to keep, so the same failed conversion gives an empty
    // object.
    EXPECT_TRUE(VDateTime(std::numeric_limits<int64_t>::max()).IsEmpty());
}

TEST(VDateTime, BackToSecondsAsStandardTime)
{
    // 2010-07-01 12:00 in Moscow was summer time (UTC+4). Reading the fields
    // back as standard time (UTC+3) gives an hour more, as stored values
    // have always been read.
    const int64_t summer = 1277971200;
    const VDateTime v(summer);
    EXPECT_EQ(v.hour, 12);
    // The instant is 08:00 UTC, shown as 12:00 at UTC+4. Taking 12:00 as UTC+3 means 09:00 UTC,
    // which is 3600 s later, so the round trip is not exact for summer times of the past.
    EXPECT_EQ(v.GetTime(), summer + 3600);
}

TEST(VDateTime, EmptyAndMinutes)
{
    EXPECT_TRUE(VDateTime().IsEmpty());
    // In a struct tm a year of 0 means 1900, yet one with all fields zero has to count as empty.
    struct tm zero = {};
    EXPECT_TRUE(VDateTime(zero).IsEmpty());
    EXPECT_FALSE(VDateTime::Minimum().IsEmpty());

    // The comparison covers the whole date and time down to the minute and ignores what is below.
    // The first pair lies almost 59 s apart within one minute, the second one second apart across
    // a boundary; the last two share 10:15 but differ in day or year.
    struct Case
    {
        VDateTime a, b;
        bool other;
    } cases[] = {
        {Make(2026, 2, 2, 10, 15, 1, 0), Make(2026, 2, 2, 10, 15, 59, 999), false},
        {Make(2026, 2, 2, 10, 15, 59, 0), Make(2026, 2, 2, 10, 16, 0, 0), true},
        {Make(2026, 2, 2, 10, 15, 0, 0), Make(2026, 2, 3, 10, 15, 0, 0), true},
        {Make(2026, 2, 2, 10, 15, 0, 0), Make(2027, 2, 2, 10, 15, 0, 0), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.IsOtherMinute(c.b), c.other)
            << c.a.IsoDateTimeA() << " " << c.b.IsoDateTimeA();
}

TEST(VDateTime, CurrentTime)
{
    // The same clock as SetCurrentTime: time() reads the coarse clock, which
    // can still show the last second when the fine one has passed it.
    const auto seconds = [] {
        struct timespec ts = {};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    // The clock is read on both sides of the call, so the result must lie between the two readings
    // even if a second ticks over meanwhile.
    const time_t before = seconds();
    VDateTime now;
    now.SetCurrentTime();
    const time_t after = seconds();
    EXPECT_GE(now.GetTime(), before);
    EXPECT_LE(now.GetTime(), after);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(DurationToString, Ranges)
{
    // The limits are not at 60: up to 99 s only seconds are shown, from 100 s minutes and seconds,
    // and from 6000 s hours as well. So 5999 is 99 min 59 s and 6000 is 1 h 40 min 0 s. Zero parts
    // are still printed, and hours run past 24.
    struct Case
    {
        int64_t seconds;
        std::wstring text;
    } cases[] = {
        {0, L"0 сек"},
        {99, L"99 сек"},
        {100, L"1 мин 40 сек"},
        {125, L"2 мин 5 сек"},
        {5999, L"99 мин 59 сек"},
        {6000, L"1 ч 40 мин 0 сек"},
        {90061, L"25 ч 1 мин 1 сек"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DurationToString(c.seconds), c.text) << c.seconds;
}

TEST(TimeOfWeekDifference, WrapsAtTheWeekEnd)
{
    // A week has 604800 s, so going from 604790 to 10 crosses its end: 10 - 604790 + 604800 = 20.
    EXPECT_DOUBLE_EQ(TimeOfWeekDifference(604790, 10), 20);
    // The distance runs forward from the first moment to the second and is not the shorter way
    // round, so swapping the arguments gives nearly a whole week.
    EXPECT_DOUBLE_EQ(TimeOfWeekDifference(10, 604790), 604780);
    EXPECT_DOUBLE_EQ(TimeOfWeekDifference(5, 5), 0);
}
