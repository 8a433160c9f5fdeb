/*
 * Keeps bytes in a circular vector, with l as the read position, r as the write position and len
 * as the stored count. Copying in and receiving in place both end in commitWrite, and both ways of
 * reading end in consume, so after construction the positions and the count change nowhere else.
 * Because l equals r both when the ring is empty and when it is full, only len tells the two
 * apart.
 */
#include "net/CycleBuf.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velora {

CycleBuf::CycleBuf(std::int32_t capacity) {
    if (capacity < 0)
        throw std::invalid_argument("CycleBuf capacity must not be negative: " + std::to_string(capacity));
    buf.resize(static_cast<std::size_t>(capacity));
    buflen = capacity;
}

bool CycleBuf::addBuf(std::span<const std::uint8_t> bf) {
    // Checked before narrowing the size to 32 bits.
    if (bf.size() > static_cast<std::size_t>(buflen - len)) return false;
    return addBuf(bf, 0, static_cast<std::int32_t>(bf.size()));
}

bool CycleBuf::addBuf(std::span<const std::uint8_t> bf, std::int32_t start, std::int32_t length) {
    // Negatives are ruled out before the unsigned casts would turn them into huge values, and the
    // sum is taken in 64 bits so that it cannot overflow.
    if (start < 0 || length < 0 ||
        static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(length) > bf.size())
        return false;
    if (length > buflen - len) return false;
    if (length > 0) Store(bf.data() + start, length);
    return true;
}

void CycleBuf::Store(const std::uint8_t* data, std::int32_t length) {
    // With buflen 8, r 6 and length 5, two bytes go to slots 6 and 7, three to slots 0..2, and
    // commitWrite leaves r at 3.
    const std::int32_t tail = std::min(length, buflen - r);
    std::memcpy(buf.data() + r, data, static_cast<std::size_t>(tail));
    std::memcpy(buf.data(), data + tail, static_cast<std::size_t>(length - tail));
    commitWrite(length);
}

std::int32_t CycleBuf::getBuf(std::span<std::uint8_t> bf) {
    const auto n = static_cast<std::int32_t>(std::min(bf.size(), static_cast<std::size_t>(len)));
    if (n == 0) return 0;
    const std::int32_t tail = std::min(n, buflen - l);
    std::memcpy(bf.data(), buf.data() + l, static_cast<std::size_t>(tail));
    std::memcpy(bf.data() + tail, buf.data(), static_cast<std::size_t>(n - tail));
    consume(n);
    return n;
}

std::array<std::span<const std::uint8_t>, 2> CycleBuf::readableSpans() const {
    const std::int32_t tail = std::min(len, buflen - l);
    const std::uint8_t* base = buf.data();
    return {std::span<const std::uint8_t>(base + l, static_cast<std::size_t>(tail)),
            std::span<const std::uint8_t>(base, static_cast<std::size_t>(len - tail))};
}

bool CycleBuf::consume(std::int32_t length) {
    if (length < 0 || length > len) return false;
    // Wrap onto 0 rather than resting on buflen, so positions always index the storage.
    l += length;
    // One subtraction is enough, since l started below buflen and length is at most buflen.
    if (l >= buflen) l -= buflen;
    len -= length;
    return true;
}

std::array<std::span<std::uint8_t>, 2> CycleBuf::writableSpans() {
    const std::int32_t free = buflen - len;
    // With buflen 8, l 3 and r 5, six bytes are free: slots 5..7 first, then 0..2.
    const std::int32_t tail = std::min(free, buflen - r);
    std::uint8_t* base = buf.data();
    return {std::span<std::uint8_t>(base + r, static_cast<std::size_t>(tail)),
            std::span<std::uint8_t>(base, static_cast<std::size_t>(free - tail))};
}

bool CycleBuf::commitWrite(std::int32_t length) {
    if (length < 0 || length > buflen - len) return false;
    r += length;
    if (r >= buflen) r -= buflen;
    len += length;
    return true;
}

}  // namespace velora
