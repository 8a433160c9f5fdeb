// The client against the sample game server over real loopback sockets.
#include "net/NetTcpClient.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Config.h"
#include "engine/Reachability.h"
#include "net/NetClientTestSupport.h"
#include "net/NetPacket.h"
#include "net/NetStateObject.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;
namespace ids = gameserver;

constexpr char kKey[] = "loopback-test-key-26-chars";
static_assert(sizeof kKey - 1 == NetPacketHeader::kPacketKeyLength);

Bytes ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// What a test cares about in a received packet.
struct Got {
    std::uint32_t type;
    std::uint32_t para;
    std::string body;
    bool operator==(const Got&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Got& g) {
        return os << "{" << g.type << ", para " << g.para << ", \"" << g.body << "\"}";
    }
};

std::vector<Got> Received(RecordingSink& sink) {
    std::vector<Got> got;
    for (const NetPacket& p : sink.packets.CopyToArray())
        got.push_back({p.header.type, p.header.para, std::string(p.dataBytes.begin(), p.dataBytes.end())});
    return got;
}

class NetTcpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        NetPacketHeader::SetPacketKey(kKey);
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
    }
    void TearDown() override {
        client.reset();
        for (auto& s : servers) s->Stop();
        Reachability::SetOverride(std::nullopt);
    }

    // A server of its own for each test, so one test's connections never meet another's.
    GameServer& Server(GameServerMode mode = GameServerMode::Normal) {
        servers.push_back(std::make_unique<GameServer>(mode));
        std::string err;
        EXPECT_TRUE(servers.back()->Start(0, err)) << err;
        return *servers.back();
    }

    void ConnectTo(const GameServer& server) {
        client->Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(sink.WaitForNotice("CONNECTED")) << ::testing::PrintToString(sink.Notices());
    }

    void Send(std::uint32_t type, const std::string& body) {
        Bytes packet = BuildPacket(type, ToBytes(body));
        const auto size = static_cast<std::int32_t>(packet.size());
        client->SendData(std::move(packet), size);
    }

    RecordingSink sink;
    std::vector<std::unique_ptr<GameServer>> servers;
    std::unique_ptr<NetTcpClient> client = std::make_unique<NetTcpClient>(&sink);
};

TEST_F(NetTcpClientTest, ConnectsAndEchoes) {
    GameServer& server = Server();
    ConnectTo(server);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_EQ(client->Status(), ConnectionStatus::CONNECTED);
    EXPECT_TRUE(client->HasSocket());
    EXPECT_GE(client->ReceiveBufferSize(), NetStateObject::kMinReceiveSize);

    Send(ids::kEcho, "hello");
    ASSERT_TRUE(sink.WaitForPackets(1));
    EXPECT_THAT(Received(sink), ElementsAre(Got{ids::kEcho, 0, "hello"}));
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
}

TEST_F(NetTcpClientTest, ResolvesAHostName) {
    GameServer& server = Server();
    client->Connect("localhost", server.Port());
    EXPECT_TRUE(sink.WaitForNotice("CONNECTED")) << ::testing::PrintToString(sink.Notices());
}

struct StreamCase {
    std::string name;
    std::uint32_t request;
    std::string body;
    std::vector<Got> expected;
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamCutting : public NetTcpClientTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamCutting, DeliversWholePacketsInOrder) {
    const StreamCase& c = GetParam();
    ConnectTo(Server());
    Send(c.request, c.body);
    ASSERT_TRUE(sink.WaitForPackets(c.expected.size()));
    EXPECT_THAT(Received(sink), ElementsAreArray(c.expected));
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
    EXPECT_TRUE(client->IsConnected());
}

// A header the server did not sign, with a small honest length: the client does not verify, so it passes.
std::string UnsignedPacket() {
    NetPacketHeader h(77, 3);
    h.para = 5;
    const auto head = h.ToBytes();
    return std::string(head.begin(), head.end()) + "abc";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamCutting,
    ::testing::Values(
        StreamCase{"EmptyBody", ids::kEcho, "", {{ids::kEcho, 0, ""}}},
        StreamCase{"HeaderSplitTenAndTwentyTwo", ids::kSplitHeader, "split", {{ids::kSplitHeader, 0, "split"}}},
        StreamCase{"TwoPacketsInOneWrite", ids::kTwoInOne, "pair",
                   {{ids::kTwoInOne, 1, "pair"}, {ids::kTwoInOne, 2, "pair"}}},
        StreamCase{"LoginReplyThenPush", ids::kLogin, "ann", {{ids::kLogin, 0, "ok:ann"}, {ids::kPush, 0, "welcome ann"}}},
        StreamCase{"RequestedPushes", ids::kPushRequest, "3",
                   {{ids::kPush, 1, "push 1"}, {ids::kPush, 2, "push 2"}, {ids::kPush, 3, "push 3"}}},
        StreamCase{"UnverifiedPacketPassesThrough", ids::kGarbage, UnsignedPacket(), {{77, 5, "abc"}}}),
    [](const auto& info) { return info.param.name; });

