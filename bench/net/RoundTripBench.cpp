// Loopback round trips client -> sample game server echo -> client, pumped as fast as the replies come
// (no frame pacing), against the same exchange over a plain blocking socket in the same run. `window`
// is the number of packets in flight per round; vs_raw_socket is our time over the plain socket's.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/net/EchoBench.h"

namespace velora {
namespace {

using namespace bench;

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
    EchoServer server;
    if (!server.Start(state)) return;
    const std::vector<std::uint8_t> body(bodySize, 0x42);
    const std::vector<std::uint8_t> packet = BuildPacket(gameserver::kEcho, body);

    BareEchoClient client(/*queuePackets=*/true);
    if (!client.Connect(server.Port())) {
        state.SkipWithError("the client did not connect");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!client.Round(packet, window)) {
            state.SkipWithError("an echo did not come back");
            break;
        }
    }
    const double ours = SecondsSince(start);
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
    const double reference = SecondsSince(refStart);
    if (fd >= 0) ::close(fd);
    ReportAgainst(state, window, ours, reference, "raw_round_trips/s", "vs_raw_socket");
}
BENCHMARK(BM_EchoRoundTrip)->Apply(EchoCases);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
