/*
 * Converts between wall-clock microseconds and calendar fields, shifts readings between UTC and
 * local time, and supplies the current time. The getters split the microsecond count by floored
 * division into a day number and a time of day, so readings before 1970 work like later ones.
 * Conversions ask a TimeZone for an offset in seconds and add or subtract it. The process-wide
 * zone and clock share one mutex; when either is unset, the system's own is used.
 */
#include "util/DateTime.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

namespace velora {

namespace {

// Proleptic Gregorian day numbers relative to 1970-01-01 (era/day-of-era decomposition, 400-year cycles).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the previous year and the
    // leap day falls at the year's end. For 1970-01-01, y becomes 1969, era 4, yoe 369 and doy
    // 306; doe is then 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    int year;
    int month;
    int day;
};

constexpr Civil CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 doesn't reach the next year
    // too early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March: 0 to 9 are March to December, while 10 and 11 are January and
    // February, which the return line puts in the next civil year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

// Rounds toward minus infinity, where plain division rounds toward zero. One microsecond before
// 1970 is -1: its day number comes out as -1, not 0, and MicrosOfDay gives 86399999999, which
// reads 23:59:59.999 on 1969-12-31.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, since it indexes the table; FromCivil tests the month before it calls this.
int DaysIn(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

Civil CivilOf(std::int64_t micros) { return CivilFromDays(FloorDiv(micros, DateTime::kMicrosPerDay)); }

std::int64_t MicrosOfDay(std::int64_t micros) {
    return micros - FloorDiv(micros, DateTime::kMicrosPerDay) * DateTime::kMicrosPerDay;
}

DateTime Checked(std::int64_t micros, DateTimeKind kind) {
    if (micros < DateTime::kMinMicros || micros > DateTime::kMaxMicros)
        throw std::out_of_range("date-time outside the years 1 to 9999");
    return DateTime{micros, kind};
}

// A wrapped sum could land back in the valid range, so overflow is caught here, before Checked
// compares the result with the limits.
std::int64_t AddChecked(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw std::out_of_range("date-time outside the years 1 to 9999");
    return r;
}

}  // namespace

DateTime DateTime::FromCivil(int year, int month, int day, int hour, int minute, int second, int millisecond,
                             DateTimeKind kind) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month) ||
        hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999)
        throw std::out_of_range(fmt::format("invalid date-time {:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", year,
                                            month, day, hour, minute, second, millisecond));
    const std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second;
    return DateTime{secs * kMicrosPerSecond + millisecond * 1000LL, kind};
}

int DateTime::Year() const { return CivilOf(micros).year; }
int DateTime::Month() const { return CivilOf(micros).month; }
int DateTime::Day() const { return CivilOf(micros).day; }
int DateTime::Hour() const { return static_cast<int>(MicrosOfDay(micros) / (3600 * kMicrosPerSecond)); }
int DateTime::Minute() const { return static_cast<int>(MicrosOfDay(micros) / (60 * kMicrosPerSecond) % 60); }
int DateTime::Second() const { return static_cast<int>(MicrosOfDay(micros) / kMicrosPerSecond % 60); }
int DateTime::Millisecond() const { return static_cast<int>(MicrosOfDay(micros) / 1000 % 1000); }
std::int64_t DateTime::SecondsOfDay() const { return MicrosOfDay(micros) / kMicrosPerSecond; }

DateTime DateTime::AddMicroseconds(std::int64_t us) const { return Checked(AddChecked(micros, us), kind); }

DateTime DateTime::AddMilliseconds(std::int64_t ms) const {
    std::int64_t us;
    if (__builtin_mul_overflow(ms, std::int64_t{1000}, &us))
        throw std::out_of_range("date-time outside the years 1 to 9999");
    return AddMicroseconds(us);
}

std::string DateTime::ToString() const {
    const Civil c = CivilOf(micros);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}", c.year, c.month, c.day, Hour(), Minute(),
                       Second(), Millisecond());
}

std::int64_t SystemTimeZone::OffsetAtUtc(std::int64_t unixSeconds) const {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

std::int64_t SystemTimeZone::OffsetAtLocal(std::int64_t localSeconds) const {
    // Read the local fields as if they were UTC, then let mktime find the moment they name locally.
    const std::time_t asUtc = static_cast<std::time_t>(localSeconds);
    std::tm tm{};
    if (!gmtime_r(&asUtc, &tm)) return 0;
    // gmtime_r leaves tm_isdst at 0, which would make mktime read the fields as standard time; -1
    // lets it work out whether daylight saving applies.
    tm.tm_isdst = -1;
    // mktime's -1 is also a real moment, one second before the epoch, so errno is cleared first
    // and a -1 counts as failure only with errno set.
    errno = 0;
    const std::time_t moment = mktime(&tm);
    if (moment == static_cast<std::time_t>(-1) && errno != 0) return 0;
    // In a zone one hour ahead of UTC, the local reading 3600 names the moment 0, so the offset is
    // 3600.
    return localSeconds - static_cast<std::int64_t>(moment);
}

DateTime ToUniversalTime(const DateTime& t, const TimeZone& zone) {
    if (t.kind == DateTimeKind::Utc) return t;
    const std::int64_t offset = zone.OffsetAtLocal(FloorDiv(t.micros, DateTime::kMicrosPerSecond));
    // With an offset of 3600, local 00:30 on 1970-01-01 becomes 23:30 UTC on 1969-12-31. Throws
    // std::out_of_range if the shift leaves the supported years.
    return Checked(AddChecked(t.micros, -offset * DateTime::kMicrosPerSecond), DateTimeKind::Utc);
}

DateTime ToLocalTime(const DateTime& t, const TimeZone& zone) {
    if (t.kind == DateTimeKind::Local) return t;
    const std::int64_t offset = zone.OffsetAtUtc(FloorDiv(t.micros, DateTime::kMicrosPerSecond));
    return Checked(AddChecked(t.micros, offset * DateTime::kMicrosPerSecond), DateTimeKind::Local);
}

namespace {

struct TimeSourceState {
    std::mutex mutex;
    std::shared_ptr<const TimeZone> zone;
    TimeSource::Clock clock;
};

TimeSourceState& State() {
    static TimeSourceState state;
    return state;
}

const std::shared_ptr<const TimeZone>& SystemZone() {
    static const std::shared_ptr<const TimeZone> zone = std::make_shared<SystemTimeZone>();
    return zone;
}

}  // namespace

void TimeSource::SetZone(std::shared_ptr<const TimeZone> zone) {
    std::lock_guard lock(State().mutex);
    State().zone = std::move(zone);
}

void TimeSource::SetClock(Clock clock) {
    std::lock_guard lock(State().mutex);
    State().clock = std::move(clock);
}

// Returned by value, so the caller's pointer keeps the zone alive if SetZone replaces it
// meanwhile.
std::shared_ptr<const TimeZone> TimeSource::Zone() {
    std::lock_guard lock(State().mutex);
    return State().zone ? State().zone : SystemZone();
}

std::int64_t TimeSource::NowUtcMicros() {
    Clock clock;
    {
        std::lock_guard lock(State().mutex);
        // The clock is copied under the lock and called after its release, so a clock that itself
        // uses TimeSource can't deadlock on the non-recursive mutex.
        clock = State().clock;
    }
    if (clock) return clock();
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

DateTime TimeSource::UtcNow() { return Checked(NowUtcMicros(), DateTimeKind::Utc); }

DateTime TimeSource::Now() { return ToLocalTime(UtcNow(), *Zone()); }

}  // namespace velora
