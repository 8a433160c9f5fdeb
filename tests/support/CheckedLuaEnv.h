// A fresh Lua environment with stack checks on. Closing it checks that the test left the Lua stack
// balanced and that every registry reference taken since Mark() (or since creation) was released,
// after a full collection and the per-frame housekeeping step.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "lua/bind/LuaBind.h"

namespace velora::test {

class CheckedLuaEnv {
public:
    CheckedLuaEnv() : env_(LuaEnv::Create()) {
        if (!env_) throw std::runtime_error("cannot create a Lua state");
        L = env_->State();
        env_->SetStackChecks(true);
        Mark();
    }
    ~CheckedLuaEnv() { Close(); }
    CheckedLuaEnv(const CheckedLuaEnv&) = delete;
    CheckedLuaEnv& operator=(const CheckedLuaEnv&) = delete;

    // References held from here on must be gone at Close (registrations and fixtures hold theirs).
    void Mark() { baseRefs_ = env_->LiveRefs(); }

    // Checks and destroys the environment; later calls do nothing. Call it before the host objects
    // that Lua values refer to go away when the order matters.
    void Close() {
        if (!env_) return;
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        lua_gc(L, LUA_GCCOLLECT);
        env_->Collect();
        EXPECT_EQ(env_->LiveRefs(), baseRefs_) << "registry references leaked";
        env_.reset();
        L = nullptr;
    }

    bool IsOpen() const { return env_ != nullptr; }
    LuaEnv& Env() { return *env_; }
    LuaEnv* operator->() { return env_.get(); }
    ValueList Run(std::string_view code, const std::string& chunk = "=test") { return env_->RunString(code, chunk); }

    lua_State* L = nullptr;

private:
    std::unique_ptr<LuaEnv> env_;
    int baseRefs_ = 0;
};

}  // namespace velora::test
