// Shared by the client tests: a sink that records what a client publishes, in order, a listener
// whose accept queue is full so that a connect to it is never answered, a bounded wait for what
// another thread moves, and the network changes a connected client must answer.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Reachability.h"
#include "net/NetTcpClient.h"
#include "net/ThreadSafeQueue.h"

namespace velora {

// Queues notices and packets like the client facade does, and keeps one ordered log of everything:
// status names, "disconnect" for the owner's disconnect, "packet <type>" for packets.
class RecordingSink : public NetClientSink {
public:
    static constexpr auto kPatience = std::chrono::seconds(10);

    ThreadSafeQueue<NetNotify> notices;
    ThreadSafeQueue<NetPacket> packets;

    void EnqueueNotify(NetNotify notify) override {
        const std::string name = ToString(notify.status);
        notices.Enqueue(std::move(notify));
        Record(name, false);
    }
    void EnqueuePacket(NetPacket packet) override {
        const std::string name = "packet " + std::to_string(packet.header.type);
        packets.Enqueue(std::move(packet));
        Record(name, true);
    }
    void OnConnectionFailed(NetTcpClient& client) override {
        Record("disconnect", false);
        client.Close();
    }

    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The log without packets.
    std::vector<std::string> Notices() const {
        std::lock_guard lock(mutex_);
        return notices_;
    }
    std::size_t PacketCount() const {
        std::lock_guard lock(mutex_);
        return packetCount_;
    }

    // Bounded waits for something the socket thread does; false when it did not happen in time.
    bool WaitForNotice(const std::string& name) {
        return WaitFor([&] {
            for (const std::string& n : notices_) if (n == name) return true;
            return false;
        });
    }
    bool WaitForPackets(std::size_t count) {
        return WaitFor([&] { return packetCount_ >= count; });
    }

private:
    void Record(std::string name, bool packet) {
        {
            std::lock_guard lock(mutex_);
            if (packet) ++packetCount_;
            else notices_.push_back(name);
            events_.push_back(std::move(name));
        }
        changed_.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, done);
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::string> notices_;
    std::size_t packetCount_ = 0;
};

// A loopback listener with backlog 0 that never accepts, its one-slot accept queue taken by a filler
// connection: the kernel then drops every further SYN, so a connect to it neither completes nor fails.
class UnansweredListener {
public:
    UnansweredListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot set up the unanswered listener");
        port_ = ntohs(addr.sin_port);
        for (int attempt = 0; attempt < 4 && !QueueFull(); ++attempt) Fill(addr);
        if (!QueueFull()) throw std::runtime_error("the listener's accept queue did not fill up");
    }
    ~UnansweredListener() {
        for (int fd : fillers_) ::close(fd);
        ::close(listener_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    int Port() const { return port_; }

private:
    // A listening socket's TCP_INFO gives its accept queue: tcpi_unacked entries of tcpi_sacked allowed.
    bool QueueFull() const {
        tcp_info info{};
        socklen_t len = sizeof info;
        if (::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &len) != 0) return false;
        return info.tcpi_unacked > info.tcpi_sacked;
    }

    // One filler connect, then a bounded wait for the handshake's last ACK to land in the queue.
    void Fill(const sockaddr_in& addr) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        fillers_.push_back(fd);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 2000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!QueueFull() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    }

    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A loopback port that refuses connections: bound, never listening, held until destroyed.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("cannot bind a refusing port");
        port_ = ntohs(addr.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int Port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Bounded wait, without running a frame, for what only another thread moves (a server-side counter,
// the socket thread's state).
inline bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + RecordingSink::kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// A change of network while connected, and the notice that must end the connection's story.
struct NetworkCase {
    std::string name;
    ReachabilityKind now;
    std::string expected;
};
inline void PrintTo(const NetworkCase& c, std::ostream* os) { *os << c.name; }

inline auto NetworkChangeCases() {
    return ::testing::Values(NetworkCase{"WifiToCarrier", ReachabilityKind::ViaCarrierData, "CHANGENET"},
                             NetworkCase{"NetworkLost", ReachabilityKind::NotReachable, "NONET"});
}
inline std::string NetworkCaseName(const ::testing::TestParamInfo<NetworkCase>& info) { return info.param.name; }

}  // namespace velora
