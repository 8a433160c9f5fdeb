#include "net/NetPacketHeader.h"

#include <openssl/evp.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Config.h"
#include "engine/Log.h"
#include "support/LogCapture.h"

namespace velora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One distinct value per field, so a field read from or written to the wrong offset shows.
NetPacketHeader DistinctHeader() {
    NetPacketHeader h;
    h.magic = 0x04030201;
    h.origin = 0x0A09;
    h.reserved = 0x0C0B;
    h.type = 0x100F0E0D;
    h.para = 0x14131211;
    h.packetlen = 0x18171615;
    h.md5Code = static_cast<std::int32_t>(0x9C1B1A19);  // sign bit set
    h.time = 0x201F1E1D;
    return h;
}

// Written out by hand from the wire layout, not derived from the encoder.
const Bytes kDistinctWire = {
    0x01, 0x02, 0x03, 0x04,  // magic
    0x00, 0x00, 0x00, 0x00,  // sessionid (class-wide, 0)
    0x09, 0x0A,              // origin
    0x0B, 0x0C,              // reserved
    0x0D, 0x0E, 0x0F, 0x10,  // type
    0x11, 0x12, 0x13, 0x14,  // para
    0x15, 0x16, 0x17, 0x18,  // packetlen
    0x19, 0x1A, 0x1B, 0x9C,  // md5Code
    0x1D, 0x1E, 0x1F, 0x20,  // time
};

Bytes Of(const std::array<std::uint8_t, NetPacketHeader::headerlen>& a) { return Bytes(a.begin(), a.end()); }

void ExpectSameFields(const NetPacketHeader& a, const NetPacketHeader& b) {
    EXPECT_EQ(a.magic, b.magic);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.para, b.para);
    EXPECT_EQ(a.packetlen, b.packetlen);
    EXPECT_EQ(a.md5Code, b.md5Code);
    EXPECT_EQ(a.time, b.time);
}

TEST(NetPacketHeader, NewHeadersStartWithOriginAndZeroes) {
    const NetPacketHeader plain;
    const NetPacketHeader sized(7, 3);
    EXPECT_EQ(plain.origin, 1204);
    EXPECT_EQ(plain.type, 0u);
    EXPECT_EQ(plain.packetlen, 0);
    EXPECT_EQ(sized.origin, 1204);
    EXPECT_EQ(sized.type, 7u);
    EXPECT_EQ(sized.packetlen, 3);
    EXPECT_EQ(sized.magic | sized.reserved | sized.para, 0u);
    EXPECT_EQ(sized.md5Code | sized.time, 0);
}

TEST(NetPacketHeader, EncodesEveryFieldLittleEndianAtItsOffset) {
    EXPECT_EQ(Of(DistinctHeader().ToBytes()), kDistinctWire);

    Bytes expected(32, 0);
    expected[8] = 0xB4;
    expected[9] = 0x04;
    expected[12] = 7;
    expected[20] = 3;
    EXPECT_EQ(Of(NetPacketHeader(7, 3).ToBytes()), expected);
}