struct FaultCase {
    std::string name;
    GameServerMode mode;
    std::optional<std::uint32_t> request;
    std::string body;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ServerFaults : public NetTcpClientTest, public ::testing::WithParamInterface<FaultCase> {};

// Every way the stream can break ends the connection with CLOSED then RECPACKERROR, delivers nothing,
// and leaves the client able to connect again.
TEST_P(ServerFaults, EndTheConnectionAndTheClientCanConnectAgain) {
    const FaultCase& c = GetParam();
    ConnectTo(Server(c.mode));
    if (c.request) Send(*c.request, c.body);
    ASSERT_TRUE(sink.WaitForNotice("RECPACKERROR")) << ::testing::PrintToString(sink.Notices());
    EXPECT_THAT(sink.Notices(),
                ElementsAre("TRY_CONNECTING", "CONNECTED", "disconnect", "CLOSED", "RECPACKERROR"));
    EXPECT_EQ(sink.PacketCount(), 0u);
    EXPECT_EQ(client->Status(), ConnectionStatus::RECPACKERROR);
    EXPECT_FALSE(client->HasSocket());

    GameServer& healthy = Server();
    client->Connect("127.0.0.1", healthy.Port());
    Send(ids::kEcho, "again");
    ASSERT_TRUE(sink.WaitForPackets(1));
    EXPECT_THAT(Received(sink), ElementsAre(Got{ids::kEcho, 0, "again"}));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ServerFaults,
    ::testing::Values(
        FaultCase{"ServerClosesOnRequest", GameServerMode::Normal, ids::kCloseNow, ""},
        FaultCase{"ServerClosesOnAccept", GameServerMode::CloseOnAccept, std::nullopt, ""},
        FaultCase{"NegativeLength", GameServerMode::Normal, ids::kNegativeLength, ""},
        FaultCase{"EnormousLength", GameServerMode::Normal, ids::kEnormousLength, ""},
        FaultCase{"GarbageReadingAsNegativeLength", GameServerMode::Normal, ids::kGarbage, std::string(64, '\xFF')},
        FaultCase{"GarbageReadingAsHugeLength", GameServerMode::Normal, ids::kGarbage, std::string(64, '\x7B')}),
    [](const auto& info) { return info.param.name; });

// The ring holds twice the receive size; a body that size arrives whatever the chunking, a longer one
// is refused on its header instead of being buffered.
TEST_F(NetTcpClientTest, BodiesUpToTheRingArriveAndLongerOnesEndTheConnection) {
    ConnectTo(Server());
    const std::int32_t ring = 2 * client->ReceiveBufferSize();
    const std::vector<std::int32_t> sizes = {client->ReceiveBufferSize() + 1, ring};
    for (std::int32_t size : sizes) Send(ids::kBigBody, std::to_string(size));
    ASSERT_TRUE(sink.WaitForPackets(sizes.size()));
    const std::vector<NetPacket> got = sink.packets.CopyToArray();
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_EQ(got[i].dataBytes.size(), static_cast<std::size_t>(sizes[i]));
        bool intact = true;
        for (std::size_t b = 0; b < got[i].dataBytes.size(); ++b)
            intact = intact && got[i].dataBytes[b] == static_cast<std::uint8_t>((b * 31 + 7) % 256);
        EXPECT_TRUE(intact) << "body of " << sizes[i] << " bytes";
    }

    Send(ids::kBigBody, std::to_string(ring + 1));
    ASSERT_TRUE(sink.WaitForNotice("RECPACKERROR"));
    EXPECT_EQ(sink.PacketCount(), sizes.size());
}

struct StallCase {
    std::string name;
    GameServerMode mode;
    std::optional<std::uint32_t> request;
    std::size_t packetsBeforeStall;
};
void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

