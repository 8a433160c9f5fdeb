// A received packet, the framing of outgoing ones, and the cutting of whole packets out of a receive
// ring. A receive loop stores what arrived in the ring (addBuf, or a read straight into
// CycleBuf::writableSpans) and then calls CutPacket until it stops returning Complete. Because a body
// longer than the ring is refused as soon as its header is read, a ring of at least 32 bytes always has
// free space once cutting has stopped, so a read into the free spans never gets an empty buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/CycleBuf.h"
#include "net/NetPacketHeader.h"

namespace velora {

struct NetPacket {
    NetPacketHeader header;
    std::vector<std::uint8_t> dataBytes;  // exactly header.packetlen bytes; empty for an empty body
};

// A queued packet's memory, for bounding the receive queue.
inline std::size_t QueueWeightOf(const NetPacket& packet) { return sizeof(NetPacket) + packet.dataBytes.capacity(); }

// The signed header (type = packId, packetlen = body size) followed by the body, ready to send.
// Throws std::length_error for a body whose size does not fit the signed 32-bit length field.
std::vector<std::uint8_t> BuildPacket(std::uint32_t packId, std::span<const std::uint8_t> body);

enum class CutStatus {
    Complete,        // `out` holds the next packet
    NeedMoreData,    // no whole header yet, or the pending packet's body is still incomplete
    NegativeLength,  // framing error: the header announced a negative body length
    TooLong,         // framing error: the announced body is longer than the ring and can never arrive
};

// Cuts the next packet out of `cb`. `pending` is the connection's packet whose header was consumed but
// whose body has not fully arrived; it carries over between calls. On a framing error `out.header` is
// the offending header (for the log) and nothing is pending; the stream cannot be resynchronised.
// The body is copied once, from the ring into the packet.
CutStatus CutPacket(CycleBuf& cb, std::optional<NetPacket>& pending, NetPacket& out);

}  // namespace velora
