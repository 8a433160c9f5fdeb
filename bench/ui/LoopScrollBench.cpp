// One scroll step of a recycling list: the content moves by a few units and the list runs its scroll
// update (window, visible set, freeing and refilling items), as on every position change of the scroll
// view. Measured at 1,000 and 100,000 entries: the cost must not grow with the entry count (goal: under
// 20 µs per step).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "ui/LoopScrollView.h"

namespace {

using namespace velora;

void BM_ScrollStep(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    auto clock = std::make_shared<ManualClock>();
    Engine engine(clock);
    SceneObject* window = SceneObject::Create("Window");
    window->EnsureLayoutRect().SetSizeDelta({1080, 1920});
    SceneObject* content = SceneObject::Create("Content", window);
    content->EnsureLayoutRect().SetSizeDelta({1080, 0});
    content->SetActive(false);
    auto* list = content->AddComponent<LoopScrollView>();
    list->CellSize = {340, 200};
    list->SpacingSize = {10, 10};
    list->rowcolCount = 3;
    list->axis = 1;
    int fills = 0;
    list->itemForRowAtIndexPath = [&fills](SceneObject* owner, int) -> ListItemBase* {
        auto* item = SceneObject::Create("Book", owner)->AddComponent<ListItemBase>();
        item->OnUpdateDataHandler = [&fills](int, ListItemBase*) { ++fills; };
        return item;
    };
    content->SetActive(true);
    list->FreshData(entries);
    LayoutRect* rect = content->GetLayoutRect();
    const float range = 210.0f * static_cast<float>(entries / 3) - 1920;
    float y = 0;
    for (auto _ : state) {
        y += 37;  // a fling's step: a new line enters every few steps
        if (y > range) y = 0;
        rect->SetAnchoredPosition({0, y});
        list->UpdateRender();
    }
    state.counters["items"] = static_cast<double>(list->itemList.size());
    state.counters["fills_per_step"] = static_cast<double>(fills) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ScrollStep)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
