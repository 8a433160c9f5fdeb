// Lua exposure of the UI framework's components.
#pragma once

struct lua_State;

namespace velora {

void RegisterUiFrameworkLua(lua_State* L);

}  // namespace velora
