// Calendar date-times as the scripts see them: a wall-clock reading plus the frame it is read in
// (UTC, local, or unspecified). Arithmetic between two readings ignores the frame, as the time and
// countdown helpers expect. The local zone and the clock are process-wide and injectable, so tests run
// in a fixed zone at a fixed moment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velora {

enum class DateTimeKind : int { Unspecified = 0, Utc = 1, Local = 2 };

struct DateTime {
    // Wall-clock microseconds since 1970-01-01 00:00 read in the frame given by `kind`.
    std::int64_t micros = 0;
    DateTimeKind kind = DateTimeKind::Unspecified;

    static constexpr std::int64_t kMicrosPerSecond = 1'000'000;
    static constexpr std::int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
    // Readings cover the years 1 to 9999, like the calendars scripts were written against.
    static constexpr std::int64_t kMinMicros = -719'162LL * kMicrosPerDay;
    static constexpr std::int64_t kMaxMicros = 2'932'897LL * kMicrosPerDay - 1;

    // Throws std::out_of_range for a field outside its range (month 13, 31 April, hour 24...).
    static DateTime FromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                              int millisecond = 0, DateTimeKind kind = DateTimeKind::Unspecified);

    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const;
    int Minute() const;
    int Second() const;
    int Millisecond() const;
    std::int64_t SecondsOfDay() const;  // whole seconds since midnight of the reading's day

    // Throws std::out_of_range when the result leaves the years 1 to 9999.
    DateTime AddMicroseconds(std::int64_t us) const;
    DateTime AddMilliseconds(std::int64_t ms) const;

    std::string ToString() const;  // "yyyy-MM-dd HH:mm:ss.fff"

    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A time zone: the offset from UTC in force at a moment.
class TimeZone {
public:
    virtual ~TimeZone() = default;
    // Seconds to add to UTC for local time at the UTC moment `unixSeconds`.
    virtual std::int64_t OffsetAtUtc(std::int64_t unixSeconds) const = 0;
    // Offset in force at the local wall-clock reading `localSeconds` (seconds since local 1970-01-01
    // 00:00). A reading inside a daylight-saving gap or overlap gets one of the two offsets.
    virtual std::int64_t OffsetAtLocal(std::int64_t localSeconds) const = 0;
};

class FixedOffsetZone final : public TimeZone {
public:
    explicit FixedOffsetZone(std::int64_t offsetSeconds) : offset_(offsetSeconds) {}
    std::int64_t OffsetAtUtc(std::int64_t) const override { return offset_; }
    std::int64_t OffsetAtLocal(std::int64_t) const override { return offset_; }

private:
    std::int64_t offset_;
};

// The system's local zone (follows the TZ environment variable, see tzset(3)).
class SystemTimeZone final : public TimeZone {
public:
    std::int64_t OffsetAtUtc(std::int64_t unixSeconds) const override;
    std::int64_t OffsetAtLocal(std::int64_t localSeconds) const override;
};

// Frame conversions. An unspecified reading counts as local for ToUniversalTime and as UTC for
// ToLocalTime; a reading already in the target frame is returned unchanged.
DateTime ToUniversalTime(const DateTime& t, const TimeZone& zone);
DateTime ToLocalTime(const DateTime& t, const TimeZone& zone);

// The process-wide local zone and clock used by the time helpers. Safe from any thread.
class TimeSource {
public:
    using Clock = std::function<std::int64_t()>;  // microseconds since the Unix epoch, UTC

    static void SetZone(std::shared_ptr<const TimeZone> zone);  // nullptr: the system zone
    static void SetClock(Clock clock);                           // empty: the system clock
    static std::shared_ptr<const TimeZone> Zone();
    static std::int64_t NowUtcMicros();
    static DateTime UtcNow();
    static DateTime Now();  // local
};

}  // namespace velora
