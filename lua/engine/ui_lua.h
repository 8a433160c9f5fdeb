// Lua exposure of the engine's UI layer: canvases, rects' widgets, text, buttons, sliders, layout
// groups, the event system with its input injection, tweens and screen pictures.
#pragma once

struct lua_State;

namespace velora {

void RegisterUiLua(lua_State* L);

}  // namespace velora
