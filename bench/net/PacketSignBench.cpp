// Send-side hot path: signing one 1 KiB body, against the two MD5 computations it consists of done
// directly with OpenSSL (prefetched digest, reused context, pre-built inputs).
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/NetPacketHeader.h"

namespace velora {
namespace {

// Used both as the packet key and in the reference's salted input, so the two sides hash the same
// key.
constexpr const char* kKey = "BENCHKEYabcdefghijklmnopqr";

void BM_SignBody(benchmark::State& state) {
    // The key is set before any signing and replaced with an empty one at the end.
    NetPacketHeader::SetPacketKey(kKey);
    const std::vector<std::uint8_t> body(1024, 0x33);
    NetPacketHeader header(7, static_cast<std::int32_t>(body.size()));

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        header.MakeCode(body);
        benchmark::DoNotOptimize(header.md5Code);
    }
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Fetched once, so the reference loop pays for hashing and not for algorithm lookup.
    EVP_MD* md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const std::string salted = std::string(kKey) + "1234567890";
    std::vector<std::uint8_t> outerInput(body);
    // Leaves 16 bytes after the body for the inner MD5 digest: 1024 + 16 = 1040 bytes.
    outerInput.resize(body.size() + 16);
    unsigned char digest[16];
    const auto refStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, salted.data(), salted.size());
        // The inner digest lands directly behind the body, so the second hash reads body plus
        // digest without another copy.
        EVP_DigestFinal_ex(ctx, outerInput.data() + body.size(), nullptr);
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, outerInput.data(), outerInput.size());
        EVP_DigestFinal_ex(ctx, digest, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    const double reference = std::chrono::duration<double>(std::chrono::steady_clock::now() - refStart).count();
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    NetPacketHeader::SetPacketKey({});

    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    // Both loops run the same number of iterations, so total times divide directly: 2.2 s against
    // 2.0 s gives 1.1.
    state.counters["vs_2xMD5"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_SignBody);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
