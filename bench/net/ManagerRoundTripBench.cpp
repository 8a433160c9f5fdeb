// Loopback round trips as a script makes them: NetWorkManager:SendMessage from Lua -> sample game
// server echo -> the facade's queues -> "CSToLuaSendNetMsg" in Lua, pumped by whole engine frames run
// back to back (no frame pacing). The reference in the same run is the bare TCP client exchanging the
// same packets with a sink that wakes the waiter at once; vs_bare_client is our time over its time, so
// it shows what the manager, the frame pump and the Lua hops add. `window` is the packets in flight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/net/EchoBench.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "lua/bind/LuaBind.h"
#include "net/NetComponent.h"
#include "net/NetWorkManager.h"
#include "net/net_lua.h"
#include "shell/GameManager.h"

namespace velora {
namespace {

using namespace bench;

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
        const auto deadline = std::chrono::steady_clock::now() + kEchoPatience;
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
    EchoServer server;
    if (!server.Start(state)) return;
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
        ours = SecondsSince(start);
        NetWorkManager::Instance().DisConnect(0);
    }

    // The reference: the same exchange through the bare client, woken as each echo lands.
    BareEchoClient client;
    if (!client.Connect(server.Port())) {
        state.SkipWithError("the bare client did not connect");
        return;
    }
    const auto refStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        if (!client.Round(packet, window)) {
            state.SkipWithError("an echo did not come back to the bare client");
            break;
        }
    }
    const double reference = SecondsSince(refStart);
    client.Close();
    ReportAgainst(state, window, ours, reference, "bare_round_trips/s", "vs_bare_client");
}
BENCHMARK(BM_ManagerRoundTrip)->Apply(EchoCases);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
