/*
 * Gathers static helpers for files, hashing, countdown texts, versions, number conversion, string
 * work and diagnostics. Integer text goes through one parser that separates malformed input from
 * numbers too large, so conversions can throw different exceptions for the two. Functions that
 * take string positions convert UTF-8 to UTF-16, check the range, work there and convert back.
 * Failure shows up as an exception, an empty optional or a special result such as "-1", depending
 * on the function, so a caller has to know which one applies. The random generator is kept per
 * thread.
 */
#include "util/Util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Ascii.h"
#include "engine/Log.h"
#include "engine/Reachability.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "util/Md5.h"
#include "util/UtilInternal.h"

namespace velora {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------------
// Shared internals

void ListFilesSorted(const fs::path& folder, const std::function<void(const fs::path&)>& onFile) {
    // Entries are collected first because directory_iterator returns them in no set order. A
    // folder's own files come before those of its subfolders, so z.lua is reported ahead of
    // a/b.lua. A folder that cannot be opened makes the iterator throw.
    std::vector<fs::path> files, folders;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::error_code ec;
        // A link to a directory fails both tests and is skipped, so a link pointing back up the
        // tree cannot cause endless recursion. A link to a file counts as a file.
        if (e.is_symlink(ec) ? false : e.is_directory(ec))
            folders.push_back(e.path());
        else if (!e.is_directory(ec))
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const fs::path& f : files) onFile(f);
    for (const fs::path& d : folders) ListFilesSorted(d, onFile);
}

namespace {

// Reads a whole file straight into `out`; on failure returns false with the errno value in err.
template <typename Container>
bool ReadWhole(const std::string& path, Container& out, int& err) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st {};
    // Starting size for what has no usable length, such as a pipe; the loop grows it as needed.
    std::size_t capacity = 64 * 1024;
    // One byte past the expected size lets the end show up without a second allocation.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) capacity = static_cast<std::size_t>(st.st_size) + 1;
    out.resize(capacity);
    std::size_t length = 0;
    bool ok = true;
    while (true) {
        // A read with no room left returns 0 and would pass for the end of the file, so the buffer
        // grows first. A 10-byte file gets 11 bytes: the first read can fill 10, and the second,
        // with one byte free, returns 0 and ends the loop.
        if (length == out.size()) out.resize(out.size() * 2);
        const ssize_t r = ::read(fd, out.data() + length, out.size() - length);
        if (r < 0) {
            // A signal interrupted the read before any data arrived, so it can simply be repeated.
            if (errno == EINTR) continue;
            // Saved at once, because the close below may change errno.
            err = errno;
            ok = false;
            break;
        }
        if (r == 0) break;
        length += static_cast<std::size_t>(r);
    }
    ::close(fd);
    // Cuts off the unused tail, or empties the buffer after an error so that no partial content is
    // passed on.
    out.resize(ok ? length : 0);
    return ok;
}

std::mt19937& Rng() {
    // Seeded from the clock per thread: ordinary randomness, not for secrets.
    thread_local std::mt19937 rng(static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>{}(std::this_thread::get_id())));
    // One generator per thread means callers need no lock.
    return rng;
}

