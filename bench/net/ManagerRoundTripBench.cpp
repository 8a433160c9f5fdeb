// Loopback round trips as a script makes them: NetWorkManager:SendMessage from Lua -> sample game
// server echo -> the facade's queues -> "CSToLuaSendNetMsg" in Lua, pumped by whole engine frames run
// back to back (no frame pacing). The reference in the same run is the bare TCP client exchanging the
// same packets with a sink that wakes the waiter at once; vs_bare_client is our time over its time, so
// it shows what the manager, the frame pump and the Lua hops add. `window` is the packets in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Reachability.h"
#include "engine/Time.h"
#include "lua/bind/LuaBind.h"
#include "net/NetComponent.h"
#include "net/NetPacket.h"
#include "net/NetTcpClient.h"
#include "net/NetWorkManager.h"
#include "net/net_lua.h"
#include "shell/GameManager.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

constexpr char kKey[] = "benchmark-key-26-characters";
constexpr auto kPatience = std::chrono::seconds(10);

// The bare client's sink: counts echoes and wakes the waiting loop.
class CountingSink : public NetClientSink {
public:
    void EnqueueNotify(NetNotify notify) override {
        std::lock_guard lock(mutex_);
        status_ = notify.status;
        changed_.notify_all();
    }
    void EnqueuePacket(NetPacket packet) override {
        benchmark::DoNotOptimize(packet.dataBytes.data());
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    void OnConnectionFailed(NetTcpClient& client) override { client.Close(); }

    bool WaitConnected() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return status_ == ConnectionStatus::CONNECTED; });
    }
    bool WaitFor(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return arrived_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    ConnectionStatus status_ = ConnectionStatus::NONE;
    std::uint64_t arrived_ = 0;
};

// The host as the boot path leaves it: the pump on the manager host, the facade, a Lua environment
// with the bindings and a script receiver that counts.
struct Host {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine = std::make_unique<Engine>(clock);
    std::unique_ptr<LuaEnv> env = LuaEnv::Create();

    Host() {
        RegisterNetLua(env->State());
        SetNetLuaStateProvider([this]() -> lua_State* { return env->State(); });
        RegisterNetComponents();
        GameManager::Instance().Init();
        GameManager::Instance().StartGame();
        env->RunString(R"(
            received = 0
            net = NetWorkManager.Instance
            function CSToLuaSendNetMsg(id, bytes, para) received = received + 1 end
            function SendBurst(n, body)
                for i = 1, n do net:SendMessage(1, body) end
            end
        )", "=bench");
    }
    ~Host() {
        NetWorkManager::ResetForTests();
        env.reset();
        engine.reset();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        SetNetLuaStateProvider({});
        NetWorkManager::SetReceiverFactory({});
    }

    std::int64_t Received() const { return GetGlobal<std::int64_t>(env->State(), "received"); }
    // Frames until `done` holds; false when the patience ran out.
    template <class Done>
    bool PumpUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!done()) {
            engine->Step();
            if (std::chrono::steady_clock::now() > deadline) return false;
        }
        return true;
    }
};

void BM_ManagerRoundTrip(benchmark::State& state) {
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
    const std::string body(bodySize, 'B');
    const std::vector<std::uint8_t> packet =
        BuildPacket(gameserver::kEcho, std::vector<std::uint8_t>(body.begin(), body.end()));

    double ours = 0;
    {
        Host host;
        NetWorkManager::Instance().Connect("127.0.0.1", server.Port());
        if (!host.PumpUntil([] { return NetWorkManager::Instance().simpleClient->IsActive(); })) {
            state.SkipWithError("the manager did not connect");
            return;
        }
        const LuaFunction sendBurst = GetGlobal<LuaFunction>(host.env->State(), "SendBurst");
        std::int64_t expected = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state) {
            sendBurst.Call(window, body);
            expected += window;
            if (!host.PumpUntil([&] { return host.Received() >= expected; })) {
                state.SkipWithError("an echo did not come back");
                break;
            }
        }
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        NetWorkManager::Instance().DisConnect(0);
    }

    // The reference: the same exchange through the bare client, woken as each echo lands.
    CountingSink sink;
    NetTcpClient client(&sink);
    client.Connect("127.0.0.1", server.Port());
    if (!sink.WaitConnected()) {
        state.SkipWithError("the bare client did not connect");
        return;
    }
    std::uint64_t expected = 0;
    const auto refStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        for (int w = 0; w < window; ++w) client.SendData(packet, static_cast<std::int32_t>(packet.size()));
        expected += static_cast<std::uint64_t>(window);
        if (!sink.WaitFor(expected)) {
            state.SkipWithError("an echo did not come back to the bare client");
            break;
        }
    }
    const double reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();
    client.Close();
    Reachability::SetOverride(std::nullopt);

    const double trips = static_cast<double>(state.iterations()) * window;
    state.counters["round_trips/s"] = ours > 0 ? trips / ours : 0;
    state.counters["bare_round_trips/s"] = reference > 0 ? trips / reference : 0;
    state.counters["vs_bare_client"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_ManagerRoundTrip)
    ->ArgNames({"body", "window"})
    ->Args({16, 1})
    ->Args({4096, 1})
    ->Args({16, 32})
    ->Args({4096, 32})
    ->UseRealTime();

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
