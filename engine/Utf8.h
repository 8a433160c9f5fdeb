// One UTF-8 decoder and encoder for the whole project: util's lenient text functions, the UI's text
// layout, the script loader's unscrambling and the content build's strict scrambler. Header-only, so
// the content build's scrambler library stays free of dependencies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velora::utf8 {

inline constexpr char32_t kInvalid = 0xFFFFFFFF;
inline constexpr char32_t kReplacement = 0xFFFD;

// Decodes the sequence at p[i] and moves i past it. An ill-formed sequence gives kInvalid and moves i
// past its maximal subpart (so a lenient reader emits one replacement per subpart). With
// AllowSurrogates, the three-byte forms of U+D800..U+DFFF are read as those code units: the scramble
// combination can produce a lone surrogate, which is written that way.
template <bool AllowSurrogates = false>
inline char32_t DecodeAt(const std::uint8_t* p, std::size_t n, std::size_t& i) {
    const std::uint8_t b = p[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    int need;
    std::uint8_t lower = 0x80, upper = 0xBF;
    char32_t cp;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lower = 0xA0;
        if (!AllowSurrogates && b == 0xED) upper = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
    } else {
        ++i;
        return kInvalid;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= n || p[j] < lower || p[j] > upper) {
            i = j;
            return kInvalid;
        }
        cp = (cp << 6) | (p[j] & 0x3F);
        lower = 0x80;
        upper = 0xBF;
    }
    i = j;
    return cp;
}

// Appends the code point's UTF-8 bytes.
inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Text as code points; a broken sequence gives one replacement character per maximal bad part.
inline std::u32string DecodeLenient(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    for (std::size_t i = 0; i < s.size();) {
        const char32_t cp = DecodeAt(p, s.size(), i);
        out.push_back(cp == kInvalid ? kReplacement : cp);
    }
    return out;
}

inline std::string Encode(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t cp : s) AppendUtf8(out, cp);
    return out;
}

// Appends the code point as UTF-16 code units through `put`.
template <typename Put>
inline void PutUtf16(char32_t cp, Put&& put) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        put(static_cast<char16_t>(cp));
    }
}

}  // namespace velora::utf8
