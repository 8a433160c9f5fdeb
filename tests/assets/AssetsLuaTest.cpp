// The registry, the asset types and Util's media helpers driven from Lua the way content scripts drive
// them (scripts/assets_test.lua). Every case gets empty tables and caches; the environment is checked
// for a balanced stack and leaked registry references at the end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "assets/ResouseManager.h"
#include "assets/assets_lua.h"
#include "engine/AssetRef.h"
#include "engine/AssetTypes.h"
#include "engine/AsyncOperation.h"
#include "engine/Resources.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "engine/asset_fixture.h"
#include "engine/engine_fixture.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/engine_lua.h"
#include "shell/AppConfig.h"
#include "support/CheckedLuaEnv.h"
#include "support/lua_cases.h"
#include "update/LoadConfigFiles.h"
#include "util/TextureUtility.h"
#include "util/util_lua.h"

namespace velora {
namespace {

const std::string kLobby = "Assets/ResProject/lobby/Resources/";

class AssetsLuaTest : public test::EngineTest {
protected:
    void SetUp() override {
        Log::SetMainThread();
        logId_ = Log::Subscribe([this](const LogEntry& e) { log_.push_back(e.message); });
        const auto data = dir / "data" / "Android";
        test::WriteBundle(data / "lobby_ui.bundle",
                          {{kLobby + "ui/dialog.prefab", R"j({"name":"Dialog(Clone)","children":[{"name":"Title"}]})j"}});
        test::WriteBundle(data / "lobby_texture.bundle", {{kLobby + "ui/bg.png", test::Png(4, 2, test::Quad)}});
        test::WriteBundle(data / "lobby_atlas.bundle",
                          {{kLobby + "atlas/sheet.png", test::Png(8, 4, test::Gradient)},
                           {kLobby + "atlas/lobby_common.spriteatlas",
                            R"({"texture":"sheet.png","sprites":[{"name":"ok","rect":[0,0,2,2]},
                                                                 {"name":"shared","rect":[4,0,4,4]}]})"}});
        test::WriteFile(data / "lobby_broken.bundle", "not a zip");
        test::WriteFile(dir / "app/builtin/ui/dialog.prefab", R"({"name":"BuiltinDialog"})");
        test::WriteFile(dir / "app/builtin/ui/bg.png", test::Png(2, 2, test::Gradient));
        test::WriteFile(dir / "pics/quad.png", test::Png(4, 2, test::Quad));
        Application::SetDataFolder((dir / "app").string());
        RegisterEngineAssetTypes();

        RegisterEngineLua(L);
        RegisterUtilLua(L);
        RegisterAssetsLua(L);
        // Steps frames until the operation is done (its worker thread may take a moment), 10 s at most.
        RegisterFunction(L, "FramesUntilDone", [this](AsyncOperation* op) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (op != nullptr && !op->IsDone() && std::chrono::steady_clock::now() < until) {
                Frame();
                std::this_thread::yield();
            }
            return op != nullptr && op->IsDone();
        });
        RegisterFunction(L, "TakeLog", [this] { return std::exchange(log_, {}); });
        RegisterFunction(L, "LooseCount", [] { return AssetOwnership::LooseCount(); });
        RegisterFunction(L, "CachedResources", [] { return Resources::CachedCount(); });
        RegisterFunction(L, "Frame", [this] { Frame(); });
        RegisterFunction(L, "ShotHost", [this] { GiveScreenShotsAHost(); });
        SetGlobal(L, "TEST_DIR", dir.Path());
        test::InstallLuaCaseHarness(env_.Env());
        env_.Mark();
    }

    void TearDown() override {
        ResetRegistry();
        env_.Close();
        Log::Unsubscribe(logId_);
        Resources::ResetForTests();
        test::UnregisterEngineAssetTypesForTests();
        TextureUtility::SetTaskHost(nullptr);
        ScreenBuffer::ResetForTests();
        Screen::ResetForTests();
    }

    // An 8x6 screen, left half red and right half blue, and a component to run screenshot tasks on.
    void GiveScreenShotsAHost() {
        Screen::SetResolution(8, 6);
        std::vector<Color> frame(8 * 6);
        for (int i = 0; i < 8 * 6; ++i) frame[i] = i % 8 < 4 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
        ScreenBuffer::SetFrame(8, 6, std::move(frame));
        Component* host = SceneObject::Create("ShotHost")->AddComponent<test::Recorder>();
        TextureUtility::SetTaskHost([host] { return host; });
    }

    void ResetRegistry() {
        ResouseManager::ResetForTests();
        Resources::ResetForTests();
        AppConfig::ResetForTests();
        AppConfig::ResBundleMode = true;
        LoadConfigFiles::ResetForTests();
        LoadConfigFiles::spriteAtlasReverseMaping["lobby_atlas.bundle"] = {"lobby_common"};
        log_.clear();
    }

    void RunScript(const std::string& file) {
        test::RunLuaCaseScript(env_.Env(), std::string(VELORA_ASSETS_SCRIPTS) + "/" + file, file, [this] { ResetRegistry(); });
    }

    test::TempFolder dir;
    test::CheckedLuaEnv env_;
    lua_State* L = env_.L;
    int logId_ = 0;
    std::vector<std::string> log_;
};

TEST_F(AssetsLuaTest, ScriptDrivesTheRegistryAssetsAndMediaHelpers) { RunScript("assets_test.lua"); }

TEST_F(AssetsLuaTest, ScriptResizesFiltersAndSavesScreenShots) { RunScript("texture_utility_test.lua"); }

// The sweep runs the state's collector only while the state is open.
TEST_F(AssetsLuaTest, TheSweepCollectsLuaGarbageUntilTheStateCloses) {
    env_->RunString(R"(
        do local t = Util.GetTexByPath(TEST_DIR .. "/pics/quad.png") end
    )", "=drop");
    const std::size_t held = AssetOwnership::LooseCount();
    ResouseManager::Sweep();  // no Lua running: the collector alone frees the dropped texture
    EXPECT_EQ(AssetOwnership::LooseCount(), held - 1);
    env_.Close();
    ResouseManager::Sweep();  // the closed state's collector is gone: nothing to call
}

}  // namespace
}  // namespace velora
