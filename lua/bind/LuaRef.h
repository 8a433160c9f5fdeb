// Host-held references to Lua values: one registry reference each, released when the last holder
// lets go. Holders may drop them on any thread; the reference itself is released on the main thread
// (at once there, else by the next LuaEnv::Collect). LuaValueRef and LuaFunctionRef are the engine's
// ScriptRef/ScriptFunction over Lua; LuaFunction and LuaTable are the typed wrappers host code uses.
//
// The template members (Call, Get, Set...) are defined in LuaStack.h; include "lua/bind/LuaBind.h".
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "engine/Value.h"
#include "lua/bind/LuaEnv.h"

namespace velora {

template <class T>
struct LuaStack;

// One registry reference. Not copyable: holders share it through shared_ptr.
class LuaRefCore {
public:
    LuaRefCore() = default;
    // References the value at idx; nil (or none) gives an empty core.
    LuaRefCore(lua_State* L, int idx);
    ~LuaRefCore() { Release(); }
    LuaRefCore(const LuaRefCore&) = delete;
    LuaRefCore& operator=(const LuaRefCore&) = delete;

    void Release();
    bool IsReleased() const { return ref_.load(std::memory_order_relaxed) == LUA_NOREF; }
    // Pushes the value, or nil once released. Throws LuaError when L belongs to another environment
    // or the environment has closed.
    void Push(lua_State* L) const {
        if (state_ != nullptr && BindState::Of(L) == state_.get() && !state_->Closed()) {
            PushChecked(L);
        } else {
            PushSlow(L);
        }
    }
    // The thread host calls should run on (see BindState::Active); throws LuaError when the
    // environment has closed or when called off the main thread.
    lua_State* CallState() const {
        if (state_ == nullptr || state_->Closed() || !state_->OnOwnerThread()) ThrowCallState();
        return state_->Active();
    }
    // Push for an L that CallState() gave.
    void PushChecked(lua_State* L) const {
        const int ref = ref_.load(std::memory_order_relaxed);
        if (ref == LUA_NOREF) {
            lua_pushnil(L);
        } else {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        }
    }
    BindState* State() const { return state_.get(); }

private:
    void PushSlow(lua_State* L) const;
    [[noreturn]] void ThrowCallState() const;
    std::shared_ptr<BindState> state_;
    std::atomic<int> ref_{LUA_NOREF};
};

// The common part of the binding's ScriptRef implementations, for pushing them back.
class LuaHeldRef {
public:
    virtual ~LuaHeldRef() = default;
    LuaRefCore core;

protected:
    LuaHeldRef() = default;
    LuaHeldRef(lua_State* L, int idx) : core(L, idx) {}
};

// Any Lua value held by the host (tables, userdata, coroutines).
class LuaValueRef final : public ScriptRef, public LuaHeldRef {
public:
    LuaValueRef(lua_State* L, int idx) : LuaHeldRef(L, idx) {}
    void Release() override { core.Release(); }
    bool IsReleased() const override { return core.IsReleased(); }
};

// A Lua function held by the host. Call is protected: a raise, or a call after Release, throws
// LuaError.
class LuaFunctionRef final : public ScriptFunction, public LuaHeldRef {
public:
    LuaFunctionRef(lua_State* L, int idx) : LuaHeldRef(L, idx) {}
    void Release() override { core.Release(); }
    bool IsReleased() const override { return core.IsReleased(); }
    ValueList Call(std::span<const Value> args) override;
};

// The binding's core of a ScriptRef, or null for a ScriptRef made elsewhere.
const LuaRefCore* LuaCoreOf(const ScriptRef* ref);
// Pushes a ScriptRef made by this binding (nil for null or released); throws LuaError for others.
void PushScriptRef(lua_State* L, const ScriptRef* ref);

// A Lua function the host calls. Copies share one reference; calls are protected.
class LuaFunction {
public:
    LuaFunction() = default;
    // References the function at idx; nil gives an empty LuaFunction.
    LuaFunction(lua_State* L, int idx);
    explicit LuaFunction(std::shared_ptr<LuaFunctionRef> ref) : ref_(std::move(ref)) {}

    bool IsEmpty() const { return !ref_ || ref_->IsReleased(); }
    explicit operator bool() const { return !IsEmpty(); }

    // Calls with host arguments. R: void, one value, std::tuple<...> of several, or ValueList for all
    // results. Throws LuaError when the function raises, when the reference is empty, and when a result
    // does not convert to R.
    template <class R = void, class... A>
    R Call(A&&... args) const;
    ValueList CallValues(std::span<const Value> args) const;

    void Push(lua_State* L) const;
    void Reset() { ref_.reset(); }
    std::shared_ptr<ScriptFunction> AsScript() const { return ref_; }
    const std::shared_ptr<LuaFunctionRef>& Ref() const { return ref_; }

private:
    std::shared_ptr<LuaFunctionRef> ref_;
};

// A Lua table the host reads and writes. Copies share one reference. Get/Set run metamethods in
// protected mode (an error throws LuaError); RawGet/RawSet/Length do not run them.
class LuaTable {
public:
    LuaTable() = default;
    // References the table at idx; nil gives an empty LuaTable.
    LuaTable(lua_State* L, int idx);
    explicit LuaTable(std::shared_ptr<LuaValueRef> ref) : ref_(std::move(ref)) {}
    static LuaTable New(lua_State* L);

    bool IsEmpty() const { return !ref_ || ref_->IsReleased(); }
    explicit operator bool() const { return !IsEmpty(); }

    template <class T, class K>
    T Get(const K& key) const;
    template <class T, class K>
    T RawGet(const K& key) const;
    template <class K, class V>
    void Set(const K& key, V&& value) const;
    template <class K, class V>
    void RawSet(const K& key, V&& value) const;
    std::size_t Length() const;
    // The field `name` (metamethods run) when it is a function, else an empty LuaFunction.
    LuaFunction GetFunction(std::string_view name) const;
    // t:name(args...): the field called with the table first. Throws LuaError when it is not a
    // function ("no such function <name>") or raises.
    template <class R = void, class... A>
    R CallMethod(std::string_view name, A&&... args) const;

    void Push(lua_State* L) const;
    void Reset() { ref_.reset(); }
    std::shared_ptr<ScriptRef> AsScript() const { return ref_; }
    const std::shared_ptr<LuaValueRef>& Ref() const { return ref_; }

private:
    lua_State* CallState() const;
    std::shared_ptr<LuaValueRef> ref_;
};

}  // namespace velora
