/*
 * Frames outgoing bodies and cuts incoming packets out of the ring. With nothing pending,
 * CutPacket consumes and checks a header, then either takes the body at once or parks the header
 * in pending; with a header parked, it waits for the body alone. The ring and pending must stay
 * together between calls, because a parked header is no longer in the ring.
 */
#include "net/NetPacket.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace velora {

std::vector<std::uint8_t> BuildPacket(std::uint32_t packId, std::span<const std::uint8_t> body) {
    // Must come before the cast below, which would turn a larger size into a wrong packetlen.
    if (body.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw std::length_error("packet body of " + std::to_string(body.size()) + " bytes is too long to send");
    NetPacketHeader header(packId, static_cast<std::int32_t>(body.size()));
    // Signing precedes ToBytes, which writes out the time and md5Code set here.
    header.MakeCode(body);
    const auto head = header.ToBytes();
    std::vector<std::uint8_t> packet(head.size() + body.size());
    std::memcpy(packet.data(), head.data(), head.size());
    if (!body.empty()) std::memcpy(packet.data() + head.size(), body.data(), body.size());
    return packet;
}

namespace {

// Copied straight from the ring's runs: sizing the vector first would zero it for nothing.
void TakeBody(CycleBuf& cb, std::int32_t length, std::vector<std::uint8_t>& body) {
    const auto stored = cb.readableSpans();
    const auto want = static_cast<std::size_t>(length);
    // Needs at least length bytes stored. For a body of 10 with runs of 4 and 20 bytes, head takes
    // 4 and rest takes 6.
    const auto head = stored[0].first(std::min(want, stored[0].size()));
    const auto rest = stored[1].first(want - head.size());
    body.reserve(want);
    body.assign(head.begin(), head.end());
    body.insert(body.end(), rest.begin(), rest.end());
    cb.consume(length);
}

}  // namespace

CutStatus CutPacket(CycleBuf& cb, std::optional<NetPacket>& pending, NetPacket& out) {
    if (!pending) {
        // A partial header stays in the ring untouched, so the next call sees it from its first
        // byte.
        if (cb.getLength() < NetPacketHeader::headerlen) return CutStatus::NeedMoreData;
        std::array<std::uint8_t, NetPacketHeader::headerlen> raw;
        cb.getBuf(raw);
        NetPacketHeader header;
        header.ToHeader(raw);
        // The header has already left the ring, so a body of exactly the capacity still fits.
        if (header.packetlen < 0 || header.packetlen > cb.getCapacity()) {
            out.header = header;
            return header.packetlen < 0 ? CutStatus::NegativeLength : CutStatus::TooLong;
        }
        if (cb.getLength() < header.packetlen) {
            pending.emplace().header = header;
            return CutStatus::NeedMoreData;
        }
        out.header = header;
        TakeBody(cb, header.packetlen, out.dataBytes);
        return CutStatus::Complete;
    }
    // Checked against the pending body, not the header size: a short tail that completes a body must
    // not wait for the next packet to arrive.
    if (cb.getLength() < pending->header.packetlen) return CutStatus::NeedMoreData;
    out.header = pending->header;
    TakeBody(cb, pending->header.packetlen, out.dataBytes);
    pending.reset();
    return CutStatus::Complete;
}

}  // namespace velora
