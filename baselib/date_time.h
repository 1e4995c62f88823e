// VDateTime: the one calendar time value of the system, in local time, as
// eight 16-bit fields (year, month, day of week, day, hour, minute, second,
// millisecond). It stamps log records, rides, file names and reports and
// prints in a fixed set of text forms. All zero means "no time set".
//
// Conversions back to seconds treat the fields as standard time (daylight
// saving off), as stored values have always been read.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

struct VDateTime
{
    uint16_t year = 0;
    uint16_t month = 0;     // 1..12
    uint16_t dayOfWeek = 0; // 0 = Sunday; ignored when converting back
    uint16_t day = 0;       // 1..31
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    // 0..999, but 1000 when a fraction of .9995 or more was rounded.
    uint16_t millisecond = 0;

    VDateTime() = default;
    // Local time of the given seconds; all zero when they cannot be converted.
    explicit VDateTime(const int64_t& time);
    explicit VDateTime(uint32_t seconds);
    // The whole seconds in local time, the fraction rounded to milliseconds
    // (halves away from zero); the milliseconds are kept even when the
    // calendar conversion fails.
    explicit VDateTime(double seconds);
    // Copied field by field, without time-zone conversion.
    explicit VDateTime(const struct tm& broken);

    // Local time of the seconds, milliseconds 0; unchanged on failure.
    void Assign(int64_t time);
    // The current local time with milliseconds.
    void SetCurrentTime();
    // Seconds since 1970 of the fields as standard local time.
    int64_t GetTime() const;
    double GetSeconds() const;

    static VDateTime Minimum();
    static VDateTime Maximum();

    // All zero, or what a zeroed struct tm gives (year 1900, month 1).
    bool IsEmpty() const;
    // Differs in year, month, day, hour or minute.
    bool IsOtherMinute(const VDateTime& other) const;

    std::string IsoDateA() const;
    std::wstring IsoDateW() const;
    std::wstring RuDateW() const;
    std::string MonthYearA() const;
    std::wstring TimeW() const;
    // precision 1: to the minute, 3: with milliseconds, otherwise seconds.
    std::string IsoDateTimeA(int32_t precision = 2) const;
    std::wstring IsoDateTimeW(int32_t precision = 2) const;
    // Day first; at precision 3 a colon, not a point, before the milliseconds.
    std::string RuDateTimeA(int32_t precision = 2) const;
    std::wstring RuDateTimeW(int32_t precision = 2) const;

    bool operator==(const VDateTime& other) const = default;
};

// "99 сек", "2 мин 5 сек", "1 ч 40 мин 0 сек".
std::wstring DurationToString(int64_t seconds);
// b - a in seconds of a GPS week, across the week's end when b wrapped.
double TimeOfWeekDifference(double a, double b);
