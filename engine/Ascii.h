// ASCII-only case folding for names that are compared without regard to case (bundle keys, entry
// paths, extensions, platform names). Bytes outside A-Z pass unchanged, so UTF-8 text is never split
// and the result does not depend on the C locale.
#pragma once

#include <string>
#include <string_view>

namespace velora {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = AsciiLower(c);
    return out;
}

constexpr bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

}  // namespace velora
