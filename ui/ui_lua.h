// Lua exposure of the UI framework: CSUIManager with UIInfo, the dialog records MsgData and MsgData_M,
// the system dialogs MessageDialog, ForcedUpdating, WeiHuDialog, SysPrompt and NetWorkError, and the
// content components (safe-area layout, recycling list and pool, snap scrolling, frame animations).
#pragma once

struct lua_State;

namespace velora {

void RegisterUiFrameworkLua(lua_State* L);

}  // namespace velora
