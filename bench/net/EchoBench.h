// Shared by the round-trip benchmarks: the sample game server's echo on loopback, the bare TCP client
// exchanging rounds of packets with it, and the counters that set one exchange against another.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/Reachability.h"
#include "net/NetPacket.h"
#include "net/NetTcpClient.h"
#include "net/ThreadSafeQueue.h"
#include "tools/gameserver/GameServer.h"

namespace velora::bench {

constexpr char kEchoKey[] = "benchmark-key-26-characters";
constexpr auto kEchoPatience = std::chrono::seconds(10);

// The game server with the benchmark's packet key, the network seen as local while it lives.
class EchoServer {
public:
    // False (and the benchmark skipped with the reason) when it cannot listen.
    bool Start(benchmark::State& state) {
        NetPacketHeader::SetPacketKey(kEchoKey);
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        std::string err;
        if (server_.Start(0, err)) return true;
        state.SkipWithError(err.c_str());
        return false;
    }
    ~EchoServer() { Reachability::SetOverride(std::nullopt); }
    int Port() const { return server_.Port(); }

private:
    GameServer server_;
};

// The bare client and a sink that counts echoes and wakes the waiting loop at once; with
// `queuePackets`, the sink also queues them as the facade does and each round takes them out.
class BareEchoClient : private NetClientSink {
public:
    explicit BareEchoClient(bool queuePackets = false) : queuePackets_(queuePackets), client_(this) {}
    ~BareEchoClient() { client_.Close(); }

    bool Connect(int port) {
        client_.Connect("127.0.0.1", port);
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kEchoPatience, [&] { return status_ == ConnectionStatus::CONNECTED; });
    }
    // Sends `window` copies of `packet` and waits for their echoes; false when they did not all come.
    bool Round(const std::vector<std::uint8_t>& packet, int window) {
        for (int i = 0; i < window; ++i) client_.SendData(packet, static_cast<std::int32_t>(packet.size()));
        expected_ += static_cast<std::uint64_t>(window);
        {
            std::unique_lock lock(mutex_);
            const bool ended = !changed_.wait_for(lock, kEchoPatience, [&] {
                return arrived_ >= expected_ || (status_ != ConnectionStatus::CONNECTED &&
                                                 status_ != ConnectionStatus::TRY_CONNECTING &&
                                                 status_ != ConnectionStatus::NONE);
            });
            if (ended || arrived_ < expected_) return false;
        }
        if (queuePackets_) benchmark::DoNotOptimize(packets_.DequeueAll());
        return true;
    }
    void Close() { client_.Close(); }

private:
    void EnqueueNotify(NetNotify notify) override {
        std::lock_guard lock(mutex_);
        status_ = notify.status;
        changed_.notify_all();
    }
    void EnqueuePacket(NetPacket packet) override {
        if (queuePackets_)
            packets_.Enqueue(std::move(packet));
        else
            benchmark::DoNotOptimize(packet.dataBytes.data());
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    void OnConnectionFailed(NetTcpClient& client) override { client.Close(); }

    std::mutex mutex_;
    std::condition_variable changed_;
    ConnectionStatus status_ = ConnectionStatus::NONE;
    std::uint64_t arrived_ = 0;
    std::uint64_t expected_ = 0;
    const bool queuePackets_;
    ThreadSafeQueue<NetPacket> packets_;
    NetTcpClient client_;
};

// Round trips a second for both exchanges, and ours over the reference's time (`vs`).
inline void ReportAgainst(benchmark::State& state, int window, double ours, double reference,
                          const std::string& referenceRate, const std::string& vs) {
    const double trips = static_cast<double>(state.iterations()) * window;
    state.counters["round_trips/s"] = ours > 0 ? trips / ours : 0;
    state.counters[referenceRate] = reference > 0 ? trips / reference : 0;
    state.counters[vs] = reference > 0 ? ours / reference : 0;
}

// Small and 4 KiB bodies, one packet or 32 in flight per round, timed by the wall clock.
inline void EchoCases(benchmark::internal::Benchmark* b) {
    b->ArgNames({"body", "window"})->Args({16, 1})->Args({4096, 1})->Args({16, 32})->Args({4096, 32})->UseRealTime();
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velora::bench
