// The fixed 32-byte header in front of every game-server packet, and the signature that lets the server
// check an outgoing body. The signing key is a deployment secret shared with the server: it is set once
// at start-up (LoadPacketKey reads it from the configuration) and is never logged or handed out again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velora {

struct NetPacketHeader {
    static constexpr int headerlen = 32;
    static constexpr std::uint16_t kOrigin = 1204;
    // Class-wide; 0 for the whole run. Written on send, never read back from received headers.
    static inline std::uint32_t sessionid = 0;

    std::uint32_t magic = 0;
    std::uint16_t origin = kOrigin;
    std::uint16_t reserved = 0;
    std::uint32_t type = 0;
    std::uint32_t para = 0;
    std::int32_t packetlen = 0;
    std::int32_t md5Code = 0;
    std::int32_t time = 0;

    NetPacketHeader() = default;
    NetPacketHeader(std::uint32_t packId, std::int32_t msgLen) : type(packId), packetlen(msgLen) {}

    // Little-endian wire form.
    std::array<std::uint8_t, headerlen> ToBytes() const;

    // Decodes the first 32 bytes (a longer buffer is fine); bytes 4..7 (sessionid) are skipped. A null or
    // short buffer is logged and leaves the header as it was.
    bool ToHeader(std::span<const std::uint8_t> buf);

    // Signs a body: draws a fresh `time` salt and sets `md5Code`.
    void MakeCode(std::span<const std::uint8_t> bytes);

    // The 32-digit lower-case hex signature digest of a body for the given salt; stores `time`.
    std::string CalculateMd5(std::span<const std::uint8_t> bytes, std::int32_t time);

    // The four decimal digits taken from a hex digest's bytes 12..15 (each byte mod 10). Nothing when the
    // text is not at least 32 characters or those digits are not hexadecimal.
    static std::optional<std::string> MakeCode(std::string_view str);

    // The signing key. LoadPacketKey takes "packetKey" from the configuration, marks it secret and warns
    // (without showing it) when it is missing or not 26 characters long; it returns whether it looks
    // usable. The key is kept either way, so packets are still signed.
    static void SetPacketKey(std::string_view key);
    static bool LoadPacketKey();
    static constexpr std::size_t kPacketKeyLength = 26;
};

}  // namespace velora
