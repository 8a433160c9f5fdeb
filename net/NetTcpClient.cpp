#include "net/NetTcpClient.h"

#include <array>
#include <chrono>
#include <deque>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include <pthread.h>

#include <asio/connect.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "engine/Log.h"
#include "net/NetStateObject.h"

namespace velora {

namespace {

using Tcp = asio::ip::tcp;

std::atomic<NetClientSink*> gDefaultSink{nullptr};

// Gathering several queued packets into one write keeps a burst of sends from costing one system call
// each; the cap bounds the buffer array.
constexpr std::size_t kMaxGather = 64;

std::string Describe(const std::error_code& ec) {
    return ec.message() + " (" + ec.category().name() + " error " + std::to_string(ec.value()) + ")";
}

Tcp::endpoint ResolveEndpoint(const std::string& ip, std::int32_t port) {
    if (ip.empty()) throw std::invalid_argument("Connect needs a host to connect to");
    if (port < 0 || port > 65535)
        throw std::invalid_argument("Connect port " + std::to_string(port) + " is outside 0..65535");
    std::error_code ec;
    const asio::ip::address address = asio::ip::make_address(ip, ec);
    if (!ec) return {address, static_cast<unsigned short>(port)};
    // The socket is IPv4, so the first IPv4 address of the name is the one it can reach.
    asio::io_context io;
    Tcp::resolver resolver(io);
    const auto results = resolver.resolve(Tcp::v4(), ip, std::to_string(port), ec);
    if (ec || results.empty())
        throw std::runtime_error("cannot resolve host '" + ip + "': " +
                                 (ec ? ec.message() : std::string("no IPv4 address")));
    return results.begin()->endpoint();
}

}  // namespace

// One connection: the asio socket and what belongs to it. The socket object and everything below
// `state` are touched only on the socket thread; the main loop creates and opens it before handing it
// over through the io_context queue, and tears it down by posting there too.
class NetTcpClient::NetSocket {
public:
    explicit NetSocket(asio::io_context& io) : socket(io), resumeTimer(io) {}

    Tcp::socket socket;
    asio::steady_timer resumeTimer;  // paces the looks for room while the sink is full
    bool paused = false;             // cutting stopped because the sink was full
    // Set once, under the client's lock, by the Close that ends this connection; completions that see
    // it drop themselves.
    std::atomic<bool> ended{false};
    std::atomic<bool> connected{false};
    // Connect hand-shake with the main loop, under the client's lock.
    bool connectDone = false;
    bool abandoned = false;

    std::unique_ptr<NetStateObject> state;
    std::deque<std::vector<std::uint8_t>> sendQueue;
    std::size_t writing = 0;  // packets at the front of sendQueue that the write in flight carries
    std::vector<asio::const_buffer> gather;  // the write in flight's buffers
};

struct NetTcpClient::Worker {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;

    Worker() {
        thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "velora-net");
            // Handlers catch their own errors; this only keeps a stray one from ending the thread.
            for (;;) {
                try {
                    io.run();
                    return;
                } catch (const std::exception& e) {
                    Log::Error(std::string("NetTcpClient: socket thread error: ") + e.what());
                }
            }
        });
    }
    ~Worker() {
        work.reset();
        if (thread.joinable()) thread.join();
    }
};

NetTcpClient::NetTcpClient(NetClientSink* sink) : sink_(sink) {}

NetTcpClient::~NetTcpClient() {
    std::unique_ptr<Worker> worker;
    {
        std::lock_guard lock(opLock_);
        if (_socket) {
            _socket->ended = true;
            PostTeardown(std::move(_socket));
            _socket.reset();
        }
        worker = std::move(worker_);
    }
    // Joining runs the teardown and lets every completion in flight see `ended` and finish.
    worker.reset();
}

void NetTcpClient::SetDefaultSink(NetClientSink* sink) { gDefaultSink.store(sink); }

NetClientSink* NetTcpClient::Sink() const { return sink_ ? sink_ : gDefaultSink.load(); }

bool NetTcpClient::HasSocket() const {
    std::lock_guard lock(opLock_);
    return _socket != nullptr;
}

