/*
 * Builds the error texts raised for a failed binding call and destroys bound callables when Lua
 * collects them. The Push functions leave one message on the stack for the bridge's later
 * lua_error, while the Throw functions run inside the binding body and land in the bridge's catch
 * blocks. Binding names come from upvalue 2 of the running closure, so the messages that use them
 * must be built while that closure runs.
 */
#include "lua/bind/LuaBridge.h"

namespace velora {

namespace {

char gBoundMetaKey;  // registry key (by address) of the metatable of bound callables

// The Lua name of the running binding (upvalue 2 of every bound closure).
const char* BindingName(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(2));
    return name != nullptr ? name : "?";
}

// Clearing destroy before calling it makes a second run on the same userdata a no-op. The header
// is the first member of LuaBound, so its address is also that of the whole object.
int BoundGc(lua_State* L) {
    auto* header = static_cast<LuaBoundHeader*>(lua_touserdata(L, 1));
    if (header != nullptr && header->destroy != nullptr) {
        auto destroy = header->destroy;
        header->destroy = nullptr;
        destroy(header);
    }
    return 0;
}

}  // namespace

// The messages below are pushed from the bridge's catch blocks with C API calls only (no C++
// temporaries that a failing allocation could strand).

void PushArgErrorMessage(lua_State* L, int argOffset, const LuaArgError& e) {
    luaL_where(L, 1);
    // For a method argOffset is 1, so a bad value at stack index 2 is reported as argument #1.
    lua_pushfstring(L, "bad argument #%d to '%s' (%s)", e.Index() - argOffset, BindingName(L), e.what());
    lua_concat(L, 2);
}

void PushSelfErrorMessage(lua_State* L, const char* what) {
    luaL_where(L, 1);
    lua_pushfstring(L, "bad self to '%s' (%s)", BindingName(L), what);
    lua_concat(L, 2);
}

void PushCallErrorMessage(lua_State* L, const char* what) {
    luaL_where(L, 1);
    lua_pushfstring(L, "%s: %s", BindingName(L), what);
    lua_concat(L, 2);
}

void PushPlainErrorMessage(lua_State* L, const char* what) {
    luaL_where(L, 1);
    lua_pushstring(L, what);
    lua_concat(L, 2);
}

int RaiseStackImbalance(lua_State* L, int expected, int actual) {
    return luaL_error(L, "%s: Lua stack unbalanced after the call (height %d, expected %d)", BindingName(L), actual,
                      expected);
}

void ThrowBadSelf(lua_State* L, const ClassInfo* want) { throw LuaSelfError(ExpectedMessage(L, 1, want->Name())); }

void ThrowArity(int most, int given) {
    throw LuaCallError("expects at most " + std::to_string(most) + " argument" + (most == 1 ? "" : "s") + ", got " +
                       std::to_string(given));
}

void ThrowNoOverload(lua_State* L, const ClassInfo* self) {
    int first = 1;
    if (self != nullptr) {
        // Self is checked first so that a wrong object is reported as bad self, not as a mismatch
        // of argument types.
        HostBox* box = ToHostBox(L, 1);
        if (box == nullptr || !IsSubclass(box->cls, self)) ThrowBadSelf(L, self);
        first = 2;
    }
    std::string types;
    for (int i = first, top = lua_gettop(L); i <= top; ++i) {
        if (!types.empty()) types += ", ";
        types += LuaTypeName(L, i);
    }
    throw LuaCallError("no overload takes (" + types + ")");
}

void PushBoundMetatable(lua_State* L) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &gBoundMetaKey) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, BoundGc);
    lua_setfield(L, -2, "__gc");
    lua_pushliteral(L, "host function");
    lua_setfield(L, -2, "__metatable");
    // lua_rawsetp pops this copy, which leaves the table on top for the caller's lua_setmetatable.
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &gBoundMetaKey);
}

}  // namespace velora
