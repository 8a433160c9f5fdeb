// Lua exposure of the application shell.
//
// The configuration records are static tables whose fields read and write the host's variables
// (`AppConfig.NeedHotFix = true`); computed paths are read-only properties (`AppConfig.DataPath`).
// GameConfig.loginUrlData and GameConfig.maintain hold shared records: scripts assign a record made
// with LoginUrlData()/Maintain() or a plain table of its fields (as decoded from a server answer),
// and later field writes on the record reach the host.
#include "shell/shell_lua.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Config.h"
#include "engine/ui/Button.h"
#include "lua/bind/LuaBind.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"
#include "shell/GameQueue.h"
#include "shell/MainGame.h"
#include "shell/Main_LoadingUI.h"
#include "shell/Multiple.h"

namespace velora {

namespace {

// Reads t[name] (raw) into out when it is present; a value of the wrong type names the field.
template <class T>
void ReadField(lua_State* L, int table, const char* name, T& out) {
    // None of the three ways out (absent field, success, throw) pops the value that lua_rawget
    // leaves on the stack. Restoring the height is left to this guard, so it has to be declared
    // before the first push.
    LuaStackGuard guard(L);
    lua_pushstring(L, name);
    // The key is already pushed here, so `table` must be an absolute index; a relative -1 would
    // now mean the key itself. The callers pass 1. The raw read also keeps metamethods of the
    // script's table from running.
    lua_rawget(L, table);
    // An absent field leaves `out` as the caller initialised it, so a new record keeps its default
    // for that field. Lua does not tell an absent field from one set to nil, so a script cannot
    // clear a field by writing nil in the table.
    if (lua_isnil(L, -1)) return;
    try {
        // The value is on top of the stack, and lua_gettop turns that position into an absolute
        // index, which stays right if the conversion pushes values of its own.
        out = LuaStack<T>::Get(L, lua_gettop(L));
    } catch (const LuaArgError& e) {
        // The error is rethrown against the table's argument index, since the stack slot of the
        // fetched value means nothing to the script. A bad urlList in a table passed as argument 1
        // is reported for argument 1 with the text "field 'urlList': " in front of the cause.
        throw LuaArgError(table, std::string("field '") + name + "': " + e.what());
    }
}

// The setter of a shared record: nil clears it, a record userdata is shared, a table is copied into
// a new record.
template <class R, class FromTable>
void SetRecord(lua_State* L, std::shared_ptr<R>& slot, FromTable fromTable) {
    // The assigned value sits at index 1. Resetting gives up just the host's share: a record that
    // a script or other host code still holds lives on, but is no longer the one the host reads.
    if (lua_isnoneornil(L, 1)) {
        slot.reset();
    } else if (lua_type(L, 1) == LUA_TTABLE) {
        // The table goes into a new record, not into the current one, so holders of the old record
        // see no change and nothing is merged. Assigning {loginUrl = "a"} over a record with a
        // filled urlList gives a record whose urlList is the default, not the old list.
        auto record = std::make_shared<R>();
        fromTable(L, *record);
        // The slot changes only after the whole table has been read. If a field throws in
        // fromTable, the new record is dropped and the host keeps the previous one.
        slot = std::move(record);
    } else {
        // The slot takes shared ownership of the very record the script holds, which is why later
        // field writes are seen on both sides. Contrast the table branch above: after that copy,
        // changing the script's table has no effect on the host.
        slot = LuaGet<std::shared_ptr<R>>(L, 1);
    }
}

void RegisterConfig(lua_State* L) {
    // The deployment settings, read-only; secrets (keys) read as nil.
    ClassBuilder<Config>(L, "Config").Static("Get", [](const std::string& key) -> std::optional<std::string> {
        // The check comes before the lookup, so the value of a secret key is never fetched for a
        // script. Since a key without a value gives nil as well, a script cannot tell a secret
        // that is set from one that is not.
        if (Config::IsSecret(key)) return std::nullopt;
        return Config::Find(key);
    });
    // The kind of registration decides what a script may do. The five StaticField entries,
    // DebugMode to isDev, are the host's switches and can be assigned. When adding an entry,
    // choose StaticField only if a write from a script is meant to change the running host.
    ClassBuilder<AppConfig>(L, "AppConfig")
        // Constants are read-only properties, so an assignment is an error rather than a Lua-side copy.
        .ReadOnlyStaticField("GameFrameRate", &AppConfig::GameFrameRate)
        .ReadOnlyStaticField("AppName", &AppConfig::AppName)
        .ReadOnlyStaticField("LuaTempDir", &AppConfig::LuaTempDir)
        .ReadOnlyStaticField("ResProjectDir", &AppConfig::ResProjectDir)
        .ReadOnlyStaticField("AppPrefix", &AppConfig::AppPrefix)
        .ReadOnlyStaticField("AssetDir", &AppConfig::AssetDir)
        .ReadOnlyStaticField("ExtName", &AppConfig::ExtName)
        .ReadOnlyStaticField("IsEncrypt", &AppConfig::IsEncrypt)
        .StaticField("DebugMode", &AppConfig::DebugMode)
        .StaticField("NeedHotFix", &AppConfig::NeedHotFix)
        .StaticField("LuaBundleMode", &AppConfig::LuaBundleMode)
        .StaticField("ResBundleMode", &AppConfig::ResBundleMode)
        .StaticField("isDev", &AppConfig::isDev)
        // The marker as three one-character strings. The scramble key itself stays with the script
        // reader: scripts never need it, and nothing a script prints can then show it.
        .StaticProperty("EncryptHead",
                        [] {
                            // A new list is built on each read, so a script that changes the list
                            // it received does not alter the marker.
                            std::vector<std::string> head;
                            // The arguments (1, c) pick the string constructor that takes a count
                            // and a character, so u'A' becomes the one-character string "A". The
                            // cast narrows a 16-bit unit to one byte, which preserves the
                            // character for ASCII values.
                            for (char16_t c : AppConfig::EncryptHead) head.emplace_back(1, static_cast<char>(c));
                            return head;
                        })
        .Static("HasEncryptKey", &AppConfig::HasEncryptKey)
        .Static("Init", &AppConfig::Init)
        .StaticProperty("DataPath", &AppConfig::DataPath)
        .StaticProperty("LuaAssetsDir", &AppConfig::LuaAssetsDir)
        .StaticProperty("AppDataPath", &AppConfig::AppDataPath)
        .StaticProperty("FrameworkRoot", &AppConfig::FrameworkRoot)
        .StaticProperty("StreamingAssetsTargetPath", &AppConfig::StreamingAssetsTargetPath)
        .StaticProperty("WebUrl", &AppConfig::WebUrl)
        .StaticProperty("OsDir", &AppConfig::OsDir)
        // A PlatformKind value, or a platform name as Application parses it ("AndroidPlayer", "ios").
        .Static("GetStreamingAssetsTargetPathByPlatform", &AppConfig::GetStreamingAssetsTargetPathByPlatform,
                [](const std::string& name) {
                    // ParsePlatform reports success through its return value and the platform
                    // through `kind`, so `kind` may be used only after the check below has passed.
                    PlatformKind kind{};
                    // An unknown name is an error on argument 1 instead of a fallback to some
                    // default platform, so a typing mistake in a script does not turn into a path
                    // for the wrong platform.
                    if (!Application::ParsePlatform(name, kind)) throw LuaArgError(1, "unknown platform '" + name + "'");
                    // This forwards to the overload that takes the enum, so a name and its
                    // PlatformKind value give the same path.
                    return AppConfig::GetStreamingAssetsTargetPathByPlatform(kind);
                })
        .Static("AppContentPath", &AppConfig::AppContentPath);

    // These fields are listed a second time in the loginUrlData setter of GameConfig, which reads
    // them from a plain table. A field added here but not there works on a record, yet is silently
    // ignored when a script assigns a table.
    ClassBuilder<LoginUrlData>(L, "LoginUrlData")
        .Constructor<>()
        .Field("loginUrl", &LoginUrlData::loginUrl)
        .Field("urlList", &LoginUrlData::urlList);

    // As with LoginUrlData, this list and the ReadField calls in the maintain setter must stay in
    // step, names included.
    ClassBuilder<Maintain>(L, "Maintain")
        .Constructor<>()
        .Field("maintainOpen", &Maintain::maintainOpen)
        .Field("maintainStartTime", &Maintain::maintainStartTime)
        .Field("maintainEndTime", &Maintain::maintainEndTime)
        .Field("maintainMsg", &Maintain::maintainMsg);

    // The two record entries are properties with a setter of their own, because an assignment may
    // bring nil, a record or a table. The plain settings need no such choice and are bound
    // directly. GetWebAddress, despite its name, is registered as a property, so scripts read it
    // without calling it.
    ClassBuilder<GameConfig>(L, "GameConfig")
        .StaticField("LoginURL", &GameConfig::LoginURL)
        .StaticField("HotfixURL", &GameConfig::HotfixURL)
        .StaticField("HotfixVersion", &GameConfig::HotfixVersion)
        .StaticField("HotfixAsk", &GameConfig::HotfixAsk)
        .StaticField("updateUrl", &GameConfig::updateUrl)
        .StaticField("CdnConfigUrl", &GameConfig::CdnConfigUrl)
        .StaticField("CdnAssetUrl", &GameConfig::CdnAssetUrl)
        .StaticField("DefultOfficalURL", &GameConfig::DefultOfficalURL)
        .StaticField("configVersion", &GameConfig::configVersion)
        .StaticField("reviewConfigVersion", &GameConfig::reviewConfigVersion)
        .StaticField("assetVersion", &GameConfig::assetVersion)
        .StaticField("configPath", &GameConfig::configPath)
        .StaticField("assetPath", &GameConfig::assetPath)
        .StaticField("ClientHotFixVersionKey", &GameConfig::ClientHotFixVersionKey)
        .StaticField("ClientHotFixVersion", &GameConfig::ClientHotFixVersion)
        .StaticField("webAddress", &GameConfig::webAddress)
        .StaticField("webAddress_test", &GameConfig::webAddress_test)
        .StaticField("Firstskipnetloading", &GameConfig::Firstskipnetloading)
        .StaticField("AlwaysIPConnection", &GameConfig::AlwaysIPConnection)
        .StaticField("serverNetType", &GameConfig::serverNetType)
        .StaticField("dir", &GameConfig::dir)
        .StaticField("adir", &GameConfig::adir)
        .StaticField("NetWorkCheck", &GameConfig::NetWorkCheck)
        .StaticProperty(
            "loginUrlData", [] { return GameConfig::loginUrlData; },
            [](lua_State* L) {
                // Only the names listed here are looked up. A misspelt key such as "loginURL"
                // raises no error: it is skipped, and loginUrl keeps its default.
                SetRecord(L, GameConfig::loginUrlData, [](lua_State* L, LoginUrlData& d) {
                    ReadField(L, 1, "loginUrl", d.loginUrl);
                    ReadField(L, 1, "urlList", d.urlList);
                });
            })
        .StaticProperty(
            "maintain", [] { return GameConfig::maintain; },
            [](lua_State* L) {
                // The four reads run in order into a record that is not yet visible to the host.
                // If maintainMsg has the wrong type, the three fields read before it are discarded
                // along with the record, and GameConfig::maintain stays as it was.
                SetRecord(L, GameConfig::maintain, [](lua_State* L, Maintain& m) {
                    ReadField(L, 1, "maintainOpen", m.maintainOpen);
                    ReadField(L, 1, "maintainStartTime", m.maintainStartTime);
                    ReadField(L, 1, "maintainEndTime", m.maintainEndTime);
                    ReadField(L, 1, "maintainMsg", m.maintainMsg);
                });
            })
        .StaticField("GtClientId", &GameConfig::GtClientId)
        .StaticProperty("requstUrl", &GameConfig::requstUrl)
        .StaticProperty("GetWebAddress", &GameConfig::GetWebAddress);
}

// Makes the event ids available under their names, then the functions that subscribe to and send
// them, and the queue type. The functions take the event as a plain int, so they do not check that
// an id is one of the listed names.
void RegisterEvents(lua_State* L) {
    // The name list is kept by hand: an enumerator added to GameEventType stays unknown to scripts
    // until it gets an entry here. The string is what scripts use, so it has to match the
    // enumerator's spelling, odd spellings included.
    RegisterEnum<GameEventType>(L, "GameEventType",
                                {{"G_Base", G_Base},
                                 {"G_NetStatus", G_NetStatus},
                                 {"GameCenterLoginSussess", GameCenterLoginSussess},
                                 {"GameCenterLoginFail", GameCenterLoginFail},
                                 {"G_LowMem", G_LowMem},
                                 {"G_EnginePause", G_EnginePause},
                                 {"G_EngineResume", G_EngineResume},
                                 {"G_GameLog", G_GameLog},
                                 {"G_Notice_Call", G_Notice_Call},
                                 {"G_ApplicationPause", G_ApplicationPause},
                                 {"G_ApplicationResume", G_ApplicationResume},
                                 {"G_FBDeepLink", G_FBDeepLink},
                                 {"G_TextureCut", G_TextureCut},
                                 {"Res_UpdateStatus", Res_UpdateStatus},
                                 {"Res_UpdateProgress", Res_UpdateProgress},
                                 {"Res_BeginUpdate", Res_BeginUpdate},
                                 {"Res_EndUpdate", Res_EndUpdate},
                                 {"Res_OverUpdate", Res_OverUpdate},
                                 {"Res_ItemUpdateOver", Res_ItemUpdateOver},
                                 {"Res_DownLoadError", Res_DownLoadError},
                                 {"Res_RecoverDownLoad", Res_RecoverDownLoad},
                                 {"Res_ManualRecoverDownLoad", Res_ManualRecoverDownLoad},
                                 {"Loading_Refresh", Loading_Refresh},
                                 {"TSH_NewMessage", TSH_NewMessage},
                                 {"TSH_LoadingShow", TSH_LoadingShow},
                                 {"Weihu_finish", Weihu_finish},
                                 {"SDKInit_ConfigFailed", SDKInit_ConfigFailed},
                                 {"SDKInit_ConfigSucc", SDKInit_ConfigSucc},
                                 {"SDKInit_SessionExpired", SDKInit_SessionExpired},
                                 {"SDKInit_AccountNotAllow", SDKInit_AccountNotAllow},
                                 {"SDKLogin_AutoLoginSucc", SDKLogin_AutoLoginSucc},
                                 {"SDKLogin_AutoLoginFailed", SDKLogin_AutoLoginFailed},
                                 {"MAX_InterstitialAdLoaded", MAX_InterstitialAdLoaded},
                                 {"MAX_InterstitialLoadFailed", MAX_InterstitialLoadFailed},
                                 {"MAX_InterstitialLoadClose", MAX_InterstitialLoadClose},
                                 {"MAX_RewardedAdLoaded", MAX_RewardedAdLoaded},
                                 {"MAX_RewardedAdLoadFailed", MAX_RewardedAdLoadFailed},
                                 {"MAX_RewardedAdReward", MAX_RewardedAdReward},
                                 {"MAX_RewardedAdClick", MAX_RewardedAdClick},
                                 {"MAX_RewardedAdClose", MAX_RewardedAdClose},
                                 {"MAX_RewardedAdOpenFailed", MAX_RewardedAdOpenFailed},
                                 {"MAX_BannerAdLoaded", MAX_BannerAdLoaded},
                                 {"MAX_BannerAdLoadFailed", MAX_BannerAdLoadFailed},
                                 {"MAX_BannerAdClick", MAX_BannerAdClick},
                                 {"Pinch_EndUpdate", Pinch_EndUpdate},
                                 {"Pinch_DownLoadError", Pinch_DownLoadError},
                                 {"Pinch_ManualRecoverDownLoad", Pinch_ManualRecoverDownLoad},
                                 {"Pinch_OverUpdate", Pinch_OverUpdate},
                                 {"Pinch_RecoverDownLoad", Pinch_RecoverDownLoad},
                                 {"Pinch_UpdateProgress", Pinch_UpdateProgress},
                                 {"Pinch_ItemUpdateOver", Pinch_ItemUpdateOver},
                                 {"Pinch_BeginUpdate", Pinch_BeginUpdate}});

    ClassBuilder<GameEvent>(L, "GameEvent")
        // A Lua function subscribes as a script handler; a host delegate (a callable userdata the host
        // handed out) as a native one. Either way a handler is required.
        .Static(
            "RegisterEvent",
            [](std::string module, int eventtype, std::shared_ptr<ScriptFunction> luafunc) {
                // An empty handler is refused at the moment of subscribing, where the error can
                // point at argument 3 of the script's own call, and not later when the event is
                // sent. The overload for delegates makes the same check.
                if (!luafunc) throw LuaArgError(3, "function expected, got nil");
                GameEvent::RegisterEvent(std::move(module), eventtype, std::move(luafunc));
            },
            [](std::string module, int eventtype, GameEvent::EventDelegate func) {
                if (!func) throw LuaArgError(3, "function expected, got nil");
                GameEvent::RegisterEvent(std::move(module), eventtype, std::move(func));
            })
        // No module (or nil) removes every subscription of every module.
        .Static("RemoveEvent",
                [](std::optional<std::string> module) {
                    // The test is whether a module was passed, not whether its name is empty.
                    // RemoveEvent("") therefore goes to the branch for one module, and only nil or
                    // a missing argument reaches the branch that clears everything.
                    if (module) {
                        GameEvent::RemoveEvent(*module);
                    } else {
                        GameEvent::RemoveEvent();
                    }
                })
        // args: an array of values, or nothing for an empty one.
        .Static("SendEvent", [](int eventtype, const ValueList& args) { GameEvent::SendEvent(eventtype, args); });

    // Elements are any Lua values; host code that reads the queue sees them as Values.
    ClassBuilder<GameQueue>(L, "GameQueue")
        .Constructor<>()
        .Property("Count", &GameQueue::Count)
        .Method("Clear", &GameQueue::Clear)
        .Method("Add", [](GameQueue& q, Value o) { q.Add(std::any(std::move(o))); })
        .Method("Get", [](GameQueue& q) {
            // Get hands over a std::any, kept in a local so that the Value inside it can be moved
            // out below without a copy.
            std::any head = q.Get();
            // The pointer form of any_cast gives null on a type mismatch where the reference form
            // would throw. Elements added through the Lua Add hold a Value, so they take this
            // branch and come back unwrapped.
            if (auto* v = std::any_cast<Value>(&head)) return std::move(*v);
            // An element that host code queued as some other type, an int for example, is wrapped
            // whole and not converted. An empty std::any also ends up here, since the cast above
            // gives null for it.
            return Value::Host(std::move(head));
        });
}

// A manager's handle as its component: the manager classes live above the shell, and the binding
// pushes each one as the most derived class registered with Lua.
Component* ManagerOf(const WeakRef& ref) { return dynamic_cast<Component*>(ref.Get()); }

// Binds the manager, the start component and the loading screen. Managers are handed out through
// ManagerOf, which yields null when the reference gives null or the object is not a Component, so
// scripts have to be ready for nil.
void RegisterBoot(lua_State* L) {
    // A script's handle to the manager stores no pointer: HandleTraits<GameManager> looks the
    // singleton up on each use. A handle taken before the instance is replaced therefore acts on
    // the new one.
    ClassBuilder<GameManager>(L, "GameManager")
        .StaticProperty("Instance", [] { return &GameManager::Instance(); })
        .StaticProperty("gameMarName", [] { return GameManager::gameMarName; })
        .StaticField("sHasInit", &GameManager::sHasInit)
        .Method("Init", &GameManager::Init)
        .Method("InitKVTSDK", &GameManager::InitKVTSDK)
        .Method("StartGame", &GameManager::StartGame)
        .Method("AddOnecComponent",
                [](GameManager& gm, std::string_view typeName) -> Component* {
                    // The manager may have no scene object, so the pointer is tested below before
                    // anything is called on it.
                    SceneObject* host = gm.gameManager();
                    // nil has two meanings here: there is no scene object, or a component of that
                    // type is already on it. A second call with the same name thus returns nil and
                    // not the component added by the first, so a script that needs the component
                    // must keep the first result.
                    if (host == nullptr || host->GetComponent(typeName) != nullptr) return nullptr;
                    return host->AddComponent(typeName);
                })
        .Property("gameManager", &GameManager::gameManager)
        .Property("luaMar", [](const GameManager& gm) { return ManagerOf(gm.luaMar().Ref()); })
        .Property("resMar", [](const GameManager& gm) { return ManagerOf(gm.resMar().Ref()); })
        .Property("uiMar", [](const GameManager& gm) { return ManagerOf(gm.uiMar().Ref()); })
        .Property("netCompt", [](const GameManager& gm) { return ManagerOf(gm.netCompt().Ref()); })
        .Property("GameLog", [](const GameManager& gm) { return ManagerOf(gm.GameLog().Ref()); })
        .Field("MInitLuaTable", &GameManager::MInitLuaTable)
        .Field("MInitGcAction", &GameManager::MInitGcAction)
        .Field("sInitDelegate", &GameManager::sInitDelegate);

    // isDev and NeedHotFix are fields of one component here, separate variables from the statics
    // of the same names on AppConfig. A write through this binding changes the component alone.
    ClassBuilder<MainGame>(L, "MainGame")
        .Base<Component>()
        .Enum<MainGame::NetType>("NetType", {{"net_Test_In", MainGame::net_Test_In}, {"net_Test_Out", MainGame::net_Test_Out}})
        .Field("netType", &MainGame::netType)
        .Field("useLuaABMode", &MainGame::useLuaABMode)
        .Field("useResABMode", &MainGame::useResABMode)
        .Field("isDev", &MainGame::isDev)
        .Field("NeedHotFix", &MainGame::NeedHotFix);

    ClassBuilder<UpdateVersion>(L, "UpdateVersion")
        .Base<Component>()
        .Field("butConfirm", &UpdateVersion::butConfirm)
        .Method("OnBtClick", &UpdateVersion::OnBtClick);

    using LoadingUI = Main_LoadingUI;
    // Scripts pass the constructor arguments by position, with the stage first, then an int, then
    // a float. The same type is what currentState hands out further down.
    ClassBuilder<LoadingUI::ThreeParam>(L, "Main_LoadingUI.ThreeParam")
        .Constructor<LoadingUI::UpdateType, int, float>()
        .Field("type", &LoadingUI::ThreeParam::type)
        .Field("second", &LoadingUI::ThreeParam::second)
        .Field("percent", &LoadingUI::ThreeParam::percent);
    // Instance, dicLoadTime and JUMP_TIME have a getter and no setter, while the widgets and
    // SplashClosed are fields that scripts can assign on the component.
    ClassBuilder<LoadingUI>(L, "Main_LoadingUI")
        .Base<Component>()
        .StaticProperty("Instance", [] { return LoadingUI::Instance(); })
        .StaticProperty("dicLoadTime", [] { return LoadingUI::dicLoadTime(); })
        .StaticProperty("JUMP_TIME", [] { return LoadingUI::JUMP_TIME; })
        .Field("Tips", &LoadingUI::Tips)
        .Field("Laoding", &LoadingUI::Laoding)
        .Field("version", &LoadingUI::version)
        .Field("loadingTip", &LoadingUI::loadingTip)
        .Field("slider", &LoadingUI::slider)
        .Field("progress", &LoadingUI::progress)
        .Field("SplashClosed", &LoadingUI::SplashClosed)
        .Property("currentState", [](const LoadingUI& ui) {
            // The pointer is null when the screen has no current state, and it refers to data the
            // screen owns, so it is not passed on to Lua.
            const LoadingUI::ThreeParam* s = ui.CurrentState();
            // The script gets a copy, or nil when there is no state. The copy stays valid after
            // the screen moves on, and writing to its percent changes nothing on the screen; the
            // state has to be read again to see progress.
            return s ? std::optional<LoadingUI::ThreeParam>(*s) : std::nullopt;
        })
        .Method("UpdateGameState", &LoadingUI::UpdateGameState)
        .Method("CtrLoadingObjActive", &LoadingUI::CtrLoadingObjActive)
        .Method("ReportStep", &LoadingUI::ReportStep);

    // Inited and valueDic are bound as two independent variables, so assigning one from a script
    // does not update the other.
    ClassBuilder<Multiple>(L, "Multiple")
        .Static("InitValueDic", &Multiple::InitValueDic)
        .Static("GetTextByKey", &Multiple::GetTextByKey)
        .StaticField("Inited", &Multiple::Inited)
        .StaticField("valueDic", &Multiple::valueDic);
}

}  // namespace

// The one function here with external linkage. The three helpers sit in an unnamed namespace, so a
// new group of bindings takes effect only once it is called from here.
void RegisterShellLua(lua_State* L) {
    RegisterConfig(L);
    RegisterEvents(L);
    RegisterBoot(L);
}

}  // namespace velora
