// A node of the scene: a name, an active flag, an ordered list of children and a list of components
// whose first entry is always its Transform (or LayoutRect). Objects are owned by the engine; code
// holds raw pointers for the moment and Handle/ObjectHandle across frames. A destroyed object's
// memory stays valid until the end of the frame, so a pointer taken this frame never dangles within it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Value.h"

namespace velora {

class Engine;
class LayoutRect;
class Scene;
class Transform;

class SceneObject final : public Object {
public:
    // A new object in the active scene (or under parent), active, with a plain Transform.
    static SceneObject* Create(std::string name = "SceneObject", SceneObject* parent = nullptr);
    ~SceneObject() override;

    Engine& GetEngine() const { return *engine_; }
    std::string TypeName() const override { return "SceneObject"; }

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    std::string Path() const;  // "Root/Panel/Button"

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    Transform& GetTransform() const;
    LayoutRect* GetLayoutRect() const;  // nullptr for a plain Transform
    // Turns the Transform into a LayoutRect in place (hierarchy, rotation, scale and position kept).
    // Handles to the old Transform read as empty afterwards.
    LayoutRect& EnsureLayoutRect();

    Scene* GetScene() const;  // nullptr while a template is being built
    // Moves this object's root to the persistent set: it survives scene changes.
    void MarkPersistent();
    bool IsPersistent() const;

    SceneObject* Parent() const { return parent_; }
    // keepWorld keeps the world placement; otherwise the local values stay. Refuses (logged) a
    // parent inside this object's own subtree.
    void SetParent(SceneObject* parent, bool keepWorld = true);
    std::size_t ChildCount() const { return children_.size(); }
    SceneObject* GetChild(std::size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    const std::vector<SceneObject*>& Children() const { return children_; }
    // "/"-separated path of child names below this object ("" is this object, ".." its parent);
    // inactive children are found too.
    SceneObject* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    bool IsChildOf(const SceneObject* ancestor) const;  // true for the object itself
    SceneObject* Root();

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = owned.get();
        return AttachComponent(std::move(owned)) ? raw : nullptr;
    }
    Component* AddComponent(std::unique_ptr<Component> component);
    Component* AddComponent(std::string_view typeName);  // from the registry; nullptr (logged) if unknown

    // Lookups skip components whose destruction has begun.
    template <class T> T* GetComponent() const {
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    Component* GetComponent(std::string_view typeName) const;
    template <class T> std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->IsDestroyed())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    // This object first, then descendants depth-first; inactive objects only when asked.
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (SceneObject* child : children_)
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T> T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    std::size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(std::size_t index) const {
        return index < components_.size() ? components_[index].get() : nullptr;
    }
    void RemoveComponent(Component* component);  // same as Object::Destroy(component): end of frame

    // Delivers a named message to every awake component of this object (enabled or not) while the
    // object is active in the hierarchy. Returns whether any component handled it.
    bool SendMessage(std::string_view name, const Value& arg = {});
    // The same for this object and every active descendant.
    bool BroadcastMessage(std::string_view name, const Value& arg = {});

private:
    friend class Engine;
    friend class Scene;
    friend class TemplateBuilder;
    friend class Transform;

    explicit SceneObject(Engine& engine, std::string name);
    bool AttachComponent(std::unique_ptr<Component> component);
    template <class T> void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (T* t : GetComponents<T>()) out.push_back(t);
        for (SceneObject* child : children_) child->CollectInChildren<T>(out, includeInactive);
    }

    Engine* engine_;
    std::string name_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    Scene* scene_ = nullptr;  // set on roots only
    std::vector<std::unique_ptr<Component>> components_;
    std::size_t ownerIndex_ = 0;  // slot in the engine's object list
};

}  // namespace velora
