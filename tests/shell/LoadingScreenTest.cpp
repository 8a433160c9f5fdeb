// The loading screen on a real engine with the shipped first scene's widgets: the tip that moves on at
// every start, the bar that animates to each step's target and never moves back, the stage events
// that are logged without moving it, and the splash call after three seconds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneLoader.h"
#include "engine/SceneObject.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIComponents.h"
#include "shell/GameEvent.h"
#include "shell/MainGame.h"
#include "shell/Main_LoadingUI.h"

namespace velora {
namespace {

class LoadingScreenTest : public ::testing::Test {
protected:
    LoadingScreenTest() {
        Application::ResetForTests();
        Application::SetDataFolder(VELORA_SOURCE_DIR "/content");  // builtin/Boot.scene, the shipped scene
        Settings::Open();
        GameEvent::RemoveEvent();
        MainGame::SetUpdateStart({});
        RegisterShellComponents();
        RegisterUiComponents();
        Main_LoadingUI::SetCloseSplash([this] { ++splashCalls; });
        Log::SetMainThread();
        logId = Log::Subscribe([this](const LogEntry& e) { log.push_back(e.message); });
        engine = std::make_unique<Engine>(clock);
    }
    ~LoadingScreenTest() override {
        engine.reset();
        Log::Unsubscribe(logId);
        Main_LoadingUI::SetCloseSplash({});
        GameEvent::RemoveEvent();
        Settings::Close();
        Application::ResetForTests();
    }
    // The shipped first scene without its boot component's managers: only the screen matters here.
    Main_LoadingUI& Start() {
        EXPECT_TRUE(SceneLoader::LoadScene("Boot"));
        Main_LoadingUI* ui = Main_LoadingUI::Instance();
        EXPECT_NE(ui, nullptr);
        return *ui;
    }
    void Frames(int n, double seconds = 1.0 / 30) {
        for (int i = 0; i < n; ++i) {
            clock->Advance(seconds);
            engine->Step();
        }
    }
    float Bar(Main_LoadingUI& ui) { return ui.slider.Get()->Value(); }
    bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
    std::vector<std::string> log;
    int logId = 0;
    int splashCalls = 0;
};

TEST_F(LoadingScreenTest, EachStartShowsTheNextTipAndTheNinthWrapsToTheFirst) {
    Settings::SetInt("LoadingTip", 8);
    Main_LoadingUI& ui = Start();
    EXPECT_EQ(ui.loadingTip.Get()->GetText(), ui.Tips[8]);
    EXPECT_EQ(Settings::GetInt("LoadingTip"), 9);
    EXPECT_EQ(ui.version.Get()->GetText(), "AppVersion: " + Application::Version());
    ASSERT_TRUE(SceneLoader::LoadScene("Boot"));  // the next start
    EXPECT_EQ(Main_LoadingUI::Instance()->loadingTip.Get()->GetText(), ui.Tips[0]);
    EXPECT_EQ(Settings::GetInt("LoadingTip"), 1);
}

TEST_F(LoadingScreenTest, TheBarAnimatesToEachTargetAndNeverMovesBack) {
    Main_LoadingUI& ui = Start();
    ASSERT_NE(ui.CurrentState(), nullptr);
    EXPECT_EQ(ui.CurrentState()->type, ResUpdateManagerTypes::Hotfix);  // begun when first enabled
    Frames(30);
    const float oneSecond = Bar(ui);
    EXPECT_GT(oneSecond, 0.0f);
    EXPECT_LT(oneSecond, 0.55f);  // 20 seconds to 0.55
    ui.ReportStep(ResUpdateManagerTypes::CdnConfig);
    EXPECT_FLOAT_EQ(Bar(ui), 0.55f);  // jumps to the shown step's target first
    Frames(4 * 30);
    EXPECT_FLOAT_EQ(Bar(ui), 0.88f);
    ui.UpdateGameState({Value(static_cast<int>(ResUpdateManagerTypes::Hotfix))});
    Frames(30);
    EXPECT_FLOAT_EQ(Bar(ui), 0.88f);  // a lower target: the step changes, the bar does not
    EXPECT_EQ(ui.CurrentState()->type, ResUpdateManagerTypes::Hotfix);
}

TEST_F(LoadingScreenTest, PipelineStagesAreLoggedWithoutMovingTheBarAndTheSplashClosesOnceAfterThreeSeconds) {
    Main_LoadingUI& ui = Start();
    Frames(3);
    const float before = Bar(ui);
    ui.CtrLoadingObjActive(false);  // hidden: no step begins
    for (int stage = ResUpdateManagerTypes::loadFiles; stage <= ResUpdateManagerTypes::loadingWait; ++stage)
        GameEvent::SendEvent(Res_UpdateStatus, {Value(stage)});
    for (const char* name : {"loadFiles", "extractFiles", "checkUpdate", "downLoad", "loadSucess", "loadingWait"})
        EXPECT_TRUE(Logged(std::string("UpdateGameState                ") + name)) << name;
    EXPECT_FLOAT_EQ(Bar(ui), before);
    EXPECT_EQ(ui.CurrentState()->type, ResUpdateManagerTypes::Hotfix);
    ui.CtrLoadingObjActive(true);

    EXPECT_EQ(splashCalls, 0);
    Frames(100);  // past three seconds of real time
    EXPECT_EQ(splashCalls, 1);
    EXPECT_TRUE(ui.SplashClosed);
    EXPECT_TRUE(Logged("################################################CloseSplashView  "));
    Frames(10);
    EXPECT_EQ(splashCalls, 1);
}

}  // namespace
}  // namespace velora
