// Object lifecycle: creation, activation, hook delivery and destruction.
//
// Deferred creation: a component's Awake/OnEnable are not tied to AddComponent but to its object
// being active in the hierarchy. SyncComponent brings one component to the state its flags ask for
// (awake? live?) and is called whenever a flag may have changed: on attach, SetEnabled, activation
// and destruction. Every hook may change flags again (deactivate its object, destroy a sibling), so
// activation first updates the flags of the whole affected subtree, then syncs each component in tree
// order, and each sync re-reads the flags at the moment it runs. A component never sees two OnEnables
// in a row and never an OnDisable without an OnEnable before it.
//
// Destruction of a tree is parent first, in tree order: OnDisable for every live component of the
// tree, then OnDestroy for every component that woke, then handles are emptied and the memory moves
// to the graveyard, which is freed at the end of the frame (or at once outside a frame and hook).
#include <algorithm>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/TaskScheduler.h"
#include "engine/Transform.h"

namespace velora {

SceneObject* Engine::NewObject(std::string name) {
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
    SceneObject* o = owned.get();
    o->ownerIndex_ = objects_.size();
    objects_.push_back(std::move(owned));
    return o;
}

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
    // A parent whose destruction is under way takes the child with it; one already gone cannot.
    if (parent && !parent->Ref().IsAlive()) {
        Log::Error("CreateObject \"" + name + "\": the parent is destroyed; created at the scene root");
        parent = nullptr;
    }
    SceneObject* o = NewObject(std::move(name));
    Attach(*o, parent, parent ? nullptr : &ActiveScene());
    RefreshActive(*o);
    return o;
}

void Engine::Attach(SceneObject& o, SceneObject* parent, Scene* scene) {
    if (parent) {
        o.parent_ = parent;
        parent->children_.push_back(&o);
    } else if (scene) {
        o.scene_ = scene;
        scene->roots_.push_back(&o);
    }
}

void Engine::Detach(SceneObject& o) {
    auto remove = [&](std::vector<SceneObject*>& list) {
        auto it = std::find(list.begin(), list.end(), &o);
        if (it != list.end()) list.erase(it);
    };
    if (o.parent_) remove(o.parent_->children_);
    if (o.scene_) remove(o.scene_->roots_);
    o.parent_ = nullptr;
    o.scene_ = nullptr;
}

std::vector<Scene*> Engine::LoadedScenes() const {
    std::vector<Scene*> out;
    for (auto& s : scenes_) out.push_back(s.get());
    return out;
}

SceneObject* Engine::FindObject(std::string_view nameOrPath, bool includeInactive) const {
    for (auto& s : scenes_)
        if (SceneObject* o = s->Find(nameOrPath, includeInactive)) return o;
    return persistent_->Find(nameOrPath, includeInactive);
}

std::size_t Engine::ObjectCount() const {
    return static_cast<std::size_t>(
        std::count_if(objects_.begin(), objects_.end(), [](auto& o) { return !o->destroying_; }));
}

// --- activation -----------------------------------------------------------------------------

void Engine::RefreshActive(SceneObject& o) { RefreshActive(std::vector<SceneObject*>{&o}); }

void Engine::RefreshActive(const std::vector<SceneObject*>& roots) {
    // Flags of every affected subtree first, in tree order; hooks afterwards.
    std::vector<SceneObject*> changed;
    for (SceneObject* root : roots) MarkActive(*root, changed);
    for (SceneObject* c : changed) {
        std::vector<Component*> snapshot;
        for (auto& comp : c->components_) snapshot.push_back(comp.get());
        for (Component* comp : snapshot) SyncComponent(*comp);
    }
}

