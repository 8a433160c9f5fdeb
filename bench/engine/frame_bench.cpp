// The engine's per-frame costs beside their natural references in the same run:
//  - a frame over N components with Update/LateUpdate/FixedUpdate, against a plain loop of the same
//    virtual calls over a vector (vs_virtual_loop: what the live list, snapshots and guards cost);
//  - handle reads against raw pointer reads (vs_raw_pointer);
//  - a named message to an object's components against calling each one directly (vs_direct_call);
//  - resuming N waiting tasks against calling N std::function callbacks (vs_callbacks);
//  - instantiating a template against building the same tree in code (vs_code_built).
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Task.h"
#include "engine/Template.h"

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

double NanosPer(Clock::duration d, std::int64_t n) {
    return std::chrono::duration<double, std::nano>(d).count() / static_cast<double>(std::max<std::int64_t>(n, 1));
}

class Spinner : public Component {
public:
    std::int64_t ticks = 0;
    void Update() override { ++ticks; }
    void LateUpdate() override { ++ticks; }
    void FixedUpdate() override { ++ticks; }
    bool OnMessage(std::string_view name, const Value& arg) override {
        ticks += static_cast<std::int64_t>(name.size());
        return true;
    }
    bool Direct(std::string_view name, const Value&) {
        ticks += static_cast<std::int64_t>(name.size());
        return true;
    }
    // The reference loop calls these through a base pointer, as the engine does.
    void CallAll() {
        Update();
        LateUpdate();
    }
};

struct Spinners {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    Engine engine{clock};
    std::vector<Spinner*> all;
    explicit Spinners(int n) {
        for (int i = 0; i < n; ++i) all.push_back(SceneObject::Create("S")->AddComponent<Spinner>());
        engine.Step();  // starts them
    }
};

void BM_FrameStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Spinners s(n);
    Clock::duration total{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        s.clock->Advance(0.02);  // one fixed step per frame
        auto t0 = Clock::now();
        s.engine.Step();
        total += Clock::now() - t0;
        ++frames;
    }
    std::vector<Component*> plain(s.all.begin(), s.all.end());
    struct Hooks : Component {
        static void Run(Component* c) {
            auto* h = static_cast<Hooks*>(c);
            h->FixedUpdate();
            h->Update();
            h->LateUpdate();
        }
    };
    auto t0 = Clock::now();
    for (std::int64_t f = 0; f < frames; ++f)
        for (Component* c : plain) Hooks::Run(c);
    benchmark::DoNotOptimize(s.all[0]->ticks);
    const double ref = NanosPer(Clock::now() - t0, frames * n);
    const double ours = NanosPer(total, frames * n);
    state.counters["ns_per_component"] = ours;
    state.counters["virtual_loop_ns"] = ref;
    state.counters["vs_virtual_loop"] = ref > 0 ? ours / ref : 0;
}
BENCHMARK(BM_FrameStep)->Arg(100)->Arg(1000)->Arg(10000);

void BM_HandleGet(benchmark::State& state) {
    Spinners s(1000);
    std::vector<Handle<Spinner>> handles(s.all.begin(), s.all.end());
    std::int64_t reads = 0;
    Clock::duration total{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (auto& h : handles) benchmark::DoNotOptimize(h.Get()->ticks);
        total += Clock::now() - t0;
        reads += static_cast<std::int64_t>(handles.size());
    }
    auto t0 = Clock::now();
    for (std::int64_t r = 0; r < reads; r += static_cast<std::int64_t>(s.all.size()))
        for (Spinner* p : s.all) benchmark::DoNotOptimize(p->ticks);
    const double ref = NanosPer(Clock::now() - t0, reads);
    state.counters["ns_per_read"] = NanosPer(total, reads);
    state.counters["vs_raw_pointer"] = ref > 0 ? NanosPer(total, reads) / ref : 0;
}
BENCHMARK(BM_HandleGet);

