// Each test gets a fresh Lua environment with stack checks on; teardown checks that the test left
// the stack balanced and released every registry reference it took (support/CheckedLuaEnv.h).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "lua/bind/LuaBind.h"
#include "support/CheckedLuaEnv.h"

namespace velora {

class LuaBindTest : public ::testing::Test {
protected:
    void SetUp() override { startRefs_ = env_->LiveRefs(); }
    void TearDown() override { env_.Close(); }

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

    test::CheckedLuaEnv env_;
    lua_State* L = env_.L;
    int startRefs_ = 0;
};

}  // namespace velora
