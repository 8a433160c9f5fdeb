#include "net/NetPacket.h"

#include <openssl/evp.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velora {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Body(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7);
    return b;
}

// A packet as a server would send it: result code in `para`, length set by hand so it can lie.
Bytes Wire(std::uint32_t type, std::uint32_t para, std::int32_t packetlen, const Bytes& body) {
    NetPacketHeader h(type, packetlen);
    h.para = para;
    h.time = 77;
    const auto head = h.ToBytes();
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
Bytes Wire(std::uint32_t type, const Bytes& body) {
    return Wire(type, type * 10, static_cast<std::int32_t>(body.size()), body);
}

// A connection's receive side: the ring and its pending packet, fed chunk by chunk the way a receive
// loop would, either copying from a receive array or reading straight into the ring's free spans.
struct Receiver {
    explicit Receiver(std::int32_t capacity, bool direct) : cb(capacity), direct(direct) {}

    // Stores the chunk and cuts what became whole; false when the ring refused the chunk.
    bool Feed(const Bytes& chunk) {
        if (direct) {
            auto spans = cb.writableSpans();
            if (chunk.size() > spans[0].size() + spans[1].size()) return false;
            const std::size_t first = std::min(chunk.size(), spans[0].size());
            std::copy_n(chunk.begin(), first, spans[0].begin());
            std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(first), chunk.end(), spans[1].begin());
            EXPECT_TRUE(cb.commitWrite(static_cast<std::int32_t>(chunk.size())));
        } else if (!cb.addBuf(chunk)) {
            return false;
        }
        for (;;) {
            NetPacket p;
            last = CutPacket(cb, pending, p);
            if (last != CutStatus::Complete) break;
            packets.push_back(std::move(p));
        }
        return true;
    }

    // Moves the ring's positions on by n bytes so that later data crosses the end of the storage.
    void Advance(std::int32_t n) {
        Bytes junk(static_cast<std::size_t>(n));
        ASSERT_TRUE(cb.addBuf(junk));
        ASSERT_EQ(cb.getBuf(junk), n);
    }

    CycleBuf cb;
    bool direct;
    std::optional<NetPacket> pending;
    std::vector<NetPacket> packets;
    CutStatus last = CutStatus::NeedMoreData;
};

struct Framing {
    const char* name;
    std::int32_t capacity;
    std::int32_t advance;                     // ring positions moved on before the first byte
    std::vector<std::size_t> bodies;          // one packet per entry, sent back to back
    std::vector<std::size_t> chunks;          // receive sizes; the last one takes the rest
    std::vector<std::size_t> deliveredAfter;  // packets delivered after each chunk (empty: not checked)
};

class Cutting : public ::testing::TestWithParam<bool> {};

TEST_P(Cutting, DeliversEveryPacketOnceAndIntactWhateverTheReceiveSizes) {
    const Framing cases[] = {
        {"two packets in one receive", 1024, 0, {3, 5}, {}, {2}},
        {"header split 10 + 22, then the body", 1024, 0, {6}, {10, 22, 6}, {0, 0, 1}},
        {"header split 10 + 22 with an empty body", 1024, 0, {0}, {10, 22}, {0, 1}},
        {"empty bodies are packets too", 1024, 0, {0, 0, 2}, {}, {3}},
        {"body tail shorter than a header is delivered at once", 1024, 0, {40}, {62, 10}, {0, 1}},
        {"next header starts in the receive that completes a body", 1024, 0, {4, 4}, {34, 20, 16}, {0, 1, 2}},
        {"header crosses the end of the storage", 64, 50, {10, 20}, {42, 52}, {1, 2}},
        {"body crosses the end of the storage", 64, 40, {10, 20}, {42, 52}, {1, 2}},
        {"one byte at a time across several wraps", 48, 17, {0, 1, 16, 3}, std::vector<std::size_t>(200, 1), {}},
        {"body as long as the ring", 64, 30, {64}, {32, 64}, {0, 1}},
        {"many small packets in one receive", 4096, 4000, std::vector<std::size_t>(40, 64), {}, {40}},
    };
    for (const Framing& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver rx(c.capacity, GetParam());
        rx.Advance(c.advance);

        Bytes stream;
        for (std::size_t i = 0; i < c.bodies.size(); ++i) {
            const Bytes w = Wire(static_cast<std::uint32_t>(i + 1), Body(c.bodies[i], static_cast<std::uint8_t>(i)));
            stream.insert(stream.end(), w.begin(), w.end());
        }
        std::size_t offset = 0;
        for (std::size_t k = 0; offset < stream.size(); ++k) {
            const std::size_t n = k + 1 < c.chunks.size() ? c.chunks[k] : stream.size() - offset;
            ASSERT_TRUE(rx.Feed(Bytes(stream.begin() + offset, stream.begin() + offset + n))) << "chunk " << k;
            offset += n;
            if (k < c.deliveredAfter.size()) {
                EXPECT_EQ(rx.packets.size(), c.deliveredAfter[k]) << "chunk " << k;
            }
        }

        ASSERT_EQ(rx.packets.size(), c.bodies.size());
        for (std::size_t i = 0; i < c.bodies.size(); ++i) {
            const NetPacket& p = rx.packets[i];
            EXPECT_EQ(p.header.type, i + 1);
            EXPECT_EQ(p.header.para, (i + 1) * 10);
            EXPECT_EQ(p.header.origin, 1204);
            EXPECT_EQ(p.header.time, 77);
            EXPECT_EQ(p.header.packetlen, static_cast<std::int32_t>(c.bodies[i]));
            EXPECT_EQ(p.dataBytes, Body(c.bodies[i], static_cast<std::uint8_t>(i))) << "packet " << i;
        }
        EXPECT_FALSE(rx.pending);
        EXPECT_EQ(rx.cb.getLength(), 0);
        EXPECT_EQ(rx.last, CutStatus::NeedMoreData);
    }
}

