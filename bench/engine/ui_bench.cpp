// The UI layer's hot paths beside their references in the same run:
//  - a full frame at 1080 x 1920 (a full-screen background, a dimmed backdrop, 200 widgets with 2,000
//    glyphs) against a plain fill of the same screen buffer (vs_plain_fill; goal: under 16 ms);
//  - the layout pass over a 1,000-object rect tree with layout groups (goal: under 1 ms per frame);
//  - a hit test on that tree, front to back (goal: under 20 us).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"
#include "engine/ui/UITree.h"

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

SceneObject* Box(const std::string& name, SceneObject* parent, Rect r) {
    SceneObject* o = SceneObject::Create(name, parent);
    LayoutRect& lr = o->EnsureLayoutRect();
    lr.SetAnchorMin({0, 0});
    lr.SetAnchorMax({0, 0});
    lr.SetPivot({0, 0});
    lr.SetSizeDelta({r.width, r.height});
    lr.SetAnchoredPosition({r.x, r.y});
    return o;
}

struct Fixture {
    Fixture() {
        Screen::SetResolution(1080, 1920);
        Font::SetDefaultFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        engine = std::make_unique<Engine>(std::make_shared<ManualClock>());
    }
    std::unique_ptr<Engine> engine;
};

// 200 widgets: 150 images (buttons and panels) and 50 texts of 40 visible characters each.
void BuildScreen() {
    SceneObject* game = SceneObject::Create("Canvas");
    game->AddComponent<Canvas>();
    Box("Background", game, {0, 0, 1080, 1920})->AddComponent<Image>()->color = {0.2f, 0.3f, 0.4f, 1};
    SceneObject* sys = SceneObject::Create("CanvasSys");
    sys->AddComponent<Canvas>()->sortOrder = 100;
    Box("Backdrop", sys, {0, 0, 1080, 1920})->AddComponent<Image>()->color = {0, 0, 0, 0.5f};
    for (int i = 0; i < 150; ++i) {
        const float x = static_cast<float>((i % 5) * 210 + 15), y = static_cast<float>((i / 5) * 62 + 20);
        SceneObject* b = Box("Button" + std::to_string(i), sys, {x, y, 200, 56});
        b->AddComponent<Image>()->color = {0.9f, 0.9f, 0.9f, i % 3 == 0 ? 0.8f : 1.0f};
        b->AddComponent<Button>();
    }
    for (int i = 0; i < 50; ++i) {
        const float x = static_cast<float>((i % 2) * 540), y = static_cast<float>((i / 2) * 76);
        Text* t = Box("Label" + std::to_string(i), sys, {x, y, 530, 70})->AddComponent<Text>();
        t->fontSize = 28;
        t->color = {0.05f, 0.05f, 0.05f, 1};
        t->SetText("Download 12.5 MB of new content now? OK");  // 40 characters, 33 visible + 7 spaces
        t->SetText(t->GetText() + "!!!!!!!");                  // 40 visible
    }
}

void BM_RenderFrame(benchmark::State& state) {
    Fixture f;
    BuildScreen();
    RenderScreen();  // glyph cache and buffer warm
    const int w = 1080, h = 1920;
    std::vector<Color> plain(static_cast<std::size_t>(w) * h);
    Clock::duration ours{}, ref{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        RenderScreen();
        auto t1 = Clock::now();
        std::fill(plain.begin(), plain.end(), Color{0.2f, 0.3f, 0.4f, 1});
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        ours += t1 - t0;
        ref += t2 - t1;
        ++frames;
    }
    const double oursMs = Millis(ours) / static_cast<double>(frames), refMs = Millis(ref) / static_cast<double>(frames);
    state.counters["frame_ms"] = oursMs;
    state.counters["plain_fill_ms"] = refMs;
    state.counters["vs_plain_fill"] = refMs > 0 ? oursMs / refMs : 0;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

// 1,000 objects: 10 panels with vertical groups of 9 rows, each row a horizontal group of 10 cells
// (10 + 90 + 900), all with images so that every node is a raycast target.
SceneObject* BuildTree() {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    for (int p = 0; p < 10; ++p) {
        SceneObject* panel = Box("Panel" + std::to_string(p), canvas, {static_cast<float>(p % 2) * 540, static_cast<float>(p / 2) * 384, 540, 384});
        panel->AddComponent<Image>();
        auto* v = panel->AddComponent<VerticalLayoutGroup>();
        v->spacing = 2;
        for (int r = 0; r < 9; ++r) {
            SceneObject* row = Box("Row" + std::to_string(r), panel, {0, 0, 540, 40});
            row->AddComponent<Image>();
            row->AddComponent<HorizontalLayoutGroup>()->spacing = 4;
            for (int c = 0; c < 10; ++c) Box("Cell" + std::to_string(c), row, {0, 0, 50, 40})->AddComponent<Image>();
        }
    }
    return canvas;
}

void BM_LayoutPass(benchmark::State& state) {
    Fixture f;
    BuildTree();
    UITree tree;
    for (auto _ : state) {
        tree.Build(1080, 1920);
        benchmark::DoNotOptimize(tree.Nodes().data());
    }
    state.counters["nodes"] = static_cast<double>(tree.Nodes().size());
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

void BM_HitTest(benchmark::State& state) {
    Fixture f;
    BuildTree();
    UITree tree;
    tree.Build(1080, 1920);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(0, 1080), y(0, 1920);
    std::vector<Vec2> points(1024);
    for (Vec2& p : points) p = {x(rng), y(rng)};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(tree.HitTest(points[i++ & 1023]));
    state.counters["nodes"] = static_cast<double>(tree.Nodes().size());
}
BENCHMARK(BM_HitTest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