void NetTcpClient::SetStatus(ConnectionStatus status) {
    _status.store(status);
    if (NetClientSink* sink = Sink()) sink->EnqueueNotify(NetNotify{status, {}});
}

void NetTcpClient::Publish(NetPacket packet) {
    if (NetClientSink* sink = Sink()) sink->EnqueuePacket(std::move(packet));
}

void NetTcpClient::PostTeardown(std::shared_ptr<NetSocket> conn) {
    // Errors are ignored: the socket may never have connected, or the peer may have gone already.
    asio::post(worker_->io, [conn = std::move(conn)] {
        std::error_code ec;
        conn->socket.shutdown(Tcp::socket::shutdown_receive, ec);
        conn->socket.close(ec);
        conn->resumeTimer.cancel();
        // The send queue stays: a write in flight still owns its front entries until its handler runs.
    });
}

void NetTcpClient::Close() {
    std::lock_guard lock(opLock_);
    if (!_socket || Status() == ConnectionStatus::NONE) return;
    _status.store(ConnectionStatus::CLOSED);
    std::shared_ptr<NetSocket> conn = std::move(_socket);
    _socket.reset();
    conn->ended = true;
    conn->connected = false;
    PostTeardown(std::move(conn));
    SetStatus(ConnectionStatus::CLOSED);
}

void NetTcpClient::Fail(const std::shared_ptr<NetSocket>& conn, ConnectionStatus why, std::string_view reason) {
    std::lock_guard lock(opLock_);
    // Only the first failure of the current connection is reported: a Close, a reconnect or another
    // failure on the other thread may have ended it meanwhile.
    if (!conn || conn != _socket || conn->ended) return;
    if (!reason.empty()) Log::Warning(std::string("NetTcpClient: ") + std::string(reason));
    if (NetClientSink* sink = Sink()) sink->OnConnectionFailed(*this);
    Close();
    SetStatus(why);
}

void NetTcpClient::Connect(const std::string& ip, std::int32_t port) {
    std::unique_lock lock(opLock_);
    Close();
    if (Reachability::Current() == ReachabilityKind::NotReachable) {
        SetStatus(ConnectionStatus::NONET);
        return;
    }
    const Tcp::endpoint endpoint = ResolveEndpoint(ip, port);
    const std::string where = endpoint.address().to_string() + ":" + std::to_string(endpoint.port());

    std::shared_ptr<NetSocket> conn;
    try {
        _lastReachablility = Reachability::Current();
        if (!worker_) worker_ = std::make_unique<Worker>();
        conn = std::make_shared<NetSocket>(worker_->io);
        conn->socket.open(Tcp::v4());
        receiveSize_.store(0);
        _socket = conn;
        asio::post(worker_->io, [this, conn, endpoint] {
            conn->socket.async_connect(endpoint,
                                       [this, conn](const std::error_code& ec) { OnConnected(conn, ec); });
        });
        SetStatus(ConnectionStatus::TRY_CONNECTING);
    } catch (const std::exception& e) {
        Log::Warning("NetTcpClient: cannot start connecting to " + where + ": " + e.what());
        if (conn && conn == _socket) {
            Fail(conn, ConnectionStatus::CONNECT_FAILED, {});
        } else {
            if (NetClientSink* sink = Sink()) sink->OnConnectionFailed(*this);
            Close();
            SetStatus(ConnectionStatus::CONNECT_FAILED);
        }
        return;
    }

    const bool done = connectDone_.wait_for(lock, std::chrono::milliseconds(kConnectTimeoutMs),
                                            [&] { return conn->connectDone; });
    if (!done) {
        conn->abandoned = true;
        Fail(conn, ConnectionStatus::TIMEOUT,
             "connecting to " + where + " did not complete within " + std::to_string(kConnectTimeoutMs) + " ms");
    }
}