std::string Trimmed(std::string_view s) {
    // A fixed ASCII set keeps the result independent of the locale and accepts bytes of UTF-8
    // text, which isspace must not be given as negative chars.
    const auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    std::size_t b = 0, e = s.size();
    while (b < e && sp(s[b])) ++b;
    while (e > b && sp(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Parses an optionally signed decimal integer (surrounding white space allowed) that fits in T.
template <typename T>
std::optional<T> ParseInteger(std::string_view text, bool& overflow) {
    overflow = false;
    std::string s = Trimmed(text);
    std::string_view v = s;
    // std::from_chars reads a leading minus but no plus, so the plus is removed here.
    if (!v.empty() && v[0] == '+') v.remove_prefix(1);
    if (v.empty() || v[0] == '+' || (v[0] == '-' && v.size() == 1)) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), value);
    // Keeps "too large" apart from "not a number": for 32 bits, "3000000000" sets overflow, while
    // "12x" returns nullopt with overflow false.
    if (ec == std::errc::result_out_of_range) {
        overflow = true;
        return std::nullopt;
    }
    // The whole text has to be consumed, so trailing characters such as those in "12.5" make it
    // invalid.
    if (ec != std::errc() || end != v.data() + v.size()) return std::nullopt;
    return value;
}

// Converts by kind of value: nil is 0, a boolean is 0 or 1, integers are range-checked, doubles
// are rounded first and strings are parsed. The number 12.5 therefore gives 12, while the string
// "12.5" throws std::invalid_argument.
template <typename T>
T ToInteger(const Value& value, const char* typeName) {
    const auto outOfRange = [&] {
        return std::out_of_range(std::string("value is outside the range of a ") + typeName);
    };
    if (value.IsNil()) return 0;
    if (value.IsBool()) return value.AsBool() ? 1 : 0;
    if (value.IsInt()) {
        const std::int64_t i = value.AsInt();
        if (i < std::numeric_limits<T>::min() || i > std::numeric_limits<T>::max()) throw outOfRange();
        return static_cast<T>(i);
    }
    if (value.IsDouble()) {
        const double r = std::nearbyint(value.AsDouble());  // half to even in the default rounding mode
        // The bounds -2^(n-1) and 2^(n-1) are exact doubles; NaN fails both tests.
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        // For 32 bits lo is -2147483648 and the upper limit 2147483648 is excluded. 2147483647.5
        // rounds to that limit and throws; 2147483647.4 rounds to 2147483647 and passes.
        if (!(r >= lo && r < -lo)) throw outOfRange();
        return static_cast<T>(r);
    }
    if (value.IsString()) {
        bool overflow = false;
        if (const auto v = ParseInteger<T>(value.AsString(), overflow)) return *v;
        if (overflow) throw outOfRange();
        throw std::invalid_argument("'" + value.AsString() + "' is not an integer");
    }
    throw std::invalid_argument(std::string("value cannot be converted to a ") + typeName);
}

std::u16string Utf16Of(std::string_view text) { return TextEncoding::Utf8ToUtf16(text); }

// The length is in UTF-16 units, the same measure as the two indices.
[[noreturn]] void ThrowRange(const char* what, int startIndex, int count, std::size_t length) {
    throw std::out_of_range(fmt::format("{}: start {} and length {} lie outside a text of {} characters", what,
                                        startIndex, count, length));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Files and hashing

std::optional<Bytes> Util::GetFileBytes(const std::string& inFile) {
    // An empty path and a missing file give nullopt without a log entry; other failures are logged
    // first. The return value alone does not tell these cases apart.
    if (inFile.empty()) return std::nullopt;
    const auto fail = [&](int err) {
        ::velora::Log::Error("SafeReadAllBytes failed! path = " + inFile + " with err = " + std::strerror(err));
        return std::nullopt;
    };
    struct stat st {};
    if (::stat(inFile.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        return fail(errno);
    }
    // Attributes back to normal: owner may read and write. Not permitted (not the owner) is fine; the
    // read decides.
    constexpr mode_t kNormal = S_IRUSR | S_IWUSR;
    // Adds the owner bits and keeps all others: mode 0444 becomes 0644.
    if (S_ISREG(st.st_mode) && (st.st_mode & kNormal) != kNormal) ::chmod(inFile.c_str(), (st.st_mode & 07777) | kNormal);
    Bytes data;
    int err = 0;
    if (!ReadWhole(inFile, data, err)) return fail(err);
    return data;
}

std::string Util::GetFileText(const std::string& path) {
    std::string data;
    int err = 0;
    // Unlike GetFileBytes, a missing file is an exception here, and the file's mode is left alone.
    if (!ReadWhole(path, data, err)) throw std::runtime_error(path + ": " + std::strerror(err));
    return data;
}

std::string Util::md5(std::string_view source) { return Md5::Hex(source); }

std::string Util::md5file(const std::string& file) {
    try {
        return Md5::HexOfFile(file);
    } catch (const std::exception& e) {
        // Failures derived from std::exception come out as std::runtime_error with a fixed prefix,
        // so callers cannot tell them apart by type.
        throw std::runtime_error(std::string("md5file() fail, error:") + e.what());
    }
}

std::string Util::GetFileNamesInFolder(const std::string& path, std::string_view separate) {
    std::string out;
    // Subfolders are walked too, but just the bare name is kept, so equal names in two folders
    // both appear. With "," as separator, a.lua and sub/b.lua build "a,b,", and the step after the
    // walk removes the last comma.
    ListFilesSorted(path, [&](const fs::path& f) {
        const std::string name = f.filename().string();
        // The length is tested first because size() - 4 would wrap around for shorter names. The
        // extension match is case-sensitive.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) return;
        out.append(name, 0, name.size() - 4);
        out.append(separate);
    });
    if (out.empty()) return out;
    // Drop the last character, not a byte of it.
    std::size_t cut = out.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    return out;
}

// ---------------------------------------------------------------------------------------------------
// Paths

std::string Util::Uid(std::string_view uid) {
    // Keeps what follows the last underscore: "a_7_42" gives "42". Text without an underscore
    // comes back whole, and text ending in one gives an empty string.
    const std::size_t p = uid.rfind('_');
    return std::string(p == std::string_view::npos ? uid : uid.substr(p + 1));
}

std::string Util::AppContentPath() {
    switch (Application::Platform()) {
        case PlatformKind::IosPlayer:
        case PlatformKind::AndroidPlayer:
            return AppConfig::AppContentPath();
        default:
            return AppConfig::AppDataPath() + "/StreamingAssets/";
    }
}

// ---------------------------------------------------------------------------------------------------
// Time and countdowns

std::int64_t Util::GetTime() { return (TimeSource::NowUtcMicros() - DateTime1970.micros) / 1000; }

std::int64_t Util::GetTimeStamp(const DateTime& nowTime) {
    const DateTime epochLocal{0, DateTimeKind::Local};
    const DateTime start = ToUniversalTime(epochLocal, *TimeSource::Zone());
    const std::int64_t us = nowTime.micros - start.micros;
    // Rounds to whole milliseconds, halves away from zero, before cutting down to seconds. A
    // difference of 1999500 microseconds becomes 2000 ms and so 2 s, where plain division would
    // give 1; the negative case mirrors this.
    std::int64_t ms = us / 1000;
    const std::int64_t rest = us % 1000;
    if (rest >= 500) ++ms;
    else if (rest <= -500) --ms;
    return ms / 1000;
}

DateTime Util::GetGMT5DateTimeFormat(std::int64_t timestamp) {
    const DateTime utc = DateTime1970.AddMilliseconds(timestamp).AddMilliseconds(5 * 3600 * 1000LL);
    return ToLocalTime(utc, *TimeSource::Zone());
}

// A month outside 1..12 also gives 31, since nothing checks it.
int Util::GetDay(int year, int month) {
    switch (month) {
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        case 2:
            // Century years need to divide by 400: 1900 has 28 days, 2000 has 29.
            return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
        default:
            return 31;
    }
}

std::string Util::GetCDTimeSeconds(std::int64_t s) {
    // Zero and negative times give the same "-1" text that GetCDTime uses for a target already
    // reached.
    if (s <= 0) return "-1";
    std::string r;
    // Hours are not split into days, and zero parts are left out: 3661 gives "1H1m1s", 3600 gives
    // "1H" and 90000 gives "25H".
    if (s >= 3600) r += std::to_string(s / 3600) + "H";
    s %= 3600;
    if (s >= 60) r += std::to_string(s / 60) + "m";
    if (s % 60 != 0) r += std::to_string(s % 60) + "s";
    return r;
}

std::string Util::GetCDTime(const DateTime& observeTime) {
    const DateTime now = TimeSource::Now();
    const DateTime& t = observeTime;
    // The result has two sources: hours, minutes and seconds come from this exact span, while
    // years, months and days come from calendar differences that are corrected by borrowing below.
    const std::int64_t span = t.micros - now.micros;
    int y = t.Year() - now.Year();
    int mo = t.Month() - now.Month();
    int d = t.Day() - now.Day();
    const int daysInNowMonth = GetDay(now.Year(), now.Month());

    // A target earlier in its day than now has one whole day less to go; its remainder shows as hours.
    // The comparison is at full precision: at the same time of day the day still counts.
    const std::int64_t dayUs = DateTime::kMicrosPerDay;
    // The second addition and modulo keep the result in 0..dayUs - 1 for negative micros, where %
    // alone would give a negative remainder.
    const auto timeOfDay = [dayUs](const DateTime& x) { return ((x.micros % dayUs) + dayUs) % dayUs; };
    if (timeOfDay(t) < timeOfDay(now)) {
        --d;
        // With now at 30 May 10:00 and the target at 2 June 08:00, d goes from -28 to -29 and the
        // borrow gives 2 + 31 - 30 - 1 = 2 days; mo drops to 0 and the span adds 22 hours.
        if ((mo > 0 || y > 0) && d <= 0) {
            // Borrow the rest of now's month, keeping the day just given up.
            d = t.Day() + daysInNowMonth - now.Day() - 1;
            if (y <= 0 || t.Month() > now.Month()) {
                --mo;
            } else {
                // The target month is not later in the year, so the borrowed month has to come out
                // of a year: one year less, eleven months more.
                mo += 11;
                --y;
            }
        }
    }
    // The same borrow for a target later in its day. From 30 May 10:00 to 2 June 12:00, d = -28
    // becomes 2 + 31 - 30 = 3 and the text reads "3D2H". After a borrow above, d is 0 or more, so
    // the two never both apply.
    if (d < 0 && (mo > 0 || y > 0)) {
        d = t.Day() + daysInNowMonth - now.Day();
        if (mo - 1 < 0 && y > 0) {
            mo += 11;
            --y;
        } else {
            --mo;
        }
    }
    // Turns a negative month difference into months of the previous year: November to the next
    // February is y = 1, mo = -9, which becomes 0 years and 3 months.
    if (mo < 0 && y > 0) {
        mo += 12;
        --y;
    } else if (y < 0) {
        return "-1";
    }
    if (y == 0 && mo < 0) return "-1";

    // What fails this test is a target earlier in the current month, including one earlier today,
    // whose d was lowered to -1 above.
    if (d >= 0 || mo != 0 || y != 0) {
        std::string r;
        const auto part = [&r](std::int64_t v, const char* unit) {
            if (v > 0) r += std::to_string(v) + unit;
        };
        part(y, "y");
        part(mo, "M");
        part(d, "D");
        part(span / (3600 * DateTime::kMicrosPerSecond) % 24, "H");
        part(span / (60 * DateTime::kMicrosPerSecond) % 60, "m");
        part(span / DateTime::kMicrosPerSecond % 60, "s");
        // Empty when all parts are 0, that is with less than a second to go; this too ends in
        // "-1".
        if (!r.empty()) return r;
    }
    return "-1";
}

std::int32_t Util::GetEnvironmentTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Keeps the low 32 bits, so the value turns negative after about 24.9 days of uptime and
    // repeats after about 49.7. Elapsed time across that wrap has to be computed in unsigned
    // 32-bit arithmetic.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

// ---------------------------------------------------------------------------------------------------
// Numbers, versions and network

int Util::CompareVersion(std::string_view version1, std::string_view version2) {
    if (version1 == version2) return 0;
    const auto parse = [](std::string_view version) {
        std::vector<std::int32_t> parts;
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = version.find('.', start);
            const std::string_view part =
                version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
            bool overflow = false;
            // Parts are compared as numbers, so "1.10" ranks above "1.9". An empty part, as in
            // "1..2", is not a number and throws.
            const auto n = ParseInteger<std::int32_t>(part, overflow);
            if (!n)
                throw std::invalid_argument("CompareVersion: '" + std::string(part) + "' in version '" +
                                            std::string(version) + "' is not a number");
            parts.push_back(*n);
            if (dot == std::string_view::npos) break;
            start = dot + 1;
        }
        return parts;
    };
    // Both texts are parsed in full before any comparison, so a bad later part throws even when
    // the first parts already differ.
    const std::vector<std::int32_t> a = parse(version1), b = parse(version2);
    if (b.size() < a.size())
        throw std::out_of_range("CompareVersion: version '" + std::string(version2) + "' has fewer parts than '" +
                                std::string(version1) + "'");
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    // Reached when version2 starts with all parts of version1, as with "1.2" against "1.2.1",
    // which gives -1.
    return -1;
}

int Util::GetNetworkStatus() {
    switch (Reachability::Current()) {
        case ReachabilityKind::ViaLocalNetwork:
            return 1;
        case ReachabilityKind::ViaCarrierData:
            return 2;
        default:
            return 0;
    }
}

bool Util::NetAvailable() { return Reachability::Current() != ReachabilityKind::NotReachable; }

bool Util::IsWifi() { return Reachability::Current() == ReachabilityKind::ViaLocalNetwork; }

std::int32_t Util::Int(const Value& value) { return ToInteger<std::int32_t>(value, "32-bit integer"); }

std::int64_t Util::Long(const Value& value) { return ToInteger<std::int64_t>(value, "64-bit integer"); }

// Converts and then rounds to two decimals, exact halves to the even digit: 0.125 gives 12.5, then
// 12, so 0.12, while 0.375 gives 37.5, then 38, so 0.38.
float Util::Float(const Value& value) {
    double d;
    if (value.IsNil()) {
        d = 0;
    } else if (value.IsBool()) {
        d = value.AsBool() ? 1 : 0;
    } else if (value.IsNumber()) {
        d = value.AsDouble();
    } else if (value.IsString()) {
        const std::string s = Trimmed(value.AsString());
        char* end = nullptr;
        errno = 0;
        d = std::strtod(s.c_str(), &end);
        // strtod stops at the first character it cannot use, so the end pointer must reach the end
        // of the text; "3abc" is refused, not read as 3.
        if (s.empty() || end != s.c_str() + s.size()) throw std::invalid_argument("'" + value.AsString() + "' is not a number");
    } else {
        throw std::invalid_argument("value cannot be converted to a float");
    }
    const float f = static_cast<float>(d);
    if (!std::isfinite(f)) return f;
    // A float times 100 is exact in a double, so the half-way test sees the float's true value.
    return static_cast<float>(std::nearbyint(static_cast<double>(f) * 100.0) / 100.0);
}

int Util::Random(int min, int max) {
    // max itself is excluded: Random(1, 4) gives 1, 2 or 3. An empty or reversed range gives min
    // and draws nothing.
    if (max <= min) return min;
    return static_cast<int>(std::uniform_int_distribution<std::int64_t>(min, static_cast<std::int64_t>(max) - 1)(Rng()));
}

float Util::Random(float min, float max) {
    // Both ends can come up here, unlike in the integer overload.
    const double u = static_cast<double>(Rng()()) / static_cast<double>(std::mt19937::max());  // [0, 1]
    return static_cast<float>(min + (static_cast<double>(max) - min) * u);
}

void Util::Log(std::string_view str) { ::velora::Log::Info(str); }
void Util::LogWarning(std::string_view str) { ::velora::Log::Warning(str); }
void Util::LogError(std::string_view str) { ::velora::Log::Error(str); }

// ---------------------------------------------------------------------------------------------------
// Strings

Bytes Util::StringToBytes(std::string_view str, std::string_view encname) { return TextEncoding::Encode(str, encname); }

std::string Util::BytesToString(std::span<const std::uint8_t> b, std::string_view encname) {
    return TextEncoding::Decode(b, encname);
}

std::string Util::SubString(std::string_view text, int startIndex, int endIndex) {
    // endIndex serves as a length, not an end position: "hello" with 1 and 3 gives "ell". Cutting
    // through a surrogate pair leaves a lone half, which becomes U+FFFD on the way back.
    const std::u16string u = Utf16Of(text);
    // The start is checked before it is subtracted from the size, so the unsigned subtraction
    // cannot wrap.
    if (startIndex < 0 || endIndex < 0 || static_cast<std::size_t>(startIndex) > u.size() ||
        static_cast<std::size_t>(endIndex) > u.size() - static_cast<std::size_t>(startIndex))
        ThrowRange("SubString", startIndex, endIndex, u.size());
    return TextEncoding::Utf16ToUtf8(std::u16string_view(u).substr(static_cast<std::size_t>(startIndex),
                                                                  static_cast<std::size_t>(endIndex)));
}

// Counts UTF-16 units, the measure SubString uses; a character outside the basic plane counts as
// 2.
int Util::GetStringLength(std::string_view text) { return static_cast<int>(Utf16Of(text).size()); }

std::string Util::ReplaceString(std::string_view text, std::string_view oldStr, std::string_view newStr) {
    // An empty search text would match at pos every time without moving it, and the loop would not
    // end.
    if (oldStr.empty()) throw std::invalid_argument("ReplaceString: the text to replace is empty");
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        // Searches on from behind the last match, so inserted text is not scanned again and
        // matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba".
        const std::size_t hit = text.find(oldStr, pos);
        if (hit == std::string_view::npos) break;
        out.append(text, pos, hit - pos);
        out.append(newStr);
        pos = hit + oldStr.size();
    }
    out.append(text, pos);
    return out;
}

std::string Util::ReplaceStringBuilder(std::string_view text, std::string_view oldStr, std::string_view newStr,
                                       int startIndex, int count) {
    const std::u16string u = Utf16Of(text);
    if (startIndex < 0 || count < 0 || static_cast<std::size_t>(startIndex) > u.size() ||
        static_cast<std::size_t>(count) > u.size() - static_cast<std::size_t>(startIndex))
        ThrowRange("ReplaceStringBuilder", startIndex, count, u.size());
    if (oldStr.empty()) throw std::invalid_argument("ReplaceStringBuilder: the text to replace is empty");
    const std::u16string from = Utf16Of(oldStr), to = Utf16Of(newStr);
    const std::size_t begin = static_cast<std::size_t>(startIndex);
    const std::size_t end = begin + static_cast<std::size_t>(count);
    std::u16string out(u, 0, begin);
    std::size_t pos = begin;
    // A match has to fit entirely inside the window. In "aXaXa" with start 1 and count 2, the X at
    // 1 is replaced and the X at 3 lies beyond end = 3 and stays.
    while (pos + from.size() <= end) {
        if (u.compare(pos, from.size(), from) == 0) {
            out += to;
            pos += from.size();
        } else {
            out.push_back(u[pos++]);
        }
    }
    // Copies the unmatched rest of the window together with everything after it.
    out.append(u, pos, std::u16string::npos);
    return TextEncoding::Utf16ToUtf8(out);
}

namespace {

std::string Grouped(std::string digits) {
    // digits: an optional '-' then integer digits, then optionally '.' and decimals
    const std::size_t dot = std::min(digits.find('.'), digits.size());
    const std::size_t first = digits[0] == '-' ? 1 : 0;
    // Works from right to left, so an insertion does not shift the positions still to come.
    // "1234567.50" gets commas at 4 and then 1, giving "1,234,567.50"; first + 3 prevents a comma
    // right after the minus in "-123".
    for (std::size_t i = dot; i > first + 3; i -= 3) digits.insert(i - 3, 1, ',');
    return digits;
}

std::string FormatArgument(const Value& v, std::string_view format) {
    const char kind = format.empty() ? '\0' : format[0];
    // -1 means that no precision was given; each format then applies its own default.
    int precision = -1;
    if (format.size() > 1) {
        const auto [end, ec] = std::from_chars(format.data() + 1, format.data() + format.size(), precision);
        if (ec != std::errc() || end != format.data() + format.size() || precision > 99)
            throw std::invalid_argument("StringFormat: unsupported format '" + std::string(format) + "'");
    }
    // The format is checked ahead of the value's kind, so an unsupported one throws even for nil
    // or a string, which otherwise ignore it.
    if (kind != '\0' && std::string_view("DdXxFfNn").find(kind) == std::string_view::npos)
        throw std::invalid_argument("StringFormat: unsupported format '" + std::string(format) + "'");

    if (v.IsNil()) return {};
    if (v.IsBool()) return v.AsBool() ? "True" : "False";
    if (v.IsString()) return v.AsString();
    if (v.IsScript()) return "<script value>";
    if (v.IsHost()) return "<host value>";

    // Whole doubles count as integers for 'D' and 'X'; the magnitude limit keeps them within the
    // 64-bit range.
    const bool integral = v.IsInt() || (v.IsDouble() && std::nearbyint(v.AsDouble()) == v.AsDouble() &&
                                        std::fabs(v.AsDouble()) < 9.2e18);
    switch (kind) {
        case 'D':
        case 'd': {
            if (!integral) throw std::invalid_argument("StringFormat: format 'D' needs an integer");
            const std::int64_t i = v.AsInt();
            // Negating in unsigned arithmetic also covers the smallest 64-bit integer, which has
            // no positive signed counterpart. The padding applies to the digits alone: -7 with
            // "D3" gives "-007".
            const std::uint64_t mag = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
            return fmt::format("{}{:0{}}", i < 0 ? "-" : "", mag, std::max(precision, 1));
        }
        case 'X':
        case 'x': {
            if (!integral) throw std::invalid_argument("StringFormat: format 'X' needs an integer");
            // -1 with "X" prints "FFFFFFFF", not sixteen digits, and 255 with "X4" prints "00FF".
            const std::int64_t i = v.AsInt();
            // Values that fit 32 bits show 32-bit two's complement, as script numbers did.
            const std::uint64_t bits = i >= INT32_MIN && i <= INT32_MAX ? static_cast<std::uint32_t>(i)
                                                                         : static_cast<std::uint64_t>(i);
            return kind == 'X' ? fmt::format("{:0{}X}", bits, std::max(precision, 1))
                               : fmt::format("{:0{}x}", bits, std::max(precision, 1));
        }
        case 'F':
        case 'f':
            return fmt::format("{:.{}f}", v.AsDouble(), precision < 0 ? 2 : precision);
        case 'N':
        case 'n':
            return Grouped(fmt::format("{:.{}f}", v.AsDouble(), precision < 0 ? 2 : precision));
        default:
            break;
    }
    if (v.IsInt()) return std::to_string(v.AsInt());
    const double d = v.AsDouble();
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    // Whole numbers below 1e15 are written without a decimal point or exponent, so 3.0 prints as
    // "3".
    if (integral && std::fabs(d) < 1e15) return fmt::format("{:.0f}", d);
    // 1e20 comes out as "1e+20" and is then changed to "1E+20".
    std::string s = fmt::format("{}", d);  // shortest text that reads back as the same number
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

}  // namespace

std::string Util::StringFormat(std::string_view s, std::span<const Value> args) {
    std::string out;
    out.reserve(s.size() + 16);
    const auto bad = [&](std::size_t at) {
        return std::invalid_argument(fmt::format("StringFormat: malformed format text at position {}: \"{}\"", at, s));
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        // A closing brace in plain text has to be doubled; "{{0}}" therefore prints "{0}" and uses
        // no argument.
        if (c == '}') {
            if (i + 1 < s.size() && s[i + 1] == '}') {
                out.push_back('}');
                i += 2;
                continue;
            }
            throw bad(i);
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '{') {
            out.push_back('{');
            i += 2;
            continue;
        }
        // From here the item reads as index, optional ",width" and optional ":format", with spaces
        // allowed after the index and around the width. Errors report the position of this opening
        // brace.
        const std::size_t itemStart = i++;
        std::size_t index = 0;
        if (i >= s.size() || !isDigit(s[i])) throw bad(itemStart);
        while (i < s.size() && isDigit(s[i])) {
            index = index * 10 + static_cast<std::size_t>(s[i++] - '0');
            // Checked after every digit, so a long run of digits is refused before the index could
            // overflow.
            if (index > 1'000'000) throw bad(itemStart);
        }
        while (i < s.size() && s[i] == ' ') ++i;
        int align = 0;
        if (i < s.size() && s[i] == ',') {
            ++i;
            while (i < s.size() && s[i] == ' ') ++i;
            const bool left = i < s.size() && s[i] == '-';
            if (left) ++i;
            if (i >= s.size() || !isDigit(s[i])) throw bad(itemStart);
            while (i < s.size() && isDigit(s[i])) {
                align = align * 10 + (s[i++] - '0');
                if (align > 100'000) throw bad(itemStart);
            }
            if (left) align = -align;
            while (i < s.size() && s[i] == ' ') ++i;
        }
        std::string_view format;
        if (i < s.size() && s[i] == ':') {
            // The format runs up to the first closing brace, so it cannot contain one itself.
            const std::size_t close = s.find('}', ++i);
            if (close == std::string_view::npos) throw bad(itemStart);
            format = s.substr(i, close - i);
            i = close;
        }
        if (i >= s.size() || s[i] != '}') throw bad(itemStart);
        ++i;
        // Checked after the item has been read in full: malformed text throws
        // std::invalid_argument, a missing argument std::out_of_range.
        if (index >= args.size())
            throw std::out_of_range(fmt::format("StringFormat: item {{{}}} refers past the {} argument(s) given", index,
                                                args.size()));
        std::string text = FormatArgument(args[index], format);
        const int width = std::abs(align);
        // Width is measured in UTF-16 units, like other script lengths. 42 with "{0,5}" gets three
        // spaces in front, with "{0,-5}" three behind; longer text is not cut.
        const int length = static_cast<int>(TextEncoding::Utf8ToUtf16(text).size());
        if (length < width) {
            const std::string pad(static_cast<std::size_t>(width - length), ' ');
            text = align > 0 ? pad + text : text + pad;
        }
        out += text;
    }
    return out;
}

void Util::TryFunctionCatch(const std::function<void(const ValueList&)>& actionFun,
                            const std::function<void(const std::string&)>& errFun, const ValueList& actioParams) {
    std::string error;
    try {
        actionFun(actioParams);
        return;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "unknown error";
    }
    // Called outside the catch blocks, so an exception thrown by errFun itself reaches the caller.
    // Without an errFun the error is dropped. An empty actionFun ends up here too, through
    // std::bad_function_call.
    if (errFun) errFun(error);
}

// ---------------------------------------------------------------------------------------------------
// Diagnostics and development checks

void Util::ThrowLuaException(std::string_view error, const std::exception* exception, int skip) {
    try {
        // The error is logged and not thrown, as a warning on mobile platforms and as an error
        // elsewhere.
        const LogLevel level = Application::IsMobile() ? LogLevel::Warning : LogLevel::Error;
        ::velora::Log::Write(level, error, exception ? std::string_view(exception->what()) : std::string_view());
    } catch (...) {
        // Reporting must never turn into a failure of its own.
    }
}

int Util::CheckRuntimeFile() {
    if (!Application::IsEditor()) return 0;
    std::error_code ec;
    // A folder that cannot be read counts as missing, since any error left in ec makes the result
    // true.
    const auto emptyOrMissing = [&ec](const fs::path& p) {
        return !fs::is_directory(p, ec) || fs::is_empty(p, ec) || ec;
    };
    const fs::path content = AppConfig::AppDataPath() + "/StreamingAssets";
    // Tested before the generated code, so -1 is returned when both are absent. Outside the editor
    // the answer is 0 without looking at the disk.
    if (emptyOrMissing(content) || !fs::exists(content / "files.txt", ec)) return -1;
    const fs::path generated = AppConfig::FrameworkRoot() + "/Generate";
    if (emptyOrMissing(generated)) return -2;
    return 0;
}

// True as long as the stored setting is anything other than "1".
bool Util::FirstUnZipSuc() { return Settings::GetString("itor_FirstUnZipSuc") != "1"; }

}  // namespace velora
