// The engine, shell and util classes driven from Lua the way content scripts drive them. Each script
// in tests/lua/scripts registers cases with test(name, fn); every case runs on a fresh engine (manual
// clock) and fresh host records, in one Lua environment per script. Teardown checks that the stack is
// balanced and that no registry reference outlived the host objects holding it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets_lua.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Reachability.h"
#include "engine/Screen.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/engine_lua.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "engine/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UIComponents.h"
#include "shell/MainGame.h"
#include "shell/Multiple.h"
#include "shell/shell_lua.h"
#include "support/CheckedLuaEnv.h"
#include "support/TempFolder.h"
#include "support/lua_cases.h"
#include "util/DateTime.h"
#include "assets/assets_lua.h"
#include "ui/FrameAnimation.h"
#include "ui/LoopScrollPool.h"
#include "ui/InputFieldEx.h"
#include "ui/SafeAreaView.h"
#include "ui/VisualEffects.h"
#include "ui/SnapScrolling.h"
#include "ui/ui_lua.h"
#include "util/util_lua.h"

namespace velora {
namespace {

// 2024-03-10 12:00:00 UTC in a zone two hours ahead of UTC.
constexpr std::int64_t kNowUnixSeconds = 1710072000;

class LuaExposeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        logId_ = Log::Subscribe([this](const LogEntry& e) { log_.push_back(LevelName(e.level) + ": " + e.message); });
        dir_.Write("app/builtin/Scenes/LuaLevel.scene",
                   R"({"name":"LuaLevel","children":[{"name":"LevelRoot","children":[{"name":"Spawn"}]}]})");
        ResetHost();
        RegisterEngineLua(L);
        RegisterShellLua(L);
        RegisterUtilLua(L);
        RegisterAssetsLua(L);
        RegisterUiFrameworkLua(L);
        RegisterHelpers();
        test::InstallLuaCaseHarness(env_.Env());
        env_.Mark();
        ASSERT_EQ(lua_gettop(L), 0);
    }

    void TearDown() override {
        ReleaseHost();
        env_.Close();
        Log::Unsubscribe(logId_);
        Application::ResetForTests();
        Reachability::SetOverride(std::nullopt);
        TimeSource::SetZone(nullptr);
        TimeSource::SetClock({});
    }

    static std::string LevelName(LogLevel level) {
        switch (level) {
            case LogLevel::Error: return "Error";
            case LogLevel::Assert: return "Assert";
            case LogLevel::Warning: return "Warning";
            case LogLevel::Log: return "Log";
            default: return "Exception";
        }
    }

    // A fresh engine and fresh host records: what one case may change is gone before the next.
    void ResetHost() {
        ReleaseHost();
        Application::ResetForTests();
        Application::SetDataFolder((dir_ / "app").string());
        Application::SetPersistentDataFolder((dir_ / "data").string());
        Application::SetOpenURLHandler([this](const std::string& url) { openedUrls_.push_back(url); });
        openedUrls_.clear();
        AppConfig::ResetForTests();
        GameConfig::ResetForTests();
        Multiple::ResetForTests();
        MainGame::SetOverrides({});
        MainGame::SetUpdateStart({});
        GameManager::sHasInit = false;
        Screen::ResetForTests();
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        Settings::Close();
        Settings::DeleteAll();
        TimeSource::SetZone(std::make_shared<FixedOffsetZone>(2 * 3600));
        TimeSource::SetClock([] { return kNowUnixSeconds * 1'000'000; });
        RegisterShellComponents();
        RegisterUiComponents();
        RegisterSafeAreaComponents();
        RegisterLoopScrollComponents();
    RegisterSnapScrollingComponents();
    RegisterFrameAnimationComponents();
        RegisterVisualEffectComponents();
        RegisterInputFieldComponents();
        Font::SetDefaultFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        ScreenBuffer::ResetForTests();
        clock_ = std::make_shared<ManualClock>();
        engine_ = std::make_unique<Engine>(clock_);
        log_.clear();
    }

    // Host holders of Lua values (event subscriptions, manager slots, listeners on scene objects) let
    // go; the engine goes last so that components can still reach Lua while they are destroyed.
    void ReleaseHost() {
        GameEvent::RemoveEvent();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        GameConfig::ResetForTests();
        TweenRunner::KillAll();
        EventSystem::ClearQueue();
        engine_.reset();
    }

