// The Lua environment as the binding layer sees it: one lua_State and the bookkeeping kept beside it
// (registry references held by the host, references dropped on other threads, the thread currently
// running a binding), protected calls with a traceback, and the error Lua raises into C++.
//
// Lua is a C build here: its errors long-jump. Nothing in this layer lets a long jump cross a live C++
// frame, and nothing lets a C++ exception cross a Lua frame (see LuaBridge.h).
#pragma once

#include <lua5.4/lua.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Value.h"

namespace velora {

// A Lua error seen from C++: the message as Lua produced it and the traceback where it was raised.
// what() gives both, separated by a line break.
class LuaError : public std::runtime_error {
public:
    LuaError() : std::runtime_error("") {}
    explicit LuaError(std::string message, std::string traceback = {});
    const std::string& Message() const { return message_; }
    const std::string& Traceback() const { return traceback_; }

private:
    std::string message_;
    std::string traceback_;
};

class LuaEnv;

// The address of this thread-local is unique to each live thread and cheap to read: it identifies
// the main loop without a call into the thread library on every host-to-Lua call.
inline thread_local char tLuaThreadToken;

// Bookkeeping beside one lua_State, reached through the state's extra space (which Lua copies into
// every coroutine). Host-held references keep it alive after the state has closed, so that dropping
// them late is harmless.
class BindState : public std::enable_shared_from_this<BindState> {
public:
    static BindState* Of(lua_State* L) { return *static_cast<BindState**>(lua_getextraspace(L)); }

    // The thread that runs the innermost binding call, else the main thread. Host-to-Lua calls run on
    // it: a callback fired from inside a coroutine must not run on the suspended main thread's stack.
    lua_State* Active() const { return active_; }
    lua_State* Main() const { return main_; }
    bool OnOwnerThread() const { return &tLuaThreadToken == owner_; }
    bool Closed() const { return closed_; }
    bool StackChecks() const { return stackChecks_; }

    // A registry reference to the value at idx (main thread only). Nil gives LUA_REFNIL, not counted.
    int Ref(lua_State* L, int idx);
    // Any thread: on the main thread the reference goes at once, elsewhere it waits for Collect().
    void Unref(int ref);
    void Collect();
    int LiveRefs() const { return liveRefs_; }

    // The bridge marks the thread of each binding call and restores the outer one afterwards.
    lua_State* SwapActive(lua_State* L) {
        lua_State* outer = active_;
        active_ = L;
        return outer;
    }
    void RestoreActive(lua_State* outer) { active_ = outer; }

private:
    friend class LuaEnv;
    lua_State* main_ = nullptr;
    lua_State* active_ = nullptr;
    LuaEnv* env_ = nullptr;
    const char* owner_ = nullptr;
    bool stackChecks_ = false;
    bool closed_ = false;
    int liveRefs_ = 0;
    std::mutex pendingMutex_;
    std::vector<int> pending_;
    std::atomic<bool> hasPending_{false};
};

// Owns one lua_State with the standard libraries open and the binding's registry tables installed.
// Everything that touches the state runs on the thread that created it (the main loop).
class LuaEnv {
public:
    // Null when Lua cannot allocate a state.
    static std::unique_ptr<LuaEnv> Create();
    ~LuaEnv();
    LuaEnv(const LuaEnv&) = delete;
    LuaEnv& operator=(const LuaEnv&) = delete;

    lua_State* State() const { return L_; }
    static LuaEnv* From(lua_State* L);

    // Per-frame housekeeping: releases the registry references of wrappers that the host dropped on
    // other threads (a reference may only be released on the main thread).
    void Collect() { state_->Collect(); }
    // Registry references currently held by host-side wrappers (LuaFunction, LuaTable, Value refs,
    // std::function callbacks), including those waiting for Collect().
    int LiveRefs() const { return state_->LiveRefs(); }
    // Checks after every binding call that it left exactly its results on the stack; a violation
    // raises a Lua error naming the binding. On by default in debug builds.
    void SetStackChecks(bool on) { state_->stackChecks_ = on; }

    // Runs script text; returns its results. Compile and run-time errors throw LuaError.
    ValueList RunString(std::string_view code, const std::string& chunkName);

private:
    LuaEnv(lua_State* L, std::shared_ptr<BindState> state);
    lua_State* L_;
    std::shared_ptr<BindState> state_;
};

// The message handler of every host-to-Lua call: appends a traceback to the error message.
int LuaTracebackHandler(lua_State* L);

// Calls the function below the top `nargs` values in protected mode with LuaTracebackHandler. On
// success leaves `nresults` results (LUA_MULTRET: all); on failure leaves nothing, fills `error` when
// given and returns the Lua status.
int SafeCall(lua_State* L, int nargs, int nresults, LuaError* error = nullptr);

// Runs script text on L (see LuaEnv::RunString).
ValueList RunString(lua_State* L, std::string_view code, const std::string& chunkName);

// `s` as one Lua string literal in `quote` (' or "), for script text the host builds: whatever the
// bytes, the literal evaluates to exactly them and cannot end early.
std::string LuaQuoted(std::string_view s, char quote = '"');

// Splits what LuaTracebackHandler produced into message and traceback.
LuaError LuaErrorFromHandler(std::string_view text);

// Restores the stack height when leaving a C++ scope (never across a Lua error: only used where C++
// exceptions, not long jumps, leave the scope).
class LuaStackGuard {
public:
    explicit LuaStackGuard(lua_State* L) : L_(L), top_(lua_gettop(L)) {}
    ~LuaStackGuard() { lua_settop(L_, top_); }
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;
    int Top() const { return top_; }

private:
    lua_State* L_;
    int top_;
};

}  // namespace velora
