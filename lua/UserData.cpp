#include "lua/UserData.h"

#include "engine/Log.h"
#include "lua/LuaManager.h"
#include "lua/UserDataLua.h"

namespace velora {

std::optional<std::string> IUserDataBridge::CallText(std::string_view name) {
    const LuaFunction fn = table_.GetFunction(name);
    if (fn.IsEmpty()) throw LuaError("no such function " + std::string(name));
    lua_State* L = fn.Ref()->core.CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 3);
    lua_pushcfunction(L, LuaTracebackHandler);
    fn.Push(L);
    table_.Push(L);
    const int status = lua_pcall(L, 1, 1, guard.Top() + 1);
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
    // Strings and numbers are text in Lua's own sense; other results have none.
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (s == nullptr) return std::nullopt;
    return std::string(s, n);
}

std::shared_ptr<IUserData> GetMyData() {
    LuaManager* manager = LuaManager::Instance();
    if (manager == nullptr || manager->GetLuaEnv() == nullptr) return nullptr;
    // From inside a binding call the global is read on the thread that made it.
    lua_State* L = BindState::Of(manager->GetLuaEnv()->State())->Active();
    std::shared_ptr<IUserData> data = GetGlobal<std::shared_ptr<IUserData>>(L, "CSharpGetMyData");
    if (!data) throw LuaError("Util.GetMyData: the global CSharpGetMyData is not set");
    const std::optional<std::string> id = data->GetPlayerId();
    const std::optional<std::string> name = data->GetName();
    Log::Info("id: " + id.value_or("") + "               name: " + name.value_or(""));
    return data;
}

}  // namespace velora