TEST(NetPacketHeader, EncodesTheClassWideSessionId) {
    NetPacketHeader::sessionid = 0xA1B2C3D4;
    const Bytes wire = Of(NetPacketHeader(1, 0).ToBytes());
    NetPacketHeader::sessionid = 0;
    EXPECT_EQ(Bytes(wire.begin() + 4, wire.begin() + 8), (Bytes{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST(NetPacketHeader, DecodesTheWireTableAndIgnoresSessionIdAndTrailingBytes) {
    Bytes wire = kDistinctWire;
    wire[4] = 0xEE;  // a sessionid from the server is not read back
    wire.insert(wire.end(), {0xAA, 0xBB});
    NetPacketHeader h;
    ASSERT_TRUE(h.ToHeader(wire));
    ExpectSameFields(h, DistinctHeader());
    EXPECT_EQ(NetPacketHeader::sessionid, 0u);
    EXPECT_EQ(h.md5Code, static_cast<std::int32_t>(0x9C1B1A19));
}

TEST(NetPacketHeader, RoundTripRestoresEveryDecodedField) {
    NetPacketHeader signedHeader(42, 5);
    const Bytes body = {1, 2, 3, 4, 5};
    signedHeader.MakeCode(body);
    for (const NetPacketHeader& original : {DistinctHeader(), NetPacketHeader(), signedHeader}) {
        NetPacketHeader decoded(999, 999);
        ASSERT_TRUE(decoded.ToHeader(original.ToBytes()));
        ExpectSameFields(decoded, original);
    }
}

TEST(NetPacketHeader, RefusesNullAndShortBuffersWithTheirLogLineAndKeepsItsFields) {
    test::LogCapture log;
    const Bytes shortBuf(31, 0xFF);
    NetPacketHeader h = DistinctHeader();
    EXPECT_FALSE(h.ToHeader(std::span<const std::uint8_t>()));
    EXPECT_FALSE(h.ToHeader(shortBuf));
    EXPECT_FALSE(h.ToHeader(std::span<const std::uint8_t>(shortBuf.data(), 0)));
    ExpectSameFields(h, DistinctHeader());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"UnpackHeader para error! buf is null",
                                                     "UnpackHeader para error! buf length = 31",
                                                     "UnpackHeader para error! buf length = 0"}));
    EXPECT_EQ(log.Levels(), std::vector<LogLevel>(3, LogLevel::Error));
}

// --- signing ---------------------------------------------------------------------------------------

constexpr const char* kKey = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The signature through OpenSSL's one-shot API and the textual digest, a path separate from the header's.
std::string OneShotSignature(std::string_view key, const Bytes& body, std::int32_t time) {
    const std::string salted = std::string(key) + std::to_string(time);
    unsigned char inner[16];
    std::size_t innerLen = 0;
    EXPECT_EQ(EVP_Q_digest(nullptr, "MD5", nullptr, salted.data(), salted.size(), inner, &innerLen), 1);
    Bytes outerInput = body;
    outerInput.insert(outerInput.end(), inner, inner + 16);
    unsigned char outer[16];
    std::size_t outerLen = 0;
    EXPECT_EQ(EVP_Q_digest(nullptr, "MD5", nullptr, outerInput.data(), outerInput.size(), outer, &outerLen), 1);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : outer) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

class Signing : public ::testing::Test {
protected:
    void SetUp() override { NetPacketHeader::SetPacketKey(kKey); }
    void TearDown() override { NetPacketHeader::SetPacketKey({}); }
};

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Kibibyte() {
    Bytes b(1024);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i);
    return b;
}

TEST_F(Signing, DigestsMatchKnownAnswers) {
    // Expected values computed outside this code base (Python hashlib) for the key above.
    struct Case {
        Bytes body;
        std::int32_t time;
        const char* digest;
    };
    const Case cases[] = {
        {Text("abc"), 12345, "b5b5b5adf61c66fc9a12c6767282b8b8"},
        {Text("abc"), 16, "cc474e8b03a0988f00077c95e6840966"},
        {Bytes{}, 1, "077420b6be4bb2e3f7fcbb353645acb5"},
        {Bytes{0, 1, 2}, 7, "0adf09ac925102fcd03544a9fd19a8d0"},
        {Kibibyte(), 2147483645, "ff83a8bf9a84b6dd112868a5f30458f2"},
    };
    for (const Case& c : cases) {
        NetPacketHeader h;
        EXPECT_EQ(h.CalculateMd5(c.body, c.time), c.digest) << c.time;
        EXPECT_EQ(h.time, c.time);
        EXPECT_EQ(OneShotSignature(kKey, c.body, c.time), c.digest);
    }
}

TEST_F(Signing, DigestDependsOnKeyAndSalt) {
    NetPacketHeader h;
    const Bytes body = Text("abc");
    const std::string base = h.CalculateMd5(body, 12345);
    EXPECT_NE(h.CalculateMd5(body, 12346), base);
    NetPacketHeader::SetPacketKey("ABCDEFGHIJKLMNOPQRSTUVWXYy");
    EXPECT_NE(h.CalculateMd5(body, 12345), base);
    EXPECT_EQ(h.CalculateMd5(body, 12345), OneShotSignature("ABCDEFGHIJKLMNOPQRSTUVWXYy", body, 12345));
}