void Engine::MarkActive(SceneObject& o, std::vector<SceneObject*>& changed) {
    bool parentActive = o.parent_ ? o.parent_->activeInHierarchy_ : o.scene_ != nullptr;
    bool want = parentActive && o.activeSelf_ && !o.destroying_;
    if (want == o.activeInHierarchy_) return;
    std::vector<std::pair<SceneObject*, bool>> stack{{&o, want}};
    while (!stack.empty()) {
        auto [at, active] = stack.back();
        stack.pop_back();
        at->activeInHierarchy_ = active;
        changed.push_back(at);
        for (auto it = at->children_.rbegin(); it != at->children_.rend(); ++it) {
            bool childWant = active && (*it)->activeSelf_ && !(*it)->destroying_;
            if ((*it)->activeInHierarchy_ != childWant) stack.push_back({*it, childWant});
        }
    }
}

void Engine::SyncComponent(Component& c) {
    if (!c.takesHooks_ || !c.owner_) return;
    auto canWake = [&] { return !c.destroying_ && c.owner_->activeInHierarchy_ && !c.owner_->destroying_; };
    if (!c.awakened_) {
        if (!canWake()) return;
        c.awakened_ = true;
        pendingStart_.push_back(&c);
        Call(c, &Component::Awake, "Awake");
    }
    bool want = canWake() && c.enabled_;
    if (want && !c.live_) {
        SetLive(c, true);
        Call(c, &Component::OnEnable, "OnEnable");
    } else if (!want && c.live_) {
        SetLive(c, false);
        Call(c, &Component::OnDisable, "OnDisable");
    }
}

void Engine::SetLive(Component& c, bool live) {
    c.live_ = live;
    if (live) {
        c.liveIndex_ = live_.size();
        live_.push_back(&c);
    } else {
        live_[c.liveIndex_] = nullptr;
        ++liveHoles_;
    }
}

// --- hook delivery ----------------------------------------------------------------------------

void Engine::ReportHookException(Component& c, const std::string& hook, std::exception_ptr error) {
    std::string where = "in " + hook + " of " + c.TypeName() + " on \"" + (c.owner_ ? c.owner_->Path() : "") + "\"";
    Log::Exception(error, where);
}

void Engine::Call(Component& c, void (Component::*hook)(), const char* name) {
    ++hookDepth_;
    try {
        (c.*hook)();
    } catch (...) {
        ReportHookException(c, name, std::current_exception());
    }
    --hookDepth_;
}

bool Engine::DeliverMessage(Component& c, std::string_view name, const Value& arg) {
    ++hookDepth_;
    bool handled = false;
    try {
        handled = c.OnMessage(name, arg);
    } catch (...) {
        ReportHookException(c, "message \"" + std::string(name) + "\"", std::current_exception());
    }
    --hookDepth_;
    return handled;
}

namespace {
template <class F>
void ForEachLiveStarted(const std::vector<Component*>& live, F&& f) {
    std::vector<Component*> snapshot;
    for (Component* c : live)
        if (c) snapshot.push_back(c);
    for (Component* c : snapshot)
        if (c->IsActiveAndEnabled()) f(*c);
}
}  // namespace

void Engine::SendApplicationPause(bool paused) {
    ForEachLiveStarted(live_, [&](Component& c) {
        ++hookDepth_;
        try {
            c.OnApplicationPause(paused);
        } catch (...) {
            ReportHookException(c, "OnApplicationPause", std::current_exception());
        }
        --hookDepth_;
    });
}

void Engine::SendApplicationFocus(bool focused) {
    ForEachLiveStarted(live_, [&](Component& c) {
        ++hookDepth_;
        try {
            c.OnApplicationFocus(focused);
        } catch (...) {
            ReportHookException(c, "OnApplicationFocus", std::current_exception());
        }
        --hookDepth_;
    });
}

// --- destruction ------------------------------------------------------------------------------

void Engine::Destroy(Object* object, double delaySeconds) {
    if (!object || object->destroying_) return;
    if (delaySeconds > 0)
        delayedDestroy_.push_back({WeakRef(object), time_.scaledTime + delaySeconds});
    else
        pendingDestroy_.push_back(WeakRef(object));
}

