#include "lua/bind/DeferredBindings.h"

#include <atomic>

#include "lua/bind/LuaStack.h"

namespace velora {
namespace {

// Registry keys: the loader (light userdata, present while pending) and the global table's
// metatable that stands in for the bindings.
char kLoaderKey;
char kStandInKey;

// States with bindings still pending: when none, EnsureBindings costs one load of this counter.
std::atomic<int> gPendingStates{0};

// The library functions that can see past the stand-in metatable: (table, function name).
constexpr const char* kGuarded[][2] = {
    {nullptr, "rawget"}, {nullptr, "next"}, {nullptr, "getmetatable"}, {nullptr, "setmetatable"},
    {"debug", "getmetatable"}, {"debug", "setmetatable"},
};

bool IsGlobalTable(lua_State* L, int idx) {
    lua_pushglobaltable(L);
    const bool same = lua_rawequal(L, idx, -1) != 0;
    lua_pop(L, 1);
    return same;
}

// A guarded library function: registers the bindings when its first argument is the global table,
// then calls the original (upvalue 1) with the same arguments.
int Guarded(lua_State* L) {
    if (lua_gettop(L) >= 1 && IsGlobalTable(L, 1)) EnsureBindings(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// __index of the global table while bindings are pending (table, key).
int StandInIndex(lua_State* L) {
    EnsureBindings(L);
    lua_settop(L, 2);
    lua_rawget(L, 1);
    return 1;
}

// __pairs of the global table while bindings are pending: pairs(_G) after registering them.
int StandInPairs(lua_State* L) {
    EnsureBindings(L);
    lua_pushvalue(L, lua_upvalueindex(1));  // the original next
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// Pushes the table holding a guarded function (the globals or a library) and the function there,
// or two nils.
bool PushGuarded(lua_State* L, const char* table, const char* name) {
    lua_pushglobaltable(L);
    if (table != nullptr && lua_getfield(L, -1, table) != LUA_TTABLE) {
        lua_pop(L, 2);
        lua_pushnil(L);
        lua_pushnil(L);
        return false;
    }
    if (table != nullptr) lua_remove(L, -2);
    return lua_getfield(L, -1, name) == LUA_TFUNCTION;
}

void InstallStandIn(lua_State* L) {
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, StandInIndex);
    lua_setfield(L, -2, "__index");
    lua_getglobal(L, "next");
    lua_pushcclosure(L, StandInPairs, 1);
    lua_setfield(L, -2, "__pairs");
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kStandInKey);
    lua_pushglobaltable(L);
    lua_insert(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    for (const auto& [table, name] : kGuarded) {
        if (PushGuarded(L, table, name)) {
            lua_pushcclosure(L, Guarded, 1);
            lua_setfield(L, -2, name);
            lua_pop(L, 1);
        } else {
            lua_pop(L, 2);
        }
    }
}

// Takes the stand-in away: the global table's metatable, and the guards still in place.
void RemoveStandIn(lua_State* L) {
    lua_pushglobaltable(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kStandInKey);
    if (lua_getmetatable(L, -2)) {
        if (lua_rawequal(L, -1, -2)) {
            lua_pushnil(L);
            lua_setmetatable(L, -4);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kStandInKey);
    for (const auto& [table, name] : kGuarded) {
        if (PushGuarded(L, table, name) && lua_tocfunction(L, -1) == Guarded) {
            lua_getupvalue(L, -1, 1);
            lua_setfield(L, -3, name);
        }
        lua_pop(L, 2);
    }
}

}  // namespace

void DeferBindings(lua_State* L, BindingsLoader load) {
    LuaStackGuard guard(L);
    LuaCheckStack(L, 6);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kLoaderKey) == LUA_TNIL) {
        gPendingStates.fetch_add(1, std::memory_order_relaxed);
        InstallStandIn(L);
    }
    lua_pop(L, 1);
    lua_pushlightuserdata(L, reinterpret_cast<void*>(load));
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLoaderKey);
}

void EnsureBindings(lua_State* L) {
    if (gPendingStates.load(std::memory_order_relaxed) == 0) return;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kLoaderKey) != LUA_TLIGHTUSERDATA) {
        lua_pop(L, 1);
        return;
    }
    const auto load = reinterpret_cast<BindingsLoader>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    LuaStackGuard guard(L);
    LuaCheckStack(L, 8);
    // No longer pending before anything runs: whatever the registrations do cannot come back here.
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kLoaderKey);
    gPendingStates.fetch_sub(1, std::memory_order_relaxed);
    RemoveStandIn(L);

    // The registrations see a fresh global table that reads through to the real one.
    lua_pushglobaltable(L);
    const int globals = lua_gettop(L);
    lua_newtable(L);
    const int staged = lua_gettop(L);
    lua_createtable(L, 0, 1);
    lua_pushvalue(L, globals);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, staged);
    lua_pushvalue(L, staged);
    lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    // Everything made here lives as long as the state: collection cycles would find nothing to free.
    const bool collecting = lua_gc(L, LUA_GCISRUNNING) != 0;
    if (collecting) lua_gc(L, LUA_GCSTOP);
    load(L);
    lua_pushvalue(L, globals);
    lua_rawseti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    if (collecting) lua_gc(L, LUA_GCRESTART);

    // Joined to the globals; a name the scripts have set since keeps their value.
    lua_pushnil(L);
    while (lua_next(L, staged) != 0) {
        lua_pushvalue(L, -2);
        if (lua_rawget(L, globals) == LUA_TNIL) {
            lua_pop(L, 1);
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, globals);
        } else {
            lua_pop(L, 2);
        }
    }
}

}  // namespace velora
