// Lua exposure of the device bridge: the facade DeviceUtil (its implementations stay hidden), the
// callback receiver DeviceInteract with its result codes, the desktop file dialogs and picture chooser
// (Util.ReadWinTexture), and the native layer's substitute (NativeBridge) with the copy buffer.
#pragma once

#include "device/DeviceUtil.h"
#include "lua/bind/HandleTraits.h"

struct lua_State;

namespace velora {

// The facade lives for the process; a userdata a test outlived by a reset reads as destroyed.
template <>
struct HandleTraits<DeviceUtil> {
    using Handle = DeviceUtil*;
    static DeviceUtil* Resolve(DeviceUtil* p) { return p != nullptr && p == DeviceUtil::Existing() ? p : nullptr; }
    static DeviceUtil* Make(DeviceUtil* p) { return p; }
};

void RegisterDeviceLua(lua_State* L);

}  // namespace velora
