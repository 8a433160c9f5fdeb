// A loaded scene: a name and its ordered root objects. The persistent set is a scene of its own that
// no scene change touches.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velora {

class SceneObject;

class Scene {
public:
    const std::string& Name() const { return name_; }
    bool IsPersistentSet() const { return persistent_; }
    const std::vector<SceneObject*>& RootObjects() const { return roots_; }

    // A name matches any object of the tree (depth-first, roots in order); a path "A/B/C" starts at a
    // root named A. Inactive objects only when asked.
    SceneObject* Find(std::string_view nameOrPath, bool includeInactive = false) const;
    // The same over every loaded scene, then the persistent set.
    static SceneObject* FindObject(std::string_view nameOrPath, bool includeInactive = false);

private:
    friend class Engine;
    friend class SceneObject;
    Scene(std::string name, bool persistent) : name_(std::move(name)), persistent_(persistent) {}

    std::string name_;
    bool persistent_;
    std::vector<SceneObject*> roots_;
};

}  // namespace velora
