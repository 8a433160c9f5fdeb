// SendEvent against a plain loop over the same std::function callbacks, for 1, 10 and 100 native
// subscribers. Both run in the same benchmark, alternating in batches, so the "ratio" counter
// (bus time / loop time) compares like with like.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "shell/GameEvent.h"

namespace {

using velora::GameEvent;
using velora::GameEventDelegate;
using velora::Value;
using velora::ValueList;

void SendVersusPlainLoop(benchmark::State& state) {
    const int subscribers = static_cast<int>(state.range(0));
    constexpr int kBatch = 512;

    std::int64_t sink = 0;
    GameEventDelegate handler = [&sink](const ValueList& args) { sink += args[0].AsInt(); };
    std::vector<GameEventDelegate> plain(subscribers, handler);
    GameEvent::RemoveEvent();
    for (int i = 0; i < subscribers; ++i) GameEvent::RegisterEvent("bench", velora::Res_UpdateProgress, handler);
    // Other ids in the table, as in a running application.
    for (int id : {10, 20, 30, 7000, 7002, 7003, 7004, 8001})
        GameEvent::RegisterEvent("other", id, handler);

    const ValueList args{Value(1), Value(7), Value(1024), Value(4096)};
    using Clock = std::chrono::steady_clock;
    Clock::duration busTime{}, plainTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int b = 0; b < kBatch; ++b) {
            for (const auto& f : plain) f(args);
            benchmark::ClobberMemory();
        }
        auto t1 = Clock::now();
        for (int b = 0; b < kBatch; ++b) {
            GameEvent::SendEvent(velora::Res_UpdateProgress, args);
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        plainTime += t1 - t0;
        busTime += t2 - t1;
    }
    benchmark::DoNotOptimize(sink);
    // Every handler adds args[0] (1) per call: both sides must have made the same calls.
    if (sink != 2 * static_cast<std::int64_t>(state.iterations()) * kBatch * subscribers)
        state.SkipWithError("the bus did not call every subscriber once per send");
    const double sends = static_cast<double>(state.iterations()) * kBatch;
    const double busNs = std::chrono::duration<double, std::nano>(busTime).count() / sends;
    const double plainNs = std::chrono::duration<double, std::nano>(plainTime).count() / sends;
    state.counters["bus_ns"] = busNs;
    state.counters["plain_ns"] = plainNs;
    state.counters["ratio"] = busNs / plainNs;
    GameEvent::RemoveEvent();
}

BENCHMARK(SendVersusPlainLoop)->Arg(1)->Arg(10)->Arg(100);

}  // namespace

BENCHMARK_MAIN();
