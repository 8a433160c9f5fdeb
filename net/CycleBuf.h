// Fixed-capacity byte ring that gathers one connection's received bytes until whole packets can be cut
// out. All slots are usable (full means len == buflen). Bytes come in either by copy (addBuf) or by
// receiving straight into the free space (writableSpans, then commitWrite); a chunk is taken whole or not
// at all. Bytes go out by copy (getBuf) or are read in place (readableSpans, then consume). Used by the single receive path of a connection only, so there is no locking.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace velora {

class CycleBuf {
public:
    // Throws std::invalid_argument for a negative capacity.
    explicit CycleBuf(std::int32_t capacity);

    std::int32_t getLength() const { return len; }
    std::int32_t getCapacity() const { return buflen; }
    std::int32_t getFree() const { return buflen - len; }
    // Read and write positions, both in 0..buflen-1 (0 for an empty-capacity ring).
    std::int32_t getReadPos() const { return l; }
    std::int32_t getWritePos() const { return r; }

    // Appends bf[start, start + length). Refused (false, nothing changed) when the range lies outside bf
    // or the ring has less than `length` bytes free.
    bool addBuf(std::span<const std::uint8_t> bf);
    bool addBuf(std::span<const std::uint8_t> bf, std::int32_t start, std::int32_t length);

    // Moves up to bf.size() bytes from the front into bf[0..]; returns how many.
    std::int32_t getBuf(std::span<std::uint8_t> bf);

    // The stored bytes in order, as at most two runs; they stay stored until consume() drops them.
    std::array<std::span<const std::uint8_t>, 2> readableSpans() const;
    // Drops `length` bytes from the front; false (nothing changed) when fewer are stored or negative.
    bool consume(std::int32_t length);

    // The free space from the write position on, as at most two runs (the second is empty unless the
    // space wraps). A receive fills them in order and then commits what it wrote.
    std::array<std::span<std::uint8_t>, 2> writableSpans();
    // Marks `length` bytes written into writableSpans() as stored; false (nothing changed) when that is
    // more than the free space or negative.
    bool commitWrite(std::int32_t length);

private:
    void Store(const std::uint8_t* data, std::int32_t length);

    std::vector<std::uint8_t> buf;
    std::int32_t l = 0;
    std::int32_t r = 0;
    std::int32_t len = 0;
    std::int32_t buflen = 0;
};

}  // namespace velora
