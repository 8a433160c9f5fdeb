// Asset hot paths beside their natural references in the same run:
//  - decoding a 512x512 PNG into a Texture against stb_image's decode alone (vs_stbi_decode: what the
//    float colours and the row flip cost);
//  - encoding a 512x512 texture as JPEG against stb_image_write on ready 8-bit rows (vs_stbi_encode);
//  - a registry lookup of an asset already loaded against the bundle's own lookup by full path
//    (vs_bundle_lookup: what the key, name split and path formatting cost).
#include <benchmark/benchmark.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/ResouseManager.h"
#include "engine/AssetTypes.h"
#include "engine/Bundle.h"
#include "engine/Texture.h"
#include "shell/AppConfig.h"

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::vector<std::uint8_t> Picture(int w, int h) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &rows[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x * y) >> 4), p[3] = 255;
        }
    return rows;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_DecodePng512(benchmark::State& state) {
    const std::vector<std::uint8_t> rows = Picture(512, 512);
    std::string png;
    stbi_write_png_to_func(Append, &png, 512, 512, 4, rows.data(), 512 * 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.data());
    Clock::duration ours{}, ref{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::string error;
        auto texture = Texture::Decode("bench.png", {bytes, png.size()}, &error);
        benchmark::DoNotOptimize(texture);
        auto t1 = Clock::now();
        int w, h, c;
        stbi_uc* raw = stbi_load_from_memory(bytes, static_cast<int>(png.size()), &w, &h, &c, 4);
        benchmark::DoNotOptimize(raw);
        stbi_image_free(raw);
        auto t2 = Clock::now();
        ours += t1 - t0;
        ref += t2 - t1;
    }
    state.counters["ms_per_decode"] = 1000 * Seconds(ours) / static_cast<double>(state.iterations());
    state.counters["stbi_ms"] = 1000 * Seconds(ref) / static_cast<double>(state.iterations());
    state.counters["vs_stbi_decode"] = Seconds(ref) > 0 ? Seconds(ours) / Seconds(ref) : 0;
}
BENCHMARK(BM_DecodePng512)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EncodeJpg512(benchmark::State& state) {
    const std::vector<std::uint8_t> rows = Picture(512, 512);
    std::string png;
    stbi_write_png_to_func(Append, &png, 512, 512, 4, rows.data(), 512 * 4);
    std::string error;
    auto texture = Texture::Decode("bench.png", {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, &error);
    std::vector<std::uint8_t> rgb(512 * 512 * 3);
    for (std::size_t i = 0; i < 512 * 512; ++i)
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = rows[i * 4 + k];
    Clock::duration ours{}, ref{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        Bytes jpg = texture->EncodeToJPG(100);
        benchmark::DoNotOptimize(jpg);
        auto t1 = Clock::now();
        std::string out;
        stbi_write_jpg_to_func(Append, &out, 512, 512, 3, rgb.data(), 100);
        benchmark::DoNotOptimize(out);
        auto t2 = Clock::now();
        ours += t1 - t0;
        ref += t2 - t1;
    }
    state.counters["ms_per_encode"] = 1000 * Seconds(ours) / static_cast<double>(state.iterations());
    state.counters["vs_stbi_encode"] = Seconds(ref) > 0 ? Seconds(ours) / Seconds(ref) : 0;
}
BENCHMARK(BM_EncodeJpg512)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_LoadAssetLookup(benchmark::State& state) {
    RegisterEngineAssetTypes();
    AppConfig::ResBundleMode = true;
    const auto path = std::filesystem::temp_directory_path() / "velora-bench-lobby_ui.bundle";
    const std::string full = "Assets/ResProject/lobby/Resources/ui/dialog.prefab";
    const std::string json = R"({"name":"Dialog"})";
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    zip_file_add(z, full.c_str(), zip_source_buffer(z, json.data(), json.size(), 0), 0);
    zip_close(z);
    ResouseManager::AddBundle("lobby_ui.bundle", path.string(), true, 1);
    std::shared_ptr<Bundle> bundle = ResouseManager::LoadBundle("lobby_ui.bundle");
    bool res = false;
    Clock::duration ours{}, ref{};
    constexpr int kBatch = 1000;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(ResouseManager::LoadAsset("ui/dialog", "Lobby_UI.bundle", res));
        auto t1 = Clock::now();
        for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(bundle->LoadAsset(full));
        auto t2 = Clock::now();
        ours += t1 - t0;
        ref += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * kBatch;
    state.counters["ns_per_lookup"] = 1e9 * Seconds(ours) / n;
    state.counters["bundle_ns"] = 1e9 * Seconds(ref) / n;
    state.counters["vs_bundle_lookup"] = Seconds(ref) > 0 ? Seconds(ours) / Seconds(ref) : 0;
    ResouseManager::ResetForTests();
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAssetLookup)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
