// Time values: DateTime (a UTC point in time with a validity flag, computed through its
// FILETIME), TimeSpan (signed 100-nanosecond ticks) and LocalTime (the C library's local
// broken-down time). Plain values; each thread keeps its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// A signed duration in 100-nanosecond ticks.
class TimeSpan
{
public:
    static constexpr int64_t kTicksPerMillisecond = 10000;
    static constexpr int64_t kTicksPerSecond = 10000000;

    TimeSpan();

    static TimeSpan FromParts(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
    // low is the unsigned low half, high the signed high half of the tick count.
    static TimeSpan FromTicks(uint32_t low, int32_t high);

    static bool Equals(const TimeSpan& a, const TimeSpan& b);
    static bool IsLess(const TimeSpan& a, const TimeSpan& b);
    static bool IsGreater(const TimeSpan& a, const TimeSpan& b);

    int64_t Ticks() const { return m_ticks; }

private:
    explicit TimeSpan(int64_t ticks);

    int64_t m_ticks;
};

// A point in time in UTC; arithmetic and comparison go through its FILETIME value.
class DateTime
{
public:
    // Not valid.
    DateTime();

    // Valid only when the FILETIME is not 0 and converts to a system time.
    static DateTime FromFileTime(uint64_t fileTime);
    // The current UTC time.
    static DateTime Now();

    uint64_t ToFileTime() const;
    bool IsValid() const { return m_valid; }
    const SYSTEMTIME& Time() const { return m_time; }

    // FILETIME of a minus FILETIME of b; validity is not consulted.
    static TimeSpan Difference(const DateTime& a, const DateTime& b);
    // time plus span; valid only when the sum is not 0 and converts to a system time.
    static DateTime Add(const DateTime& time, const TimeSpan& span);
    // True only when both are valid and a is strictly later than b.
    static bool IsLater(const DateTime& a, const DateTime& b);

private:
    SYSTEMTIME m_time;
    bool m_valid;
};

// The C library's broken-down local time, used for the launcher's start-up line.
class LocalTime
{
public:
    LocalTime();

    // The current local time; all fields stay 0 when the clock or the conversion fails.
    static LocalTime Now();
    // The long date and time form of the C library's locale ("%#c").
    std::wstring ToString() const;

    int32_t seconds;
    int32_t minutes;
    int32_t hours;
    int32_t dayOfMonth;
    int32_t month;
    int32_t yearsSince1900;
    int32_t dayOfWeek;
    int32_t dayOfYear;
    int32_t daylightSaving;
};
