/*
 * Converts between seconds since 1970 and local calendar fields, and prints those fields as text.
 * Conversions from seconds go through ToLocal, which changes its target only on success, so each
 * caller decides what a failure leaves behind. The way back goes through mktime, and both
 * directions depend on the time zone of the process. Texts are built narrow by Format and widened
 * afterwards for the wide forms.
 */
#include "baselib/date_time.h"

#include "baselib/text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/time.h>

namespace
{
bool ToLocal(int64_t time, VDateTime& out)
{
    const time_t t = static_cast<time_t>(time);
    struct tm broken = {};
    if (localtime_r(&t, &broken) == nullptr)
        return false;
    // The assignment below resets the milliseconds to 0, so they are carried across it;
    // VDateTime(double) relies on this, as it sets them before calling.
    const uint16_t millisecond = out.millisecond;
    out = VDateTime(broken);
    out.millisecond = millisecond;
    return true;
}

template <class... Args> std::string Format(const char* format, Args... args)
{
    char buffer[96];
    const int n = std::snprintf(buffer, sizeof(buffer), format, args...);
    // snprintf returns the length the full text would have had, which may exceed the buffer, so
    // the length is cut to the 95 characters that fit before the terminator.
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(n, sizeof(buffer) - 1));
}

// Widens one char at a time, which is right for ASCII only; texts with Cyrillic letters have to go
// through ToWide.
std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}
} // namespace

VDateTime::VDateTime(const int64_t& time)
{
    Assign(time);
}

VDateTime::VDateTime(uint32_t seconds)
{
    if (!ToLocal(seconds, *this))
        *this = VDateTime();
}

VDateTime::VDateTime(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    // floor keeps the fraction from being negative: -0.5 splits into -1 and 500 ms. For 12.9996
    // the result is 12 and 1000 ms; the extra second is not carried into the fields.
    const double whole = std::floor(seconds);
    const double fraction = std::round((seconds - whole) * 1000.0);
    millisecond = static_cast<uint16_t>(fraction);
    // Only seconds that fit 32 unsigned bits are converted; outside that range the calendar fields
    // stay zero and just the milliseconds are set.
    if (whole >= 0 && whole <= 4294967295.0)
        ToLocal(static_cast<int64_t>(whole), *this);
}

// struct tm counts years from 1900 and months from 0, hence the offsets; it has no milliseconds,
// so that field stays 0.
VDateTime::VDateTime(const struct tm& broken)
    : year(static_cast<uint16_t>(broken.tm_year + 1900)),
      month(static_cast<uint16_t>(broken.tm_mon + 1)),
      dayOfWeek(static_cast<uint16_t>(broken.tm_wday)), day(static_cast<uint16_t>(broken.tm_mday)),
      hour(static_cast<uint16_t>(broken.tm_hour)), minute(static_cast<uint16_t>(broken.tm_min)),
      second(static_cast<uint16_t>(broken.tm_sec))
{
}

void VDateTime::Assign(int64_t time)
{
    // Converting into a fresh value clears old milliseconds on success and leaves this object
    // untouched on failure.
    VDateTime converted;
    if (ToLocal(time, converted))
        *this = converted;
}

void VDateTime::SetCurrentTime()
{
    // Seconds and milliseconds come from one reading of the clock, so that a
    // second that ticks between two readings cannot set the stamp back.
    struct timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    VDateTime current;
    if (ToLocal(now.tv_sec, current))
        current.millisecond = static_cast<uint16_t>(now.tv_nsec / 1000000);
    *this = current;
}

int64_t VDateTime::GetTime() const
{
    struct tm broken = {};
    broken.tm_year = year - 1900;
    broken.tm_mon = month - 1;
    broken.tm_mday = day;
    broken.tm_hour = hour;
    broken.tm_min = minute;
    broken.tm_sec = second;
    broken.tm_wday = dayOfWeek;
    broken.tm_yday = 0;
    // Zero makes mktime read the fields as standard time, so a summer time made by ToLocal in a
    // zone with daylight saving comes back shifted by the saving. mktime ignores the day of the
    // week and normalizes fields out of range.
    broken.tm_isdst = 0;
    return static_cast<int64_t>(mktime(&broken));
}

