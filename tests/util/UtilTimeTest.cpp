/*
 * These tests check countdown texts, time stamps, calendar fields and zone conversion against
 * fixed instants. Most replace the process-wide zone and clock of TimeSource through a fixture
 * that puts them back after each test, so results do not depend on the machine. Within the fixture
 * the zone has to be set before a local "now", because that reading is converted to UTC with it.
 * The remaining tests use plain values, the system's boot clock or the TZ variable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "util/DateTime.h"
#include "util/Util.h"

namespace velora {
namespace {

constexpr std::int64_t kHour = 3600;
// Shared by the reader threads: adding each reading to an atomic gives the reads a visible effect,
// so they cannot be dropped as unused work.
std::atomic<std::int64_t> readSink{0};

DateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return DateTime::FromCivil(y, mo, d, h, mi, s, ms, DateTimeKind::Local);
}

// Puts the helpers in a fixed zone; `now` is set as a local reading of that zone.
class FixedTime : public ::testing::Test {
protected:
    // Zone and clock are static state, so without this a later test would inherit them.
    void TearDown() override {
        TimeSource::SetZone(nullptr);
        TimeSource::SetClock(nullptr);
    }
    void Zone(std::int64_t offsetHours) {
        zone_ = std::make_shared<FixedOffsetZone>(offsetHours * kHour);
        TimeSource::SetZone(zone_);
    }
    // Needs an earlier Zone() call, since it dereferences zone_. The UTC value is fixed here, so a
    // later Zone() call keeps the instant and changes only its local reading.
    void NowLocal(const DateTime& local) {
        const std::int64_t utc = ToUniversalTime(local, *zone_).micros;
        TimeSource::SetClock([utc] { return utc; });
    }
    void NowUtcMicros(std::int64_t us) {
        TimeSource::SetClock([us] { return us; });
    }
    std::shared_ptr<const TimeZone> zone_;
};

TEST(UtilCountdown, GetCDTimeSecondsShowsOnlyTheNonZeroUnits) {
    // Zero units are left out, so 3601 is "1H1s" with no minutes. Hours are the largest unit:
    // 90061 = 25 * 3600 + 60 + 1 gives "25H1m1s" and no day. Zero and negative input give "-1".
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "-1"},     {-5, "-1"},    {1, "1s"},        {59, "59s"},      {60, "1m"},
        {120, "2m"},   {3600, "1H"},  {3725, "1H2m5s"}, {7200, "2H"},     {3601, "1H1s"},
        {86400, "24H"}, {90061, "25H1m1s"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(Util::GetCDTimeSeconds(s), text) << s;
}

TEST(UtilCountdown, GetDayFollowsTheGregorianCalendar) {
    // 1900 is divisible by 100 but not by 400, so its February has 28 days, while 2000 has 29.
    // Months outside 1..12 do not raise; 0 and 13 give 31.
    const std::tuple<int, int, int> cases[] = {
        {2000, 2, 29}, {1900, 2, 28}, {2024, 2, 29}, {2023, 2, 28}, {2023, 4, 30}, {2023, 6, 30},
        {2023, 9, 30}, {2023, 11, 30}, {2023, 1, 31}, {2023, 12, 31}, {2023, 13, 31}, {2023, 0, 31},
    };
    for (const auto& [y, m, days] : cases) EXPECT_EQ(Util::GetDay(y, m), days) << y << "-" << m;
}

struct CalendarCase {
    DateTime now;
    DateTime target;
    const char* text;
};

TEST_F(FixedTime, GetCDTimeCountsCalendarUnitsAcrossMonthAndYearBoundaries) {
    Zone(8);
    // A unit counts only once it is complete. From 15 January 10:00 to 15 February 09:00 the month
    // is one hour short, so it turns into 30 days and 23 hours. A target equal to now or before it
    // gives "-1", also when only the hour or the month lies behind.
    const CalendarCase cases[] = {
        {Local(2024, 1, 10, 10), Local(2024, 1, 10, 11, 30, 15), "1H30m15s"},
        {Local(2024, 1, 10, 10), Local(2024, 1, 11, 10), "1D"},
        {Local(2024, 1, 10, 10), Local(2024, 1, 11, 9, 59, 59), "23H59m59s"},
        {Local(2024, 1, 31, 10), Local(2024, 2, 1, 9), "23H"},
        {Local(2024, 1, 31, 10), Local(2024, 2, 1, 10), "1D"},
        {Local(2024, 1, 31, 10), Local(2024, 2, 1, 11), "1D1H"},
        {Local(2023, 12, 31, 10), Local(2024, 1, 1, 9), "23H"},
        {Local(2023, 12, 31, 10), Local(2024, 1, 1, 11), "1D1H"},
        {Local(2024, 1, 15, 10), Local(2024, 2, 15, 10), "1M"},
        {Local(2024, 1, 15, 10), Local(2024, 2, 15, 9), "30D23H"},
        // Days are counted first from now, then whole months: Jan 20 + 16 days = Feb 5, + 1 month = Mar 5.
        {Local(2024, 1, 20, 10), Local(2024, 3, 5, 11), "1M16D1H"},
        {Local(2024, 2, 28, 10), Local(2024, 3, 1, 11), "2D1H"},
        {Local(2023, 2, 28, 10), Local(2023, 3, 1, 11), "1D1H"},
        {Local(2023, 11, 20, 10), Local(2024, 2, 5, 9), "2M14D23H"},
        {Local(2023, 3, 15, 10), Local(2024, 3, 15, 10), "1y"},
        {Local(2023, 3, 15, 10), Local(2024, 3, 15, 9), "11M30D23H"},
        {Local(2023, 3, 10, 8), Local(2024, 5, 20, 9, 30, 5), "1y2M10D1H30m5s"},
        {Local(2023, 5, 20, 8), Local(2024, 3, 10, 9), "9M21D1H"},
        {Local(2024, 1, 10, 10), Local(2024, 1, 10, 10), "-1"},
        {Local(2024, 1, 10, 10), Local(2024, 1, 10, 9), "-1"},
        {Local(2024, 1, 10, 10), Local(2024, 1, 9, 11), "-1"},
        {Local(2024, 1, 10, 10), Local(2023, 6, 1), "-1"},
        {Local(2024, 3, 10, 10), Local(2024, 2, 20, 10), "-1"},
    };
    for (const CalendarCase& c : cases) {
        NowLocal(c.now);
        EXPECT_EQ(Util::GetCDTime(c.target), c.text) << c.now.ToString() << " -> " << c.target.ToString();
    }
}

TEST_F(FixedTime, GetCDTimeCountsFromLocalNowNotUtcNow) {
    Zone(8);
    // 20:00 UTC on 31 January is already 04:00 on 1 February in this zone.
    NowUtcMicros(DateTime::FromCivil(2024, 1, 31, 20).micros);
    // Local now is 1 February 04:00, exactly one day before the target. Counting from the UTC
    // reading would give one day and eight hours.
    EXPECT_EQ(Util::GetCDTime(Local(2024, 2, 2, 4)), "1D");
    Zone(-5);
    // 15:00 at UTC-5 is again 20:00 UTC, the same instant as above. One day leads to 1 February
    // 15:00, and 13 more hours reach 04:00.
    NowLocal(Local(2024, 1, 31, 15));
    EXPECT_EQ(Util::GetCDTime(Local(2024, 2, 2, 4)), "1D13H");
}

TEST_F(FixedTime, GetTimeStampAddsTheZoneOffsetToUtcReadings) {
    const std::int64_t unixSeconds = 1'700'000'000;
    const DateTime utc{unixSeconds * DateTime::kMicrosPerSecond, DateTimeKind::Utc};
    // The result is the local wall clock read as seconds, not the Unix time: at +8 it is 28800
    // larger, at -5 it is 18000 smaller.
    const std::pair<std::int64_t, std::int64_t> zones[] = {{0, unixSeconds}, {8, unixSeconds + 8 * kHour}, {-5, unixSeconds - 5 * kHour}};
    for (const auto& [offset, expected] : zones) {
        Zone(offset);
        EXPECT_EQ(Util::GetTimeStamp(utc), expected) << offset;
    }
}

TEST_F(FixedTime, GetTimeStampRoundsToMillisecondsBeforeTruncatingToSeconds) {
    Zone(0);
    // 1'999'499 us rounds to 1999 ms and is cut to 1 s; one microsecond more rounds to 2000 ms and
    // gives 2. Halves round away from zero, and the cut goes toward zero, so -1'400'000 gives -1
    // and not -2.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1'999'499, 1}, {1'999'500, 2}, {-1'999'500, -2}, {-1'400'000, -1}, {999'999, 1},
    };
    for (const auto& [us, seconds] : cases)
        EXPECT_EQ(Util::GetTimeStamp(DateTime{us, DateTimeKind::Utc}), seconds) << us;
}

TEST_F(FixedTime, GetGMT5DateTimeFormatIsUtcPlusFiveHoursShownLocally) {
    // 20:30 UTC plus five hours is 01:30 on New Year's Day, and the zone offset is added on top:
    // 09:30 at +8, and back to 20:30 of the old year at -5. The 250 ms must survive both steps.
    const std::int64_t ms = DateTime::FromCivil(2024, 12, 31, 20, 30).micros / 1000 + 250;
    const std::pair<std::int64_t, const char*> zones[] = {
        {0, "2025-01-01 01:30:00.250"}, {8, "2025-01-01 09:30:00.250"}, {-5, "2024-12-31 20:30:00.250"}};
    for (const auto& [offset, text] : zones) {
        Zone(offset);
        const DateTime t = Util::GetGMT5DateTimeFormat(ms);
        EXPECT_EQ(t.ToString(), text) << offset;
        EXPECT_EQ(t.kind, DateTimeKind::Local);
    }
    // An instant beyond the calendar's range has to raise instead of wrapping around.
    EXPECT_THROW(Util::GetGMT5DateTimeFormat(INT64_MAX), std::out_of_range);
}

TEST_F(FixedTime, GetTimeReadsTheClockInMilliseconds) {
    // The last 999 microseconds are cut off, not rounded up.
    NowUtcMicros(1'700'000'000'123'999);
    EXPECT_EQ(Util::GetTime(), 1'700'000'000'123);
}

// Worker threads (downloads, resizers) read the time while the main loop may swap zone and clock.
TEST_F(FixedTime, TimeSourceIsSafeToReadWhileItIsReplaced) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                readSink += Util::GetTime() + TimeSource::Now().micros;
            }
        });
    // Offsets run from -12 to 11 hours. The last pass leaves the clock at 199 s, which is the
    // value checked after the readers have been joined.
    for (int i = 0; i < 200; ++i) {
        Zone(i % 24 - 12);
        NowUtcMicros(i * DateTime::kMicrosPerSecond);
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(Util::GetTime(), 199'000);
}

TEST(UtilTime, EnvironmentTickCountAdvancesWithTheSystem) {
    const std::int32_t a = Util::GetEnvironmentTickCount();
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // Milliseconds since boot, cut to 32 bits: the value wraps and may turn negative after about
    // 25 days.
    const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000));
    const std::int32_t b = Util::GetEnvironmentTickCount();
    // The unsigned difference stays right across a wrap. It also fails for a reading taken in the
    // wrong order, since a negative difference becomes huge.
    EXPECT_LE(static_cast<std::uint32_t>(expected - a), 1000u);
    EXPECT_LE(static_cast<std::uint32_t>(b - expected), 1000u);
}

TEST(DateTimeCivil, FieldsRoundTripAndInvalidFieldsRaise) {
    const DateTime t = DateTime::FromCivil(2024, 2, 29, 23, 59, 58, 999);
    EXPECT_EQ(t.Year(), 2024);
    EXPECT_EQ(t.Month(), 2);
    EXPECT_EQ(t.Day(), 29);
    EXPECT_EQ(t.Hour(), 23);
    EXPECT_EQ(t.Minute(), 59);
    EXPECT_EQ(t.Second(), 58);
    EXPECT_EQ(t.Millisecond(), 999);
    const DateTime before1970 = DateTime::FromCivil(1969, 12, 31, 23, 0, 1);
    // One hour before 1970 is -3600 s, and the extra second brings it to -3599. The fields must
    // still read 23:00:01, so negative values need division that rounds down.
    EXPECT_EQ(before1970.micros, -3599 * DateTime::kMicrosPerSecond);
    EXPECT_EQ(before1970.ToString(), "1969-12-31 23:00:01.000");
    EXPECT_EQ(DateTime::FromCivil(1, 1, 1).micros, DateTime::kMinMicros);
    // Compared in milliseconds, because FromCivil accepts nothing finer.
    EXPECT_EQ(DateTime::FromCivil(9999, 12, 31, 23, 59, 59, 999).micros / 1000, DateTime::kMaxMicros / 1000);
    EXPECT_THROW(DateTime::FromCivil(2023, 2, 29), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(2023, 4, 31), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(2023, 13, 1), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(2023, 1, 1, 24), std::out_of_range);
    EXPECT_THROW(DateTime::FromCivil(9999, 12, 31).AddMilliseconds(86'400'000), std::out_of_range);
}

// The system zone follows TZ, daylight saving included.
TEST(SystemZone, FollowsTheTzVariableWithDaylightSaving) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no tz database";
    const char* old = std::getenv("TZ");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
    const SystemTimeZone zone;
    const std::int64_t winter = DateTime::FromCivil(2024, 1, 15, 12).micros / DateTime::kMicrosPerSecond;
    const std::int64_t summer = DateTime::FromCivil(2024, 7, 15, 12).micros / DateTime::kMicrosPerSecond;
    // New York is at -5 in January and -4 in July. At noon, far from a clock change, the UTC and
    // local lookups must agree.
    EXPECT_EQ(zone.OffsetAtUtc(winter), -5 * kHour);
    EXPECT_EQ(zone.OffsetAtUtc(summer), -4 * kHour);
    EXPECT_EQ(zone.OffsetAtLocal(winter), -5 * kHour);
    EXPECT_EQ(zone.OffsetAtLocal(summer), -4 * kHour);
    const DateTime local = ToLocalTime(DateTime{summer * DateTime::kMicrosPerSecond, DateTimeKind::Utc}, zone);
    EXPECT_EQ(local.ToString(), "2024-07-15 08:00:00.000");
    EXPECT_EQ(ToUniversalTime(local, zone).micros, summer * DateTime::kMicrosPerSecond);
    // A variable that was unset has to be removed again, as an empty TZ is not the same as none.
    // tzset then makes the C library read the restored value.
    if (saved) ::setenv("TZ", saved->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
}  // namespace velora