TEST(NetPacketHeaderCode, TakesEachOfTheLastFourDigestBytesModuloTen) {
    struct Case {
        const char* digest;
        std::optional<std::string> code;
    };
    const Case cases[] = {
        {"000000000000000000000000" "1f00ff07", "1057"},
        {"000000000000000000000000" "1F00FF07", "1057"},
        {"ffffffffffffffffffffffff" "0a0b0c0d", "0123"},
        {"b5b5b5adf61c66fc9a12c676" "7282b8b8", "4044"},
        {"000000000000000000000000" "1f00ff07" "extra", "1057"},
        {"000000000000000000000000" "1f00ff0", std::nullopt},  // 31 digits
        {"", std::nullopt},
        {"000000000000000000000000" "1f00ffz7", std::nullopt},
        {"000000000000000000000000" "-1000000", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(NetPacketHeader::MakeCode(c.digest), c.code) << c.digest;
}

TEST_F(Signing, MakeCodeDrawsASaltInRangeAndSignsWithIt) {
    const Bytes bodies[] = {Text("abc"), Bytes{}, Kibibyte()};
    for (int round = 0; round < 100; ++round) {
        const Bytes& body = bodies[round % 3];
        NetPacketHeader h(9, static_cast<std::int32_t>(body.size()));
        h.MakeCode(body);
        ASSERT_GE(h.time, 1);
        ASSERT_LE(h.time, 2147483645);
        const auto digits = NetPacketHeader::MakeCode(OneShotSignature(kKey, body, h.time));
        ASSERT_TRUE(digits);
        EXPECT_EQ(h.md5Code, std::stoi(*digits)) << *digits;  // "0292" gives 292
        EXPECT_EQ(h.type, 9u);  // signing touches only the salt and the code
    }
}

TEST_F(Signing, SameBodyGetsFreshSaltAndCodeEachTime) {
    const Bytes body = Text("same body");
    std::set<std::int32_t> times;
    std::set<std::int32_t> codes;
    for (int i = 0; i < 20; ++i) {
        NetPacketHeader h(1, static_cast<std::int32_t>(body.size()));
        h.MakeCode(body);
        times.insert(h.time);
        codes.insert(h.md5Code);
    }
    EXPECT_EQ(times.size(), 20u);
    EXPECT_GT(codes.size(), 1u);
}

TEST(PacketKey, ComesFromTheConfigurationAndIsNeverShown) {
    struct Case {
        std::optional<std::string> configured;
        bool usable;
        const char* warning;  // empty: none
    };
    const Case cases[] = {
        {std::string(kKey), true, ""},
        {std::nullopt, false, "packetKey is not configured: the game server will reject every packet"},
        {std::string("too-short-key"), false,
         "packetKey must be 26 printable ASCII characters; the configured one has 13 characters"},
        {std::string("ABCDEFGHIJKLMNOPQRSTUVWXY\n"), false,
         "packetKey must be 26 printable ASCII characters; the configured one has 26 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        Config::Clear();
        if (c.configured) Config::SetOverride("packetKey", *c.configured);
        test::LogCapture log;
        EXPECT_EQ(NetPacketHeader::LoadPacketKey(), c.usable);
        const std::vector<std::string> expected =
            *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        EXPECT_EQ(log.Lines(), expected);
        if (c.configured) {
            EXPECT_EQ(Config::Dump().at("packetKey"), "***");
            // A configured key is used even when it looks wrong: the server has the final word.
            NetPacketHeader h;
            const Bytes body = Text("abc");
            EXPECT_EQ(h.CalculateMd5(body, 3), OneShotSignature(*c.configured, body, 3));
        }
    }
    Config::Clear();
    NetPacketHeader::SetPacketKey({});
}

}  // namespace
}  // namespace velora
