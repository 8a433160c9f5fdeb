// TextureUtility side by side with its references on the same pixels:
// - ScaleBilinear 2048² → 1024² with its row threads against stb_image_resize's float resize (one
//   thread, its own filter) — the counter `vs_stb` is stb's time over ours: 1.0 means as fast.
// - each filter on a 2048² texture against a plain copy of the same pixel array into a new array
//   (`x_copy` is the filter's time in copies: the goal is 4 or less).
#include <benchmark/benchmark.h>
#include <stb_image_resize.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Texture.h"
#include "util/TextureUtility.h"

namespace {

using velora::Color;
using velora::Texture;
using velora::TextureUtility;

constexpr int kSide = 2048;

std::unique_ptr<Texture> Noise(int side) {
    auto t = std::make_unique<Texture>(side, side);
    std::vector<Color> px(static_cast<std::size_t>(side) * side);
    std::uint32_t x = 2463534242u;
    for (Color& c : px) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = Color{(x & 255) / 255.0f, ((x >> 8) & 255) / 255.0f, ((x >> 16) & 255) / 255.0f, 1};
    }
    t->SetPixels(std::move(px));
    return t;
}

double Seconds(const std::function<void()>& f, int repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeat; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeat;
}

void BM_ScaleBilinear(benchmark::State& state) {
    const auto source = Noise(kSide);
    std::vector<float> stbOut(static_cast<std::size_t>(kSide / 2) * (kSide / 2) * 4);
    const float* in = reinterpret_cast<const float*>(source->Pixels().data());
    const double stb = Seconds([&] {
        stbir_resize_float(in, kSide, kSide, 0, stbOut.data(), kSide / 2, kSide / 2, 0, 4);
    }, 3);
    double ours = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<Texture>(kSide, kSide);
        t->SetPixels(source->Pixels());
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        TextureUtility::ScaleBilinear(*t, kSide / 2, kSide / 2);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(t->Pixels().data());
    }
    ours /= static_cast<double>(state.iterations());
    state.counters["stb_ms"] = stb * 1e3;
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["vs_stb"] = stb / ours;
    state.counters["threads"] = TextureUtility::ProcessorCount();
}
BENCHMARK(BM_ScaleBilinear)->Unit(benchmark::kMillisecond)->Iterations(5);

using Filter = std::shared_ptr<Texture> (*)(const Texture&);

void BM_Filter(benchmark::State& state, Filter filter) {
    const auto source = Noise(kSide);
    // A filter makes a new texture, so the copy makes a new array too.
    const double plain = Seconds([&] {
        std::vector<Color> copy(source->Pixels().begin(), source->Pixels().end());
        benchmark::DoNotOptimize(copy.data());
    }, 5);
    double ours = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = filter(*source);
        ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.get());
    }
    ours /= static_cast<double>(state.iterations());
    state.counters["copy_ms"] = plain * 1e3;
    state.counters["x_copy"] = ours / plain;
}
BENCHMARK_CAPTURE(BM_Filter, Sepia, &TextureUtility::SetSepia)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Grayscale, &TextureUtility::SetGrayscale)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Pixelate8, [](const Texture& t) { return TextureUtility::SetPixelate(t, 8); })
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Negative, &TextureUtility::SetNegative)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Foggy, &TextureUtility::SetFoggy)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Soft, &TextureUtility::SetSoft)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Sharp, &TextureUtility::SetSharp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Filter, Relief, &TextureUtility::SetRelief)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
