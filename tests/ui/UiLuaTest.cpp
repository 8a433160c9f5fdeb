// The UI manager and the system dialogs driven from Lua the way content tests drive them
// (scripts/ui_test.lua): dialogs opened by script, buttons pressed through injected input, actions
// checked. Every case starts from an empty system canvas; the environment is checked for a balanced
// stack and leaked registry references at the end.
#include <gtest/gtest.h>

#include "assets/assets_lua.h"
#include "engine/Screen.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/engine_lua.h"
#include "shell/shell_lua.h"
#include "support/lua_cases.h"
#include "ui/WeiHuDialog.h"
#include "ui/ui_fixture.h"
#include "ui/ui_lua.h"
#include "util/util_lua.h"

namespace velora {
namespace {

class UiLuaTest : public test::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Screen::SetResolution(1080, 1920);
        test::WriteFile(dir / "app/builtin/Screens/Below.prefab", R"({"name": "Below", "components": [
            {"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
            {"type": "Image", "color": [0.2, 0.6, 0.3, 1]}, {"type": "Button"}]})");
        env_ = LuaEnv::Create();
        ASSERT_NE(env_, nullptr);
        L = env_->State();
        env_->SetStackChecks(true);
        RegisterEngineLua(L);
        RegisterShellLua(L);
        RegisterUtilLua(L);
        RegisterAssetsLua(L);
        RegisterUiFrameworkLua(L);
        RegisterFunction(L, "Frames", [this](int n) {
            for (int i = 0; i < n; ++i) Frame(0.25);
        });
        RegisterFunction(L, "SetWallClock", [this](std::int64_t millis) { wallMillis = millis; });
        RegisterFunction(L, "WeihuFinished", [this] { return weihuFinished; });
        RegisterValue(L, "NOW_MILLIS", test::kNowMillis);
        test::InstallLuaCaseHarness(*env_);
        startRefs_ = env_->LiveRefs();
    }

    void TearDown() override {
        Reset();
        EXPECT_EQ(lua_gettop(L), 0);
        lua_gc(L, LUA_GCCOLLECT);
        env_->Collect();
        EXPECT_EQ(env_->LiveRefs(), startRefs_) << "registry references leaked";
        env_.reset();
        Screen::ResetForTests();
        UiTest::TearDown();
    }

    // Nothing left on the canvases or in the manager's lists from an earlier case.
    void Reset() {
        for (SceneObject* canvas : {SysCanvas(), ScreenCanvas()})
            for (SceneObject* child : std::vector<SceneObject*>(canvas->Children())) Object::DestroyImmediate(child);
        manager->ls_AllOpenUI.clear();
        GameConfig::maintain.reset();
        wallMillis = test::kNowMillis;
        weihuFinished = 0;
        Frame();
    }

    std::unique_ptr<LuaEnv> env_;
    lua_State* L = nullptr;
    int startRefs_ = 0;
};

TEST_F(UiLuaTest, ScriptDrivesTheManagerAndTheDialogsThroughInjectedInput) {
    test::RunLuaCaseScript(*env_, std::string(VELORA_SOURCE_DIR) + "/tests/ui/scripts/ui_test.lua", "ui_test.lua",
                           [this] { Reset(); });
}

}  // namespace
}  // namespace velora
