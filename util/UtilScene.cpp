// Scene-object helpers of the utility classes: path lookups, component get/replace, child clean-up
// and guarded copying.
#include <exception>
#include <vector>

#include "engine/Engine.h"
#include "engine/Transform.h"
#include "util/GameHelpUtil.h"
#include "util/Util.h"

namespace velora {

SceneObject* Util::Child(const SceneObject* go, std::string_view subnode) {
    return go ? go->Find(subnode) : nullptr;
}

SceneObject* Util::Peer(const SceneObject* go, std::string_view subnode) {
    if (!go || !go->Parent()) return nullptr;
    return go->Parent()->Find(subnode);
}

Component* Util::Get(const SceneObject* go, std::string_view subnode, std::string_view typeName) {
    SceneObject* target = Child(go, subnode);
    return target ? target->GetComponent(typeName) : nullptr;
}

Component* Util::Add(SceneObject* go, std::string_view typeName) {
    if (!go) return nullptr;
    std::vector<Component*> old;
    for (std::size_t i = 0; i < go->ComponentCount(); ++i) {
        Component* c = go->ComponentAt(i);
        if (c && !c->IsDestroyed() && c->TypeName() == typeName) old.push_back(c);
    }
    for (Component* c : old) Object::DestroyImmediate(c);
    return go->AddComponent(typeName);
}

void Util::ClearChild(SceneObject* go) {
    if (!go) return;
    const std::vector<SceneObject*> children = go->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) Object::Destroy(*it);
}

void Util::DeleteObjsChildren(SceneObject* node, double seconds) {
    if (!node) return;
    for (SceneObject* child : std::vector<SceneObject*>(node->Children())) Object::Destroy(child, seconds);
}

SceneObject* Util::InstantiateObject(const SceneObject* original) {
    if (!original) return nullptr;
    try {
        return Instantiate(*original);
    } catch (const std::exception& e) {
        ThrowLuaException(std::string("InstantiateObject failed: ") + e.what(), &e);
        return nullptr;
    }
}

SceneObject* Util::InstantiateObject(const Template& source) {
    try {
        return Instantiate(source);
    } catch (const std::exception& e) {
        ThrowLuaException(std::string("InstantiateObject failed: ") + e.what(), &e);
        return nullptr;
    }
}

int Util::FindMaterial(std::span<const std::string> materialNames, std::string_view materialName) {
    for (std::size_t i = 0; i < materialNames.size(); ++i)
        if (materialNames[i].find(materialName) != std::string::npos) return static_cast<int>(i);
    return -1;
}

void GameHelpUtil::SetParent(SceneObject* childObj, SceneObject* parentObj, bool initPosition) {
    if (!childObj || !parentObj) return;
    childObj->SetParent(parentObj, true);
    if (initPosition) childObj->GetTransform().SetLocalPosition({0, 0, 0});
}

}  // namespace velora
