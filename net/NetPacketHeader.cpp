/*
 * Packs and unpacks the packet header and computes the four-digit code that signs a body. Signing
 * draws a time salt, hashes the key with it, hashes the body with that digest, and reduces the
 * last four bytes of the result to decimal digits. The key is one process-wide string behind a
 * mutex, while the digest context and the salt engine belong to each thread.
 */
#include "net/NetPacketHeader.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

#include "engine/Config.h"
#include "engine/CryptoLibrary.h"
#include "engine/Log.h"

namespace velora {
namespace {

using Digest = std::array<std::uint8_t, 16>;

std::mutex keyMutex;
std::string packetKey;  // guarded by keyMutex

// Little-endian on the wire; on a little-endian host these are single unaligned loads and stores.
template <typename T>
void Put(std::uint8_t* out, T value) {
    // A negative value goes out as its two's complement bytes, and the shifts below work on
    // unsigned bits.
    auto v = static_cast<std::make_unsigned_t<T>>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, sizeof v);
    } else {
        // Lowest byte first: 1204 is 0x04B4 and is written as B4 04.
        for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <typename T>
T Get(const std::uint8_t* in) {
    std::make_unsigned_t<T> v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, in, sizeof v);
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= static_cast<std::make_unsigned_t<T>>(in[i]) << (8 * i);
    }
    return static_cast<T>(v);
}

// Fetched once: the implicit fetch behind Evp().md5() costs a lookup on every init.
const EVP_MD* Md5() {
    // The fetch result is kept for the whole run even when it is null, which is why
    // SignatureDigest checks it.
    static const EVP_MD* md = Evp().MD_fetch(nullptr, "MD5", nullptr);
    return md;
}

EVP_MD_CTX* ThreadContext() {
    struct Free {
        void operator()(EVP_MD_CTX* c) const { Evp().MD_CTX_free(c); }
    };
    // One context per thread is reused for each digest and freed when the thread ends, so
    // concurrent signers do not mix their hash state.
    thread_local std::unique_ptr<EVP_MD_CTX, Free> ctx(Evp().MD_CTX_new());
    return ctx.get();
}

[[noreturn]] void DigestFailed() { throw std::runtime_error("MD5 digest failed in OpenSSL"); }

// MD5(body ‖ MD5(key ‖ decimal time)). Fed piecewise so the body is never copied.
Digest SignatureDigest(std::span<const std::uint8_t> body, std::int32_t time) {
    const EVP_MD* md = Md5();
    EVP_MD_CTX* ctx = ThreadContext();
    if (md == nullptr || ctx == nullptr) DigestFailed();

    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room. No terminator is written; salted.ptr marks the end.
    char salt[16];
    const auto salted = std::to_chars(salt, salt + sizeof salt, time);
    Digest inner{};
    Digest outer{};
    bool ok = Evp().DigestInit_ex(ctx, md, nullptr) == 1;
    {
        // Held only while the key is read, so hashing a long body does not block other signers.
        std::lock_guard lock(keyMutex);
        ok = ok && Evp().DigestUpdate(ctx, packetKey.data(), packetKey.size()) == 1;
    }
    // The chain stops at the first failing step. The second DigestInit_ex restarts the same
    // context for the outer hash once the inner digest has been written out.
    ok = ok && Evp().DigestUpdate(ctx, salt, static_cast<std::size_t>(salted.ptr - salt)) == 1 &&
         Evp().DigestFinal_ex(ctx, inner.data(), nullptr) == 1 && Evp().DigestInit_ex(ctx, md, nullptr) == 1 &&
         Evp().DigestUpdate(ctx, body.data(), body.size()) == 1 &&
         Evp().DigestUpdate(ctx, inner.data(), inner.size()) == 1 &&
         Evp().DigestFinal_ex(ctx, outer.data(), nullptr) == 1;
    if (!ok) DigestFailed();
    return outer;
}

