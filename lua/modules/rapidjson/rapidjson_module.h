// Entry point of the built-in "rapidjson" Lua library: the host registers it as a built-in module,
// the standalone interpreter loads the same code from rapidjson.so.
#pragma once

struct lua_State;

extern "C" int luaopen_rapidjson(lua_State* L);
