// The device bridge driven from Lua the way content scripts drive it. Each case of
// scripts/device_test.lua runs on a fresh engine with the package's native answers and no facade yet;
// teardown checks the stack and that no registry reference outlived the host objects holding it.
#include <optional>

#include "device/device_lua.h"
#include "http/http_lua.h"
#include "device_fixture.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/engine_lua.h"
#include "shell/shell_lua.h"
#include "support/lua_cases.h"
#include "util/util_lua.h"

namespace velora::test {
namespace {

class DeviceLuaTest : public DeviceTest {
protected:
    void SetUp() override {
        env = LuaEnv::Create();
        ASSERT_NE(env, nullptr);
        L = env->State();
        env->SetStackChecks(true);
        RegisterEngineLua(L);
        RegisterShellLua(L);
        RegisterUtilLua(L);
        RegisterHttpLua(L);
        RegisterDeviceLua(L);
        RegisterFunction(L, "Frame", [this](std::optional<int> n) { DeviceTest::Frame(n.value_or(1)); });
        RegisterFunction(L, "TakeLog", [this] { return log.Take(); });
        RegisterFunction(L, "AddReceiver", [this] { return &Receiver(); });
        RegisterFunction(L, "SetPlatform", [](PlatformKind kind) { Application::SetPlatform(kind); });
        InstallLuaCaseHarness(*env);
        startRefs = env->LiveRefs();
    }

    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 0);
        Fresh();
        lua_gc(L, LUA_GCCOLLECT);
        env->Collect();
        EXPECT_EQ(env->LiveRefs(), startRefs) << "registry references leaked";
        env.reset();
    }

    // What one case changed on the host side is gone before the next.
    void Fresh() {
        GameEvent::RemoveEvent();
        engine.reset();
        engine = std::make_unique<Engine>(clock);
        DeviceUtil::ResetForTests();
        Application::ResetForTests();
        NativeBridge::Reset();
        NativeBridge::LoadAnswers(kPackageAnswers, nullptr);
        log.entries.clear();
    }

    std::unique_ptr<LuaEnv> env;
    lua_State* L = nullptr;
    int startRefs = 0;
};

TEST_F(DeviceLuaTest, ScriptsDriveTheFacadeTheReceiverAndTheNativeSubstitute) {
    RunLuaCaseScript(*env, std::string(VELORA_DEVICE_SCRIPTS) + "/device_test.lua", "device_test.lua",
                     [this] { Fresh(); });
}

}  // namespace
}  // namespace velora::test
