// A server that sends faster than the scripts take: the facade's packet queue stays within its bound
// (the TCP client stops reading and goes on as the queue drains) and one frame delivers at most the
// count budget or what fits the time budget on the engine's (manual) clock, in order.
#include "net/SimpleClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Reachability.h"
#include "engine/Time.h"
#include "net/NetPacketHeader.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

constexpr char kKey[] = "flood-test-key-26-chars!!!";
static_assert(sizeof kKey - 1 == NetPacketHeader::kPacketKeyLength);

// Counts deliveries, keeps their para values and charges each one `cost` seconds on the manual clock.
struct CountingReceiver : NetMessageReceiver {
    std::vector<std::uint32_t>* paras;
    std::function<void()> cost;
    bool Deliver(std::uint32_t, std::span<const std::uint8_t>, std::uint32_t para) override {
        paras->push_back(para);
        if (cost) cost();
        return true;
    }
    void Forget() override {}
};

NetPacket Packet(std::uint32_t para, std::size_t bodyBytes = 4) {
    NetPacket p;
    p.header = NetPacketHeader(2001, static_cast<std::int32_t>(bodyBytes));
    p.header.para = para;
    p.dataBytes.assign(bodyBytes, 'x');
    return p;
}

bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class SimpleClientFlood : public ::testing::Test {
protected:
    void SetUp() override {
        NetPacketHeader::SetPacketKey(kKey);
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        auto receiver = std::make_unique<CountingReceiver>();
        receiver->paras = &paras;
        receiver_ = receiver.get();
        client = std::make_unique<SimpleClient>(std::move(receiver));
    }
    void TearDown() override {
        client.reset();
        Reachability::SetOverride(std::nullopt);
    }

    std::vector<std::uint32_t> paras;
    CountingReceiver* receiver_ = nullptr;
    std::unique_ptr<SimpleClient> client;
};

TEST_F(SimpleClientFlood, AFrameDeliversAtMostTheCountOrTheTimeBudgetInOrder) {
    auto clock = std::make_shared<ManualClock>();
    Engine engine(clock);
    client->m_Active = true;
    for (std::uint32_t i = 0; i < 3 * SimpleClient::kDeliverPerFrame; ++i) client->EnqueuePacket(Packet(i));

    client->UpdateNetwork(0);  // free receiver: the count budget ends the frame
    ASSERT_EQ(paras.size(), static_cast<std::size_t>(SimpleClient::kDeliverPerFrame));
    for (std::size_t i = 0; i < paras.size(); ++i) ASSERT_EQ(paras[i], i);

    // Each delivery costs 1 ms: the 8 ms budget ends the frame after the eighth.
    receiver_->cost = [&] { clock->Advance(0.001); };
    paras.clear();
    client->UpdateNetwork(0);
    EXPECT_EQ(paras.size(), 8u);
    EXPECT_EQ(paras.front(), static_cast<std::uint32_t>(SimpleClient::kDeliverPerFrame));

    // A receiver slower than the whole budget still gets one packet a frame.
    receiver_->cost = [&] { clock->Advance(1.0); };
    paras.clear();
    client->UpdateNetwork(0);
    EXPECT_EQ(paras.size(), 1u);
}

TEST_F(SimpleClientFlood, TheQueueRefusesMoreWhenItHoldsTooManyPacketsOrBytes) {
    EXPECT_TRUE(client->AcceptsPackets());
    for (int i = 0; i < SimpleClient::kMaxQueuedPackets; ++i) client->EnqueuePacket(Packet(0, 0));
    EXPECT_FALSE(client->AcceptsPackets());
    client->m_receivePackage.Dequeue();
    EXPECT_TRUE(client->AcceptsPackets());
    client->m_receivePackage.Clear();
    EXPECT_EQ(client->m_receivePackage.Weight(), 0u);

    const std::size_t big = 1 << 20;
    for (std::size_t i = 0; i * big < SimpleClient::kMaxQueuedBytes; ++i) client->EnqueuePacket(Packet(0, big));
    EXPECT_FALSE(client->AcceptsPackets());
    EXPECT_LT(client->m_receivePackage.Count(), 20);
}

TEST_F(SimpleClientFlood, AFloodingServerIsHeldAtTheBoundAndReadingResumesAsFramesDrain) {
    GameServer server;
    std::string err;
    ASSERT_TRUE(server.Start(0, err)) << err;
    client->Connect("127.0.0.1", server.Port(), [](ConnectionStatus) {});
    ASSERT_TRUE(Eventually([&] {
        client->UpdateNetwork(0);
        return client->IsActive();
    }));
    const std::string seconds = "0";  // until the connection ends
    ASSERT_TRUE(client->SendMessage(BuildPacket(gameserver::kFlood, std::span(
        reinterpret_cast<const std::uint8_t*>(seconds.data()), seconds.size()))));

    // No frames run: the queue fills to its bound and stays there.
    ASSERT_TRUE(Eventually([&] { return !client->AcceptsPackets(); }));
    for (int look = 0; look < 200; ++look) {
        ASSERT_LE(client->m_receivePackage.Count(), SimpleClient::kMaxQueuedPackets);
        ASSERT_LT(client->m_receivePackage.Weight(), SimpleClient::kMaxQueuedBytes + (1u << 20));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    EXPECT_EQ(client->m_TcpClient->Status(), ConnectionStatus::CONNECTED);

    // Frames drain the budget each; reading resumes and the queue fills up again.
    for (int frame = 0; frame < 3; ++frame) {
        const std::size_t before = paras.size();
        client->UpdateNetwork(0);
        EXPECT_EQ(paras.size() - before, static_cast<std::size_t>(SimpleClient::kDeliverPerFrame));
        ASSERT_TRUE(Eventually([&] { return !client->AcceptsPackets(); }));
    }
    EXPECT_TRUE(client->IsActive());
    client->DisConnect(0);
    server.Stop();
}

}  // namespace
}  // namespace velora