class StalledServers : public NetTcpClientTest, public ::testing::WithParamInterface<StallCase> {};

// A peer that stops talking, even in the middle of a header, is no error: the connection stays up
// until the client closes it, and closing gives CLOSED only.
TEST_P(StalledServers, LeaveTheConnectionUpUntilClosed) {
    const StallCase& c = GetParam();
    ConnectTo(Server(c.mode));
    GameServer& server = *servers.back();
    if (c.request) Send(*c.request, "x");
    Send(ids::kEcho, "unanswered");
    ASSERT_TRUE(sink.WaitForPackets(c.packetsBeforeStall));
    if (c.request) {
        ASSERT_TRUE(Eventually([&] { return server.PacketCount() >= 1; }));
    }
    client->DoFrameUpdate();
    EXPECT_TRUE(client->IsConnected());

    client->Close();
    client.reset();  // joins the socket thread: nothing is left in flight
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED"));
    EXPECT_EQ(sink.PacketCount(), c.packetsBeforeStall);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledServers,
                         ::testing::Values(StallCase{"SilentOnAccept", GameServerMode::SilentOnAccept, std::nullopt, 0},
                                           StallCase{"StopsAnswering", GameServerMode::Normal, ids::kStall, 0},
                                           StallCase{"NeverCompletesAHeader", GameServerMode::Normal,
                                                     ids::kPartialHeader, 1}),
                         [](const auto& info) { return info.param.name; });

class NetworkChanges : public NetTcpClientTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkChanges, WhileConnectedCloseTheConnection) {
    const NetworkCase& c = GetParam();
    ConnectTo(Server());
    client->DoFrameUpdate();
    EXPECT_TRUE(client->IsConnected()) << "an unchanged network is left alone";

    Reachability::SetOverride(c.now);
    client->DoFrameUpdate();
    client->DoFrameUpdate();
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED", "disconnect", "CLOSED", c.expected));
    EXPECT_FALSE(client->HasSocket());
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkChanges, NetworkChangeCases(), NetworkCaseName);

TEST_F(NetTcpClientTest, ConnectWithoutNetworkNotifiesNonetAndOpensNoSocket) {
    GameServer& server = Server();
    Reachability::SetOverride(ReachabilityKind::NotReachable);
    client->Connect("127.0.0.1", server.Port());
    EXPECT_THAT(sink.Notices(), ElementsAre("NONET"));
    EXPECT_FALSE(client->HasSocket());
    EXPECT_EQ(client->Status(), ConnectionStatus::NONET);
}

TEST_F(NetTcpClientTest, RefusedConnectNotifiesClosedThenConnectFailed) {
    RefusingPort refusing;
    client->Connect("127.0.0.1", refusing.Port());
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "disconnect", "CLOSED", "CONNECT_FAILED"));
    EXPECT_FALSE(client->HasSocket());
}

// The one test that spends the full connect limit of real time.
TEST_F(NetTcpClientTest, UnansweredConnectTimesOutAfterTheLimit) {
    UnansweredListener unanswered;
    const auto start = std::chrono::steady_clock::now();
    client->Connect("127.0.0.1", unanswered.Port());
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(NetTcpClient::kConnectTimeoutMs));
    EXPECT_LT(waited, std::chrono::milliseconds(NetTcpClient::kConnectTimeoutMs + 3000));
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "disconnect", "CLOSED", "TIMEOUT"));
    EXPECT_FALSE(client->HasSocket());

    // The abandoned attempt's late completion adds nothing, and the client connects normally again.
    ConnectTo(Server());
    EXPECT_THAT(sink.Notices(),
                ElementsAre("TRY_CONNECTING", "disconnect", "CLOSED", "TIMEOUT", "TRY_CONNECTING", "CONNECTED"));
}

TEST_F(NetTcpClientTest, BadConnectArgumentsReachTheCaller) {
    EXPECT_THROW(client->Connect("", 1234), std::invalid_argument);
    EXPECT_THROW(client->Connect("127.0.0.1", -1), std::invalid_argument);
    EXPECT_THROW(client->Connect("127.0.0.1", 65536), std::invalid_argument);
    EXPECT_TRUE(sink.Notices().empty());
}