void NetTcpClient::OnConnected(const std::shared_ptr<NetSocket>& conn, const std::error_code& ec) {
    std::lock_guard lock(opLock_);
    conn->connectDone = true;
    connectDone_.notify_all();
    // A connect given up after the time-out, or closed while it was under way, ends quietly: its
    // outcome has been reported already.
    if (conn->abandoned || conn->ended || conn != _socket) return;
    try {
        if (ec) throw std::system_error(ec);
        std::error_code peerError;
        conn->socket.remote_endpoint(peerError);
        if (peerError) throw std::system_error(peerError);
        conn->state = std::make_unique<NetStateObject>(conn->socket);
        receiveSize_.store(conn->state->maxpacksize);
        conn->connected = true;
        // Published before the first receive starts, so no packet of this connection can precede it.
        SetStatus(ConnectionStatus::CONNECTED);
        StartReceive(conn);
    } catch (const std::exception& e) {
        Fail(conn, ConnectionStatus::CONNECT_FAILED, std::string("connect failed: ") + e.what());
    }
}

void NetTcpClient::StartReceive(const std::shared_ptr<NetSocket>& conn) {
    const auto spans = conn->state->cb.writableSpans();
    // Cutting refuses any body longer than the ring, so it always leaves free space; this guards the
    // invariant rather than a reachable case.
    if (spans[0].empty()) {
        Fail(conn, ConnectionStatus::RECPACKERROR, "the receive ring is full");
        return;
    }
    const std::array<asio::mutable_buffer, 2> buffers{asio::buffer(spans[0].data(), spans[0].size()),
                                                      asio::buffer(spans[1].data(), spans[1].size())};
    conn->socket.async_read_some(buffers, [this, conn](const std::error_code& ec, std::size_t n) {
        OnReceived(conn, ec, n);
    });
}

void NetTcpClient::OnReceived(const std::shared_ptr<NetSocket>& conn, const std::error_code& ec, std::size_t n) {
    if (Status() != ConnectionStatus::CONNECTED || conn->ended) return;
    try {
        if (ec == asio::error::eof || (!ec && n == 0)) {
            Fail(conn, ConnectionStatus::RECPACKERROR, "the server closed the connection");
            return;
        }
        if (ec) {
            Fail(conn, ConnectionStatus::RECPACKERROR, "receive failed: " + Describe(ec));
            return;
        }
        if (!conn->state->cb.commitWrite(static_cast<std::int32_t>(n))) {
            Fail(conn, ConnectionStatus::RECPACKERROR, "the receive ring could not take the received bytes");
            return;
        }
        if (ParseReceiveData(conn)) ReceiveMore(conn);
    } catch (const std::exception& e) {
        Fail(conn, ConnectionStatus::RECPACKERROR, std::string("receive failed: ") + e.what());
    }
}

// After cutting: read on, or, when cutting stopped at a full sink, wait for room first.
void NetTcpClient::ReceiveMore(const std::shared_ptr<NetSocket>& conn) {
    if (conn->paused) WaitForRoom(conn);
    else StartReceive(conn);
}

void NetTcpClient::WaitForRoom(const std::shared_ptr<NetSocket>& conn) {
    conn->resumeTimer.expires_after(std::chrono::milliseconds(kResumeCheckMs));
    conn->resumeTimer.async_wait([this, conn](const std::error_code& ec) {
        if (ec || conn->ended || Status() != ConnectionStatus::CONNECTED) return;
        const NetClientSink* sink = Sink();
        if (sink && !sink->AcceptsPackets()) {
            WaitForRoom(conn);
            return;
        }
        conn->paused = false;
        try {
            if (ParseReceiveData(conn)) ReceiveMore(conn);
        } catch (const std::exception& e) {
            Fail(conn, ConnectionStatus::RECPACKERROR, std::string("receive failed: ") + e.what());
        }
    });
}

