// The network manager's client facade: owns the TCP client and the two queues its socket thread fills,
// and once per frame hands the queued notices to a status callback and the queued packets to the
// scripts' receiver.
//
// Threads: the socket thread enqueues and, when the connection fails, disconnects the facade
// (OnConnectionFailed), so the active flag is atomic and the receiver's cache is only ever marked
// stale from there; everything else runs on the main loop.
//
// A server that sends faster than the scripts take must neither exhaust memory nor stall the frame:
// the packet queue is bounded (past kMaxQueuedPackets or kMaxQueuedBytes the TCP client stops reading
// until the queue drains), and one frame delivers at most kDeliverPerFrame packets or what fits in
// kDeliverSecondsPerFrame; the rest waits for the next frame, in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/ClientGeneration.h"
#include "net/ConnectionStatus.h"
#include "net/ISimpleNet.h"
#include "net/NetPacket.h"
#include "net/NetTcpClient.h"
#include "net/ThreadSafeQueue.h"

namespace velora {

// Where received packets go: the scripts' global message function, behind this interface so the facade
// needs no Lua (net_lua.cpp implements it). Main loop only, except Forget.
class NetMessageReceiver {
public:
    virtual ~NetMessageReceiver() = default;
    // Delivers one packet; false when there is no receiver to take it (the packet is dropped). A
    // receiver that fails is the receiver's to report; it still counts as delivered.
    virtual bool Deliver(std::uint32_t id, std::span<const std::uint8_t> bytes, std::uint32_t para) = 0;
    // Drops whatever the receiver cached, so the next delivery looks the target up again. Any thread.
    virtual void Forget() = 0;
};

class SimpleClient final : public Caravel::Net::ISimpleNet, public NetClientSink {
public:
    static constexpr int kMaxQueuedPackets = 20000;
    static constexpr std::size_t kMaxQueuedBytes = 16u << 20;
    static constexpr int kDeliverPerFrame = 2000;
    static constexpr double kDeliverSecondsPerFrame = 0.008;

    // Without a receiver, packets are dropped as they are drained.
    explicit SimpleClient(std::unique_ptr<NetMessageReceiver> receiver = nullptr);
    ~SimpleClient() override;
    SimpleClient(const SimpleClient&) = delete;
    SimpleClient& operator=(const SimpleClient&) = delete;

    // Inactive, both queues emptied, the callback kept, then the TCP client's Connect (which blocks up
    // to its connect limit and may throw for a bad host or port).
    void Connect(const std::string& host, std::int32_t port,
                 std::function<void(ConnectionStatus)> onConnected) override;
    // Connect for a reconnect: the same, except that the notices already queued stay (ahead of the new
    // connection's), so the CLOSED of the disconnect just made still reaches the status callback.
    void ConnectKeepingNotices(const std::string& host, std::int32_t port,
                               std::function<void(ConnectionStatus)> onConnected);
    // Inactive, the TCP client closed, queued packets dropped (queued notices stay, so the closing is
    // still reported), the receiver's cache forgotten. The timeout is not used. Any thread.
    void DisConnect(std::int32_t timeout = 0) override;
    // The reachability checks, then every queued notice (a CONNECTED one makes the facade active) to
    // the status callback, then, while active, every queued packet to the receiver.
    void UpdateNetwork(float deltaTime) override;

    // False without bytes or while inactive; else the whole array is sent. An error while starting the
    // send reaches the caller.
    bool SendMessage(std::span<const std::uint8_t> bytes);
    bool SendMessage(std::vector<std::uint8_t>&& bytes);

    // The receiver drained packets go to (replacing the one given at construction). Main loop, while no
    // connection is open: a failing connection's disconnect reaches the receiver from the socket thread.
    void SetReceiver(std::unique_ptr<NetMessageReceiver> receiver);

    bool IsActive() const { return m_Active.load(); }
    std::uint64_t Generation() const { return generation_; }

    // NetClientSink: the socket thread's hand-over.
    void EnqueueNotify(NetNotify notify) override;
    void EnqueuePacket(NetPacket packet) override;
    void OnConnectionFailed(NetTcpClient& client) override;
    bool AcceptsPackets() const override;

    std::unique_ptr<NetMessageReceiver> csToLuaMsg;
    // True only between a delivered CONNECTED notice and the next disconnect.
    std::atomic<bool> m_Active{false};
    ThreadSafeQueue<NetPacket> m_receivePackage;
    ThreadSafeQueue<NetNotify> m_netNotify;
    std::function<void(ConnectionStatus)> _ConnectNotify;
    // Last, and destroyed first in the destructor body: its socket thread calls back into this object.
    std::unique_ptr<NetTcpClient> m_TcpClient;

private:
    const std::uint64_t generation_ = NextClientGeneration();
    void Deactivate();
    void DeliverNotices();
    void DeliverPackets();

    // Orders the activation on a delivered CONNECTED against a disconnect from the socket thread.
    std::mutex activeLock_;
};

}  // namespace velora
