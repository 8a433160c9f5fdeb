// The asset bundle registry: loaded bundles in two tables, the lobby's shared content (_share, module
// 1, kept for the run) and the entered module's content (_scene, released on the way back to the
// lobby), asset requests resolved against them (or the built-in resources in development), and the
// template cache. Static; main loop only; the tables are plain maps.
//
// Lookups that find nothing return nothing without a log line, except LoadGameObject, which logs that
// its path is not a template. Names and paths from outside that could leave their folder (a ".."
// part, an absolute path) are logged and refused before anything is looked up or read.
//
// Objects come back as raw pointers valid for this frame; keep an AssetRef across frames (strong for
// built-in resources, a handle that empties when a bundle unloads for bundle assets).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "assets/ResObjectArray.h"
#include "assets/ResPrefab.h"
#include "engine/AssetRef.h"

namespace velora {

class AudioClip;
class Bundle;
class Object;
class SceneObject;
class Sprite;
class SpriteAtlas;
class TextAsset;
class Texture;

class ResouseManager {
public:
    static inline ResObjectArray _share;  // module 1: lobby and shared content
    static inline ResObjectArray _scene;  // the entered module
    static inline ResPrefab _prefab;      // template cache

    // --- bundles ----------------------------------------------------------------------------------
    static void AddBundle(std::string_view keyname, const std::string& url, bool share, int moudleId);
    static void AddBundle(std::string_view keyname, std::shared_ptr<Bundle> bundle, bool share, int moudleId);
    // Module 1 acts on _share, any other id on _scene; each ends with the sweep.
    static void UnloadBundleById(int moudleId);
    static void UnloadBundleByName(int moudleId, std::string_view bdname);
    static void UnloadBundleFilter(int moudleId, std::string_view filternames);
    static bool ContainsBundle(std::string_view keyname, std::string_view url, bool share);
    static ResObjectMap& GetShareObjs() { return _share.GetObjs(); }
    static ResObjectMap& GetSceneObjs() { return _scene.GetObjs(); }
    static std::shared_ptr<Bundle> LoadBundle(std::string_view bundle);  // _scene first, then _share

    // --- assets -----------------------------------------------------------------------------------
    // res: whether the object came from the built-in resources.
    static Object* LoadAsset(std::string_view path, std::string_view bundle, bool& res);
    static Object* LoadPrefab(std::string_view path, std::string_view bundle);
    static Object* LoadObject(std::string_view path, std::string_view bundle);
    static Object* LoadUIAtlasObj(std::string_view name, std::string_view bundle);
    static TextAsset* LoadTextAsset(std::string_view path, std::string_view bundle, bool& res);
    static SceneObject* LoadGameObject(std::string_view path, std::string_view bundle);
    static AudioClip* LoadAudioClipFromRes(std::string_view path, std::string_view bundle);
    static Texture* LoadTexture2D(std::string_view name, std::string_view bundle);
    static SpriteAtlas* LoadSpriteAtlas(std::string_view atlasName, std::string_view bundleName);
    static Object* LoadFromRes(std::string_view path);
    // A sprite as asked, or a new sprite over a whole texture (centre pivot, 100 pixels per unit).
    static AssetRef<Sprite> LoadSpriteForBundle(std::string_view name, std::string_view bundle);
    static AssetRef<Sprite> LoadSpriteForAtlas(std::string_view spName, std::string_view bundleName);

    static AudioClip* ConvertAudioClip(Object* object);
    static Texture* ConvertTexture(Object* object);
    // A scene object, or an object template (what scene objects are copied from).
    static Object* ConvertGameObject(Object* object);
    static Object* ConvertAnimClip(Object* object);

    // Leaving the entered module: the template cache, then the whole _scene table, then the sweep.
    static void Release();
    // Unreferenced built-in assets are dropped and the collectors (Lua's) run.
    static void Sweep();

    // --- scenes from loaded bundles ---------------------------------------------------------------
    // The text of scene `name` ("Lobby" or "Scenes/Lobby") from a ".scene" entry of a loaded bundle,
    // _scene first: an entry whose path is the name, or ends with "/" + the name, plus ".scene".
    static std::optional<std::string> FindSceneText(const std::string& name);
    // Adds FindSceneText as a source of the current engine's SceneLoader; returns the source id.
    static int AddSceneSource();

    static void ResetForTests();  // both tables released, cache dropped
};

}  // namespace velora
