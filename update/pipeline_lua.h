// Lua exposure of the update pipeline (ResUpdateManager).
#pragma once

struct lua_State;

namespace velora {

void RegisterPipelineLua(lua_State* L);

}  // namespace velora
