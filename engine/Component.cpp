#include "engine/Component.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/TaskScheduler.h"
#include "engine/Transform.h"

namespace velora {

Component::~Component() {
    // Normally stopped on destruction already; this covers components freed with the engine.
    for (auto& task : std::vector<std::shared_ptr<TaskState>>(tasks_)) TaskScheduler::Stop(*task);
}

Transform& Component::GetTransform() const { return owner_->GetTransform(); }

const std::string& Component::Name() const {
    static const std::string none;
    return owner_ ? owner_->Name() : none;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (owner_) owner_->GetEngine().SyncComponent(*this);
}

bool Component::IsActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->ActiveInHierarchy() && !destroying_;
}

bool Component::SendMessage(std::string_view name, const Value& arg) {
    return owner_ ? owner_->SendMessage(name, arg) : false;
}

TaskHandle Component::StartTask(Task task) {
    if (!owner_ || destroying_) {
        Log::Error("StartTask on " + TypeName() + (owner_ ? " of \"" + owner_->Path() + "\"" : std::string()) +
                   ": the component is " + (owner_ ? "destroyed" : "not attached") + "; the task does not run");
        return {};
    }
    return owner_->GetEngine().Tasks().Start(*this, std::move(task));
}

void Component::StopAllTasks() {
    auto tasks = tasks_;  // stopping edits the list
    for (auto& task : tasks) TaskScheduler::Stop(*task);
}

void Component::Serialize(FieldWriter& out) const {
    if (!recordedFields_) return;
    for (auto& [key, value] : recordedFields_->members) out.Set(key, value);
}

}  // namespace velora