TEST_F(NetTcpClientTest, ConnectWhileConnectedClosesTheOldConnectionFirst) {
    GameServer& first = Server();
    GameServer& second = Server();
    ConnectTo(first);
    client->Connect("127.0.0.1", second.Port());
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED", "TRY_CONNECTING", "CONNECTED"));
    Send(ids::kEcho, "second");
    ASSERT_TRUE(sink.WaitForPackets(1));
    EXPECT_EQ(second.PacketCount(), 1u);
    EXPECT_EQ(first.PacketCount(), 0u);
}

TEST_F(NetTcpClientTest, SendDataSendsTheWholeArrayOnlyWhenConnectedAndSizePositive) {
    client->SendData(BuildPacket(ids::kEcho, ToBytes("early")), 37);
    EXPECT_TRUE(sink.Events().empty()) << "sending before any connect publishes nothing";

    GameServer& server = Server();
    ConnectTo(server);
    client->SendData(BuildPacket(ids::kEcho, ToBytes("zero")), 0);
    client->SendData(std::span<const std::uint8_t>(), 10);
    client->SendData(BuildPacket(ids::kEcho, ToBytes("whole")), 5);  // smaller than the array
    ASSERT_TRUE(sink.WaitForPackets(1));
    EXPECT_THAT(Received(sink), ElementsAre(Got{ids::kEcho, 0, "whole"}));
    EXPECT_EQ(server.PacketCount(), 1u);
}

TEST_F(NetTcpClientTest, ABurstOfSendsArrivesInOrder) {
    ConnectTo(Server());
    constexpr int kCount = 2000;
    std::vector<Got> expected;
    for (int i = 0; i < kCount; ++i) {
        Send(ids::kEcho, "m" + std::to_string(i));
        expected.push_back({ids::kEcho, 0, "m" + std::to_string(i)});
    }
    ASSERT_TRUE(sink.WaitForPackets(kCount));
    EXPECT_THAT(Received(sink), ElementsAreArray(expected));
}

// A facade drains the notice queue, then the packet queue, once per frame: a packet that arrived with
// the connect is delivered in the same frame right after CONNECTED.
TEST_F(NetTcpClientTest, ConnectedIsQueuedBeforeTheFirstPacket) {
    ConnectTo(Server(GameServerMode::GreetOnAccept));
    ASSERT_TRUE(sink.WaitForPackets(1));
    EXPECT_THAT(sink.Events(), ElementsAre("TRY_CONNECTING", "CONNECTED", "packet 2000"));

    std::vector<std::string> frame;
    for (const NetNotify& n : sink.notices.DequeueAll()) frame.push_back(ToString(n.status));
    for (const NetPacket& p : sink.packets.DequeueAll()) frame.push_back("packet " + std::to_string(p.header.type));
    EXPECT_THAT(frame, ElementsAre("TRY_CONNECTING", "CONNECTED", "packet 2000"));
}

struct ProtocolBreak {
    std::string name;
    Bytes bytes;
    std::size_t badSignatures;
};
void PrintTo(const ProtocolBreak& c, std::ostream* os) { *os << c.name; }

class ClientProtocolBreaks : public NetTcpClientTest, public ::testing::WithParamInterface<ProtocolBreak> {};

TEST_P(ClientProtocolBreaks, MakeTheServerCloseTheConnection) {
    GameServer& server = Server();
    ConnectTo(server);
    client->SendData(GetParam().bytes, static_cast<std::int32_t>(GetParam().bytes.size()));
    ASSERT_TRUE(sink.WaitForNotice("RECPACKERROR"));
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED", "disconnect", "CLOSED", "RECPACKERROR"));
    EXPECT_EQ(server.BadSignatureCount(), GetParam().badSignatures);
    EXPECT_EQ(server.PacketCount(), 0u);
}

Bytes WrongSignature() {
    Bytes packet = BuildPacket(ids::kEcho, ToBytes("forged"));
    NetPacketHeader h;
    h.ToHeader(packet);
    h.md5Code = (h.md5Code + 1) % 10000;
    const auto head = h.ToBytes();
    std::copy(head.begin(), head.end(), packet.begin());
    return packet;
}

Bytes HeaderOnly(std::int32_t packetlen) {
    const auto head = NetPacketHeader(ids::kEcho, packetlen).ToBytes();
    return {head.begin(), head.end()};
}

