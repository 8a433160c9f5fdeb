// The frame loop, time, the main-loop queue and frame hooks. Object lifecycle is in EngineObjects.cpp.
//
// Iteration over components never breaks when a hook adds, disables or destroys components: the
// live list is walked by index up to the size it had when the phase began (components enabled during
// the phase wait for the next frame), a disabled component leaves a hole (nullptr) that the next frame
// compacts, and destroyed objects keep their memory in the graveyard until the frame is over.
#include "engine/Engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Component.h"
#include "engine/HttpClient.h"
#include "engine/Log.h"
#include "engine/NativeBridge.h"
#include "engine/Scene.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/TaskScheduler.h"

namespace velora {

std::atomic<Engine*> Engine::instance_{nullptr};

Engine::Engine(std::shared_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<RealClock>()),
      mainThread_(std::this_thread::get_id()) {
    Engine* expected = nullptr;
    if (!instance_.compare_exchange_strong(expected, this))
        throw std::logic_error("an Engine exists already; destroy it before making another");
    Log::SetMainThread();
    startTime_ = lastNow_ = clock_->Now();
    scenes_.push_back(std::unique_ptr<Scene>(new Scene("", false)));
    persistent_.reset(new Scene("Persistent", true));
    tasks_ = std::make_unique<TaskScheduler>(*this);
    sceneLoader_.reset(new SceneLoader(*this));
}

Engine::~Engine() {
    Shutdown();
    FlushGraveyard();
    objects_.clear();
    instance_.store(nullptr);
}

Engine& Engine::Instance() {
    Engine* e = instance_.load();
    if (!e) throw std::logic_error("no Engine exists");
    return *e;
}

Engine* Engine::Current() { return instance_.load(); }

double Engine::RealtimeSinceStartup() const { return clock_->Now() - startTime_; }

void Engine::Step() {
    if (inStep_) {
        Log::Error("Engine::Step called inside a frame; ignored");
        return;
    }
    struct StepScope {
        Engine& e;
        explicit StepScope(Engine& engine) : e(engine) { e.inStep_ = true; }
        ~StepScope() { e.inStep_ = false; }
    } scope(*this);

    CompactLive();

    // 1. Time. A long stall (a debugger, a 90 s jump of a test clock) counts as maximumDeltaTime of
    // game time, so the fixed phase does not try to replay it.
    double now = clock_->Now();
    double raw = std::max(0.0, now - lastNow_);
    lastNow_ = now;
    ++time_.frameCount;
    time_.unscaledDeltaTime = raw;
    time_.unscaledTime = now - startTime_;
    time_.deltaTime = std::min(raw, time_.maximumDeltaTime) * time_.timeScale;
    time_.scaledTime += time_.deltaTime;

    // 2. Fixed steps.
    const int maxSteps = static_cast<int>(std::ceil(time_.maximumDeltaTime / time_.fixedDeltaTime));
    int steps = 0;
    while (time_.fixedTime + time_.fixedDeltaTime <= time_.scaledTime + 1e-9) {
        if (++steps > maxSteps) {  // only a large time scale gets here: drop the backlog
            time_.fixedTime = time_.scaledTime;
            break;
        }
        time_.fixedTime += time_.fixedDeltaTime;
        ++time_.fixedStepCount;
        time_.inFixedStep = true;
        RunLive(&Component::FixedUpdate, "FixedUpdate");
        tasks_->RunFixedStep();
        time_.inFixedStep = false;
    }

    // 3. Messages and input.
    sceneLoader_->ProcessPending();
    RunPosted();
    HttpClient::DeliverCompleted();
    NativeBridge::DeliverMessages();
    RunHooks(FramePhase::Messages);

    // 4-8.
    RunStarts();
    RunLive(&Component::Update, "Update");
    tasks_->RunAfterUpdate();
    RunLive(&Component::LateUpdate, "LateUpdate");
    tasks_->RunEndOfFrame();

    // 9.
    RunPendingDestructions();
    RunHooks(FramePhase::FrameEnd);

    inStep_ = false;
    FlushGraveyard();
}

void Engine::Run(int targetFps, const std::function<bool()>& stop) {
    SetTargetFrameRate(targetFps);
    Run(stop);
}

void Engine::Run(const std::function<bool()>& stop) {
    double next = clock_->Now();
    while (!Application::QuitRequested() && !(stop && stop())) {
        Step();
        if (Application::QuitRequested()) break;
        if (targetFrameRate_ <= 0) continue;
        double period = 1.0 / targetFrameRate_;
        next += period;
        double now = clock_->Now();
        if (now - next > period) next = now;  // fell behind: start a fresh schedule, do not race
        clock_->SleepUntil(next);
    }
}

void Engine::CompactLive() {
    if (liveHoles_ == 0) return;
    std::size_t j = 0;
    for (Component* c : live_)
        if (c) {
            c->liveIndex_ = j;
            live_[j++] = c;
        }
    live_.resize(j);
    liveHoles_ = 0;
}

void Engine::RunLive(void (Component::*hook)(), const char* name) {
    for (std::size_t i = 0, n = live_.size(); i < n; ++i) {
        Component* c = live_[i];
        if (c && c->started_) Call(*c, hook, name);
    }
}

void Engine::RunStarts() {
    std::vector<Handle<Component>> notYet;
    // Indexed: a Start may add components, which join this round.
    for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i].Get();
        if (!c || c->started_) continue;
        if (!c->live_) {
            notYet.push_back(c);  // starts in the first frame it is active and enabled
            continue;
        }
        c->started_ = true;
        Call(*c, &Component::Start, "Start");
    }
    pendingStart_ = std::move(notYet);
}