void Engine::DestroyImmediate(Object* object) {
    if (!object || object->destroying_) return;
    if (auto* o = dynamic_cast<SceneObject*>(object)) {
        DestroyTrees({o});
    } else if (auto* c = dynamic_cast<Component*>(object)) {
        if (!c->owner_) return;  // not attached: its owner is whoever holds it
        if (!c->takesHooks_) {
            Log::Error("Destroy: the Transform of \"" + c->owner_->Path() + "\" goes only with its object");
            return;
        }
        DestroyComponent(*c);
    }
    if (!inStep_ && hookDepth_ == 0) FlushGraveyard();
}

namespace {
void CollectTree(SceneObject& o, std::vector<SceneObject*>& out) {
    if (o.IsDestroyed()) return;
    out.push_back(&o);
    for (SceneObject* child : o.Children()) CollectTree(*child, out);
}
}  // namespace

void Engine::DestroyTrees(const std::vector<SceneObject*>& roots) {
    std::vector<SceneObject*> all;
    for (SceneObject* root : roots) CollectTree(*root, all);
    if (all.empty()) return;
    for (SceneObject* o : all) o->destroying_ = true;

    auto components = [](SceneObject* o) {
        std::vector<Component*> snapshot;
        for (auto& c : o->components_) snapshot.push_back(c.get());
        return snapshot;
    };
    for (SceneObject* o : all)
        for (Component* c : components(o)) SyncComponent(*c);  // OnDisable where live
    for (SceneObject* o : all) {
        o->activeInHierarchy_ = false;
        for (Component* c : components(o)) {
            if (c->destroying_) continue;  // destroyed on its own, in progress
            c->destroying_ = true;
            if (c->awakened_ && c->takesHooks_) Call(*c, &Component::OnDestroy, "OnDestroy");
            c->StopAllTasks();
        }
    }
    // Children added by the hooks above go with their parents.
    for (SceneObject* o : all) {
        std::vector<SceneObject*> late;
        for (SceneObject* child : o->children_)
            if (!child->destroying_) late.push_back(child);
        if (!late.empty()) DestroyTrees(late);
    }
    for (SceneObject* o : all) {
        // Links inside the dead tree may stay; links to the living world must go.
        if (!o->parent_ || !o->parent_->destroying_ || o->scene_) Detach(*o);
        Bury(*o);
    }
}

void Engine::DestroyComponent(Component& c) {
    c.destroying_ = true;
    SyncComponent(c);  // OnDisable when live
    if (c.awakened_) Call(c, &Component::OnDestroy, "OnDestroy");
    c.StopAllTasks();
    c.ClearAnchor();
    SceneObject* owner = c.owner_;
    auto& list = owner->components_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; });
    if (it != list.end()) {
        graveyard_.push_back(std::move(*it));
        list.erase(it);
    }
}

void Engine::Bury(SceneObject& o) {
    for (auto& c : o.components_) {
        c->destroying_ = true;
        if (c->live_) SetLive(*c, false);  // a Transform, or a hook that re-enabled it
        c->ClearAnchor();
    }
    o.ClearAnchor();
    o.scene_ = nullptr;
    std::size_t index = o.ownerIndex_;
    if (index >= objects_.size() || objects_[index].get() != &o) return;
    std::unique_ptr<SceneObject> owned = std::move(objects_[index]);
    if (index + 1 != objects_.size()) {
        objects_[index] = std::move(objects_.back());
        objects_[index]->ownerIndex_ = index;
    }
    objects_.pop_back();
    graveyard_.push_back(std::move(owned));
}

void Engine::FlushGraveyard() {
    // Destructors of components may destroy further objects; keep going until nothing is left.
    while (!graveyard_.empty()) {
        auto batch = std::exchange(graveyard_, {});
        batch.clear();
    }
}

}  // namespace velora
