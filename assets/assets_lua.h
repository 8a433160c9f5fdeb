// Lua exposure of the asset types and the bundle registry, and the media helpers of Util.
#pragma once

struct lua_State;

namespace velora {

// Registers TextureFormat, SpriteMeshType, Color, BundleAsset, TextAsset, Texture, Sprite, SpriteAtlas,
// AudioClip, TemplateAsset, SceneAsset, Bundle, BundleLoadOperation, ResObject, ResObjectArray,
// ResObjectMap, Prefeb, ResPrefab and ResouseManager, and adds GetAudioByPath, GetTexByPath and
// GetSpriteByPath to Util. The registry's sweep then also runs this state's garbage collector (until
// the state closes). Run after the engine's and Util's registrations (Object, SceneObject, Rect, Vec2,
// AsyncOperation are theirs).
void RegisterAssetsLua(lua_State* L);

}  // namespace velora
