// Base of every behaviour attached to a scene object.
//
// Hook order, as scene engines have it:
//   AddComponent on an object active in the hierarchy: Awake, then OnEnable (if enabled), before
//   AddComponent returns. On an inactive object nothing runs until the object becomes active in the
//   hierarchy; then Awake and OnEnable run for it. Awake runs once, even for a disabled component.
//   Start runs once, in the Start phase of the first frame in which the component is active and
//   enabled, before its first FixedUpdate, Update or LateUpdate.
//   Disabling the component or deactivating the object runs OnDisable; destruction runs OnDisable
//   (when enabled and active) and then OnDestroy (when Awake ran).
// A hook that throws is logged as an exception; the frame goes on.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Fields.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Value.h"

namespace velora {

class Engine;
class SceneObject;
class Transform;
struct TaskState;

class Component : public Object {
public:
    Component() = default;
    ~Component() override;

    // Valid once attached (always, for a component reached through its object).
    SceneObject& Owner() const { return *owner_; }
    SceneObject* OwnerPtr() const { return owner_; }
    Transform& GetTransform() const;
    const std::string& Name() const;  // the object's name

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;  // enabled and its object active in the hierarchy
    bool HasStarted() const { return started_; }

    // Named messages to every component of this object (see SceneObject::SendMessage).
    bool SendMessage(std::string_view name, const Value& arg = {});

    TaskHandle StartTask(Task task);
    void StopAllTasks();
    std::size_t RunningTaskCount() const { return tasks_.size(); }

    // Serialized fields from templates and scenes, applied before Awake. The default keeps them, so
    // cloning the object re-applies them; override Serialize to write run-time state instead (call
    // the base first to keep the recorded fields too).
    virtual void Deserialize(const Fields& fields) {}
    virtual void Serialize(FieldWriter& out) const;

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) {}
    virtual void OnApplicationFocus(bool focused) {}
    // A named message; return true when it was handled.
    virtual bool OnMessage(std::string_view name, const Value& arg) { return false; }

private:
    friend class Engine;
    friend class SceneObject;
    friend class TaskScheduler;
    friend class TemplateBuilder;
    friend class Transform;

    bool takesHooks_ = true;  // false for the Transform: a component only for lookup and handles
    SceneObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awakened_ = false;
    bool started_ = false;
    bool live_ = false;           // OnEnable ran and OnDisable has not
    std::size_t liveIndex_ = 0;   // slot in the engine's live list while live_
    std::shared_ptr<const FieldValue> recordedFields_;
    std::vector<std::shared_ptr<TaskState>> tasks_;
};

}  // namespace velora