void Engine::Post(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::RunPosted() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        batch.swap(posted_);
    }
    for (auto& fn : batch) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in a function posted to the main loop");
        } catch (...) {
            Log::Exception("unknown exception", "in a function posted to the main loop");
        }
    }
}

int Engine::AddFrameHook(FramePhase phase, std::function<void()> fn) {
    int id = nextHookId_++;
    hooks_.push_back({id, phase, std::move(fn)});
    return id;
}

void Engine::RemoveFrameHook(int id) {
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; }),
                 hooks_.end());
}

void Engine::RunHooks(FramePhase phase) {
    std::vector<int> ids;
    for (auto& h : hooks_)
        if (h.phase == phase) ids.push_back(h.id);
    for (int id : ids) {
        auto it = std::find_if(hooks_.begin(), hooks_.end(), [id](const Hook& h) { return h.id == id; });
        if (it == hooks_.end()) continue;  // removed by an earlier hook
        auto fn = it->fn;                  // a hook may remove itself
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in a frame hook");
        } catch (...) {
            Log::Exception("unknown exception", "in a frame hook");
        }
    }
}

void Engine::RunPendingDestructions() {
    // A few rounds, so that objects destroyed by OnDestroy hooks go in this frame too.
    for (int round = 0; round < 8 && !pendingDestroy_.empty(); ++round) {
        auto batch = std::exchange(pendingDestroy_, {});
        for (auto& ref : batch)
            if (Object* o = ref.Get()) DestroyImmediate(o);
    }
    if (delayedDestroy_.empty()) return;
    std::vector<WeakRef> due;
    std::vector<Delayed> later;
    for (auto& d : delayedDestroy_) {
        if (!d.target) continue;
        if (d.due <= time_.scaledTime + 1e-9)
            due.push_back(d.target);
        else
            later.push_back(d);
    }
    delayedDestroy_ = std::move(later);
    for (auto& ref : due)
        if (Object* o = ref.Get()) DestroyImmediate(o);
}

void Engine::Shutdown() {
    std::vector<SceneObject*> roots;
    for (auto& scene : scenes_) roots.insert(roots.end(), scene->roots_.begin(), scene->roots_.end());
    roots.insert(roots.end(), persistent_->roots_.begin(), persistent_->roots_.end());
    for (auto& o : objects_)
        if (!o->parent_ && !o->scene_) roots.push_back(o.get());  // half-built templates
    // OnDisable/OnDestroy hooks may create objects; give those the same treatment.
    for (int round = 0; round < 8 && !roots.empty(); ++round) {
        DestroyTrees(roots);
        roots.clear();
        for (auto& o : objects_)
            if (!o->destroying_ && !o->parent_) roots.push_back(o.get());
    }
    pendingStart_.clear();
    pendingDestroy_.clear();
    delayedDestroy_.clear();
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        posted_.clear();
    }
    NativeBridge::DropMessages();
    sceneLoader_->pending_.clear();
    if (!inStep_ && hookDepth_ == 0) FlushGraveyard();
}

}  // namespace velora
