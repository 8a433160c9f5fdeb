/*
 * Converts text between UTF-8 and named byte encodings. Encode and Decode normalise the name and
 * look it up: the common Unicode encodings, ASCII and Latin-1 are converted here, and other names
 * go to iconv with UTF-32LE as the go-between. Input that can't be decoded or represented doesn't
 * fail the call but is replaced by U+FFFD or '?'. A name that iconv doesn't know throws
 * std::invalid_argument.
 */
#include "util/TextEncoding.h"

#include "engine/Ascii.h"
#include "engine/Utf8.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace velora {

namespace {

constexpr char32_t kReplacement = utf8::kReplacement;
using utf8::AppendUtf8;

// Calls f(codePoint) for each scalar value of the bytes, with the usual maximal-subpart replacement.
template <typename F>
void ForEachCodePoint(std::string_view s, F&& f) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // DecodeAt has to move i past what it read, since nothing else in the loop advances it.
        const char32_t cp = utf8::DecodeAt(p, n, i);
        f(cp == utf8::kInvalid ? kReplacement : cp);
    }
}


bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

enum class Builtin { None, Utf8, Ascii, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Latin1 };

// Serves Lookup only: " UTF-8 " becomes "utf-8". iconv is given the name as the caller wrote it.
std::string Normalized(std::string_view name) {
    std::string r;
    for (char c : name) {
        if (c == ' ' || c == '\t') continue;
        r.push_back(AsciiLower(c));
    }
    return r;
}

Builtin Lookup(const std::string& n) {
    if (n == "utf-8" || n == "utf8") return Builtin::Utf8;
    if (n == "ascii" || n == "us-ascii") return Builtin::Ascii;
    // A name without a byte order means little-endian. Encode adds no byte-order mark, and Decode
    // treats one as an ordinary character.
    if (n == "utf-16" || n == "utf16" || n == "unicode" || n == "utf-16le" || n == "utf16le") return Builtin::Utf16Le;
    if (n == "utf-16be" || n == "utf16be" || n == "bigendianunicode" || n == "unicodefffe") return Builtin::Utf16Be;
    if (n == "utf-32" || n == "utf32" || n == "utf-32le" || n == "utf32le") return Builtin::Utf32Le;
    if (n == "utf-32be" || n == "utf32be") return Builtin::Utf32Be;
    if (n == "iso-8859-1" || n == "iso8859-1" || n == "latin1" || n == "latin-1") return Builtin::Latin1;
    return Builtin::None;
}

class Iconv {
public:
    Iconv(const char* to, const char* from, std::string_view name) : cd_(iconv_open(to, from)) {
        // When this throws, the destructor doesn't run, so iconv_close never gets the failed
        // handle.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::invalid_argument("unknown text encoding '" + std::string(name) + "'");
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // Converts as much as possible; returns false with errno set when it stopped early.
    bool Convert(const char*& in, std::size_t& inLeft, std::string& out) {
        char buf[4096];
        while (true) {
            char* o = buf;
            std::size_t oLeft = sizeof buf;
            char* i = const_cast<char*>(in);
            // With no input left, the null input pointer asks iconv for the sequence that returns
            // a stateful encoding to its initial state. Otherwise i and inLeft move past what was
            // converted, so after a failure the caller finds its input pointer at the offending
            // bytes.
            const std::size_t r = iconv(cd_, inLeft ? &i : nullptr, &inLeft, &o, &oLeft);
            // Saved at once, because the append below may allocate and change errno.
            const int err = errno;
            in = i;
            out.append(buf, static_cast<std::size_t>(o - buf));
            if (r != static_cast<std::size_t>(-1)) {
                if (inLeft == 0) return true;
                continue;
            }
            // The buffer was full; its contents are already in out, so the loop goes on with the
            // rest.
            if (err == E2BIG) continue;
            errno = err;
            return false;
        }
    }
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

void Put16(Bytes& out, char16_t u, bool big) {
    if (big) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u));
    } else {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
}

void Put32(Bytes& out, char32_t u, bool big) {
    for (int k = 0; k < 4; ++k) {
        const int shift = big ? (3 - k) * 8 : k * 8;
        out.push_back(static_cast<std::uint8_t>(u >> shift));
    }
}

Bytes EncodeIconv(std::string_view text, std::string_view name) {
    // UTF-32LE gives each character exactly four bytes, so the loop below can step over one that
    // won't convert.
    Iconv cv(std::string(name).c_str(), "UTF-32LE", name);
    std::string u32;
    ForEachCodePoint(text, [&](char32_t cp) {
        for (int k = 0; k < 4; ++k) u32.push_back(static_cast<char>((cp >> (k * 8)) & 0xFF));
    });
    std::string out;
    const char* in = u32.data();
    std::size_t left = u32.size();
    // Take A, U+2603, B and a target without U+2603: the first pass writes A and stops with 8
    // bytes left, the step leaves 4, and the next pass writes B after the '?'. The '?' goes
    // through the same descriptor, so it fits the shift state reached so far.
    while (!cv.Convert(in, left, out)) {
        // A character the target lacks: the target's own '?' stands in for it.
        in += 4;
        left = left >= 4 ? left - 4 : 0;
        static const char kQuestion[4] = {'?', 0, 0, 0};
        const char* q = kQuestion;
        std::size_t qLeft = 4;
        cv.Convert(q, qLeft, out);
    }
    std::string tail;
    const char* none = nullptr;
    std::size_t zero = 0;
    cv.Convert(none, zero, tail);  // flush a stateful encoding's shift sequence
    out += tail;
    return Bytes(out.begin(), out.end());
}