double VDateTime::GetSeconds() const
{
    // A millisecond field of 1000 adds a whole second here, so 12.9996 rounded to 12 and 1000 ms
    // counts as 13.0.
    return static_cast<double>(GetTime()) + millisecond / 1000.0;
}

VDateTime VDateTime::Minimum()
{
    // The day of the week stays 0 although this date was a Thursday; operator== compares that
    // field too, so a converted 1 January 1970 is not equal to this value.
    VDateTime v;
    v.year = 1970;
    v.month = 1;
    v.day = 1;
    return v;
}

VDateTime VDateTime::Maximum()
{
    VDateTime v;
    v.year = 9999;
    v.month = 12;
    v.day = 31;
    return v;
}

bool VDateTime::IsEmpty() const
{
    const bool restZero =
        dayOfWeek == 0 && day == 0 && hour == 0 && minute == 0 && second == 0 && millisecond == 0;
    // The second form comes from a zeroed struct tm: year 0 + 1900 and month 0 + 1, with day 0,
    // which no real date has.
    return restZero && ((year == 0 && month == 0) || (year == 1900 && month == 1));
}

bool VDateTime::IsOtherMinute(const VDateTime& other) const
{
    return year != other.year || month != other.month || day != other.day || hour != other.hour ||
           minute != other.minute;
}

std::string VDateTime::IsoDateA() const
{
    return Format("%04i-%02i-%02i", year, month, day);
}

std::wstring VDateTime::IsoDateW() const
{
    return Widen(IsoDateA());
}

std::wstring VDateTime::RuDateW() const
{
    return ToWide(Format("%02i.%02i.%04i", day, month, year));
}

std::string VDateTime::MonthYearA() const
{
    return Format("%02i-%04i", month, year);
}

std::wstring VDateTime::TimeW() const
{
    return Widen(Format("%02i:%02i:%02i", hour, minute, second));
}

std::string VDateTime::IsoDateTimeA(int32_t precision) const
{
    if (precision == 1)
        return Format("%04i-%02i-%02i %02i:%02i", year, month, day, hour, minute);
    if (precision == 3)
        return Format("%04i-%02i-%02i %02i:%02i:%02i.%03i", year, month, day, hour, minute, second,
                      millisecond);
    return Format("%04i-%02i-%02i %02i:%02i:%02i", year, month, day, hour, minute, second);
}

std::wstring VDateTime::IsoDateTimeW(int32_t precision) const
{
    return Widen(IsoDateTimeA(precision));
}

std::string VDateTime::RuDateTimeA(int32_t precision) const
{
    if (precision == 1)
        return Format("%02i.%02i.%04i %02i:%02i", day, month, year, hour, minute);
    if (precision == 3)
        return Format("%02i.%02i.%04i %02i:%02i:%02i:%03i", day, month, year, hour, minute, second,
                      millisecond);
    return Format("%02i.%02i.%04i %02i:%02i:%02i", day, month, year, hour, minute, second);
}

std::wstring VDateTime::RuDateTimeW(int32_t precision) const
{
    return ToWide(RuDateTimeA(precision));
}

std::wstring DurationToString(int64_t seconds)
{
    char buffer[96];
    // The larger unit starts only at 100 of the smaller one: 99 stays "99 сек", 100 becomes "1 мин
    // 40 сек", 5999 is "99 мин 59 сек" and 6000 is "1 ч 40 мин 0 сек". Negative durations take
    // this first branch and print as plain seconds.
    if (seconds < 100)
        std::snprintf(buffer, sizeof(buffer), "%lld сек", static_cast<long long>(seconds));
    else if (seconds < 6000)
        std::snprintf(buffer, sizeof(buffer), "%lld мин %lld сек",
                      static_cast<long long>(seconds / 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(buffer, sizeof(buffer), "%lld ч %lld мин %lld сек",
                      static_cast<long long>(seconds / 3600),
                      static_cast<long long>((seconds % 3600) / 60),
                      static_cast<long long>(seconds % 60));
    return ToWide(buffer);
}

double TimeOfWeekDifference(double a, double b)
{
    // A smaller b is taken as lying in the next week: from 604790 to 5 gives 5 - 604790 + 604800 =
    // 15. Equal times give 0, not a full week.
    return a <= b ? b - a : b - a + 604800.0;
}
