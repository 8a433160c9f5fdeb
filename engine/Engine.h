// The engine: owns every scene object, runs the frame loop and the component lifecycle.
//
// One engine exists at a time; it becomes Engine::Instance() when constructed (tests make a fresh one
// per test). Step() runs one frame in this order:
//   1. time
//   2. fixed steps, 0.02 s each, as many as the clamped delta needs: FixedUpdate, then the tasks
//      waiting for the step
//   3. messages and input: scene loads in progress, functions posted with Post(), finished HTTP
//      requests (in the order they finished), native callback messages (NativeBridge), Messages hooks
//   4. Start of components that are new (or newly enabled for the first time)
//   5. Update
//   6. tasks waiting for the next frame, seconds, predicates or operations
//   7. LateUpdate
//   8. end-of-frame tasks
//   9. pending and delayed destructions, then FrameEnd hooks; destroyed memory is freed
// Only components that have started take part in 2, 5 and 7.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/Object.h"
#include "engine/Time.h"

namespace velora {

class Component;
class Scene;
class SceneLoader;
class SceneObject;
class Template;
class TaskScheduler;
struct Value;

enum class FramePhase { Messages, FrameEnd };

class Engine {
public:
    explicit Engine(std::shared_ptr<Clock> clock = nullptr);  // null: a RealClock
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();  // Shutdown(), then frees everything

    static Engine& Instance();  // the engine alive now; calling it without one is a programming error
    static Engine* Current();   // or nullptr

    // --- frame loop -------------------------------------------------------------------------
    void Step();
    // Steps and paces frames at the target rate until stop() holds or Application::Quit() was asked
    // (checked after every frame). Pacing sleeps only on a real clock.
    void Run(const std::function<bool()>& stop = {});
    void Run(int targetFps, const std::function<bool()>& stop);
    void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }  // <= 0: unpaced
    int TargetFrameRate() const { return targetFrameRate_; }
    bool InStep() const { return inStep_; }
    // Disables and destroys every object (OnDisable everywhere, then OnDestroy everywhere), stops
    // every task and drops queued posts. The engine stays usable.
    void Shutdown();

    Clock& GetClock() const { return *clock_; }
    const TimeState& GetTime() const { return time_; }
    TimeState& MutableTime() { return time_; }
    double RealtimeSinceStartup() const;

    // --- main-loop queue and hooks ---------------------------------------------------------
    // Safe from any thread; runs on the main loop in the messages phase of the next frame. A function
    // that throws is logged as an exception.
    void Post(std::function<void()> fn);
    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
    int AddFrameHook(FramePhase phase, std::function<void()> fn);
    void RemoveFrameHook(int id);

    // --- application events (to every active and enabled component) ---------------------------
    void SendApplicationPause(bool paused);
    void SendApplicationFocus(bool focused);

    // --- objects and scenes ---------------------------------------------------------------
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // Deferred to the pending-destruction phase of this frame, or after delaySeconds of scaled time.
    void Destroy(Object* object, double delaySeconds = 0);
    // Runs the hooks now; the memory stays until the end of the frame.
    void DestroyImmediate(Object* object);

    Scene& ActiveScene() const { return *scenes_.back(); }
    Scene& PersistentSet() const { return *persistent_; }
    std::vector<Scene*> LoadedScenes() const;  // without the persistent set
    SceneObject* FindObject(std::string_view nameOrPath, bool includeInactive = false) const;
    std::size_t ObjectCount() const;  // objects not yet destroyed

    TaskScheduler& Tasks() const { return *tasks_; }

private:
    friend class Component;
    friend class SceneLoader;
    friend class SceneObject;
    friend class TaskScheduler;
    friend class TemplateBuilder;

    struct Hook {
        int id;
        FramePhase phase;
        std::function<void()> fn;
    };
    struct Delayed {
        WeakRef target;
        double due;
    };

    // Lifecycle (EngineObjects.cpp).
    SceneObject* NewObject(std::string name);  // detached: no scene, no parent, inactive
    void Attach(SceneObject& object, SceneObject* parent, Scene* scene);  // no hooks
    void Detach(SceneObject& object);
    void RefreshActive(SceneObject& object);  // recompute from the parent and run hooks
    // The same for several trees at once: every flag first, then the hooks, so that a hook of the first
    // tree already finds the objects of the last one (a scene's objects all exist before any wakes).
    void RefreshActive(const std::vector<SceneObject*>& roots);
    void MarkActive(SceneObject& object, std::vector<SceneObject*>& changed);
    void SyncComponent(Component& component);
    void SetLive(Component& component, bool live);
    void DestroyTrees(const std::vector<SceneObject*>& roots);
    void DestroyComponent(Component& component);
    void Bury(SceneObject& object);
    void FlushGraveyard();
    void ReplaceScenes(std::string name, const Template& scene);

    // Hook calls: exceptions are logged, never passed on.
    void Call(Component& c, void (Component::*hook)(), const char* name);
    bool DeliverMessage(Component& c, std::string_view name, const Value& arg);
    void ReportHookException(Component& c, const std::string& hook, std::exception_ptr error);
    void RunLive(void (Component::*hook)(), const char* name);  // started, live components
    void RunStarts();
    void CompactLive();

    void RunPosted();
    void RunHooks(FramePhase phase);
    void RunPendingDestructions();

    static std::atomic<Engine*> instance_;

    std::shared_ptr<Clock> clock_;
    std::thread::id mainThread_;
    double startTime_ = 0;
    double lastNow_ = 0;
    TimeState time_;
    int targetFrameRate_ = 30;
    bool inStep_ = false;
    int hookDepth_ = 0;

    std::vector<std::unique_ptr<Scene>> scenes_;  // loaded; the last one is active
    std::unique_ptr<Scene> persistent_;
    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<Component*> live_;  // components between OnEnable and OnDisable; holes are nullptr
    std::size_t liveHoles_ = 0;
    std::vector<Handle<Component>> pendingStart_;
    std::vector<WeakRef> pendingDestroy_;
    std::vector<Delayed> delayedDestroy_;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;
    std::vector<Hook> hooks_;
    int nextHookId_ = 1;

    std::unique_ptr<TaskScheduler> tasks_;
    std::unique_ptr<SceneLoader> sceneLoader_;
};

}  // namespace velora
