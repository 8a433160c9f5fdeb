// The one TCP connection to the game server. Connect, Close, SendData and the reachability checks run on
// the main loop; connect, receive and send completions run on the client's socket thread (one asio
// io_context on one thread, started by the first Connect). Every change of status is published as a
// NetNotify and every whole received packet as a NetPacket, both to the client's sink (the network
// manager's client facade), which queues them for the main loop to drain once per frame.
//
// Ordering guarantees a sink can rely on:
//  - notices are published in the order the status changes, across both threads (one lock orders them);
//  - a connection's CONNECTED notice is published before any of its packets, so a frame that drains the
//    notice queue first and the packet queue second delivers early packets right after CONNECTED;
//  - a failure first calls the sink's OnConnectionFailed (its own disconnect, which closes this client
//    and so publishes CLOSED), then publishes the failure status: CLOSED, then RECPACKERROR for example;
//  - after Close returns, no packet or notice of the closed connection is published any more, except
//    packets a receive completion was already publishing when Close began.
//
// Back-pressure: while the sink says it takes no more packets (AcceptsPackets), the client stops
// cutting and reading; the bytes wait in the ring and the kernel's buffers, TCP's window closes and the
// server is slowed down. The client looks again every kResumeCheckMs and goes on once there is room.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Reachability.h"
#include "net/ClientGeneration.h"
#include "net/ConnectionStatus.h"
#include "net/NetPacket.h"

namespace velora {

class NetTcpClient;

// Receives a client's notices and packets. Called from the main loop and from the socket thread, so
// every method must be thread-safe. The client holds an internal lock while it publishes notices and
// while it calls OnConnectionFailed: a sink may call back into the client (Close) from these, but must
// not wait there for anything the main loop does.
class NetClientSink {
public:
    virtual void EnqueueNotify(NetNotify notify) = 0;
    virtual void EnqueuePacket(NetPacket packet) = 0;
    // The connection of `client` failed (connect time-out or failure, receive error, network lost or
    // changed). The owner performs its disconnect here: go inactive, Close the client (which publishes
    // CLOSED), drop its queued packets. The client closes itself afterwards in any case.
    virtual void OnConnectionFailed(NetTcpClient& client) = 0;
    // False while the sink's packet queue is full: the client then pauses receiving. Socket thread.
    virtual bool AcceptsPackets() const { return true; }

protected:
    ~NetClientSink() = default;
};

class NetTcpClient {
public:
    static constexpr int kConnectTimeoutMs = 5000;
    static constexpr int kResumeCheckMs = 5;

    // With no sink, notices and packets go to the default sink at the moment they are published (the
    // network manager's facade, for clients the scripts create), or are dropped when there is none.
    // The sink must outlive the client.
    explicit NetTcpClient(NetClientSink* sink = nullptr);
    // Closes the connection without publishing anything and joins the socket thread. Must not run on the
    // socket thread (so not from a sink callback on that thread).
    ~NetTcpClient();
    NetTcpClient(const NetTcpClient&) = delete;
    NetTcpClient& operator=(const NetTcpClient&) = delete;

    static void SetDefaultSink(NetClientSink* sink);

    // Closes any open connection, then connects to ip (a numeric address, else a host name resolved to
    // its first IPv4 address) and waits up to kConnectTimeoutMs for the outcome, which arrives as
    // notices: TRY_CONNECTING then CONNECTED, or CLOSED and then CONNECT_FAILED or TIMEOUT; NONET when
    // the device has no network. Throws std::invalid_argument for an empty host or a port outside
    // 0..65535 and std::runtime_error when the host name cannot be resolved. Main loop only; never from a
    // sink callback.
    void Connect(const std::string& ip, std::int32_t port);

    // Closes an open socket and publishes CLOSED; does nothing when there is no socket or the status is
    // NONE. Safe from any thread and against a concurrent Close.
    void Close();

    // Queues the whole of buf for sending (dataSize only has to be positive). With no connected socket
    // the client is closed instead; an empty buf or dataSize <= 0 sends nothing. A failure to start the
    // send is logged, closes the client and is rethrown. Sends complete in order on the socket thread;
    // a failed one is logged as "Send Message Failed: ...".
    void SendData(std::span<const std::uint8_t> buf, std::int32_t dataSize);
    void SendData(std::vector<std::uint8_t>&& buf, std::int32_t dataSize);

    // The reachability checks, main loop, once per frame; each acts only while CONNECTED.
    void DoFrameUpdate();
    // The device has no network: disconnect, NONET.
    void CheckNotReachable();
    // The device's kind of network differs from the one seen when the connect started: disconnect,
    // CHANGENET.
    void CheckNetworkState();

    ConnectionStatus Status() const { return _status.load(); }
    bool IsConnected() const { return Status() == ConnectionStatus::CONNECTED; }
    std::uint64_t Generation() const { return generation_; }

    // Whether a socket is open (the `_socket` field as the scripts see it).
    bool HasSocket() const;
    // The receive size of the current connection's receive state (its ring holds twice that); 0 until a
    // connect completes.
    std::int32_t ReceiveBufferSize() const { return receiveSize_.load(); }

    std::atomic<ConnectionStatus> _status{ConnectionStatus::NONE};
    // A status callback slot for the scripts; the client itself never calls it.
    std::function<void(ConnectionStatus)> _ConnectNotify;
    // The network kind seen when the last connect started. Main loop only.
    ReachabilityKind _lastReachablility = ReachabilityKind::NotReachable;

private:
    const std::uint64_t generation_ = NextClientGeneration();
    class NetSocket;
    struct Worker;

    NetClientSink* Sink() const;
    void SetStatus(ConnectionStatus status);  // opLock_ held
    void Publish(NetPacket packet);
    void Fail(const std::shared_ptr<NetSocket>& conn, ConnectionStatus why, std::string_view reason);
    void PostTeardown(std::shared_ptr<NetSocket> conn);
    void Send(std::vector<std::uint8_t> data);

    // Socket thread.
    void OnConnected(const std::shared_ptr<NetSocket>& conn, const std::error_code& ec);
    void StartReceive(const std::shared_ptr<NetSocket>& conn);
    void OnReceived(const std::shared_ptr<NetSocket>& conn, const std::error_code& ec, std::size_t n);
    bool ParseReceiveData(const std::shared_ptr<NetSocket>& conn);
    void ReceiveMore(const std::shared_ptr<NetSocket>& conn);
    void WaitForRoom(const std::shared_ptr<NetSocket>& conn);
    void QueueSend(const std::shared_ptr<NetSocket>& conn, std::vector<std::uint8_t> data);
    void WriteNext(const std::shared_ptr<NetSocket>& conn);

    NetClientSink* const sink_;
    // Orders every status change and socket hand-over between the main loop and the socket thread.
    // Recursive because a failure calls the sink, which closes the client from inside it.
    mutable std::recursive_mutex opLock_;
    std::condition_variable_any connectDone_;
    std::shared_ptr<NetSocket> _socket;  // guarded by opLock_
    std::atomic<std::int32_t> receiveSize_{0};
    std::unique_ptr<Worker> worker_;  // guarded by opLock_; created by the first Connect
};

}  // namespace velora
