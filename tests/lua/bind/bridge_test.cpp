// The bridge: C++ exceptions become Lua errors only after the C++ frame unwound, Lua errors reach C++
// as LuaError, and bindings that unbalance the stack are caught.
#include "bind_fixture.h"

#include <functional>
#include <stdexcept>

namespace velora {
namespace {

struct Tracker {
    static inline int alive = 0;
    static inline int destroyed = 0;
    Tracker() { ++alive; }
    ~Tracker() {
        --alive;
        ++destroyed;
    }
};

class Bridge : public LuaBindTest {};

TEST_F(Bridge, CppExceptionIsACatchableLuaErrorAfterDestructorsRan) {
    Tracker::alive = 0;
    Tracker::destroyed = 0;
    RegisterFunction(L, "Throw", [](const std::string& what) -> int {
        Tracker guard;
        std::string big(1000, 'x');  // a heap block a long jump would leak
        throw std::runtime_error(what);
    });
    RegisterFunction(L, "ThrowOdd", [] { throw 42; });

    const ValueList r = Run(R"(
        local ok, msg = pcall(Throw, "boom")
        local ok2, msg2 = pcall(ThrowOdd)
        return ok, msg, ok2, msg2
    )");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_EQ(r[1].AsString(), "boom");  // called by pcall: no Lua position to add
    EXPECT_FALSE(r[2].AsBool());
    EXPECT_EQ(r[3].AsString(), "unknown C++ exception");
    EXPECT_EQ(Tracker::alive, 0);
    EXPECT_EQ(Tracker::destroyed, 1);

    // Raised from a script line, the message carries the line; the state stays usable.
    EXPECT_EQ(RunError("\nThrow('again')"), "test:2: again");
    EXPECT_EQ(Tracker::destroyed, 2);
    EXPECT_EQ(Eval("1 + 1").AsInt(), 2);
}

TEST_F(Bridge, LuaErrorInACallbackFromCppIsALuaError) {
    Run("function Check(x) if x then error('bad thing') end return 1 end");
    LuaFunction f = GetGlobal<LuaFunction>(L, "Check");
    ASSERT_FALSE(f.IsEmpty());
    EXPECT_EQ(f.Call<int>(false), 1);
    try {
        f.Call(true);
        FAIL() << "no LuaError";
    } catch (const LuaError& e) {
        EXPECT_EQ(e.Message(), "test:1: bad thing");
        EXPECT_EQ(e.Traceback().rfind("stack traceback:", 0), 0u);
        EXPECT_NE(std::string(e.what()).find("bad thing\nstack traceback:"), std::string::npos);
    }
    // A bad result is a LuaError too.
    EXPECT_THROW(f.Call<bool>(false), LuaError);
}

TEST_F(Bridge, CallbackErrorsCrossBackIntoLuaThroughTheBinding) {
    std::function<void()> stored;
    RegisterFunction(L, "Store", [&stored](std::function<void()> f) { stored = std::move(f); });
    RegisterFunction(L, "Fire", [&stored] { stored(); });
    Run("Store(function() error('from the handler') end)");
    EXPECT_THROW(stored(), LuaError);
    // Lua -> host -> Lua handler raising -> host -> Lua: the original message reaches the script.
    EXPECT_EQ(RunError("Fire()"), "test:1: from the handler");
    stored = nullptr;
}

TEST_F(Bridge, StackImbalanceIsReported) {
    RegisterFunction(L, "Leaky", [](lua_State* L) {
        lua_pushinteger(L, 1);  // left behind: the binding then pushes its result on top
        return 5;
    });
    EXPECT_NE(RunError("Leaky()").find("Leaky: Lua stack unbalanced after the call"), std::string::npos);
    env_->SetStackChecks(false);
    EXPECT_EQ(Eval("Leaky()").AsInt(), 5);
}

TEST_F(Bridge, SafeCallGivesMessageAndTraceback) {
    luaL_loadstring(L, "local function inner() error('deep') end inner()");
    LuaError error;
    EXPECT_EQ(SafeCall(L, 0, 0, &error), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_NE(error.Message().find("deep"), std::string::npos);
    EXPECT_NE(error.Traceback().find("inner"), std::string::npos);

    luaL_loadstring(L, "error(setmetatable({}, {__tostring = function() return 'custom' end}))");
    EXPECT_EQ(SafeCall(L, 0, 0, &error), LUA_ERRRUN);
    EXPECT_EQ(error.Message(), "custom");
    luaL_loadstring(L, "error({})");
    EXPECT_EQ(SafeCall(L, 0, 0, &error), LUA_ERRRUN);
    EXPECT_EQ(error.Message(), "(error object is a table value)");

    EXPECT_THROW(Run("this is not lua"), LuaError);
}

TEST_F(Bridge, HostCallbacksRunOnTheCoroutineThatCalledTheHost) {
    RegisterFunction(L, "CallBack", [](const std::function<bool()>& f) { return f(); });
    const ValueList r = Run(R"(
        local co = coroutine.create(function()
            return CallBack(function() local _, isMain = coroutine.running() return isMain end)
        end)
        return coroutine.resume(co)
    )");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].AsBool());
    EXPECT_FALSE(r[1].AsBool());
}

}  // namespace
}  // namespace velora
