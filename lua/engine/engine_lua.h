// Lua exposure of the engine layer: value types (Vec2, Vec3, Quat, Rect), scene objects, components and
// placement, time, platform, screen, reachability, settings, the log stream and scene loading.
#pragma once

struct lua_State;

namespace velora {

void RegisterEngineLua(lua_State* L);

}  // namespace velora