void BM_SendMessage(benchmark::State& state) {
    Spinners s(0);
    SceneObject* o = SceneObject::Create("Receiver");
    std::vector<Spinner*> parts;
    for (int i = 0; i < 4; ++i) parts.push_back(o->AddComponent<Spinner>());
    const Value arg("token");
    std::int64_t sends = 0;
    Clock::duration total{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(o->SendMessage("LoginSuccess", arg));
        total += Clock::now() - t0;
        ++sends;
    }
    auto t0 = Clock::now();
    for (std::int64_t i = 0; i < sends; ++i)
        for (Spinner* p : parts) benchmark::DoNotOptimize(p->Direct("LoginSuccess", arg));
    const double ref = NanosPer(Clock::now() - t0, sends);
    state.counters["ns_per_send"] = NanosPer(total, sends);
    state.counters["vs_direct_call"] = ref > 0 ? NanosPer(total, sends) / ref : 0;
}
BENCHMARK(BM_SendMessage);

Task Loop(std::int64_t& counter) {
    for (;;) {
        co_await NextFrame();
        ++counter;
    }
}

void BM_TaskResume(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Spinners s(0);
    auto* owner = SceneObject::Create("Owner")->AddComponent<Spinner>();
    std::int64_t counter = 0;
    for (int i = 0; i < n; ++i) owner->StartTask(Loop(counter));
    s.engine.Step();
    Clock::duration total{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        s.clock->Advance(0.01);  // no fixed step: the frame is almost all task resumption
        auto t0 = Clock::now();
        s.engine.Step();
        total += Clock::now() - t0;
        ++frames;
    }
    owner->StopAllTasks();
    std::vector<std::function<void()>> callbacks(n, [&counter] { ++counter; });
    auto t0 = Clock::now();
    for (std::int64_t f = 0; f < frames; ++f)
        for (auto& cb : callbacks) cb();
    benchmark::DoNotOptimize(counter);
    const double ref = NanosPer(Clock::now() - t0, frames * n);
    state.counters["ns_per_resume"] = NanosPer(total, frames * n);
    state.counters["vs_callbacks"] = ref > 0 ? NanosPer(total, frames * n) / ref : 0;
}
BENCHMARK(BM_TaskResume)->Arg(1000);

class Field : public Component {
public:
    std::string label;
    SceneObject* target = nullptr;
    void Deserialize(const Fields& f) override {
        label = f.GetString("label");
        target = f.GetRef("target");
    }
};

void BM_Instantiate(benchmark::State& state) {
    ComponentRegistry::Global().Register<Field>("Field");
    std::string json = R"({"name": "Item", "components": [{"type": "Field", "label": "root", "target": {"ref": "C0"}}],
                           "children": [)";
    for (int i = 0; i < 10; ++i)
        json += std::string(i ? "," : "") + R"({"name": "C)" + std::to_string(i) +
                R"(", "components": [{"type": "Field", "label": "child", "target": {"ref": ".."}}]})";
    json += "]}";
    auto t = Template::Parse(json, "Item", nullptr);
    Spinners s(0);
    std::int64_t made = 0;
    Clock::duration total{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        SceneObject* o = Instantiate(*t);
        total += Clock::now() - t0;
        s.engine.DestroyImmediate(o);
        ++made;
    }
    Clock::duration built{};
    for (std::int64_t i = 0; i < made; ++i) {
        auto b0 = Clock::now();
        SceneObject* root = SceneObject::Create("Item(Clone)");
        auto* f = root->AddComponent<Field>();
        f->label = "root";
        for (int c = 0; c < 10; ++c) {
            std::string name = "C";
            name += std::to_string(c);
            SceneObject* child = SceneObject::Create(std::move(name), root);
            auto* cf = child->AddComponent<Field>();
            cf->label = "child";
            cf->target = root;
            if (c == 0) f->target = child;
        }
        built += Clock::now() - b0;
        s.engine.DestroyImmediate(root);
    }
    const double ref = NanosPer(built, made);
    state.counters["us_per_tree"] = NanosPer(total, made) / 1000.0;
    state.counters["vs_code_built"] = ref > 0 ? NanosPer(total, made) / ref : 0;
}
BENCHMARK(BM_Instantiate);

}  // namespace

BENCHMARK_MAIN();
