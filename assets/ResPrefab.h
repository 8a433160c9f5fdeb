// The template cache: templates by requested path (case kept), so repeated instantiation does not
// load them again. The key is the path alone: the same path asked for with another bundle name gives
// copies of the template cached first.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "engine/AssetRef.h"
#include "engine/TemplateAsset.h"

namespace velora {

class SceneObject;

struct Prefeb {
    bool Res = false;                     // from the built-in resources rather than a bundle
    AssetRef<TemplateAsset> PrefebObj;  // what copies are made from
};

class ResPrefab {
public:
    std::map<std::string, Prefeb, std::less<>> _prefab;

    // A new copy of the template at `path`, named without "(Clone)"; nullptr (logged) when the path
    // gives no template. A cached template whose bundle was unloaded since is loaded again.
    SceneObject* LoadGameObject(std::string_view path, std::string_view bundle);
    // Drops the cached templates; unloads nothing.
    void Release() { _prefab.clear(); }
};

}  // namespace velora
