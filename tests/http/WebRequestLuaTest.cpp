// WebRequestManager and HttpRequest driven from Lua the way content scripts drive them:
// scripts/web_request_test.lua registers cases with test(name, fn); each runs against the loopback fault
// server. The script waits with RunFrames(fn), which steps the frame loop (each time an answer is
// waiting) until fn() holds. Teardown checks the stack is balanced and no registry reference leaked.
#include <gtest/gtest.h>

#include "assets/assets_lua.h"
#include "engine/Texture.h"
#include "http/http_lua.h"
#include "http_fixture.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/engine_lua.h"
#include "support/lua_cases.h"

namespace velora::test {
namespace {

class WebRequestLuaTest : public HttpFixture {
protected:
    void SetUp() override {
        env = LuaEnv::Create();
        ASSERT_NE(env, nullptr);
        L = env->State();
        env->SetStackChecks(true);
        RegisterEngineLua(L);
        RegisterAssetsLua(L);  // Texture
        RegisterHttpLua(L);
        RegisterFunction(L, "ServerUrl", [this](const std::string& path) { return server.Url(path); });
        RegisterFunction(L, "RunFrames", [this](LuaFunction done, std::optional<int> seconds) {
            return RunUntil([&] { return done.Call<bool>(); }, std::chrono::seconds(seconds.value_or(20)));
        });
        RegisterFunction(L, "Frame", [this] { Frame(); });
        RegisterFunction(L, "ServePicture", [this](int width, int height) {
            Texture picture(width, height);
            const Bytes png = picture.EncodeToPNG();
            server.SetPicture(std::string(png.begin(), png.end()));
        });
        RegisterFunction(L, "TakeLog", [this] { return std::exchange(infos, {}); });
        RegisterFunction(L, "TakeErrors", [this] { return std::exchange(errors, {}); });
        RegisterFunction(L, "InFlight", [] { return static_cast<int>(HttpClient::Instance().InFlight()); });
        InstallLuaCaseHarness(*env);
        startRefs = env->LiveRefs();
    }
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        lua_gc(L, LUA_GCCOLLECT);
        env->Collect();
        EXPECT_EQ(env->LiveRefs(), startRefs) << "registry references leaked";
        env.reset();
    }

    std::unique_ptr<LuaEnv> env;
    lua_State* L = nullptr;
    int startRefs = 0;
};

TEST_F(WebRequestLuaTest, ScriptDrivesTheManagerAndTheRequestObject) {
    RunLuaCaseScript(*env, std::string(VELORA_SOURCE_DIR) + "/tests/http/scripts/web_request_test.lua",
                     "web_request_test.lua", [this] {
                         infos.clear();
                         errors.clear();
                     });
}

}  // namespace
}  // namespace velora::test
