/*
 * Boots the process from a component of the first scene. Deserialize reads the scene's switches;
 * Awake lays the command-line overrides on top, publishes the result to GameConfig and AppConfig,
 * and then prepares the texts and the manager host. OnEnable hands the update start to the
 * engine's queue. SetOverrides fills a process-wide slot that Awake reads once, so it has to be
 * called earlier.
 */
#include "shell/MainGame.h"

#include "engine/Application.h"
#include "engine/ui/Button.h"
#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/Fields.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "shell/Main_LoadingUI.h"
#include "shell/Multiple.h"

namespace velora {

namespace {
MainGameOverrides& Overrides() {
    static MainGameOverrides o;
    return o;
}
std::function<void()>& UpdateStart() {
    static std::function<void()> start;
    return start;
}
}  // namespace

void MainGame::SetOverrides(MainGameOverrides overrides) { Overrides() = overrides; }
void MainGame::SetUpdateStart(std::function<void()> start) { UpdateStart() = std::move(start); }

void MainGame::Deserialize(const Fields& fields) {
    // Only 1 selects net_Test_Out; 0, 2 or -1 give net_Test_In, so no unlisted value gets into the
    // enum.
    netType = fields.GetInt("netType", 0) == 1 ? net_Test_Out : net_Test_In;
    useLuaABMode = fields.GetBool("useLuaABMode", false);
    useResABMode = fields.GetBool("useResABMode", false);
    isDev = fields.GetBool("isDev", false);
    NeedHotFix = fields.GetBool("NeedHotFix", false);
}

void MainGame::Awake() {
    const MainGameOverrides& o = Overrides();
    // An empty optional keeps the scene's value, while a set one wins even when it is false: isDev
    // true in the scene with an override of false ends as false.
    if (o.netType) netType = *o.netType == 1 ? net_Test_Out : net_Test_In;
    if (o.useLuaABMode) useLuaABMode = *o.useLuaABMode;
    if (o.useResABMode) useResABMode = *o.useResABMode;
    if (o.isDev) isDev = *o.isDev;
    if (o.NeedHotFix) NeedHotFix = *o.NeedHotFix;

    Application::SetHttpConnectionLimit(100);
    GameConfig::serverNetType = netType;
    AppConfig::LuaBundleMode = useLuaABMode;
    AppConfig::ResBundleMode = useResABMode;
    AppConfig::isDev = isDev;
    AppConfig::NeedHotFix = NeedHotFix;
    Application::SetSleepDisabled(true);
    if (Engine* engine = Engine::Current()) engine->SetTargetFrameRate(AppConfig::GameFrameRate);
    Multiple::InitValueDic();
    // Comes last because the attachers run inside this call and may read the settings published
    // above.
    GameManager::Instance().Init();
}

void MainGame::OnEnable() {
    if (enabledOnce_) return;
    enabledOnce_ = true;
    // On the first frame, once every object of the first scene has woken (the loading screen listens
    // to the pipeline's first stage).
    Engine* engine = Engine::Current();
    if (!engine) {
        if (UpdateStart()) UpdateStart()();
        return;
    }
    engine->Post([] {
        // The slot is read when the task runs, so a start set after OnEnable can still count.
        // Nothing is captured, so the task does not depend on this component being alive.
        if (UpdateStart()) UpdateStart()();
    });
}

void MainGame::OnDestroy() { GameEvent::RemoveEvent("MainGame"); }

void UpdateVersion::Deserialize(const Fields& fields) {
    butConfirm = fields.GetComponentRef<Button>("butConfirm");
}

void UpdateVersion::OnEnable() {
    // Without the flag, each re-enable would add another listener and one click would run
    // OnBtClick several times.
    if (registered_) return;
    registered_ = true;
    if (Button* button = butConfirm.Get()) button->AddListener([this] { OnBtClick(); });
}

void UpdateVersion::OnBtClick() {
    if (!GameConfig::updateUrl.empty()) Application::OpenURL(GameConfig::updateUrl);
    Application::Quit();
}

void RegisterShellComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<MainGame>("MainGame");
    registry.Register<UpdateVersion>("UpdateVersion");
    RegisterLoadingScreen();
}

}  // namespace velora
