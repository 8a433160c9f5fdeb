// Each test gets a fresh Lua environment with stack checks on; teardown checks that the test left
// the stack balanced and released every registry reference it took.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "lua/bind/LuaBind.h"

namespace velora {

class LuaBindTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = LuaEnv::Create();
        ASSERT_NE(env_, nullptr);
        L = env_->State();
        env_->SetStackChecks(true);
        startRefs_ = env_->LiveRefs();
    }

    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        lua_gc(L, LUA_GCCOLLECT);
        env_->Collect();
        EXPECT_EQ(env_->LiveRefs(), startRefs_) << "registry references leaked";
        env_.reset();
    }

    ValueList Run(std::string_view code) { return env_->RunString(code, "=test"); }

    Value Eval(std::string_view expression) {
        ValueList r = Run("return " + std::string(expression));
        return r.empty() ? Value() : r.front();
    }

    // Runs code that must raise; gives the Lua message.
    std::string RunError(std::string_view code) {
        try {
            Run(code);
        } catch (const LuaError& e) {
            return e.Message();
        }
        ADD_FAILURE() << "no error from: " << code;
        return {};
    }

    std::unique_ptr<LuaEnv> env_;
    lua_State* L = nullptr;
    int startRefs_ = 0;
};

}  // namespace velora
