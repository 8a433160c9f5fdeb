// velora::Util::md5file on a 64 MiB file (page cache warm) side by side with OpenSSL's EVP digest called
// directly: once reading the file the plain way (read(2) into 1 MiB, EVP_DigestUpdate), once over
// the bytes already in memory (the hashing bound). Counters give speed relative to each reference:
// 1.0 means as fast, below 1 slower.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/Util.h"

namespace {

// 64 << 20 is 67,108,864 bytes. The fixture's size and the throughput figure both come from this
// constant, so they stay in step.
constexpr std::size_t kFileBytes = 64u << 20;

// Holds the same bytes in memory and on disk, which lets a digest of one be checked against the
// other. The directory belongs to the fixture and goes away with it.
struct Fixture {
    std::string dir;
    std::string path;
    std::vector<unsigned char> bytes;

    Fixture() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-md5-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer rather than a literal.
        dir = mkdtemp(tmpl.data());
        path = dir + "/content.bundle";
        bytes.resize(kFileBytes);
        // A fixed seed gives the same content on each run. It must not be zero: xorshift would
        // then yield only zeros.
        std::uint32_t x = 2463534242u;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything reads the file.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

// Built on the first call, shared afterwards and destroyed at normal program exit, which removes
// the directory.
Fixture& Data() {
    static Fixture f;
    return f;
}

std::string Hex(const unsigned char* d, unsigned n) {
    static const char* k = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
        // High nibble first: 0xa7 becomes "a7".
        s.push_back(k[d[i] >> 4]);
        s.push_back(k[d[i] & 15]);
    }
    return s;
}

std::string EvpReadLoop(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("open");
    std::vector<unsigned char> buf(1u << 20);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
    ssize_t r;
    while ((r = ::read(fd, buf.data(), buf.size())) > 0) EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(r));
    ::close(fd);
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    // Sets n to 16 for MD5, so Hex returns 32 characters although d has room for longer digests.
    EVP_DigestFinal_ex(ctx, d, &n);
    EVP_MD_CTX_free(ctx);
    return Hex(d, n);
}

std::string EvpInMemory(const std::vector<unsigned char>& bytes) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_md5(), nullptr);
    return Hex(d, n);
}

template <typename F>
double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Md5File64MiB(benchmark::State& state) {
    Fixture& data = Data();
    const std::string expected = EvpInMemory(data.bytes);
    // Runs before any timing, and its two passes over the file also bring it into the page cache.
    if (velora::Util::md5file(data.path) != expected || EvpReadLoop(data.path) != expected) {
        state.SkipWithError("digests disagree");
        return;
    }
    double ours = 0, readLoop = 0, inMemory = 0;
    for (auto _ : state) {
        // Interleaved so machine noise hits all three alike.
        const double t = Seconds([&] { benchmark::DoNotOptimize(velora::Util::md5file(data.path)); });
        readLoop += Seconds([&] { benchmark::DoNotOptimize(EvpReadLoop(data.path)); });
        inMemory += Seconds([&] { benchmark::DoNotOptimize(EvpInMemory(data.bytes)); });
        ours += t;
        // Only md5file's time is reported; the reference passes feed just the counters.
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
    // Both sums cover the same iterations, so no division by their count is needed: 3 s against 2
    // s gives 1.5.
    state.counters["vs_evp_read_loop"] = readLoop / ours;
    state.counters["vs_evp_in_memory"] = inMemory / ours;
}
BENCHMARK(BM_Md5File64MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