// Same digits as rendering the digest and reading back its last four hex pairs, without the text.
std::int32_t CodeOf(const Digest& d) {
    // Bytes 31, 10, 255 and 100 give the digits 1, 0, 5, 0 and so 1050. The result lies in
    // 0..9999, and leading zeros are lost.
    return d[12] % 10 * 1000 + d[13] % 10 * 100 + d[14] % 10 * 10 + d[15] % 10;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::array<std::uint8_t, NetPacketHeader::headerlen> NetPacketHeader::ToBytes() const {
    std::array<std::uint8_t, headerlen> out{};
    // These offsets must match the ones in ToHeader; the two 16-bit fields share bytes 8..11.
    Put(&out[0], magic);
    Put(&out[4], sessionid);
    Put(&out[8], origin);
    Put(&out[10], reserved);
    Put(&out[12], type);
    Put(&out[16], para);
    Put(&out[20], packetlen);
    Put(&out[24], md5Code);
    Put(&out[28], time);
    return out;
}

bool NetPacketHeader::ToHeader(std::span<const std::uint8_t> buf) {
    if (buf.data() == nullptr) {
        Log::Error("UnpackHeader para error! buf is null");
        return false;
    }
    if (buf.size() < static_cast<std::size_t>(headerlen)) {
        Log::Error("UnpackHeader para error! buf length = " + std::to_string(buf.size()));
        return false;
    }
    const std::uint8_t* in = buf.data();
    magic = Get<std::uint32_t>(in + 0);
    origin = Get<std::uint16_t>(in + 8);
    reserved = Get<std::uint16_t>(in + 10);
    type = Get<std::uint32_t>(in + 12);
    para = Get<std::uint32_t>(in + 16);
    // Taken as it arrives, negative values included; CutPacket does the range check.
    packetlen = Get<std::int32_t>(in + 20);
    md5Code = Get<std::int32_t>(in + 24);
    time = Get<std::int32_t>(in + 28);
    return true;
}

void NetPacketHeader::MakeCode(std::span<const std::uint8_t> bytes) {
    // The salt only has to differ between packets; it is not a secret, so a seeded engine is enough.
    thread_local std::mt19937 engine{std::random_device{}()};
    // Drawn before hashing because the digest covers it. The range keeps it positive, so its
    // decimal form has no minus sign.
    time = std::uniform_int_distribution<std::int32_t>(1, 2147483645)(engine);
    md5Code = CodeOf(SignatureDigest(bytes, time));
}

std::string NetPacketHeader::CalculateMd5(std::span<const std::uint8_t> bytes, std::int32_t time) {
    // The parameter hides the field, hence this->. md5Code is left as it was.
    this->time = time;
    static constexpr char kHex[] = "0123456789abcdef";
    const Digest digest = SignatureDigest(bytes, time);
    std::string text(digest.size() * 2, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return text;
}

std::optional<std::string> NetPacketHeader::MakeCode(std::string_view str) {
    if (str.size() < 32) return std::nullopt;
    std::string digits(4, '0');
    for (std::size_t i = 0; i < 4; ++i) {
        // Characters 24..31 hold digest bytes 12..15. The pair "1f" is 31 and yields '1'; unlike
        // CodeOf, the text keeps leading zeros.
        const int high = HexValue(str[24 + 2 * i]);
        const int low = HexValue(str[25 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        digits[i] = static_cast<char>('0' + (high * 16 + low) % 10);
    }
    return digits;
}

void NetPacketHeader::SetPacketKey(std::string_view key) {
    std::lock_guard lock(keyMutex);
    packetKey.assign(key);
}

bool NetPacketHeader::LoadPacketKey() {
    Config::MarkSecret("packetKey");
    const std::optional<std::string> key = Config::Find("packetKey");
    // Stored before the checks, so a missing entry also replaces a key set earlier.
    SetPacketKey(key.value_or(std::string{}));
    if (!key || key->empty()) {
        Log::Warning("packetKey is not configured: the game server will reject every packet");
        return false;
    }
    bool printable = true;
    // Bytes above 0x7F fail whether char is signed or not: they are either negative or greater
    // than 0x7E.
    for (const char c : *key) printable = printable && c >= 0x20 && c <= 0x7E;
    if (key->size() != kPacketKeyLength || !printable) {
        Log::Warning("packetKey must be " + std::to_string(kPacketKeyLength) +
                     " printable ASCII characters; the configured one has " + std::to_string(key->size()) +
                     " characters");
        return false;
    }
    return true;
}

}  // namespace velora
