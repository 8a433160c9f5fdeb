// The one place that knows every subsystem: registers their component types, manager slots and Lua
// bindings.
#include "app/Host.h"

#include "assets/MoudleManager.h"
#include "assets/assets_lua.h"
#include "device/DeviceInteract.h"
#include "device/DeviceUtil.h"
#include "device/device_lua.h"
#include "engine/AssetTypes.h"
#include "engine/Config.h"
#include "engine/ui/UIComponents.h"
#include "engine/ui/UIRenderer.h"
#include "http/WebRequestManager.h"
#include "http/http_lua.h"
#include "lua/LuaManager.h"
#include "lua/engine/engine_lua.h"
#include "net/NetComponent.h"
#include "net/NetPacketHeader.h"
#include "net/NetWorkCheckMgr.h"
#include "net/net_lua.h"
#include "shell/MainGame.h"
#include "shell/Main_LoadingUI.h"
#include "shell/shell_lua.h"
#include "ui/CSUIManager.h"
#include "ui/FrameAnimation.h"
#include "ui/LoopScrollPool.h"
#include "ui/InputFieldEx.h"
#include "ui/NetWorkError.h"
#include "ui/SafeAreaView.h"
#include "ui/VisualEffects.h"
#include "ui/SnapScrolling.h"
#include "ui/SysPrompt.h"
#include "ui/ui_lua.h"
#include "update/ResUpdateManager.h"
#include "update/pipeline_lua.h"
#include "update/update_lua.h"
#include "util/GameHelpUtil.h"
#include "util/TextureUtility.h"
#include "util/util_lua.h"

namespace velora {

// Most hooks set here are captureless lambdas or plain function pointers, so the libraries below
// receive operations without including the classes that carry them out. The lambdas look their
// singleton up when called, so it need not exist yet when this function runs.
void RegisterSubsystems() {
    RegisterEngineAssetTypes();
    RegisterUiComponents();
    RegisterShellComponents();
    RegisterLuaHost();
    RegisterNetComponents();
    RegisterNetWorkCheckMgr();
    RegisterResUpdateManager();
    // Both operations are static members, so the two addresses are enough and no module manager
    // object has to be kept alive.
    GameHelpUtil::SetModuleOperations(&MoudleManager::LoadIntoMoudle, &MoudleManager::BackToLobby);
    // The configuration is loaded by now; every packet the host sends is signed with this key (without
    // one configured there is no game server to talk to).
    if (Config::Find("packetKey")) NetPacketHeader::LoadPacketKey();
    RegisterDeviceComponents();
    // The instance is fetched when the splash is closed, not while registering.
    Main_LoadingUI::SetCloseSplash([] { DeviceUtil::Instance().CloseSplashView(); });
    RegisterUiFramework();
    RegisterSafeAreaComponents();
    RegisterLoopScrollComponents();
    RegisterSnapScrollingComponents();
    RegisterFrameAnimationComponents();
    RegisterVisualEffectComponents();
    RegisterInputFieldComponents();
    // The argument order changes on the way: the dialog takes the callback straight after the
    // text. Without a UI manager nothing is shown and retry is not called from here.
    NetWorkCheckMgr::SetMessageDialog(
        [](const std::string& text, const std::string& title, const std::string& button, std::function<void()> retry) {
            if (CSUIManager* ui = CSUIManager::Instance()) ui->OpenOKDialog(text, retry, title, button, "");
        });
    // Designated initialisers have to follow the order in which the struct declares its members.
    ResUpdateManager::SetDialogs({
        .ShowNetWorkError = &NetWorkError::ShowNetWorkError,
        .HideSysPrompt = &SysPrompt::HideSysPrompt,
        .OpenConfirCancleDialog =
            [](const std::string& text, std::function<void()> ok, std::function<void()> cancel) {
                // With no UI manager neither ok nor cancel is called from here.
                if (CSUIManager* ui = CSUIManager::Instance()) ui->OpenConfirCancleDialog(text, ok, cancel, "", "", "");
            },
    });
    RegisterHttpComponents();
    // Screenshots run as tasks of the web request manager and read a freshly drawn screen.
    TextureUtility::SetTaskHost([]() -> Component* { return WebRequestManager::Instance(); });
    TextureUtility::SetScreenRenderer(&RenderScreen);
    // The state is looked up anew on each call instead of being stored, so a Lua environment
    // replaced later leaves no stale pointer behind. The result is null while there is no manager
    // or it has no environment.
    SetNetLuaStateProvider([]() -> lua_State* {
        LuaManager* manager = LuaManager::Instance();
        return manager && manager->GetLuaEnv() ? manager->GetLuaEnv()->State() : nullptr;
    });

    // Starting from an empty list keeps a second call of this function from adding the same
    // bindings twice.
    LuaManager::ClearBindings();
    LuaManager::AddBindings(RegisterEngineLua);
    LuaManager::AddBindings(RegisterShellLua);
    LuaManager::AddBindings(RegisterUtilLua);
    LuaManager::AddBindings(RegisterUpdateLua);
    LuaManager::AddBindings(RegisterPipelineLua);
    LuaManager::AddBindings(RegisterAssetsLua);
    LuaManager::AddBindings(RegisterNetLua);
    LuaManager::AddBindings(RegisterHttpLua);
    LuaManager::AddBindings(RegisterDeviceLua);
    LuaManager::AddBindings(RegisterUiFrameworkLua);
}

}  // namespace velora