std::string DecodeIconv(std::span<const std::uint8_t> bytes, std::string_view name) {
    Iconv cv("UTF-32LE", std::string(name).c_str(), name);
    std::string u32;
    const char* in = reinterpret_cast<const char*>(bytes.data());
    std::size_t left = bytes.size();
    while (!cv.Convert(in, left, u32)) {
        // This is U+FFFD in little-endian form; the explicit length keeps the two zero bytes.
        u32.append("\xFD\xFF\0\0", 4);
        // Only one byte is skipped, because iconv doesn't tell how long the bad sequence is. The
        // reset drops any partial state before conversion resumes at the next byte.
        ++in;
        --left;
        cv.Reset();
        if (left == 0) break;
    }
    std::string out;
    for (std::size_t i = 0; i + 4 <= u32.size(); i += 4) {
        char32_t cp = 0;
        // The cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over
        // the higher bits.
        for (int k = 0; k < 4; ++k) cp |= static_cast<char32_t>(static_cast<unsigned char>(u32[i + k])) << (k * 8);
        AppendUtf8(out, cp > 0x10FFFF || IsSurrogate(cp) ? kReplacement : cp);
    }
    return out;
}

}  // namespace

std::u16string TextEncoding::Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    ForEachCodePoint(utf8, [&](char32_t cp) {
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            // U+1F600 leaves 0xF600: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    });
    return out;
}

std::string TextEncoding::Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char16_t u = s[i];
        // A high surrogate counts only with a low one right after it; the pair becomes one code
        // point and ++i skips its second half. A lone half of either kind becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, IsSurrogate(u) ? kReplacement : u);
        }
    }
    return out;
}

std::string TextEncoding::SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    ForEachCodePoint(bytes, [&](char32_t cp) { AppendUtf8(out, cp); });
    return out;
}

Bytes TextEncoding::Encode(std::string_view text, std::string_view encodingName) {
    const std::string name = Normalized(encodingName);
    const Builtin kind = Lookup(name);
    Bytes out;
    switch (kind) {
        case Builtin::Utf8: {
            // Lua strings may carry invalid bytes; they encode as U+FFFD like any other character.
            const std::string clean = SanitizeUtf8(text);
            return Bytes(clean.begin(), clean.end());
        }
        case Builtin::Ascii:
        case Builtin::Latin1: {
            const char32_t max = kind == Builtin::Ascii ? 0x7F : 0xFF;
            // In both encodings a character up to max is its own byte value; a larger one,
            // including the U+FFFD from invalid input, becomes '?'.
            ForEachCodePoint(text, [&](char32_t cp) { out.push_back(static_cast<std::uint8_t>(cp <= max ? cp : '?')); });
            return out;
        }
        case Builtin::Utf16Le:
        case Builtin::Utf16Be: {
            const bool big = kind == Builtin::Utf16Be;
            for (char16_t u : Utf8ToUtf16(text)) Put16(out, u, big);
            return out;
        }
        case Builtin::Utf32Le:
        case Builtin::Utf32Be: {
            const bool big = kind == Builtin::Utf32Be;
            ForEachCodePoint(text, [&](char32_t cp) { Put32(out, cp, big); });
            return out;
        }
        case Builtin::None:
            break;
    }
    return EncodeIconv(text, encodingName);
}

std::string TextEncoding::Decode(std::span<const std::uint8_t> bytes, std::string_view encodingName) {
    const std::string name = Normalized(encodingName);
    const Builtin kind = Lookup(name);
    std::string out;
    switch (kind) {
        case Builtin::Utf8:
            return SanitizeUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        case Builtin::Ascii:
            for (std::uint8_t b : bytes) out.push_back(b < 0x80 ? static_cast<char>(b) : '?');
            return out;
        case Builtin::Latin1:
            for (std::uint8_t b : bytes) AppendUtf8(out, b);
            return out;
        case Builtin::Utf16Le:
        case Builtin::Utf16Be: {
            const bool big = kind == Builtin::Utf16Be;
            std::u16string units;
            units.reserve(bytes.size() / 2);
            // Written as i + 1 < size() because size() - 1 would wrap on empty input. Five bytes
            // give two units, and the odd byte then adds one U+FFFD.
            for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
                units.push_back(static_cast<char16_t>(big ? (bytes[i] << 8) | bytes[i + 1] : bytes[i] | (bytes[i + 1] << 8)));
            out = Utf16ToUtf8(units);
            if (bytes.size() % 2) AppendUtf8(out, kReplacement);
            return out;
        }
        case Builtin::Utf32Le:
        case Builtin::Utf32Be: {
            const bool big = kind == Builtin::Utf32Be;
            std::size_t i = 0;
            for (; i + 3 < bytes.size(); i += 4) {
                char32_t cp = 0;
                for (int k = 0; k < 4; ++k) cp |= static_cast<char32_t>(bytes[i + k]) << ((big ? 3 - k : k) * 8);
                AppendUtf8(out, cp > 0x10FFFF || IsSurrogate(cp) ? kReplacement : cp);
            }
            // One to three leftover bytes together give a single U+FFFD: six bytes decode to one
            // character and one replacement.
            if (i < bytes.size()) AppendUtf8(out, kReplacement);
            return out;
        }
        case Builtin::None:
            break;
    }
    return DecodeIconv(bytes, encodingName);
}

}  // namespace velora
