// DateTime, TimeSpan and LocalTime: conversions through FILETIME and the C library's clock.
#include "framework/core/DateTime.h"

#include "framework/core/Strings.h"

#include <cstring>
#include <ctime>

// Converts between tick counts, FILETIME, SYSTEMTIME and the C library's tm. A DateTime stores
// broken-down UTC fields; its arithmetic turns them into a 64-bit FILETIME, works on that number
// and, for a new time, goes back through FromFileTime, which decides validity. TimeSpan carries
// the signed tick counts for those steps. LocalTime stands apart: it copies the tm fields and
// formats them again on request.
TimeSpan::TimeSpan() : m_ticks(0)
{
}

TimeSpan::TimeSpan(int64_t ticks) : m_ticks(ticks)
{
}

TimeSpan TimeSpan::FromParts(int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds)
{
    // Widened before the first multiplication so that large hour counts do not overflow 32 bits.
    // One hour and 30 minutes gives 90 minutes, 5400 seconds, 5400000 milliseconds and 54000000000
    // ticks.
    int64_t total = static_cast<int64_t>(hours) * 60 + minutes;
    total = total * 60 + seconds;
    total = total * 1000 + milliseconds;
    return TimeSpan(total * kTicksPerMillisecond);
}

TimeSpan TimeSpan::FromTicks(uint32_t low, int32_t high)
{
    const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low;
    return TimeSpan(static_cast<int64_t>(bits));
}

bool TimeSpan::Equals(const TimeSpan& a, const TimeSpan& b)
{
    return a.m_ticks == b.m_ticks;
}

bool TimeSpan::IsLess(const TimeSpan& a, const TimeSpan& b)
{
    return a.m_ticks < b.m_ticks;
}

bool TimeSpan::IsGreater(const TimeSpan& a, const TimeSpan& b)
{
    return a.m_ticks > b.m_ticks;
}

DateTime::DateTime() : m_valid(false)
{
    memset(&m_time, 0, sizeof(m_time));
}

DateTime DateTime::FromFileTime(uint64_t fileTime)
{
    DateTime result;
    FILETIME value;
    value.dwLowDateTime = static_cast<DWORD>(fileTime);
    value.dwHighDateTime = static_cast<DWORD>(fileTime >> 32);
    // FileTimeToSystemTime refuses values of 2^63 and above; such a time stays not valid.
    result.m_valid = fileTime != 0 && FileTimeToSystemTime(&value, &result.m_time) != FALSE;
    // A refused conversion leaves no partial fields behind: the time is all zero, as the default
    // constructor makes it.
    if (!result.m_valid)
        memset(&result.m_time, 0, sizeof(result.m_time));
    return result;
}

DateTime DateTime::Now()
{
    DateTime result;
    GetSystemTime(&result.m_time);
    result.m_valid = result.m_time.wMonth <= 12;
    return result;
}

uint64_t DateTime::ToFileTime() const
{
    FILETIME value;
    // The zeroed fields of an invalid time have month 0, which Windows refuses, so it counts as 0
    // here. SYSTEMTIME stops at milliseconds, so a time made from FILETIME 12345 comes back as
    // 10000.
    if (!SystemTimeToFileTime(&m_time, &value))
        return 0;
    return (static_cast<uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
}

TimeSpan DateTime::Difference(const DateTime& a, const DateTime& b)
{
    // Unsigned wrap-around keeps the sign: when a is one second before b, the bits read as signed
    // are -10000000 ticks.
    const uint64_t difference = a.ToFileTime() - b.ToFileTime();
    return TimeSpan::FromTicks(static_cast<uint32_t>(difference),
                               static_cast<int32_t>(static_cast<uint32_t>(difference >> 32)));
}

DateTime DateTime::Add(const DateTime& time, const TimeSpan& span)
{
    // A negative span wraps as unsigned, and the sum then moves the time back.
    return FromFileTime(time.ToFileTime() + static_cast<uint64_t>(span.Ticks()));
}

bool DateTime::IsLater(const DateTime& a, const DateTime& b)
{
    return a.m_valid && b.m_valid && a.ToFileTime() > b.ToFileTime();
}

LocalTime::LocalTime()
    : seconds(0), minutes(0), hours(0), dayOfMonth(0), month(0), yearsSince1900(0), dayOfWeek(0),
      dayOfYear(0), daylightSaving(0)
{
}

LocalTime LocalTime::Now()
{
    LocalTime result;
    const __time64_t now = _time64(nullptr);
    if (now == static_cast<__time64_t>(-1))
        return result;
    const struct tm* local = _localtime64(&now);
    if (!local)
        return result;
    // The C library owns the tm behind the pointer and may reuse it, so the fields are copied out
    // at once.
    result.seconds = local->tm_sec;
    result.minutes = local->tm_min;
    result.hours = local->tm_hour;
    result.dayOfMonth = local->tm_mday;
    result.month = local->tm_mon;
    result.yearsSince1900 = local->tm_year;
    result.dayOfWeek = local->tm_wday;
    result.dayOfYear = local->tm_yday;
    result.daylightSaving = local->tm_isdst;
    return result;
}

std::wstring LocalTime::ToString() const
{
    struct tm fields;
    memset(&fields, 0, sizeof(fields));
    fields.tm_sec = seconds;
    fields.tm_min = minutes;
    fields.tm_hour = hours;
    fields.tm_mday = dayOfMonth;
    fields.tm_mon = month;
    fields.tm_year = yearsSince1900;
    fields.tm_wday = dayOfWeek;
    fields.tm_yday = dayOfYear;
    fields.tm_isdst = daylightSaving;
    char buffer[4096];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
    if (strftime(buffer, sizeof(buffer), "%#c", &fields) == 0)
        return std::wstring();
    return NarrowToWide(buffer);
}
