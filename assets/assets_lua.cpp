// Lua exposure of the asset types and the registry.
//
// Assets cross as AssetRef (see AssetLua.h). Bundles cross as weak references when the registry owns
// them (a released bundle reads as destroyed) and shared when a script loaded one itself. The two
// registry tables and the template cache are process-long: their userdata hold plain pointers.
// GetShareObjs / GetSceneObjs give a live view of a table: it always shows the table as it is now,
// and iterating it with pairs() survives entries being added or released meanwhile.
#include "assets/assets_lua.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assets/AssetChecks.h"
#include "assets/AssetLua.h"
#include "assets/MoudleManager.h"
#include "assets/ResouseManager.h"
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Color.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Sprite.h"
#include "engine/TemplateAsset.h"
#include "engine/Texture.h"
#include "util/Util.h"
#include "util/Util.h"

namespace velora {

template <>
struct HandleTraits<ResObjectArray> : UnownedHandle<ResObjectArray> {};
template <>
struct HandleTraits<ResPrefab> : UnownedHandle<ResPrefab> {};

namespace {

struct ResObjectMapView {
    ResObjectArray* table = nullptr;
};

using MapIterator = std::function<std::tuple<std::optional<std::string>, ResObject*>(lua_State*)>;

std::string Opt(const std::optional<std::string>& s) { return s.value_or(std::string()); }

void RegisterValues(lua_State* L) {
    RegisterEnum<TextureFormat>(L, "TextureFormat",
                                {{"Alpha8", TextureFormat::Alpha8},
                                 {"RGB24", TextureFormat::RGB24},
                                 {"RGBA32", TextureFormat::RGBA32},
                                 {"BGRA32", TextureFormat::BGRA32},
                                 {"RGB565", TextureFormat::RGB565},
                                 {"RGBA4444", TextureFormat::RGBA4444},
                                 {"RGBAFloat", TextureFormat::RGBAFloat},
                                 {"ETC2_RGB", TextureFormat::ETC2_RGB},
                                 {"ETC2_RGBA8", TextureFormat::ETC2_RGBA8},
                                 {"ASTC_4x4", TextureFormat::ASTC_4x4}});
    RegisterEnum<SpriteMeshType>(L, "SpriteMeshType",
                                 {{"FullRect", SpriteMeshType::FullRect}, {"Tight", SpriteMeshType::Tight}});
}

void RegisterAssetTypes(lua_State* L) {
    ClassBuilder<BundleAsset>(L, "BundleAsset").Base<Object>().Property("entryName", &BundleAsset::EntryName);

    ClassBuilder<TextAsset>(L, "TextAsset")
        .Base<BundleAsset>()
        .Property("text", [](const TextAsset& t) { return std::string(t.text()); })
        .Property("bytes", [](const TextAsset& t) { return ByteView(t.bytes()); })
        .Property("name", [](const TextAsset& t) {
            const std::string& e = t.EntryName();
            std::string file = e.substr(e.rfind('/') == std::string::npos ? 0 : e.rfind('/') + 1);
            const auto dot = file.rfind('.');
            return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
        });

    ClassBuilder<Texture>(L, "Texture")
        .Base<BundleAsset>()
        .Factory([](int width, int height, std::optional<TextureFormat> format, std::optional<bool> mipChain) {
            return AssetOwnership::Make<Texture>(width, height, format.value_or(TextureFormat::RGBA32),
                                                 mipChain.value_or(false));
        })
        .Property("name", &Texture::Name, &Texture::SetName)
        .Property("width", &Texture::Width)
        .Property("height", &Texture::Height)
        .Property("format", &Texture::Format)
        .Property("mipmapCount", &Texture::MipmapCount)
        .Property("isReadable", &Texture::IsReadable)
        .Property("updateCount", &Texture::UpdateCount)
        .Method("GetPixel", &Texture::GetPixel)
        .Method("GetPixelBilinear", &Texture::GetPixelBilinear)
        .Method("GetPixels", [](const Texture& t) { return t.GetPixels(); },
                [](const Texture& t, int x, int y, int w, int h) { return t.GetPixels(x, y, w, h); })
        .Method("SetPixel", &Texture::SetPixel)
        .Method("SetPixels", [](Texture& t, std::vector<Color> colors) { t.SetPixels(std::move(colors)); },
                [](Texture& t, int x, int y, int w, int h, const std::vector<Color>& colors) {
                    t.SetPixels(x, y, w, h, colors);
                })
        .Method("Fill", &Texture::Fill)
        .Method("Resize", [](Texture& t, int w, int h) { return t.Resize(w, h); },
                [](Texture& t, int w, int h, TextureFormat f, bool mip) { return t.Resize(w, h, f, mip); })
        .Method("Apply", [](Texture& t, std::optional<bool> mips, std::optional<bool> nonReadable) {
            t.Apply(mips.value_or(true), nonReadable.value_or(false));
        })
        .Method("LoadImage", [](Texture& t, ByteView bytes, std::optional<bool> nonReadable) {
            return t.LoadImage(bytes, nonReadable.value_or(false));
        })
        .Method("LoadRawTextureData", [](Texture& t, ByteView bytes) { return t.LoadRawTextureData(bytes); })
        .Method("GetRawTextureData", &Texture::GetRawTextureData)
        .Method("EncodeToJPG", [](const Texture& t, std::optional<int> quality) { return t.EncodeToJPG(quality.value_or(75)); })
        .Method("EncodeToPNG", &Texture::EncodeToPNG)
        .Method("ReadPixels", &Texture::ReadPixels)
        .MetaMethod("__tostring", [](const Texture& t) {
            return "Texture(" + t.Name() + ", " + std::to_string(t.Width()) + "x" + std::to_string(t.Height()) + ")";
        });

    ClassBuilder<Sprite>(L, "Sprite")
        .Base<Object>()
        .Static("Create",
                [](Texture* texture, const Rect& rect, const Vec2& pivot, std::optional<float> ppu,
                   std::optional<int> extrude, std::optional<SpriteMeshType> mesh) {
                    return AssetRef<Sprite>(Sprite::Create(texture, rect, pivot, ppu.value_or(100), extrude.value_or(0),
                                                           mesh.value_or(SpriteMeshType::Tight)));
                })
        .Property("name", &Sprite::Name, &Sprite::SetName)
        .Property("texture", [](const Sprite& s) { return s.TextureRef(); })
        .Property("rect", &Sprite::GetRect)
        .Property("pivot", &Sprite::Pivot)
        .Property("pivotPixels", &Sprite::PivotPixels)
        .Property("pixelsPerUnit", &Sprite::PixelsPerUnit)
        .Property("extrude", &Sprite::Extrude)
        .Property("meshType", &Sprite::MeshType)
        .Property("size", &Sprite::Size);

    ClassBuilder<SpriteAtlas>(L, "SpriteAtlas")
        .Base<BundleAsset>()
        .Property("name", &SpriteAtlas::Name)
        .Property("texturePath", &SpriteAtlas::TexturePath)
        .Property("isBound", &SpriteAtlas::IsBound)
        .Property("spriteCount", &SpriteAtlas::SpriteCount)
        .Property("texture", [](const SpriteAtlas& a) { return AsAsset(a.GetTexture()); })
        .Method("GetSprite", [](const SpriteAtlas& a, std::string_view name) { return AsAsset(a.GetSprite(name)); })
        .Method("GetSprites", [](const SpriteAtlas& a) {
            std::vector<AssetRef<Sprite>> out;
            for (Sprite* s : a.GetSprites()) out.push_back(AsAsset(s));
            return out;
        });

    ClassBuilder<AudioClip>(L, "AudioClip")
        .Base<BundleAsset>()
        .Static("Create",
                [](std::string name, std::int64_t lengthSamples, int channels, int frequency) {
                    return AudioClip::Create(std::move(name), lengthSamples, channels, frequency);
                })
        .Property("name", &AudioClip::Name, &AudioClip::SetName)
        .Property("channels", &AudioClip::Channels)
        .Property("frequency", &AudioClip::Frequency)
        .Property("samples", &AudioClip::Samples)
        .Property("length", &AudioClip::Length)
        .Method("SetData", [](AudioClip& c, const std::vector<float>& data, std::optional<std::int64_t> offset) {
            return c.SetData(data, offset.value_or(0));
        })
        // Lua has no out-arrays: GetData(count [, offset]) returns a table of `count` samples, or nil.
        .Method("GetData", [](const AudioClip& c, std::int64_t count, std::optional<std::int64_t> offset)
                               -> std::optional<std::vector<float>> {
            if (count < 0 || count > AudioClip::kMaxSamples) return std::nullopt;
            std::vector<float> out(static_cast<std::size_t>(count));
            if (!c.GetData(out, offset.value_or(0))) return std::nullopt;
            return out;
        });

    ClassBuilder<TemplateAsset>(L, "TemplateAsset")
        .Base<BundleAsset>()
        .Property("name", &TemplateAsset::Name)
        .Method("Instantiate", [](const TemplateAsset& t, SceneObject* parent) { return t.Instantiate(parent); });

    ClassBuilder<SceneAsset>(L, "SceneAsset")
        .Base<BundleAsset>()
        .Property("name", &SceneAsset::Name)
        .Property("text", &SceneAsset::Text);
}

void RegisterBundles(lua_State* L) {
    ClassBuilder<Bundle>(L, "Bundle")
        .Static("LoadFromFile",
                [](const std::string& path) -> std::shared_ptr<Bundle> {
                    if (!assetcheck::BundleFile("Bundle.LoadFromFile", path)) return nullptr;
                    return Bundle::LoadFromFile(path);
                })
        .Static("LoadFromFileAsync",
                [](const std::string& path) -> std::shared_ptr<BundleLoadOperation> {
                    if (!assetcheck::BundleFile("Bundle.LoadFromFileAsync", path)) return nullptr;
                    return Bundle::LoadFromFileAsync(path);
                })
        .Property("name", &Bundle::Name)
        .Property("path", &Bundle::Path)
        .Property("isLoaded", &Bundle::IsLoaded)
        .Method("GetAllAssetNames", &Bundle::GetAllAssetNames)
        .Method("Contains", &Bundle::Contains)
        .Method("LoadAsset", [](Bundle& b, std::string_view name) { return AsAsset(b.LoadAsset(name)); })
        .Method("Unload", [](Bundle& b, std::optional<bool> all) { b.Unload(all.value_or(true)); });

    ClassBuilder<BundleLoadOperation>(L, "BundleLoadOperation")
        .Base<AsyncOperation>()
        .Property("path", &BundleLoadOperation::Path)
        .Property("bundle", [](const BundleLoadOperation& op) { return op.GetBundle(); });
}

void RegisterRegistry(lua_State* L) {
    ClassBuilder<ResObject>(L, "ResObject")
        .Constant("fullpath", std::string(ResObject::fullpath))
        .Constant("TextAssetfullpath", std::string(ResObject::TextAssetfullpath))
        .Property("_ab", [](const ResObject& o) { return std::weak_ptr<Bundle>(o._ab); })
        .Property("Bundle", [](const ResObject& o) { return std::weak_ptr<Bundle>(o._ab); })
        .Field("moduleId", &ResObject::moduleId)
        .Method("LoadPrefab", [](const ResObject& o, std::string_view path) { return AsAsset(o.LoadPrefab(path)); })
        .Method("LoadTA", [](const ResObject& o, std::string_view path) { return AsAsset(o.LoadTA(path)); })
        .Method("Release", &ResObject::Release);

    ClassBuilder<ResObjectMapView>(L, "ResObjectMap")
        .Property("Count", [](const ResObjectMapView& v) { return v.table->_res.size(); })
        .Method("Get", [](const ResObjectMapView& v, std::string_view key) -> ResObject* {
            auto it = v.table->_res.find(key);
            return it == v.table->_res.end() ? nullptr : it->second.get();
        })
        .Method("ContainsKey", [](const ResObjectMapView& v, std::string_view key) { return v.table->_res.contains(key); })
        .Method("Keys", [](const ResObjectMapView& v) {
            std::vector<std::string> keys;
            for (const auto& [key, entry] : v.table->_res) keys.push_back(key);
            return keys;
        })
        .MetaMethod("__len", [](const ResObjectMapView& v, lua_State*) { return v.table->_res.size(); })
        // for key, resObject in pairs(ResouseManager.GetShareObjs()): each step looks up the entry after
        // the previous key in the table as it is now.
        .MetaMethod("__pairs", [](const ResObjectMapView& v) -> MapIterator {
            ResObjectArray* table = v.table;
            return [table, last = std::optional<std::string>()](lua_State*) mutable
                   -> std::tuple<std::optional<std::string>, ResObject*> {
                auto it = last ? table->_res.upper_bound(*last) : table->_res.begin();
                if (it == table->_res.end()) return {std::nullopt, nullptr};
                last = it->first;
                return {it->first, it->second.get()};
            };
        });

    ClassBuilder<ResObjectArray>(L, "ResObjectArray")
        .Property("_res", [](ResObjectArray& a) { return ResObjectMapView{&a}; })
        .Method("GetObjs", [](ResObjectArray& a) { return ResObjectMapView{&a}; })
        .Method("AddBundle",
                [](ResObjectArray& a, std::string_view key, const std::string& url, int id) { a.AddBundle(key, url, id); },
                [](ResObjectArray& a, std::string_view key, std::shared_ptr<Bundle> bundle, int id) {
                    a.AddBundle(key, std::move(bundle), id);
                })
        .Method("Contains", &ResObjectArray::Contains)
        .Method("GetBUndle", [](const ResObjectArray& a, std::string_view name) {
            return std::weak_ptr<Bundle>(a.GetBUndle(name));
        })
        .Method("LoadPrefab", [](const ResObjectArray& a, std::string_view path, std::string_view bundle) {
            return AsAsset(a.LoadPrefab(path, bundle));
        })
        .Method("LoadTextAsset", [](const ResObjectArray& a, std::string_view path, std::string_view bundle) {
            return AsAsset(dynamic_cast<TextAsset*>(a.LoadTextAsset(path, bundle)));
        })
        .Method("Release", &ResObjectArray::Release)
        .Method("ReleaseById", &ResObjectArray::ReleaseById)
        .Method("ReleaseFilter", &ResObjectArray::ReleaseFilter)
        .Method("ReleaseByName", &ResObjectArray::ReleaseByName);

    ClassBuilder<Prefeb>(L, "Prefeb").Field("Res", &Prefeb::Res).Field("PrefebObj", &Prefeb::PrefebObj);

    ClassBuilder<ResPrefab>(L, "ResPrefab")
        .Property("_prefab", [](const ResPrefab& p) { return p._prefab; })
        .Method("LoadGameObject", [](ResPrefab& p, std::string_view path, std::optional<std::string> bundle) {
            return p.LoadGameObject(path, Opt(bundle));
        })
        .Method("Release", &ResPrefab::Release);

    using RM = ResouseManager;
    ClassBuilder<ResouseManager>(L, "ResouseManager")
        .StaticProperty("_share", [] { return &RM::_share; })
        .StaticProperty("_scene", [] { return &RM::_scene; })
        .StaticProperty("_prefab", [] { return &RM::_prefab; })
        .Static("AddBundle",
                [](std::string_view key, const std::string& url, bool share, int id) { RM::AddBundle(key, url, share, id); },
                [](std::string_view key, std::shared_ptr<Bundle> bundle, bool share, int id) {
                    RM::AddBundle(key, std::move(bundle), share, id);
                })
        .Static("UnloadBundleById", &RM::UnloadBundleById)
        .Static("UnloadBundleByName", &RM::UnloadBundleByName)
        .Static("UnloadBundleFilter", &RM::UnloadBundleFilter)
        .Static("ContainsBundle",
                [](std::string_view key, std::optional<std::string> url, std::optional<bool> share) {
                    return RM::ContainsBundle(key, Opt(url), share.value_or(false));
                })
        .Static("GetShareObjs", [] { return ResObjectMapView{&RM::_share}; })
        .Static("GetSceneObjs", [] { return ResObjectMapView{&RM::_scene}; })
        // Out parameters come back as a second result: local obj, res = ResouseManager.LoadAsset(p, b)
        .Static("LoadAsset",
                [](std::string_view path, std::optional<std::string> bundle) {
                    bool res = true;
                    Object* o = RM::LoadAsset(path, Opt(bundle), res);
                    return std::tuple{AsAsset(o), res};
                })
        .Static("LoadPrefab", [](std::string_view path, std::optional<std::string> bundle) {
            return AsAsset(RM::LoadPrefab(path, Opt(bundle)));
        })
        .Static("LoadObject", [](std::string_view path, std::optional<std::string> bundle) {
            return AsAsset(RM::LoadObject(path, Opt(bundle)));
        })
        .Static("LoadUIAtlasObj", [](std::string_view name, std::optional<std::string> bundle) {
            return AsAsset(RM::LoadUIAtlasObj(name, Opt(bundle)));
        })
        .Static("LoadTextAsset",
                [](std::string_view path, std::optional<std::string> bundle) {
                    bool res = true;
                    TextAsset* t = RM::LoadTextAsset(path, Opt(bundle), res);
                    return std::tuple{AsAsset(t), res};
                })
        .Static("LoadGameObject", [](std::string_view path, std::optional<std::string> bundle) {
            return RM::LoadGameObject(path, Opt(bundle));
        })
        .Static("ConvertAudioClip", [](Object* o) { return AsAsset(RM::ConvertAudioClip(o)); })
        .Static("ConvertTexture", [](Object* o) { return AsAsset(RM::ConvertTexture(o)); })
        .Static("ConvertGameObject", [](Object* o) { return AsAsset(RM::ConvertGameObject(o)); })
        .Static("ConvertAnimClip", [](Object* o) { return AsAsset(RM::ConvertAnimClip(o)); })
        .Static("LoadAudioClipFromRes", [](std::string_view path, std::optional<std::string> bundle) {
            return AsAsset(RM::LoadAudioClipFromRes(path, Opt(bundle)));
        })
        .Static("LoadTexture2D", [](std::string_view name, std::optional<std::string> bundle) {
            return AsAsset(RM::LoadTexture2D(name, Opt(bundle)));
        })
        .Static("LoadBundle", [](std::string_view bundle) { return std::weak_ptr<Bundle>(RM::LoadBundle(bundle)); })
        .Static("LoadSpriteAtlas", [](std::string_view atlasName, std::string_view bundleName) {
            return AsAsset(RM::LoadSpriteAtlas(atlasName, bundleName));
        })
        .Static("LoadFromRes", [](std::string_view path) { return AsAsset(RM::LoadFromRes(path)); })
        .Static("LoadSpriteForBundle", [](std::string_view name, std::optional<std::string> bundle) {
            return RM::LoadSpriteForBundle(name, Opt(bundle));
        })
        .Static("LoadSpriteForAtlas", [](std::string_view spName, std::string_view bundleName) {
            return RM::LoadSpriteForAtlas(spName, bundleName);
        })
        .Static("Release", &RM::Release);
}

void RegisterMediaHelpers(lua_State* L) {
    ClassBuilder<Util>(L, "Util")
        .Static("GetAudioByPath", &Util::GetAudioByPath)
        .Static("GetTexByPath", &Util::GetTexByPath)
        .Static("GetSpriteByPath", &Util::GetSpriteByPath);
}

// The sweep runs this state's collector until the state closes: a registry userdata whose __gc
// (run by lua_close at the latest) takes the collector away again.
constexpr const char* kCollectorKey = "velora.assets.collector";

int RemoveCollector(lua_State* L) {
    Resources::RemoveCollector(*static_cast<int*>(lua_touserdata(L, 1)));
    return 0;
}

void InstallCollector(lua_State* L) {
    LuaStackGuard guard(L);
    LuaCheckStack(L, 4);
    lua_State* main = BindState::Of(L)->Main();
    auto* id = static_cast<int*>(lua_newuserdatauv(L, sizeof(int), 0));
    *id = 0;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, RemoveCollector);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    *id = Resources::AddCollector([main] { lua_gc(main, LUA_GCCOLLECT); });
    lua_setfield(L, LUA_REGISTRYINDEX, kCollectorKey);  // a previous one is collected and removes its own
}

void RegisterModules(lua_State* L) {
    using MM = MoudleManager;
    ClassBuilder<MoudleManager>(L, "MoudleManager")
        .StaticField("currentMoudle", &MM::currentMoudle)
        .Static("LoadIntoMoudle", &MM::LoadIntoMoudle)
        .Static("BackToLobby", &MM::BackToLobby)
        .Static("LoadLuaMoudle", &MM::LoadLuaMoudle)
        .Static("LoadResMoudle", [](std::int32_t id, std::function<void()> action) { MM::LoadResMoudle(id, action); })
        .Static("LoadResMoudleFilter", [](std::int32_t id, const std::string& filter,
                                          std::function<void()> action) { MM::LoadResMoudleFilter(id, filter, action); })
        .Static("DoModuleInit", &MM::DoModuleInit)
        .Static("ReleaseModuleInit", &MM::ReleaseModuleInit)
        .Static("DeleteMoudleFile", &MM::DeleteMoudleFile);
}

}  // namespace

void RegisterAssetsLua(lua_State* L) {
    RegisterValues(L);
    RegisterAssetTypes(L);
    RegisterBundles(L);
    RegisterRegistry(L);
    RegisterMediaHelpers(L);
    RegisterModules(L);
    InstallCollector(L);
}

}  // namespace velora
