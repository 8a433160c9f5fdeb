// How an IUserData crosses to and from Lua: a Lua table handed to the host becomes an IUserDataBridge
// over it, and a bridge goes back to Lua as its own table; other implementations cross as host
// objects of class IUserData. Every file that converts a std::shared_ptr<IUserData> includes this
// header (the specialisation must be seen before any use).
#pragma once

#include <memory>

#include "lua/UserData.h"
#include "lua/bind/LuaBind.h"

namespace velora {

template <>
struct LuaStack<std::shared_ptr<IUserData>> {
    static void Push(lua_State* L, const std::shared_ptr<IUserData>& data) {
        if (auto* bridge = dynamic_cast<IUserDataBridge*>(data.get())) {
            bridge->Table().Push(L);
        } else {
            PushHostShared(L, data);
        }
    }
    static std::shared_ptr<IUserData> Get(lua_State* L, int idx) {
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return nullptr;
            case LUA_TTABLE: return IUserDataBridge::Create(LuaTable(L, idx));
            default:
                if (ToHostBox(L, idx) != nullptr) return ResolveHostShared<IUserData>(L, idx);
                throw LuaArgError(idx, ExpectedMessage(L, idx, "IUserData (a table)"));
        }
    }
    static int Match(lua_State* L, int idx) {
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return 1;
            case LUA_TTABLE: return 3;
            default: return MatchHost<IUserData>(L, idx);
        }
    }
};

}  // namespace velora
