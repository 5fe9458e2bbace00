// Tests of DateTime, TimeSpan and LocalTime: validity, FILETIME arithmetic and tick counts.
#include "framework/core/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

namespace
{
// 1970-01-01 00:00:00 UTC as a FILETIME.
const uint64_t kUnixEpochFileTime = 116444736000000000ull;

// Checks the time types against fixed tick values and calendar dates, where a tick is 100
// nanoseconds. Expected dates are built as SYSTEMTIME, turned into a 64-bit file time and fed
// through DateTime::FromFileTime, and the result is compared field by field. Many cases sit at the
// edges: zero, the sign bit of the 64-bit count, and amounts below one millisecond, which DateTime
// does not keep. The tests that read the clock can check only bounds or the year.
SYSTEMTIME MakeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms)
{
    SYSTEMTIME t;
    // Also zeroes wDayOfWeek, which SystemTimeToFileTime ignores.
    memset(&t, 0, sizeof(t));
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

uint64_t FileTimeOf(const SYSTEMTIME& t)
{
    FILETIME f;
    EXPECT_TRUE(SystemTimeToFileTime(&t, &f));
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

void ExpectFields(const DateTime& d, const SYSTEMTIME& t)
{
    // The day of the week is left out, because MakeTime leaves it at zero while a converted time
    // carries the real one.
    const SYSTEMTIME& got = d.Time();
    EXPECT_EQ(got.wYear, t.wYear);
    EXPECT_EQ(got.wMonth, t.wMonth);
    EXPECT_EQ(got.wDay, t.wDay);
    EXPECT_EQ(got.wHour, t.wHour);
    EXPECT_EQ(got.wMinute, t.wMinute);
    EXPECT_EQ(got.wSecond, t.wSecond);
    EXPECT_EQ(got.wMilliseconds, t.wMilliseconds);
}
}

TEST(TimeSpan, FromParts)
{
    // Parts are summed with their signs and need not be in clock range: 1 hour and -60 minutes
    // give 0. The products need 64 bits, as 2147483647 seconds show. 256204778 hours is the
    // largest whole number of hours that fits; one more would pass INT64_MAX.
    const struct
    {
        int32_t hours, minutes, seconds, milliseconds;
        int64_t ticks;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {0, 0, 30, 0, 300000000LL},
        {0, 0, 0, 1, 10000LL},
        {-1, 0, 0, 0, -36000000000LL},
        {1000, 0, 0, 0, 36000000000000LL},
        {1, -60, 0, 0, 0},
        {0, 0, 0, -1, -10000LL},
        {0, 0, 2147483647, 0, 21474836470000000LL},
        {256204778, 0, 0, 0, 9223372008000000000LL},
        {-256204778, 0, 0, 0, -9223372008000000000LL},
        {0, 2147483647, 0, 0, 2147483647LL * 600000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSpan::FromParts(c.hours, c.minutes, c.seconds, c.milliseconds).Ticks(), c.ticks)
            << c.hours << ":" << c.minutes << ":" << c.seconds << "." << c.milliseconds;
}

TEST(TimeSpan, FromTicksAndComparison)
{
    // The value is high * 4294967296 + low, with only the high half signed. So low 0xFFFFFFFF with
    // high -1 is -1, while low 0x80000000 with high 0 must stay positive.
    const struct
    {
        uint32_t low;
        int32_t high;
        int64_t ticks;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 5},
        {0x80000000u, 0, 2147483648LL},
        {0xFFFFFFFFu, 0, 4294967295LL},
        {0, 1, 4294967296LL},
        {0xFFFFFFFFu, -1, -1},
        {0, -1, -4294967296LL},
        {0, static_cast<int32_t>(0x80000000u), INT64_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeSpan::FromTicks(c.low, c.high).Ticks(), c.ticks) << c.low << " " << c.high;

    const TimeSpan zero;
    const TimeSpan minusHour = TimeSpan::FromParts(-1, 0, 0, 0);
    const TimeSpan second = TimeSpan::FromParts(0, 0, 1, 0);
    EXPECT_EQ(zero.Ticks(), 0);
    EXPECT_TRUE(TimeSpan::IsLess(minusHour, zero));
    EXPECT_FALSE(TimeSpan::IsGreater(minusHour, zero));
    EXPECT_TRUE(TimeSpan::IsGreater(second, zero));
    // Both comparisons are strict, so equal spans are neither less nor greater.
    EXPECT_FALSE(TimeSpan::IsLess(second, second));
    EXPECT_FALSE(TimeSpan::IsGreater(second, second));
    EXPECT_TRUE(TimeSpan::Equals(second, TimeSpan::FromTicks(10000000u, 0)));
    EXPECT_FALSE(TimeSpan::Equals(second, zero));
}

TEST(DateTime, FromFileTimeValidity)
{
    // Zero stands for no time at all, although the system call could convert it to the start of
    // 1601.
    const struct
    {
        uint64_t fileTime;
        bool valid;
    } cases[] = {
        {0, false},
        {1, true},
        {kUnixEpochFileTime, true},
        {0x7FFFFFFFFFFFFFFFull, true},
        // FileTimeToSystemTime refuses these; the time must not read as valid.
        {0x8000000000000000ull, false},
        {0xFFFFFFFFFFFFFFFFull, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTime::FromFileTime(c.fileTime).IsValid(), c.valid) << std::hex << c.fileTime;

    EXPECT_FALSE(DateTime().IsValid());
    ExpectFields(DateTime::FromFileTime(kUnixEpochFileTime), MakeTime(1970, 1, 1, 0, 0, 0, 0));
    // One tick is too small to show in any field, yet the time is valid.
    ExpectFields(DateTime::FromFileTime(1), MakeTime(1601, 1, 1, 0, 0, 0, 0));
    // The added 12345670000 ticks are exactly 1234567 ms, so the round trip loses nothing.
    EXPECT_EQ(DateTime::FromFileTime(kUnixEpochFileTime + 12345670000ull).ToFileTime(),
              kUnixEpochFileTime + 12345670000ull);
}

TEST(DateTime, AddAndDifference)
{
    const uint64_t base = FileTimeOf(MakeTime(2026, 12, 18, 10, 31, 52, 250));
    const DateTime start = DateTime::FromFileTime(base);
    const DateTime later = DateTime::Add(start, TimeSpan::FromParts(0, 0, 30, 0));
    ASSERT_TRUE(later.IsValid());
    ExpectFields(later, MakeTime(2026, 12, 18, 10, 32, 22, 250));
    EXPECT_EQ(DateTime::Difference(later, start).Ticks(), 300000000LL);
    EXPECT_EQ(DateTime::Difference(start, later).Ticks(), -300000000LL);
    EXPECT_TRUE(DateTime::IsLater(later, start));

    // These cross a boundary: 990 + 20 ms carries into the year 2000 with 10 ms left, 24 hours
    // reach 29 February in a leap year, and 1000 hours are 41 days and 16 hours, from 1 January to
    // 11 February at 16:00.
    const struct
    {
        SYSTEMTIME from;
        TimeSpan span;
        SYSTEMTIME to;
    } cases[] = {
        {MakeTime(1999, 12, 31, 23, 59, 59, 990), TimeSpan::FromParts(0, 0, 0, 20), MakeTime(2000, 1, 1, 0, 0, 0, 10)},
        {MakeTime(2024, 2, 28, 12, 0, 0, 0), TimeSpan::FromParts(24, 0, 0, 0), MakeTime(2024, 2, 29, 12, 0, 0, 0)},
        {MakeTime(2023, 3, 1, 0, 0, 0, 0), TimeSpan::FromParts(-24, 0, 0, 0), MakeTime(2023, 2, 28, 0, 0, 0, 0)},
        {MakeTime(2026, 1, 1, 0, 0, 0, 0), TimeSpan::FromParts(1000, 0, 0, 0), MakeTime(2026, 2, 11, 16, 0, 0, 0)},
    };
    for (const auto& c : cases)
    {
        const DateTime moved = DateTime::Add(DateTime::FromFileTime(FileTimeOf(c.from)), c.span);
        EXPECT_TRUE(moved.IsValid());
        ExpectFields(moved, c.to);
    }
}

TEST(DateTime, AddToOutOfRangeIsNotValid)
{
    // 10000 ticks are one millisecond, the smallest nonzero time that survives being stored; the
    // next line makes sure of it.
    const DateTime early = DateTime::FromFileTime(10000);
    ASSERT_EQ(early.ToFileTime(), 10000u);
    // The low 32 bits of -10000 with a high half of -1 rebuild -10000, so the sum is exactly zero,
    // which counts as not valid.
    EXPECT_FALSE(DateTime::Add(early, TimeSpan::FromTicks(static_cast<uint32_t>(-10000), -1)).IsValid());
    // The sum wraps below zero; the conversion fails and the result must not read as valid.
    EXPECT_FALSE(DateTime::Add(early, TimeSpan::FromTicks(static_cast<uint32_t>(-20000), -1)).IsValid());
    // This sum is 1, the earliest valid time.
    EXPECT_TRUE(DateTime::Add(early, TimeSpan::FromTicks(static_cast<uint32_t>(-9999), -1)).IsValid());

    const DateTime last = DateTime::FromFileTime(0x7FFFFFFFFFFFFFFFull);
    ASSERT_TRUE(last.IsValid());
    // Measured from the stored time, which has lost its last 5807 ticks, so the distance to the
    // sign bit is 5808. Adding 5807 gives the largest valid time, and adding 5808 sets the bit.
    // Both fit the low half, so the high half is 0.
    const uint64_t toLimit = 0x8000000000000000ull - last.ToFileTime();
    EXPECT_TRUE(DateTime::Add(last, TimeSpan::FromTicks(static_cast<uint32_t>(toLimit - 1), 0)).IsValid());
    EXPECT_FALSE(DateTime::Add(last, TimeSpan::FromTicks(static_cast<uint32_t>(toLimit), 0)).IsValid());
}

TEST(DateTime, KeepsMillisecondsOnly)
{
    // The time is held as a SYSTEMTIME, so ticks below one millisecond are dropped.
    EXPECT_EQ(DateTime::FromFileTime(kUnixEpochFileTime + 12345).ToFileTime(), kUnixEpochFileTime + 10000);
    // 9999 ticks are less than a millisecond, so zero comes back. The time still reads as valid,
    // so a valid time can return a file time that would itself be refused.
    EXPECT_EQ(DateTime::FromFileTime(9999).ToFileTime(), 0u);
    EXPECT_TRUE(DateTime::FromFileTime(9999).IsValid());
}

TEST(DateTime, IsLater)
{
    const DateTime a = DateTime::FromFileTime(kUnixEpochFileTime);
    // One millisecond later, the smallest step that two stored times can differ by.
    const DateTime b = DateTime::FromFileTime(kUnixEpochFileTime + 10000);
    const DateTime invalid;
    // An invalid time on either side answers false, so false alone does not mean earlier or equal.
    const struct
    {
        DateTime left, right;
        bool later;
    } cases[] = {
        {b, a, true}, {a, b, false}, {a, a, false}, {a, invalid, false}, {invalid, a, false}, {invalid, invalid, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateTime::IsLater(c.left, c.right), c.later);
}

TEST(DateTime, NowIsTheSystemClock)
{
    FILETIME before;
    GetSystemTimeAsFileTime(&before);
    const DateTime now = DateTime::Now();
    FILETIME after;
    GetSystemTimeAsFileTime(&after);
    ASSERT_TRUE(now.IsValid());
    // All three readings are cut to whole milliseconds, because Now has lost the rest. In raw
    // ticks, a time of 12345 would come back as 10000 and seem earlier than a reading of 12345
    // taken before it.
    const uint64_t low = ((static_cast<uint64_t>(before.dwHighDateTime) << 32) | before.dwLowDateTime) / 10000;
    const uint64_t high = ((static_cast<uint64_t>(after.dwHighDateTime) << 32) | after.dwLowDateTime) / 10000;
    const uint64_t got = now.ToFileTime() / 10000;
    EXPECT_GE(got, low);
    EXPECT_LE(got, high);
}

TEST(LocalTime, NowAndText)
{
    const time_t before = time(nullptr);
    const LocalTime now = LocalTime::Now();
    const struct tm* local = localtime(&before);
    ASSERT_NE(local, nullptr);
    // Only the year is compared with the C library's answer; the other fields are checked for
    // range.
    EXPECT_EQ(now.yearsSince1900, local->tm_year);
    EXPECT_GE(now.month, 0);
    EXPECT_LE(now.month, 11);
    EXPECT_GE(now.dayOfMonth, 1);
    EXPECT_LE(now.dayOfMonth, 31);
    EXPECT_LE(now.hours, 23);
    EXPECT_LE(now.dayOfWeek, 6);
    // Days of the year count from 0, so 365 is the last day of a leap year.
    EXPECT_LE(now.dayOfYear, 365);

    LocalTime fixed;
    // Years count from 1900 and months from 0, so this is 17 December 2026, a Thursday, and day
    // 350 counted from 0.
    fixed.yearsSince1900 = 126;
    fixed.month = 11;
    fixed.dayOfMonth = 17;
    fixed.hours = 10;
    fixed.minutes = 31;
    fixed.seconds = 52;
    fixed.dayOfWeek = 4;
    fixed.dayOfYear = 350;
    const std::wstring text = fixed.ToString();
    // Only pieces of the text are looked for, so their order and the wording around them are left
    // open.
    EXPECT_NE(text.find(L"2026"), std::wstring::npos) << ::testing::PrintToString(text);
    EXPECT_NE(text.find(L"10:31:52"), std::wstring::npos) << ::testing::PrintToString(text);
    EXPECT_NE(text.find(L"17"), std::wstring::npos) << ::testing::PrintToString(text);
}

TEST(LocalTime, StartsAtZero)
{
    const LocalTime empty;
    const int32_t fields[] = {empty.seconds, empty.minutes, empty.hours, empty.dayOfMonth, empty.month,
                              empty.yearsSince1900, empty.dayOfWeek, empty.dayOfYear, empty.daylightSaving};
    for (int32_t field : fields)
        EXPECT_EQ(field, 0);
}
