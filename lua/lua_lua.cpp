// The Lua host's own classes as the scripts see them: LuaManager.Instance:LoadScript("x"),
// LuaFileManager.Instance:AddBundle("package_lobby.bundle"), GameHelpUtil.LoadPBFile("proto/login.pb"),
// and the bundle container the loader reads (Bundle, TextAsset).
#include <optional>
#include <string>
#include <tuple>

#include "engine/Bundle.h"
#include "lua/LuaFileManager.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "util/GameHelpUtil.h"

namespace velora {

void RegisterLuaHostLua(lua_State* L) {
    ClassBuilder<Bundle>(L, "Bundle")
        .Static("LoadFromFile", &Bundle::LoadFromFile)
        .Property("name", &Bundle::Name)
        .Property("path", &Bundle::Path)
        .Property("isLoaded", &Bundle::IsLoaded)
        .Method("GetAllAssetNames", &Bundle::GetAllAssetNames)
        .Method("Contains", [](Bundle& b, const std::string& name) { return b.Contains(name); })
        .Method("ReadBytes", [](Bundle& b, const std::string& name) { return b.ReadBytes(name); })
        .Method("LoadAsset", [](Bundle& b, const std::string& name) { return b.LoadAsset(name); })
        .Method("Unload", &Bundle::Unload);
    ClassBuilder<BundleAsset>(L, "BundleAsset").Base<Object>().Property("entryName", &BundleAsset::EntryName);
    ClassBuilder<TextAsset>(L, "TextAsset")
        .Base<BundleAsset>()
        .Property("text", [](TextAsset& t) { return std::string(t.text()); })
        .Property("bytes", [](TextAsset& t) { return ByteView(t.bytes().data(), t.bytes().size()); });

    ClassBuilder<LuaEnv>(L, "LuaEnv").Property("Global", [](LuaEnv& env) {
        lua_State* S = env.State();
        EnsureBindings(S);  // the table as scripts see it, every binding in it
        lua_pushglobaltable(S);
        LuaTable globals(S, -1);
        lua_pop(S, 1);
        return globals;
    });

    ClassBuilder<LuaManager>(L, "LuaManager")
        .Base<Component>()
        .StaticProperty("Instance", [] { return LuaManager::Instance(); })
        .Static("CustomLoader",
                [](std::string filepath) {
                    std::optional<Bytes> bytes = LuaManager::CustomLoader(filepath);
                    return std::make_tuple(std::move(bytes), std::move(filepath));
                })
        .Method("InitLuaEnv", &LuaManager::InitLuaEnv)
        .Method("GetLuaEnv", &LuaManager::GetLuaEnv)
        .Method("SafeDoString",
                [](LuaManager& m, const std::string& scriptContent, std::optional<std::string> chunkName) {
                    return m.SafeDoString(scriptContent, chunkName.value_or("chunk"));
                })
        .Method("LoadScript", &LuaManager::LoadScript)
        .Method("LoadOutsideFile", &LuaManager::LoadOutsideFile)
        .Method("StartLogin", &LuaManager::StartLogin)
        .Method("OnLoginOk", &LuaManager::OnLoginOk)
        .Property("luaUpdate", [](LuaManager& m) { return m.luaUpdate; })
        .Property("luaLateUpdate", [](LuaManager& m) { return m.luaLateUpdate; })
        .Property("luaFixedUpdate", [](LuaManager& m) { return m.luaFixedUpdate; });

    ClassBuilder<LuaFileManager>(L, "LuaFileManager")
        .StaticProperty("Instance", [] { return &LuaFileManager::Instance(); })
        .Field("beZip", &LuaFileManager::beZip)
        .Property("searchPaths", [](LuaFileManager& f) { return f.searchPaths; })
        .Property("zipMap", [](LuaFileManager& f) { return f.zipMap; })
        .Property("isDisposed", &LuaFileManager::IsDisposed)
        // One binding for both forms: a missing argument would also match a nullable bundle
        // parameter, so the argument count decides here (an explicit nil is the ignored empty bundle).
        .Method("AddBundle",
                [](LuaFileManager& f, const std::string& bundleName, lua_State* L) {
                    if (lua_gettop(L) < 3) {
                        f.AddBundle(bundleName);
                    } else {
                        f.AddBundle(bundleName, LuaGet<std::shared_ptr<Bundle>>(L, 3));
                    }
                })
        .Method("AddSearchBundle", &LuaFileManager::AddSearchBundle)
        .Method(
            "Dispose", [](LuaFileManager& f) { f.Dispose(); },
            [](LuaFileManager& f, const std::string& bundleName) { f.Dispose(bundleName); })
        .Method("AddSearchPath",
                [](LuaFileManager& f, const std::string& path, std::optional<bool> front) {
                    return f.AddSearchPath(path, front.value_or(false));
                })
        .Method("RemoveSearchPath", &LuaFileManager::RemoveSearchPath)
        .Method("FindFile", &LuaFileManager::FindFile)
        .Method("ReadFile", [](LuaFileManager& f, const std::string& fileName) { return f.ReadFile(fileName); })
        .Method("ReadZipFile", &LuaFileManager::ReadZipFile)
        .Method("LoadPBFile", &LuaFileManager::LoadPBFile);

    // Lives with the utilities; forwarded here because util/ sits below the Lua host.
    ClassBuilder<GameHelpUtil>(L, "GameHelpUtil").Static("LoadPBFile", [](const std::string& pbPath) {
        return LuaFileManager::Instance().LoadPBFile(pbPath);
    });
}

}  // namespace velora
