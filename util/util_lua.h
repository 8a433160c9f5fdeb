// Lua exposure of the utilities: Util, GameHelpUtil, and DateTime/DateTimeKind for the time helpers.
#pragma once

struct lua_State;

namespace velora {

void RegisterUtilLua(lua_State* L);

}  // namespace velora