bool NetTcpClient::ParseReceiveData(const std::shared_ptr<NetSocket>& conn) {
    NetStateObject& state = *conn->state;
    for (;;) {
        if (const NetClientSink* sink = Sink(); sink && !sink->AcceptsPackets()) {
            conn->paused = true;
            return true;
        }
        NetPacket packet;
        switch (CutPacket(state.cb, state.packet, packet)) {
            case CutStatus::Complete:
                if (conn->ended) return false;
                Publish(std::move(packet));
                break;
            case CutStatus::NeedMoreData:
                return true;
            case CutStatus::NegativeLength:
                Fail(conn, ConnectionStatus::RECPACKERROR,
                     "message " + std::to_string(packet.header.type) + " announced a negative body length (" +
                         std::to_string(packet.header.packetlen) + ")");
                return false;
            case CutStatus::TooLong:
                Fail(conn, ConnectionStatus::RECPACKERROR,
                     "message " + std::to_string(packet.header.type) + " announced a body of " +
                         std::to_string(packet.header.packetlen) + " bytes, more than the receive ring holds (" +
                         std::to_string(state.cb.getCapacity()) + ")");
                return false;
        }
    }
}

void NetTcpClient::SendData(std::span<const std::uint8_t> buf, std::int32_t dataSize) {
    {
        std::lock_guard lock(opLock_);
        if (!_socket || !_socket->connected) {
            Close();
            return;
        }
    }
    if (buf.empty() || dataSize <= 0) return;
    Send(std::vector<std::uint8_t>(buf.begin(), buf.end()));
}

void NetTcpClient::SendData(std::vector<std::uint8_t>&& buf, std::int32_t dataSize) {
    {
        std::lock_guard lock(opLock_);
        if (!_socket || !_socket->connected) {
            Close();
            return;
        }
    }
    if (buf.empty() || dataSize <= 0) return;
    Send(std::move(buf));
}

void NetTcpClient::Send(std::vector<std::uint8_t> data) {
    try {
        std::lock_guard lock(opLock_);
        if (!_socket) return;  // closed by the socket thread since the check
        asio::post(worker_->io, [this, conn = _socket, data = std::move(data)]() mutable {
            QueueSend(conn, std::move(data));
        });
    } catch (const std::exception& e) {
        Log::Error(std::string("NetTcpClient: cannot start sending: ") + e.what());
        Close();
        throw;
    }
}

void NetTcpClient::QueueSend(const std::shared_ptr<NetSocket>& conn, std::vector<std::uint8_t> data) {
    if (conn->ended) return;
    conn->sendQueue.push_back(std::move(data));
    if (conn->writing == 0) WriteNext(conn);
}

void NetTcpClient::WriteNext(const std::shared_ptr<NetSocket>& conn) {
    conn->gather.clear();
    for (const auto& packet : conn->sendQueue) {
        if (conn->gather.size() == kMaxGather) break;
        conn->gather.push_back(asio::buffer(packet));
    }
    conn->writing = conn->gather.size();
    asio::async_write(conn->socket, conn->gather,
                      [this, conn](const std::error_code& ec, std::size_t) {
                          if (ec) {
                              // Our own Close aborts the writes in flight; that is not a failure to report.
                              if (!conn->ended)
                                  Log::Error("Send Message Failed: " + Describe(ec));
                              conn->sendQueue.clear();
                              conn->writing = 0;
                              return;
                          }
                          for (std::size_t i = 0; i < conn->writing; ++i) conn->sendQueue.pop_front();
                          conn->writing = 0;
                          if (conn->ended) conn->sendQueue.clear();
                          else if (!conn->sendQueue.empty()) WriteNext(conn);
                      });
}

void NetTcpClient::DoFrameUpdate() {
    CheckNotReachable();
    CheckNetworkState();
}

void NetTcpClient::CheckNotReachable() {
    if (!IsConnected() || Reachability::Current() != ReachabilityKind::NotReachable) return;
    std::lock_guard lock(opLock_);
    const std::shared_ptr<NetSocket> conn = _socket;
    Fail(conn, ConnectionStatus::NONET, "the device has no network any more");
}

void NetTcpClient::CheckNetworkState() {
    if (!IsConnected() || Reachability::Current() == _lastReachablility) return;
    std::lock_guard lock(opLock_);
    const std::shared_ptr<NetSocket> conn = _socket;
    Fail(conn, ConnectionStatus::CHANGENET, "the device changed its kind of network");
}

}  // namespace velora
