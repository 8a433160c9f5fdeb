// Loopback round trips client -> sample game server echo -> client, pumped as fast as the replies come
// (no frame pacing), against the same exchange over a plain blocking socket in the same run. `window`
// is the number of packets in flight per round; vs_raw_socket is our time over the plain socket's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Reachability.h"
#include "net/NetPacket.h"
#include "net/NetTcpClient.h"
#include "net/ThreadSafeQueue.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

constexpr char kKey[] = "benchmark-key-26-characters";

// What the facade does with packets, plus a wake-up so the loop need not poll.
class QueueSink : public NetClientSink {
public:
    ThreadSafeQueue<NetPacket> packets;

    void EnqueueNotify(NetNotify notify) override {
        std::lock_guard lock(mutex_);
        last_ = notify.status;
        changed_.notify_all();
    }
    void EnqueuePacket(NetPacket packet) override {
        packets.Enqueue(std::move(packet));
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    void OnConnectionFailed(NetTcpClient& client) override { client.Close(); }

    // Waits until `count` packets have arrived in all; false when the connection ended first.
    bool WaitFor(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
            return arrived_ >= count || (last_ != ConnectionStatus::CONNECTED && last_ != ConnectionStatus::TRY_CONNECTING &&
                                         last_ != ConnectionStatus::NONE);
        }) && arrived_ >= count;
    }
    bool WaitConnected() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return last_ == ConnectionStatus::CONNECTED; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    ConnectionStatus last_ = ConnectionStatus::NONE;
    std::uint64_t arrived_ = 0;
};

int RawConnect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    return fd;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool ReadAll(int fd, std::uint8_t* data, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, data, n);
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

void BM_EchoRoundTrip(benchmark::State& state) {
    const auto bodySize = static_cast<std::size_t>(state.range(0));
    const auto window = static_cast<int>(state.range(1));
    NetPacketHeader::SetPacketKey(kKey);
    Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
    GameServer server;
    std::string err;
    if (!server.Start(0, err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const std::vector<std::uint8_t> body(bodySize, 0x42);
    const std::vector<std::uint8_t> packet = BuildPacket(gameserver::kEcho, body);

    QueueSink sink;
    NetTcpClient client(&sink);
    client.Connect("127.0.0.1", server.Port());
    if (!sink.WaitConnected()) {
        state.SkipWithError("the client did not connect");
        return;
    }
    std::uint64_t expected = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < window; ++i) client.SendData(packet, static_cast<std::int32_t>(packet.size()));
        expected += static_cast<std::uint64_t>(window);
        if (!sink.WaitFor(expected)) {
            state.SkipWithError("an echo did not come back");
            break;
        }
        benchmark::DoNotOptimize(sink.packets.DequeueAll());
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    client.Close();

    // The reference: the same packets written and their echoes read back over a blocking socket.
    const int fd = RawConnect(server.Port());
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < window; ++i) burst.insert(burst.end(), packet.begin(), packet.end());
    std::vector<std::uint8_t> replies(burst.size());
    const auto refStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; fd >= 0 && i < state.iterations(); ++i) {
        if (!WriteAll(fd, burst.data(), burst.size()) || !ReadAll(fd, replies.data(), replies.size())) {
            state.SkipWithError("the plain socket exchange failed");
            break;
        }
    }
    const double reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();
    if (fd >= 0) ::close(fd);
    Reachability::SetOverride(std::nullopt);

    const double trips = static_cast<double>(state.iterations()) * window;
    state.counters["round_trips/s"] = ours > 0 ? trips / ours : 0;
    state.counters["raw_round_trips/s"] = reference > 0 ? trips / reference : 0;
    state.counters["vs_raw_socket"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_EchoRoundTrip)
    ->ArgNames({"body", "window"})
    ->Args({16, 1})
    ->Args({4096, 1})
    ->Args({16, 32})
    ->Args({4096, 32})
    ->UseRealTime();

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
