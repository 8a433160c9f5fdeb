// The Lua-bound component, the user-data bridge and the log forwarder as the scripts see them:
//   LuaComponent.AddLuaComponent(go, "ui/login/LoginView"), LuaComponent.GetLuaComponents(go, name),
//   self.cshap:CallLuaFunction("OnClick", {...}), Util.GetMyData(),
//   GameManager.Instance.GameLog.errorLog[1].condition, GameManager.Instance.GameLog:ClearLog().
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/SceneObject.h"
#include "lua/GameLog.h"
#include "lua/LuaComponent.h"
#include "lua/UserDataLua.h"
#include "lua/bind/LuaBind.h"
#include "util/Util.h"

namespace velora {

namespace {

// A scene object argument that may be missing: nil and an object already destroyed read as none,
// so the lookups answer nothing for them instead of raising.
struct MaybeObject {
    SceneObject* object = nullptr;
};

}  // namespace

template <>
struct LuaStack<MaybeObject> {
    static MaybeObject Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx) || IsDestroyedHostObject(L, idx)) return {};
        return {ResolveHost<SceneObject>(L, idx, true)};
    }
    static int Match(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return 1;
        return MatchHost<SceneObject>(L, idx);
    }
};

void RegisterLuaComponentLua(lua_State* L) {
    ClassBuilder<LuaComponent>(L, "LuaComponent")
        .Base<Component>()
        .Static(
            "GetLuaComponent", [](MaybeObject o) { return LuaComponent::GetLuaComponent(o.object); },
            [](MaybeObject o, std::string_view name) { return LuaComponent::GetLuaComponent(o.object, name); })
        .Static("GetLuaComponents",
                [](MaybeObject o, std::string_view name) { return LuaComponent::GetLuaComponents(o.object, name); })
        .Static("AddLuaComponent",
                [](MaybeObject o, const std::string& luaFile) {
                    if (o.object == nullptr) throw LuaArgError(1, "a live SceneObject expected");
                    return LuaComponent::AddLuaComponent(*o.object, luaFile);
                })
        .Static("RemoveLuaComponent",
                [](MaybeObject o, std::string_view name) { LuaComponent::RemoveLuaComponent(o.object, name); })
        .Static("NormalizeName", &LuaComponent::NormalizeName)
        .Method("CallLuaFunction",
                [](LuaComponent& c, std::string_view funcName, const ValueList& args) {
                    c.CallLuaFunction(funcName, args);
                })
        .Method("CallLuaMethod", [](LuaComponent&, std::string_view, const ValueList&) {})
        .Field("m_LuaScriptFile", &LuaComponent::m_LuaScriptFile)
        .Field("m_LuaScriptFileInner", &LuaComponent::m_LuaScriptFileInner)
        .Property("m_gameObj", [](const LuaComponent& c) { return c.m_gameObj.Get(); })
        .Property("LuaModule", [](const LuaComponent& c) { return c.LuaModule; });

    ClassBuilder<IUserData>(L, "IUserData")
        .Method("GetPlayerId", &IUserData::GetPlayerId)
        .Method("GetName", &IUserData::GetName);
    ClassBuilder<IUserDataBridge>(L, "IUserDataBridge").Base<IUserData>();

    // Lives with the utilities; added here because util/ sits below the Lua host.
    ClassBuilder<Util>(L, "Util").Static("GetMyData", &GetMyData);

    ClassBuilder<GameLogData>(L, "GameLogData")
        .Factory([](std::optional<std::string> condition, std::optional<std::string> stacktrace,
                    std::optional<LogLevel> type) {
            return GameLogData{condition.value_or(""), stacktrace.value_or(""), type.value_or(LogLevel::Error)};
        })
        .Field("condition", &GameLogData::condition)
        .Field("stacktrace", &GameLogData::stacktrace)
        .Field("type", &GameLogData::type);

    ClassBuilder<GameLog>(L, "GameLog")
        .Base<Component>()
        .Property("errorLog", [](const GameLog& g) -> const std::vector<GameLogData>& { return g.errorLog; })
        .Method("ClearLog", &GameLog::ClearLog);
}

}  // namespace velora
