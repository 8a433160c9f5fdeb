#include "assets/ResPrefab.h"

#include "assets/ResouseManager.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "util/GameHelpUtil.h"

namespace velora {

SceneObject* ResPrefab::LoadGameObject(std::string_view path, std::string_view bundle) {
    TemplateAsset* source = nullptr;
    if (auto it = _prefab.find(path); it != _prefab.end()) {
        source = it->second.PrefebObj.Get();
        if (source == nullptr) _prefab.erase(it);  // its bundle went away: load it again
    }
    if (source == nullptr) {
        bool res = true;
        Object* found = ResouseManager::LoadAsset(path, bundle, res);
        source = dynamic_cast<TemplateAsset*>(found);
        if (source == nullptr) {
            Log::Error("LoadGameObject: \"" + std::string(path) + "\" (bundle \"" + std::string(bundle) +
                       "\") is not a scene object");
            return nullptr;
        }
        _prefab.insert_or_assign(std::string(path), Prefeb{res, AssetRef<TemplateAsset>::Of(source)});
    }
    SceneObject* copy = source->Instantiate();
    if (copy != nullptr) copy->SetName(GameHelpUtil::RemoveCloneStr(copy->Name()));
    return copy;
}

}  // namespace velora
