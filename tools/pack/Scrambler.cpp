#include "tools/pack/Scrambler.h"

#include <stdexcept>

namespace velora {

namespace {

[[noreturn]] void NotUtf8(std::size_t at) {
    throw std::invalid_argument("not valid UTF-8 text (byte " + std::to_string(at) + ")");
}

// Strict decoding: anything a lenient reader would replace is refused.
void DecodeStrict(std::string_view s, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int need;
        char32_t cp;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            cp = b & 0x0F;
            if (b == 0xE0) lower = 0xA0;
            if (b == 0xED) upper = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            cp = b & 0x07;
            if (b == 0xF0) lower = 0x90;
            if (b == 0xF4) upper = 0x8F;
        } else {
            NotUtf8(i);
        }
        for (int k = 1; k <= need; ++k) {
            if (i + k >= n || p[i + k] < lower || p[i + k] > upper) NotUtf8(i);
            cp = (cp << 6) | (p[i + k] & 0x3F);
            lower = 0x80;
            upper = 0xBF;
        }
        i += need + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

void Put3(std::string& out, char32_t u) {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
}

}  // namespace

std::string Scrambler::Scramble(std::string_view plainUtf8, std::span<const char16_t> key) {
    if (key.size() < MarkerLength) throw std::invalid_argument("the scramble key needs at least three units");
    std::u16string units;
    DecodeStrict(plainUtf8, units);
    const char16_t mask[3] = {static_cast<char16_t>(key[0] ^ key[2]), static_cast<char16_t>(key[1] ^ key[1]),
                              static_cast<char16_t>(key[2] ^ key[0])};
    for (std::size_t i = 0; i < units.size(); ++i) units[i] ^= mask[i % 3];

    std::string out(Marker);
    out.reserve(Marker.size() + plainUtf8.size() + plainUtf8.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t u = units[i];
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
            ++i;
        } else {
            Put3(out, u);  // includes a lone surrogate
        }
    }
    return out;
}

}  // namespace velora