INSTANTIATE_TEST_SUITE_P(Breaks, ClientProtocolBreaks,
                         ::testing::Values(ProtocolBreak{"WrongSignature", WrongSignature(), 1},
                                           ProtocolBreak{"NegativeLength", HeaderOnly(-5), 0},
                                           ProtocolBreak{"LengthOverTheServerLimit", HeaderOnly(ids::kMaxBody + 1), 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(NetTcpClientTest, CloseOnANeverConnectedClientNotifiesNothing) {
    client->Close();
    client->DoFrameUpdate();
    EXPECT_TRUE(sink.Events().empty());
    EXPECT_EQ(client->Status(), ConnectionStatus::NONE);
}

// Closing while the server floods the connection: one CLOSED, no receive error from the aborted read,
// and at most the packet being handed over when Close began arrives afterwards.
TEST_F(NetTcpClientTest, CloseDuringAFloodStopsDeliveryAtOnce) {
    ConnectTo(Server());
    Send(ids::kPushRequest, "100000");
    ASSERT_TRUE(sink.WaitForPackets(1));
    client->Close();
    const std::size_t atClose = sink.PacketCount();
    client.reset();
    EXPECT_LE(sink.PacketCount(), atClose + 1);
    EXPECT_LT(sink.PacketCount(), 100000u);
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED"));
}

// Two threads close at once while the server closes too: exactly one CLOSED whoever wins, and a
// receive error only when the server's close was seen first.
TEST_F(NetTcpClientTest, ConcurrentClosesPublishOneClosed) {
    GameServer& server = Server();
    for (int round = 0; round < 20; ++round) {
        RecordingSink roundSink;
        {
            NetTcpClient c(&roundSink);
            c.Connect("127.0.0.1", server.Port());
            ASSERT_TRUE(roundSink.WaitForNotice("CONNECTED"));
            c.SendData(BuildPacket(ids::kCloseNow, {}), 32);
            std::atomic<bool> go{false};
            std::thread other([&] {
                while (!go) std::this_thread::yield();
                c.Close();
            });
            go = true;
            c.Close();
            other.join();
        }
        const std::vector<std::string> notices = roundSink.Notices();
        EXPECT_EQ(std::count(notices.begin(), notices.end(), "CLOSED"), 1) << ::testing::PrintToString(notices);
        const bool serverFirst = std::count(notices.begin(), notices.end(), "RECPACKERROR") == 1;
        if (serverFirst) {
            EXPECT_THAT(notices, ElementsAre("TRY_CONNECTING", "CONNECTED", "disconnect", "CLOSED", "RECPACKERROR"));
        } else {
            EXPECT_THAT(notices, ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED"));
        }
    }
}

TEST_F(NetTcpClientTest, DestroyingAConnectedClientPublishesNothing) {
    ConnectTo(Server());
    Send(ids::kPushRequest, "100000");
    ASSERT_TRUE(sink.WaitForPackets(1));
    client.reset();
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
}

// Clients the scripts create publish to the default sink (the network manager's facade) or nowhere.
TEST_F(NetTcpClientTest, AClientWithoutASinkUsesTheDefaultSinkOrDropsWhenThereIsNone) {
    GameServer& server = Server();
    NetTcpClient::SetDefaultSink(&sink);
    struct Reset {
        ~Reset() { NetTcpClient::SetDefaultSink(nullptr); }
    } reset;
    {
        NetTcpClient scripted;
        scripted.Connect("127.0.0.1", server.Port());
        ASSERT_TRUE(sink.WaitForNotice("CONNECTED"));
        NetTcpClient::SetDefaultSink(nullptr);
        scripted.Close();
        EXPECT_EQ(scripted.Status(), ConnectionStatus::CLOSED);
    }
    EXPECT_THAT(sink.Notices(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
}

// The sample server's command: its errors are one clear line and an exit code.
TEST(GameServerCommand, RefusesToRunWithoutAPacketKey) {
    Config::Clear();
    std::ostringstream out, err;
    EXPECT_EQ(RunGameServerCommand(0, out, err), 2);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("no packetKey is configured"));
    EXPECT_TRUE(out.str().empty());
}

TEST(GameServerCommand, ReportsAPortInUse) {
    GameServer taken;
    std::string why;
    ASSERT_TRUE(taken.Start(0, why)) << why;
    Config::Clear();
    Config::SetOverride("packetKey", kKey);
    std::ostringstream out, err;
    EXPECT_EQ(RunGameServerCommand(taken.Port(), out, err), 1);
    EXPECT_THAT(err.str(), ::testing::HasSubstr("cannot listen on 127.0.0.1:" + std::to_string(taken.Port())));
    Config::Clear();
}

}  // namespace
}  // namespace velora