INSTANTIATE_TEST_SUITE_P(ByCopyAndByDirectReceive, Cutting, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IntoFreeSpans" : "AddBuf"; });

TEST(CutPacket, ReportsABadLengthAfterThePacketsBeforeIt) {
    constexpr std::int32_t kCapacity = 256;
    struct Case {
        std::int32_t packetlen;
        CutStatus status;
    };
    const Case cases[] = {
        {-1, CutStatus::NegativeLength},
        {std::numeric_limits<std::int32_t>::min(), CutStatus::NegativeLength},
        {kCapacity + 1, CutStatus::TooLong},
        {std::numeric_limits<std::int32_t>::max(), CutStatus::TooLong},
        {kCapacity, CutStatus::NeedMoreData},  // longest body that can still arrive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packetlen);
        CycleBuf cb(kCapacity);
        std::optional<NetPacket> pending;
        Bytes stream = Wire(5, Body(3, 1));
        const Bytes bad = Wire(6, 0, c.packetlen, Body(8, 2));
        stream.insert(stream.end(), bad.begin(), bad.end());
        ASSERT_TRUE(cb.addBuf(stream));

        NetPacket first;
        ASSERT_EQ(CutPacket(cb, pending, first), CutStatus::Complete);
        EXPECT_EQ(first.dataBytes, Body(3, 1));
        NetPacket second;
        EXPECT_EQ(CutPacket(cb, pending, second), c.status);
        if (c.status == CutStatus::NeedMoreData) {
            ASSERT_TRUE(pending);
            EXPECT_EQ(pending->header.packetlen, c.packetlen);
        } else {
            EXPECT_FALSE(pending);
            EXPECT_EQ(second.header.packetlen, c.packetlen);  // for the caller's log line
            EXPECT_EQ(second.header.type, 6u);
        }
    }
}

TEST(CutPacket, RefusedChunkLosesNothingAndTheRestStillCompletesThePacket) {
    Receiver rx(64, false);
    Bytes stream = Wire(3, Body(60, 9));  // 92 bytes through a 64-byte ring
    const Bytes next = Wire(4, Body(2, 1));
    stream.insert(stream.end(), next.begin(), next.end());
    auto part = [&](std::size_t from, std::size_t to) { return Bytes(stream.begin() + from, stream.begin() + to); };

    ASSERT_TRUE(rx.Feed(part(0, 52)));
    EXPECT_TRUE(rx.pending);
    EXPECT_EQ(rx.cb.getLength(), 20);
    EXPECT_FALSE(rx.Feed(part(52, 97)));  // 45 bytes into 44 free: refused whole
    EXPECT_EQ(rx.cb.getLength(), 20);
    ASSERT_TRUE(rx.Feed(part(52, 92)));
    ASSERT_TRUE(rx.Feed(part(92, stream.size())));
    ASSERT_EQ(rx.packets.size(), 2u);
    EXPECT_EQ(rx.packets[0].dataBytes, Body(60, 9));
    EXPECT_EQ(rx.packets[1].dataBytes, Body(2, 1));
}

// --- outgoing packets ---------------------------------------------------------------------------------

std::int32_t IndependentCode(const Bytes& body, std::int32_t time, const std::string& key) {
    const std::string salted = key + std::to_string(time);
    unsigned char inner[16], outer[16];
    std::size_t n = 0;
    EVP_Q_digest(nullptr, "MD5", nullptr, salted.data(), salted.size(), inner, &n);
    Bytes input = body;
    input.insert(input.end(), inner, inner + 16);
    EVP_Q_digest(nullptr, "MD5", nullptr, input.data(), input.size(), outer, &n);
    return outer[12] % 10 * 1000 + outer[13] % 10 * 100 + outer[14] % 10 * 10 + outer[15] % 10;
}

TEST(BuildPacket, IsASignedHeaderFollowedByTheBody) {
    const std::string key = "zyxwvutsrqponmlkjihgfedcba";
    NetPacketHeader::SetPacketKey(key);
    for (const Bytes& body : {Body(3, 4), Bytes{}, Body(5000, 1)}) {
        SCOPED_TRACE(body.size());
        const Bytes packet = BuildPacket(1001, body);
        ASSERT_EQ(packet.size(), 32 + body.size());
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 8), Bytes(8, 0));  // magic, sessionid
        EXPECT_EQ(Bytes(packet.begin() + 10, packet.begin() + 12), Bytes(2, 0));  // reserved
        EXPECT_EQ(Bytes(packet.begin() + 16, packet.begin() + 20), Bytes(4, 0));  // para
        NetPacketHeader h;
        ASSERT_TRUE(h.ToHeader(packet));
        EXPECT_EQ(h.origin, 1204);
        EXPECT_EQ(h.type, 1001u);
        EXPECT_EQ(h.packetlen, static_cast<std::int32_t>(body.size()));
        EXPECT_GE(h.time, 1);
        EXPECT_EQ(h.md5Code, IndependentCode(body, h.time, key));
        EXPECT_EQ(Bytes(packet.begin() + 32, packet.end()), body);
    }
    NetPacketHeader::SetPacketKey({});
}

TEST(BuildPacket, RefusesABodyTooLongForTheLengthField) {
    static const std::uint8_t byte = 0;
    // Never read: the size is checked before anything is touched.
    const std::span<const std::uint8_t> huge(&byte, std::size_t{1} << 31);
    EXPECT_THROW(BuildPacket(1, huge), std::length_error);
}

}  // namespace
}  // namespace velora
