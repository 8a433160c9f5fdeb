// Receive-side hot path: receive-sized chunks go into the ring and whole packets are cut out of it,
// against a plain memcpy of the same bytes. Ring and chunk sizes are those of a real connection
// (51200-byte receive array, ring twice that).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "net/NetPacket.h"

namespace velora {
namespace {

constexpr std::size_t kReceive = 51200;

// Whole packets back to back, about 1 MiB, so reading it in a loop stays a valid stream.
std::vector<std::uint8_t> Stream(std::size_t body) {
    std::vector<std::uint8_t> payload(body, 0x5A);
    const std::vector<std::uint8_t> packet = BuildPacket(7, payload);
    std::vector<std::uint8_t> stream;
    while (stream.size() < (1u << 20)) stream.insert(stream.end(), packet.begin(), packet.end());
    return stream;
}

void BM_CutPackets(benchmark::State& state) {
    const auto body = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = Stream(body);
    CycleBuf cb(2 * kReceive);
    std::optional<NetPacket> pending;
    std::size_t offset = 0;
    std::int64_t packets = 0, bytes = 0;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::size_t n = std::min(kReceive, stream.size() - offset);
        if (!cb.addBuf(std::span(stream.data() + offset, n))) state.SkipWithError("ring refused a chunk");
        offset = offset + n == stream.size() ? 0 : offset + n;
        bytes += static_cast<std::int64_t>(n);
        for (;;) {
            NetPacket p;
            const CutStatus s = CutPacket(cb, pending, p);
            if (s != CutStatus::Complete) break;
            benchmark::DoNotOptimize(p.dataBytes.data());
            ++packets;
        }
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The reference: the same chunks copied once into a receive-sized buffer.
    std::vector<std::uint8_t> sink(kReceive);
    offset = 0;
    const auto refStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        const std::size_t n = std::min(kReceive, stream.size() - offset);
        std::memcpy(sink.data(), stream.data() + offset, n);
        benchmark::ClobberMemory();
        offset = offset + n == stream.size() ? 0 : offset + n;
    }
    const double reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();

    state.SetBytesProcessed(bytes);
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    state.counters["vs_memcpy"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_CutPackets)->Arg(64)->Arg(16 * 1024);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
