// Lua exposure of HTTP: HttpRequest (with TextureRequest, HttpResult and MultipartFormSection) and
// WebRequestManager.
#pragma once

struct lua_State;

namespace velora {

void RegisterHttpLua(lua_State* L);

}  // namespace velora
