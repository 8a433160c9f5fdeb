#include "assets/ResouseManager.h"

#include "assets/AssetChecks.h"
#include "engine/Ascii.h"
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/Sprite.h"
#include "engine/TemplateAsset.h"
#include "engine/Texture.h"
#include "shell/AppConfig.h"
#include "update/LoadConfigFiles.h"

namespace velora {

namespace {

ResObjectArray& TableFor(int moudleId) { return moudleId == 1 ? ResouseManager::_share : ResouseManager::_scene; }

// The built-in resource of `path` (everything from its first "." dropped), if `accept` takes it.
Object* FromRes(std::string_view path, bool (*accept)(const Object*)) {
    if (!assetcheck::AssetPath("LoadFromRes", path)) return nullptr;
    const std::string_view bare = path.substr(0, path.find('.'));
    if (bare.empty()) return nullptr;
    Object* o = Resources::Load(bare);
    return o != nullptr && accept(o) ? o : nullptr;
}

bool AnyObject(const Object*) { return true; }
bool IsText(const Object* o) { return dynamic_cast<const TextAsset*>(o) != nullptr; }

}  // namespace

void ResouseManager::AddBundle(std::string_view keyname, const std::string& url, bool share, int moudleId) {
    (share ? _share : _scene).AddBundle(keyname, url, moudleId);
}

void ResouseManager::AddBundle(std::string_view keyname, std::shared_ptr<Bundle> bundle, bool share, int moudleId) {
    (share ? _share : _scene).AddBundle(keyname, std::move(bundle), moudleId);
}

void ResouseManager::UnloadBundleById(int moudleId) {
    TableFor(moudleId).ReleaseById(moudleId);
    Sweep();
}

void ResouseManager::UnloadBundleByName(int moudleId, std::string_view bdname) {
    TableFor(moudleId).ReleaseByName(bdname);
    Sweep();
}

void ResouseManager::UnloadBundleFilter(int moudleId, std::string_view filternames) {
    TableFor(moudleId).ReleaseFilter(filternames);
    Sweep();
}

bool ResouseManager::ContainsBundle(std::string_view keyname, std::string_view url, bool share) {
    return (share ? _share : _scene).Contains(keyname);
}

std::shared_ptr<Bundle> ResouseManager::LoadBundle(std::string_view bundle) {
    if (!assetcheck::BundleName("LoadBundle", bundle)) return nullptr;
    if (auto b = _scene.GetBUndle(bundle)) return b;
    return _share.GetBUndle(bundle);
}

Object* ResouseManager::LoadAsset(std::string_view path, std::string_view bundle, bool& res) {
    res = true;
    if (!assetcheck::AssetPath("LoadAsset", path) || !assetcheck::BundleName("LoadAsset", bundle)) return nullptr;
    if (bundle.empty()) return LoadFromRes(path);
    if (!AppConfig::ResBundleMode)
        if (Object* o = LoadFromRes(path)) return o;
    res = false;
    if (Object* o = _scene.LoadPrefab(path, bundle)) return o;
    return _share.LoadPrefab(path, bundle);
}

Object* ResouseManager::LoadPrefab(std::string_view path, std::string_view bundle) {
    bool res = true;
    return LoadAsset(path, bundle, res);
}

Object* ResouseManager::LoadObject(std::string_view path, std::string_view bundle) { return LoadPrefab(path, bundle); }

Object* ResouseManager::LoadUIAtlasObj(std::string_view name, std::string_view bundle) {
    return LoadPrefab(name, bundle);
}

TextAsset* ResouseManager::LoadTextAsset(std::string_view path, std::string_view bundle, bool& res) {
    res = true;
    if (!assetcheck::AssetPath("LoadTextAsset", path) || !assetcheck::BundleName("LoadTextAsset", bundle))
        return nullptr;
    if (bundle.empty()) return static_cast<TextAsset*>(FromRes(path, IsText));
    if (!AppConfig::ResBundleMode)
        if (Object* o = FromRes(path, IsText)) return static_cast<TextAsset*>(o);
    res = false;
    Object* o = _scene.LoadTextAsset(path, bundle);
    if (o == nullptr) o = _share.LoadTextAsset(path, bundle);
    return dynamic_cast<TextAsset*>(o);
}

SceneObject* ResouseManager::LoadGameObject(std::string_view path, std::string_view bundle) {
    return _prefab.LoadGameObject(path, bundle);
}

AudioClip* ResouseManager::ConvertAudioClip(Object* object) { return dynamic_cast<AudioClip*>(object); }
Texture* ResouseManager::ConvertTexture(Object* object) { return dynamic_cast<Texture*>(object); }

Object* ResouseManager::ConvertGameObject(Object* object) {
    if (dynamic_cast<SceneObject*>(object) != nullptr || dynamic_cast<TemplateAsset*>(object) != nullptr)
        return object;
    return nullptr;
}

Object* ResouseManager::ConvertAnimClip(Object* object) { return ConvertGameObject(object); }

AudioClip* ResouseManager::LoadAudioClipFromRes(std::string_view path, std::string_view bundle) {
    return ConvertAudioClip(LoadPrefab(path, bundle));
}

Texture* ResouseManager::LoadTexture2D(std::string_view name, std::string_view bundle) {
    return dynamic_cast<Texture*>(LoadObject(name, bundle));
}

SpriteAtlas* ResouseManager::LoadSpriteAtlas(std::string_view atlasName, std::string_view bundleName) {
    if (!assetcheck::AssetPath("LoadSpriteAtlas", atlasName) || atlasName.empty()) return nullptr;
    std::shared_ptr<Bundle> bundle = LoadBundle(bundleName);
    if (!bundle) return nullptr;
    return SpriteAtlas::LoadFrom(*bundle, std::string(atlasName) + ".spriteatlas");
}

Object* ResouseManager::LoadFromRes(std::string_view path) { return FromRes(path, AnyObject); }

AssetRef<Sprite> ResouseManager::LoadSpriteForBundle(std::string_view name, std::string_view bundle) {
    Object* o = LoadObject(name, bundle);
    if (auto* sprite = dynamic_cast<Sprite*>(o)) return AssetRef<Sprite>::Of(sprite);
    auto* texture = dynamic_cast<Texture*>(o);
    if (texture == nullptr) return {};
    const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
    return Sprite::Create(texture, whole, {0.5f, 0.5f}, 100, 1, SpriteMeshType::FullRect);
}

AssetRef<Sprite> ResouseManager::LoadSpriteForAtlas(std::string_view spName, std::string_view bundleName) {
    if (!AppConfig::ResBundleMode) return LoadSpriteForBundle(spName, bundleName);
    const auto atlases = LoadConfigFiles::GetBundleSpriteAtlas(std::string(bundleName));
    if (!atlases) return {};
    const std::size_t slash = spName.find_last_of("/\\");
    const std::string_view spriteName = slash == std::string_view::npos ? spName : spName.substr(slash + 1);
    for (const std::string& atlasName : *atlases) {
        SpriteAtlas* atlas = LoadSpriteAtlas(atlasName, bundleName);
        if (atlas == nullptr) continue;
        if (Sprite* sprite = atlas->GetSprite(spriteName)) return AssetRef<Sprite>::Of(sprite);
    }
    return {};
}

void ResouseManager::Release() {
    _prefab.Release();
    _scene.Release();
    Sweep();
}

void ResouseManager::Sweep() { Resources::UnloadUnusedAssets(); }

std::optional<std::string> ResouseManager::FindSceneText(const std::string& name) {
    if (!SceneLoader::IsValidSceneName(name)) return std::nullopt;
    const std::string file = name + ".scene";
    const std::string suffix = "/" + AsciiLower(file);
    for (ResObjectArray* table : {&_scene, &_share}) {
        for (auto& [key, entry] : table->_res) {
            Bundle* bundle = entry->_ab.get();
            if (bundle == nullptr) continue;
            std::optional<std::string> found = bundle->FindEntry(file);
            if (!found) {
                for (const std::string& e : bundle->EntryNames()) {
                    const std::string lower = AsciiLower(e);
                    if (lower.size() > suffix.size() && lower.ends_with(suffix)) {
                        found = e;
                        break;
                    }
                }
            }
            if (!found) continue;
            if (auto* scene = bundle->LoadAsset<SceneAsset>(*found)) return scene->Text();
        }
    }
    return std::nullopt;
}

int ResouseManager::AddSceneSource() { return SceneLoader::AddSource("loaded bundles", &FindSceneText); }

void ResouseManager::ResetForTests() {
    _prefab.Release();
    _scene.Release();
    _share.Release();
}

}  // namespace velora
