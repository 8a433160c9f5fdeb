// The engine's typed assets by entry extension, shared by bundles and the built-in resources:
//   ".prefab" TemplateAsset, ".scene" SceneAsset, ".spriteatlas" SpriteAtlas,
//   ".png" ".jpg" ".jpeg" Texture, ".wav" ".ogg" AudioClip; anything else a TextAsset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle.h"

namespace velora {

struct AssetType {
    std::string extension;  // lower case, with the dot
    Bundle::AssetFactory factory;
};

class AssetTypes {
public:
    // In the order the built-in resources try them for a path without extension.
    static const std::vector<AssetType>& All();
    static const AssetType* Find(std::string_view extension);  // any case; nullptr: a text asset
    // Extensions the built-in resources also try, after the typed ones, for text assets.
    static const std::vector<std::string>& TextExtensions();
    // The asset of `entryName`'s bytes by its extension; nullptr with *error for bad data.
    static std::unique_ptr<BundleAsset> Make(const std::string& entryName, Bytes data, std::string* error);
};

// Registers every typed asset with Bundle::RegisterAssetType. Main loop, once at start-up, before any
// bundle loads such entries (again is harmless).
void RegisterEngineAssetTypes();

}  // namespace velora
