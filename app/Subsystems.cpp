// The one place that knows every subsystem: registers their component types, manager slots and Lua
// bindings.
#include "app/Host.h"

#include "assets/assets_lua.h"
#include "engine/AssetTypes.h"
#include "engine/ui/UIComponents.h"
#include "lua/LuaManager.h"
#include "lua/engine/engine_lua.h"
#include "net/NetComponent.h"
#include "net/net_lua.h"
#include "shell/MainGame.h"
#include "shell/shell_lua.h"
#include "ui/FrameAnimation.h"
#include "ui/LoopScrollPool.h"
#include "ui/InputFieldEx.h"
#include "ui/SafeAreaView.h"
#include "ui/VisualEffects.h"
#include "ui/SnapScrolling.h"
#include "ui/ui_lua.h"
#include "update/update_lua.h"
#include "util/util_lua.h"

namespace velora {

void RegisterSubsystems() {
    RegisterEngineAssetTypes();
    RegisterUiComponents();
    RegisterShellComponents();
    RegisterLuaHost();
    RegisterNetComponents();
    RegisterSafeAreaComponents();
    RegisterLoopScrollComponents();
    RegisterSnapScrollingComponents();
    RegisterFrameAnimationComponents();
    RegisterVisualEffectComponents();
    RegisterInputFieldComponents();
    SetNetLuaStateProvider([]() -> lua_State* {
        LuaManager* manager = LuaManager::Instance();
        return manager && manager->GetLuaEnv() ? manager->GetLuaEnv()->State() : nullptr;
    });

    LuaManager::ClearBindings();
    LuaManager::AddBindings(RegisterEngineLua);
    LuaManager::AddBindings(RegisterShellLua);
    LuaManager::AddBindings(RegisterUtilLua);
    LuaManager::AddBindings(RegisterUpdateLua);
    LuaManager::AddBindings(RegisterAssetsLua);
    LuaManager::AddBindings(RegisterNetLua);
    LuaManager::AddBindings(RegisterUiFrameworkLua);
}

}  // namespace velora
