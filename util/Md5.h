// MD5 digests as 32 lower-case hex digits (first byte first), the form the manifest records.
// Files are streamed, never loaded whole.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velora {

class Md5 {
public:
    // Throws std::runtime_error only when the digest machinery itself fails.
    static std::string Hex(std::span<const std::uint8_t> bytes);
    static std::string Hex(std::string_view bytes);
    // Throws std::runtime_error naming the path and the system's reason when the file cannot be read.
    static std::string HexOfFile(const std::string& path);

    // Read size used when streaming a file: 64 KiB stays in the cache between read and digest, which
    // beats larger reads here.
    static constexpr std::size_t kChunkBytes = 64u << 10;
};

}  // namespace velora
