/*
 * Finds scene objects by bare name or by slash path among one scene's roots, and leaves the search
 * over all scenes to the engine.
 */
#include "engine/Scene.h"

#include "engine/Engine.h"
#include "engine/SceneObject.h"

namespace velora {

namespace {
SceneObject* FindByName(SceneObject* o, std::string_view name, bool includeInactive) {
    // Returning here skips the whole subtree, not just this object.
    if (!includeInactive && !o->ActiveInHierarchy()) return nullptr;
    if (o->Name() == name) return o;
    for (SceneObject* child : o->Children())
        if (SceneObject* found = FindByName(child, name, includeInactive)) return found;
    return nullptr;
}
}  // namespace

SceneObject* Scene::Find(std::string_view nameOrPath, bool includeInactive) const {
    while (nameOrPath.starts_with('/')) nameOrPath.remove_prefix(1);
    // Leading slashes are gone by now, so "/A" searches like "A" at any depth and "/" finds
    // nothing.
    if (nameOrPath.empty()) return nullptr;
    auto slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (SceneObject* root : roots_)
            if (SceneObject* found = FindByName(root, nameOrPath, includeInactive)) return found;
        return nullptr;
    }
    std::string_view first = nameOrPath.substr(0, slash), rest = nameOrPath.substr(slash + 1);
    for (SceneObject* root : roots_) {
        // Roots may share a name: when "B/C" is not found under one root "A", the next "A" is
        // tried.
        if (root->Name() != first) continue;
        SceneObject* found = root->Find(rest);
        if (found && (includeInactive || found->ActiveInHierarchy())) return found;
    }
    return nullptr;
}

SceneObject* Scene::FindObject(std::string_view nameOrPath, bool includeInactive) {
    return Engine::Instance().FindObject(nameOrPath, includeInactive);
}

}  // namespace velora
