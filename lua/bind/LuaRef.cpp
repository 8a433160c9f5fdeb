/*
 * Moves Lua values held by the host back onto a Lua stack and runs host calls into Lua. The
 * function and table wrappers share a ref object whose core owns one registry number and a share
 * of the BindState. A call gets its thread from CallState, pushes a traceback handler, the callee
 * and the arguments, then uses lua_pcall so that a Lua error surfaces as a C++ exception.
 */
#include "lua/bind/LuaRef.h"

#include "lua/bind/LuaStack.h"

namespace velora {

LuaRefCore::LuaRefCore(lua_State* L, int idx) {
    // Shared ownership keeps the BindState object in memory as long as this core, so Closed() and
    // Unref can still be called on it late.
    BindState* state = BindState::Of(L);
    state_ = state->shared_from_this();
    ref_.store(state->Ref(L, idx), std::memory_order_relaxed);
}

void LuaRefCore::Release() {
    // The exchange hands the number to one caller only, so an explicit Release followed by the
    // destructor, or two racing threads, unref once. An empty core returns before state_, which is
    // null there, is touched.
    const int ref = ref_.exchange(LUA_NOREF, std::memory_order_acq_rel);
    if (ref == LUA_NOREF) return;
    state_->Unref(ref);
}

void LuaRefCore::PushSlow(lua_State* L) const {
    if (state_ == nullptr) {
        lua_pushnil(L);
        return;
    }
    if (BindState::Of(L) != state_.get()) throw LuaError("a Lua reference cannot be used in another Lua environment");
    throw LuaError("the Lua environment is closed");
}

void LuaRefCore::ThrowCallState() const {
    if (state_ == nullptr) throw LuaError("empty Lua reference");
    if (state_->Closed()) throw LuaError("the Lua environment is closed");
    // The one condition of CallState left after the two tests above; a new condition there needs
    // its own test here.
    throw LuaError("Lua called from a thread other than the main loop");
}

const LuaRefCore* LuaCoreOf(const ScriptRef* ref) {
    // A cross cast between sibling bases: ScriptRef and LuaHeldRef are unrelated and meet only in
    // the concrete ref classes.
    const auto* held = dynamic_cast<const LuaHeldRef*>(ref);
    return held != nullptr ? &held->core : nullptr;
}

void PushScriptRef(lua_State* L, const ScriptRef* ref) {
    if (ref == nullptr) {
        lua_pushnil(L);
        return;
    }
    const LuaRefCore* core = LuaCoreOf(ref);
    if (core == nullptr) throw LuaError("a script reference not made by the Lua binding cannot be pushed");
    core->Push(L);
}

ValueList LuaFunctionRef::Call(std::span<const Value> args) {
    if (core.IsReleased()) throw LuaError("attempt to call a released Lua function");
    lua_State* L = core.CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, static_cast<int>(args.size()) + 2);
    lua_pushcfunction(L, LuaTracebackHandler);
    core.Push(L);
    for (const Value& v : args) PushValue(L, v);
    // With a starting top of 5 and 3 arguments, the handler sits at 6, the function at 7 and the
    // arguments at 8 to 10. The results replace the function onwards, so they start at 7, which is
    // Top() + 2.
    const int status = lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, guard.Top() + 1);
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
    return LuaResults<ValueList>(L, guard.Top() + 2);
}

LuaFunction::LuaFunction(lua_State* L, int idx) {
    if (!lua_isnoneornil(L, idx)) ref_ = std::make_shared<LuaFunctionRef>(L, idx);
}

ValueList LuaFunction::CallValues(std::span<const Value> args) const {
    if (IsEmpty()) ThrowEmptyFunction();
    return ref_->Call(args);
}

void LuaFunction::Push(lua_State* L) const {
    if (ref_) {
        ref_->core.Push(L);
    } else {
        lua_pushnil(L);
    }
}

void ThrowEmptyFunction() { throw LuaError("attempt to call an empty or released Lua function reference"); }

LuaTable::LuaTable(lua_State* L, int idx) {
    if (!lua_isnoneornil(L, idx)) ref_ = std::make_shared<LuaValueRef>(L, idx);
}

LuaTable LuaTable::New(lua_State* L) {
    lua_newtable(L);
    // The registry reference must exist before the pop, which removes the stack's hold on the new
    // table.
    LuaTable t(L, -1);
    lua_pop(L, 1);
    return t;
}

lua_State* LuaTable::CallState() const {
    if (IsEmpty()) throw LuaError("empty or released Lua table reference");
    return ref_->core.CallState();
}

std::size_t LuaTable::Length() const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    ref_->core.Push(L);
    return static_cast<std::size_t>(lua_rawlen(L, -1));
}

LuaFunction LuaTable::GetFunction(std::string_view name) const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 4);
    lua_pushcfunction(L, LuaTracebackHandler);
    // The lookup runs inside a C function under lua_pcall because an __index metamethod may raise.
    lua_pushcfunction(L, LuaProtectedGet);
    ref_->core.Push(L);
    lua_pushlstring(L, name.data(), name.size());
    const int status = lua_pcall(L, 2, 1, guard.Top() + 1);
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
    // A callable table with __call also counts as no function here.
    if (lua_type(L, -1) != LUA_TFUNCTION) return {};
    return LuaFunction(L, -1);
}

void LuaTable::Push(lua_State* L) const {
    if (ref_) {
        ref_->core.Push(L);
    } else {
        lua_pushnil(L);
    }
}

int LuaProtectedGet(lua_State* L) {
    // The key is on top; lua_gettable replaces it with the value, which becomes the single result.
    lua_gettable(L, 1);
    return 1;
}

int LuaProtectedSet(lua_State* L) {
    lua_settable(L, 1);
    return 0;
}

}  // namespace velora
