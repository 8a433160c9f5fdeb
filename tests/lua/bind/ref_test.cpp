// Host-held references to Lua values: counting, release on the main thread, calls, tables.
#include "bind_fixture.h"

#include <thread>

namespace velora {
namespace {

class LuaRefs : public LuaBindTest {};

TEST_F(LuaRefs, WrappersReleaseTheirReferencesWhenTheLastCopyGoes) {
    Run("function Twice(x) return 2 * x end; config = {name = 'lobby', list = {1, 2, 3}}");
    {
        LuaFunction f = GetGlobal<LuaFunction>(L, "Twice");
        EXPECT_EQ(env_->LiveRefs(), startRefs_ + 1);
        LuaFunction copy = f;
        LuaFunction moved = std::move(f);
        EXPECT_EQ(env_->LiveRefs(), startRefs_ + 1);
        EXPECT_EQ(copy.Call<int>(21), 42);
        EXPECT_EQ(moved.Call<int>(4), 8);

        LuaTable t = GetGlobal<LuaTable>(L, "config");
        EXPECT_EQ(env_->LiveRefs(), startRefs_ + 2);
        EXPECT_EQ(t.Get<std::string>("name"), "lobby");
        EXPECT_EQ(t.Get<LuaTable>("list").Length(), 3u);
        t.Set("version", 7);
        EXPECT_EQ(Eval("config.version").AsInt(), 7);
        t.RawSet(1, "first");
        EXPECT_EQ(t.RawGet<std::string>(1), "first");
        EXPECT_EQ(t.Get<std::optional<int>>("missing"), std::nullopt);
        EXPECT_THROW(t.Get<int>("name"), LuaError);
    }
    EXPECT_EQ(env_->LiveRefs(), startRefs_);
    EXPECT_TRUE(GetGlobal<LuaFunction>(L, "NoSuchFunction").IsEmpty());
    EXPECT_THROW(GetGlobal<LuaTable>(L, "Twice"), LuaError);
}

TEST_F(LuaRefs, DroppedOnAnotherThreadWaitForCollect) {
    Run("function Handler() end");
    LuaFunction f = GetGlobal<LuaFunction>(L, "Handler");
    std::function<void()> callback = [f] { f.Call(); };
    f.Reset();
    EXPECT_EQ(env_->LiveRefs(), startRefs_ + 1);

    std::thread worker([cb = std::move(callback)]() mutable {
        EXPECT_THROW(cb(), LuaError);  // Lua is not entered off the main loop
        cb = nullptr;                  // the last holder lets go on this thread
    });
    callback = nullptr;
    worker.join();
    EXPECT_EQ(env_->LiveRefs(), startRefs_ + 1);  // still held: only the main thread releases
    env_->Collect();
    EXPECT_EQ(env_->LiveRefs(), startRefs_);
}

TEST_F(LuaRefs, ScriptFunctionsCallWithValuesAndFailOnceReleased) {
    const ValueList r = Run("return function(a, b) return a + 1, b .. '!' end");
    std::shared_ptr<ScriptFunction> fn = std::dynamic_pointer_cast<ScriptFunction>(r[0].AsScript());
    ASSERT_NE(fn, nullptr);
    const Value args[] = {Value(1), Value("go")};
    const ValueList out = fn->Call(args);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].AsInt(), 2);
    EXPECT_EQ(out[1].AsString(), "go!");

    fn->Release();
    EXPECT_TRUE(fn->IsReleased());
    EXPECT_EQ(env_->LiveRefs(), startRefs_);
    try {
        fn->Call(args);
        FAIL() << "a released function was called";
    } catch (const LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("released"), std::string::npos);
    }
}

TEST_F(LuaRefs, TableMethodsFollowTheUserDataBridgeContract) {
    Run(R"(
        user = {id = "u1", GetPlayerId = function(self) return self.id end, GetName = "not a function"}
        strict = setmetatable({}, {__index = function(_, k) error("no field " .. k) end})
    )");
    LuaTable user = GetGlobal<LuaTable>(L, "user");
    EXPECT_EQ(user.CallMethod<std::string>("GetPlayerId"), "u1");
    try {
        user.CallMethod<std::string>("GetName");
        FAIL() << "a string was called";
    } catch (const LuaError& e) {
        EXPECT_EQ(e.Message(), "no such function GetName");
    }
    LuaTable strict = GetGlobal<LuaTable>(L, "strict");
    EXPECT_THROW(strict.Get<Value>("x"), LuaError);  // metamethods run, protected
    EXPECT_TRUE(strict.RawGet<Value>("x").IsNil());
}

TEST(LuaRefsAfterClose, ReferencesOutlivingTheEnvironmentAreHarmless) {
    LuaFunction f;
    LuaTable t;
    {
        auto env = LuaEnv::Create();
        env->RunString("function F() return 1 end T = {}", "=test");
        f = GetGlobal<LuaFunction>(env->State(), "F");
        t = GetGlobal<LuaTable>(env->State(), "T");
    }
    EXPECT_THROW(f.Call<int>(), LuaError);
    EXPECT_THROW(t.Length(), LuaError);
    f.Reset();
    t.Reset();
}

TEST_F(LuaRefs, ReferencesOfOneEnvironmentAreRefusedByAnother) {
    auto other = LuaEnv::Create();
    other->RunString("T = {}", "=other");
    LuaTable foreign = GetGlobal<LuaTable>(other->State(), "T");
    RegisterFunction(L, "Foreign", [&foreign] { return foreign; });
    EXPECT_NE(RunError("Foreign()").find("another Lua environment"), std::string::npos);
    foreign.Reset();
}

}  // namespace
}  // namespace velora
