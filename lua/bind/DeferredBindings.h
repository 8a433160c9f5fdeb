// Bindings registered on first need instead of when the state is made.
//
// Building every class table of every subsystem costs a few milliseconds and most of the start-up's
// Lua heap, while a short script touches a handful of them. DeferBindings leaves the state without
// them and registers them all the first time anything could see that they are missing:
//   - a read of a global that is not there (the global table's __index), pairs(_G) (__pairs),
//     and rawget, next, getmetatable, setmetatable (and the debug library's two) on the global table;
//   - a host object pushed to Lua, a class looked up by the binding layer, LuaNameExists.
// The bindings are registered into a table of their own and then joined to the globals: a global
// the scripts set in the meantime keeps the scripts' value, as it would have replaced the binding.
#pragma once

struct lua_State;

namespace velora {

using BindingsLoader = void (*)(lua_State* L);

// Makes `load` the state's pending bindings. It must not throw, nor raise Lua errors: each
// registration it runs reports its own failure.
void DeferBindings(lua_State* L, BindingsLoader load);
// Registers the pending bindings of this state now, if it has any.
void EnsureBindings(lua_State* L);

}  // namespace velora
