#include "engine/ui/UIRuntime.h"

#include <memory>

#include "engine/Engine.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Tween.h"

namespace velora {

namespace {
struct Installed {
    Engine* engine = nullptr;
    std::weak_ptr<int> token;  // lives in the hook: expires when the engine drops its hooks
};
Installed& TheInstalled() {
    static Installed installed;
    return installed;
}
}  // namespace

void UIRuntime::EnsureInstalled() {
    Engine* engine = Engine::Current();
    if (engine == nullptr) return;
    Installed& in = TheInstalled();
    if (in.engine == engine && !in.token.expired()) return;
    if (in.engine != nullptr) {
        // A new engine: what the previous one queued and animated belongs to objects that are gone.
        EventSystem::ClearQueue();
        TweenRunner::KillAll();
    }
    auto token = std::make_shared<int>(0);
    in.engine = engine;
    in.token = token;
    engine->AddFrameHook(FramePhase::Messages, [token] {
        EventSystem::DeliverQueued();
        TweenRunner::Advance(Time::DeltaTime(), Time::UnscaledDeltaTime());
    });
}

}  // namespace velora
