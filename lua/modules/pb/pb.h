// Entry points of the built-in "pb" library (and its "pb.io" submodule) for hosts that register
// them as preloaded modules. luaopen_pb also preloads "pb.io" when nothing else did.
#pragma once

struct lua_State;

extern "C" int luaopen_pb(lua_State* L);
extern "C" int luaopen_pb_io(lua_State* L);
