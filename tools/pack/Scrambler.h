// The content build's script scrambler: the exact inverse of the Lua loader's unscrambling. The plain
// text is taken as UTF-16 code units; the unit at payload position i is combined with the key units
// K[i mod 3] and K[2 - (i mod 3)] (XOR), the result is written as UTF-8 and prefixed with the marker
// "AKL". The combination is its own inverse, so the loader undoes it with the same key.
//
// A combined unit may land on a lone surrogate when the key has units above U+07FF; such a unit is
// written in the three-byte form the loader reads back, so any 16-unit key round-trips exactly.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace velora {

class Scrambler {
public:
    static constexpr std::string_view Marker = "AKL";
    static constexpr std::size_t MarkerLength = 3;  // the length of the marker in code units

    // Throws std::invalid_argument when `plainUtf8` is not valid UTF-8 (it could not be restored
    // byte for byte) or when the key has fewer than three units.
    static std::string Scramble(std::string_view plainUtf8, std::span<const char16_t> key);
};

}  // namespace velora
