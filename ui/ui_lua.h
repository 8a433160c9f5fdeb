// Lua exposure of the UI framework: CSUIManager with UIInfo, the dialog records MsgData and MsgData_M,
// and the system dialogs MessageDialog, ForcedUpdating, WeiHuDialog, SysPrompt and NetWorkError.
#pragma once

struct lua_State;

namespace velora {

void RegisterUiFrameworkLua(lua_State* L);

}  // namespace velora