    // Test-only globals: frames on the manual clock and what the host did on the script's behalf.
    void RegisterHelpers() {
        RegisterFunction(L, "Frame", [this](std::optional<int> count, std::optional<double> seconds) {
            for (int i = 0; i < count.value_or(1); ++i) {
                clock_->Advance(seconds.value_or(1.0 / 30));
                engine_->Step();
            }
        });
        RegisterFunction(L, "SetScreen", [](int width, int height) { Screen::SetResolution(width, height); });
        RegisterFunction(L, "TakeLog", [this] { return std::exchange(log_, {}); });
        RegisterFunction(L, "OpenedUrls", [this] { return openedUrls_; });
        RegisterFunction(L, "QuitRequested", [] { return Application::QuitRequested(); });
        SetGlobal(L, "TEST_DIR", dir_.Path());
    }

    ValueList Run(const std::string& code, const std::string& chunk = "=test") { return env_->RunString(code, chunk); }

    // Loads the script and runs each of its cases on a fresh host.
    void RunScript(const std::string& file) {
        test::RunLuaCaseScript(env_.Env(), std::string(VELORA_LUA_SCRIPTS) + "/" + file, file, [this] { ResetHost(); });
    }

    test::TempFolder dir_{"luaexpose"};
    std::shared_ptr<ManualClock> clock_;
    std::unique_ptr<Engine> engine_;
    test::CheckedLuaEnv env_;
    lua_State* L = env_.L;
    int logId_ = 0;
    std::vector<std::string> log_;
    std::vector<std::string> openedUrls_;
};

TEST_F(LuaExposeTest, EngineScriptDrivesSceneObjectsTimePlatformSettingsAndScenes) { RunScript("engine_test.lua"); }

TEST_F(LuaExposeTest, ShellScriptDrivesConfigurationEventsQueuesAndManagers) { RunScript("shell_test.lua"); }

TEST_F(LuaExposeTest, UtilScriptDrivesFilesHashesTimeStringsAndSceneHelpers) { RunScript("util_test.lua"); }

TEST_F(LuaExposeTest, UiScriptBuildsAScreenClicksDragsAndReadsPixels) { RunScript("ui_test.lua"); }

TEST_F(LuaExposeTest, UiComponentsScriptFitsSafeAreasAndDragsARecyclingList) { RunScript("ui_components_test.lua"); }

TEST_F(LuaExposeTest, UiInputScriptTypesIntoFieldsAndChecksTheEffects) { RunScript("ui_input_test.lua"); }

// What scripts write lands in the host's own variables, not in a Lua-side copy.
TEST_F(LuaExposeTest, ScriptWritesReachTheHostRecords) {
    Run(R"(
        AppConfig.NeedHotFix = true
        AppConfig.isDev = true
        GameConfig.HotfixVersion = 12
        GameConfig.serverNetType = MainGame.NetType.net_Test_Out
        GameConfig.maintain = {maintainOpen = 1, maintainStartTime = 1700000000000, maintainMsg = "soon"}
        GameConfig.maintain.maintainEndTime = 1700003600000
        local d = LoginUrlData()
        d.urlList = {"https://a.example", "https://b.example"}
        GameConfig.loginUrlData = d
        d.loginUrl = "https://b.example"
    )");
    EXPECT_TRUE(AppConfig::NeedHotFix);
    EXPECT_TRUE(AppConfig::isDev);
    EXPECT_EQ(GameConfig::HotfixVersion, 12);
    EXPECT_EQ(GameConfig::serverNetType, MainGameTypes::net_Test_Out);
    ASSERT_TRUE(GameConfig::maintain);
    EXPECT_EQ(GameConfig::maintain->maintainOpen, 1);
    EXPECT_EQ(GameConfig::maintain->maintainStartTime, 1700000000000);
    EXPECT_EQ(GameConfig::maintain->maintainEndTime, 1700003600000);
    EXPECT_EQ(GameConfig::maintain->maintainMsg, "soon");
    ASSERT_TRUE(GameConfig::loginUrlData);
    EXPECT_EQ(GameConfig::loginUrlData->loginUrl, "https://b.example");
    EXPECT_EQ(GameConfig::loginUrlData->urlList, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    GameConfig::HotfixVersion = 3;
    EXPECT_EQ(Run("return GameConfig.HotfixVersion").at(0).AsInt(), 3);
}

// The scramble key stays on the host side; the marker is visible.
TEST_F(LuaExposeTest, ScrambleKeyIsNotReachableFromScripts) {
    AppConfig::EncryptKey.fill(u'k');
    EXPECT_TRUE(Run("return AppConfig.EncryptKey == nil").at(0).AsBool());
    EXPECT_EQ(Run("return table.concat(AppConfig.EncryptHead)").at(0).AsString(), "AKL");
}

}  // namespace
}  // namespace velora
