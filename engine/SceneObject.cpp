/*
 * Builds and rearranges the nodes of the scene tree and answers lookups by walking their parent
 * and child links. Changes of parent or scene go through the engine as Detach, then Attach, with
 * RefreshActive last where the active state can have changed. Components are owned by the node,
 * while replaced or removed ones are handed to the engine, so pointers held by running code
 * survive the call. Messages run handlers that may alter the tree, so delivery works on copies of
 * the lists.
 */
#include "engine/SceneObject.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

SceneObject::SceneObject(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {
    // Slot 0 is filled here because GetTransform casts the first component without a check.
    auto transform = std::make_unique<Transform>();
    transform->owner_ = this;
    components_.push_back(std::move(transform));
}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, SceneObject* parent) {
    return Engine::Instance().CreateObject(std::move(name), parent);
}

std::string SceneObject::Path() const {
    std::string path = name_;
    // Built from the leaf upwards: "Button", then "Panel/Button", then "Root/Panel/Button".
    for (const SceneObject* p = parent_; p; p = p->parent_) path = p->name_ + "/" + path;
    return path;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    engine_->RefreshActive(*this);
}

// The unchecked cast holds because the constructor puts a Transform in slot 0, EnsureLayoutRect
// only swaps in a LayoutRect, and AttachComponent refuses further Transforms.
Transform& SceneObject::GetTransform() const { return static_cast<Transform&>(*components_.front()); }

LayoutRect* SceneObject::GetLayoutRect() const { return dynamic_cast<LayoutRect*>(components_.front().get()); }

LayoutRect& SceneObject::EnsureLayoutRect() {
    if (LayoutRect* rect = GetLayoutRect()) return *rect;
    Transform& old = GetTransform();
    auto rect = std::make_unique<LayoutRect>();
    // The owner is set by hand because AttachComponent would refuse a second Transform.
    rect->owner_ = this;
    rect->SetLocalRotation(old.LocalRotation());
    rect->SetLocalScale(old.LocalScale());
    rect->SetLocalPosition(old.LocalPosition());
    LayoutRect& result = *rect;
    // The old Transform moves to the graveyard instead of being freed here, so references obtained
    // earlier still point at valid memory, though they no longer affect this object.
    std::unique_ptr<Component> previous = std::exchange(components_.front(), std::move(rect));
    previous->destroying_ = true;
    previous->ClearAnchor();
    engine_->graveyard_.push_back(std::move(previous));
    return result;
}

Scene* SceneObject::GetScene() const {
    const SceneObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->scene_;
}

void SceneObject::MarkPersistent() {
    SceneObject* root = Root();
    Scene& persistent = engine_->PersistentSet();
    if (root->scene_ == &persistent || root->destroying_) return;
    // Must be read before Attach, which gives the root a scene. Only a root that had none needs
    // its active state worked out afterwards.
    bool staged = root->scene_ == nullptr;
    engine_->Detach(*root);
    engine_->Attach(*root, nullptr, &persistent);
    if (staged) engine_->RefreshActive(*root);
}

bool SceneObject::IsPersistent() const { return GetScene() == &engine_->PersistentSet(); }

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    if (parent == parent_) return;
    if (parent && !parent->Ref().IsAlive()) {
        Log::Error("SetParent on \"" + Path() + "\": the new parent is destroyed; the hierarchy is unchanged");
        return;
    }
    // IsChildOf is true for the object itself, so making an object its own parent is refused too.
    // A cycle would make the upward walks in Path and Root endless.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: \"" + parent->Path() + "\" is inside \"" + Path() + "\"; the hierarchy is unchanged");
        return;
    }
    Transform& t = GetTransform();
    // World values depend on the old parent chain, so they are taken before Detach.
    Vec3 position = t.Position(), scale = t.LossyScale();
    Quat rotation = t.Rotation();
    // Only a new root needs a scene. It stays in the one it was in, or joins the active scene if
    // its old root had none.
    Scene* scene = parent ? nullptr : GetScene();
    if (!parent && !scene) scene = &engine_->ActiveScene();
    engine_->Detach(*this);
    engine_->Attach(*this, parent, scene);
    if (keepWorld) {
        Vec3 parentScale = parent ? parent->GetTransform().LossyScale() : Vec3{1, 1, 1};
        // World scale 6 under a parent of scale 2 gives local scale 3. On an axis where the
        // parent's scale is 0 the world value is kept as the local one.
        auto safeDiv = [](float a, float b) { return b == 0 ? a : a / b; };
        t.SetLocalRotation(parent ? parent->GetTransform().Rotation().Inverse() * rotation : rotation);
        t.SetLocalScale({safeDiv(scale.x, parentScale.x), safeDiv(scale.y, parentScale.y),
                         safeDiv(scale.z, parentScale.z)});
        t.SetPosition(position);
    }
    engine_->RefreshActive(*this);
}

SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* at = this;
    while (at && !path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        // Without a slash the rest becomes empty, which ends the loop; npos + 1 would wrap to 0
        // and read the same part forever.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty parts are skipped, so "/A//B" finds the same object as "A/B".
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at = at->parent_;
            continue;
        }
        const SceneObject* next = nullptr;
        // The first child of that name wins and there is no backtracking: with two children
        // "Panel", "Panel/Button" fails if only the second has a "Button".
        for (SceneObject* child : at->children_)
            if (child->name_ == part) {
                next = child;
                break;
            }
        at = next;
    }
    return const_cast<SceneObject*>(at);
}

int SceneObject::GetSiblingIndex() const {
    const std::vector<SceneObject*>* list =
        parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return 0;
    auto it = std::find(list->begin(), list->end(), this);
    return static_cast<int>(it - list->begin());
}

void SceneObject::SetSiblingIndex(int index) {
    std::vector<SceneObject*>* list = parent_ ? &parent_->children_ : (scene_ ? &scene_->roots_ : nullptr);
    if (!list) return;
    auto it = std::find(list->begin(), list->end(), this);
    if (it == list->end()) return;
    list->erase(it);
    // Clamped after the erase, so the largest index means the end: among 4 siblings, 3 remain and
    // 1 << 30 becomes 3.
    index = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + index, this);
}

bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (o == ancestor) return true;
    return false;
}

SceneObject* SceneObject::Root() {
    SceneObject* root = this;
    while (root->parent_) root = root->parent_;
    return root;
}

bool SceneObject::AttachComponent(std::unique_ptr<Component> component) {
    if (!component) return false;
    if (component->owner_) {
        Log::Error("AddComponent: the " + component->TypeName() + " is attached elsewhere already");
        return false;
    }
    if (dynamic_cast<Transform*>(component.get())) {
        Log::Error("AddComponent on \"" + Path() + "\": an object has exactly one Transform; use EnsureLayoutRect");
        return false;
    }
    // The reference stays valid when Awake adds components and the vector reallocates, since the
    // component itself does not move.
    Component& c = *component;
    c.owner_ = this;
    components_.push_back(std::move(component));
    engine_->SyncComponent(c);  // Awake and OnEnable now when the object is active
    return true;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    // A refused component is destroyed with its unique_ptr, so the raw pointer must not be
    // returned.
    return AttachComponent(std::move(component)) ? raw : nullptr;
}

Component* SceneObject::AddComponent(std::string_view typeName) {
    auto component = ComponentRegistry::Global().Create(typeName);
    if (!component) {
        Log::Error("AddComponent on \"" + Path() + "\": unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    return AddComponent(std::move(component));
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
    // Compares the string from TypeName() instead of testing inheritance as the template lookup
    // does.
    for (auto& c : components_)
        if (!c->IsDestroyed() && c->TypeName() == typeName) return c.get();
    return nullptr;
}

void SceneObject::RemoveComponent(Component* component) {
    if (component && component->owner_ == this) engine_->Destroy(component);
}

bool SceneObject::SendMessage(std::string_view name, const Value& arg) {
    if (!activeInHierarchy_ || destroying_) return false;
    // Snapshot on the stack for the usual handful of components: messages carry UI events.
    Component* inline_[8];
    std::vector<Component*> heap;
    std::size_t n = components_.size();
    Component** snapshot = inline_;
    if (n > std::size(inline_)) {
        heap.resize(n);
        snapshot = heap.data();
    }
    // Handlers may add components and reallocate the vector. Those added during delivery do not
    // get this message.
    for (std::size_t i = 0; i < n; ++i) snapshot[i] = components_[i].get();
    bool handled = false;
    // Flags are tested just before each delivery, so a component destroyed by an earlier handler
    // is skipped. Handling a message does not stop it from reaching the rest.
    for (Component* c : std::span(snapshot, n))
        if (c->takesHooks_ && c->awakened_ && !c->destroying_ && engine_->DeliverMessage(*c, name, arg))
            handled = true;
    return handled;
}

bool SceneObject::BroadcastMessage(std::string_view name, const Value& arg) {
    if (!activeInHierarchy_) return false;
    bool handled = SendMessage(name, arg);
    // Copied after this object's own handlers ran, so children they added are included, while
    // later reparenting cannot disturb the loop.
    auto children = children_;
    for (SceneObject* child : children)
        if (!child->destroying_ && child->BroadcastMessage(name, arg)) handled = true;
    return handled;
}

}  // namespace velora
