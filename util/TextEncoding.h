// Text conversions between the host's UTF-8 strings, the UTF-16 code units that script-facing string
// indices count, and named byte encodings. Decoding is lenient everywhere: an invalid sequence becomes
// U+FFFD (one per maximal invalid subpart), never an error.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

using Bytes = std::vector<std::uint8_t>;

class TextEncoding {
public:
    static std::u16string Utf8ToUtf16(std::string_view utf8);
    // A lone surrogate becomes U+FFFD.
    static std::string Utf16ToUtf8(std::u16string_view utf16);
    // Valid UTF-8 with every invalid sequence replaced by U+FFFD.
    static std::string SanitizeUtf8(std::string_view bytes);

    // Encodes UTF-8 text in the named encoding; characters the encoding lacks become '?'.
    // Built-in names (case-insensitive): "utf-8"/"utf8", "ascii"/"us-ascii", "utf-16"/"unicode"/
    // "utf-16le" (little-endian, no byte-order mark), "utf-16be"/"bigendianunicode"/"unicodefffe",
    // "utf-32"/"utf-32le", "utf-32be", "iso-8859-1"/"latin1". Any other name goes to iconv(3).
    // Throws std::invalid_argument for a name no converter knows.
    static Bytes Encode(std::string_view text, std::string_view encodingName);
    // Decodes bytes of the named encoding to UTF-8 text. A byte-order mark is kept as U+FEFF.
    static std::string Decode(std::span<const std::uint8_t> bytes, std::string_view encodingName);
};

}  // namespace velora
