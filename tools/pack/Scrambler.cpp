#include "tools/pack/Scrambler.h"

#include <stdexcept>

#include "engine/Utf8.h"

namespace velora {

namespace {

[[noreturn]] void NotUtf8(std::size_t at) {
    throw std::invalid_argument("not valid UTF-8 text (byte " + std::to_string(at) + ")");
}

// Strict decoding: anything a lenient reader would replace is refused.
void DecodeStrict(std::string_view s, std::u16string& out) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    const std::size_t n = s.size();
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t at = i;
        const char32_t cp = utf8::DecodeAt(p, n, i);
        if (cp == utf8::kInvalid) NotUtf8(at);
        utf8::PutUtf16(cp, [&](char16_t u) { out.push_back(u); });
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
