/*
 * Creates and closes the Lua state, tracks the registry references held by the host, and runs Lua
 * code in protected mode. Script text is compiled, then goes through SafeCall, whose handler
 * appends a traceback to the error text; a failure is split back into message and traceback and
 * thrown as LuaError. References dropped on other threads are queued under a mutex until Collect
 * releases them on the owner thread. BindState is shared, so it can outlive the environment and
 * then ignores late drops.
 */
#include "lua/bind/LuaEnv.h"

#include "lua/bind/HostObject.h"
#include "lua/bind/LuaStack.h"

namespace velora {

namespace {

std::string ComposeWhat(const std::string& message, const std::string& traceback) {
    return traceback.empty() ? message : message + "\n" + traceback;
}

}  // namespace

// The base class is initialised first, so what() is composed before both strings are moved into
// the members.
LuaError::LuaError(std::string message, std::string traceback)
    : std::runtime_error(ComposeWhat(message, traceback)),
      message_(std::move(message)),
      traceback_(std::move(traceback)) {}

int BindState::Ref(lua_State* L, int idx) {
    lua_pushvalue(L, idx);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Nil takes no registry slot, so it is reported as LUA_NOREF and left out of the count.
    if (ref == LUA_REFNIL) return LUA_NOREF;
    ++liveRefs_;
    return ref;
}

void BindState::Unref(int ref) {
    if (OnOwnerThread()) {
        if (closed_) return;
        luaL_unref(active_, LUA_REGISTRYINDEX, ref);
        --liveRefs_;
        return;
    }
    std::lock_guard lock(pendingMutex_);
    // Checked under the mutex because the destructor sets closed_ under the same one; a reference
    // is either queued before that or dropped here.
    if (closed_) return;
    pending_.push_back(ref);
    hasPending_.store(true, std::memory_order_release);
}

void BindState::Collect() {
    // The flag keeps the usual call with nothing queued free of locking.
    if (!hasPending_.load(std::memory_order_acquire)) return;
    std::vector<int> refs;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapping the queue out keeps the lock short. A reference queued after it sets the flag
        // again and waits for the next Collect.
        refs.swap(pending_);
        hasPending_.store(false, std::memory_order_relaxed);
    }
    for (int ref : refs) {
        luaL_unref(main_, LUA_REGISTRYINDEX, ref);
        --liveRefs_;
    }
}

std::unique_ptr<LuaEnv> LuaEnv::Create() {
    lua_State* L = luaL_newstate();
    if (L == nullptr) return nullptr;
    auto state = std::make_shared<BindState>();
    state->main_ = L;
    state->active_ = L;
    state->owner_ = &tLuaThreadToken;
#ifndef NDEBUG
    state->stackChecks_ = true;
#endif
    *static_cast<BindState**>(lua_getextraspace(L)) = state.get();
    luaL_openlibs(L);
    InstallHostObjectTables(L);
    std::unique_ptr<LuaEnv> env(new LuaEnv(L, std::move(state)));
    env->state_->env_ = env.get();
    return env;
}

LuaEnv::LuaEnv(lua_State* L, std::shared_ptr<BindState> state) : L_(L), state_(std::move(state)) {}

LuaEnv::~LuaEnv() {
    // Finalizers run inside lua_close and may drop references: they are released normally.
    lua_close(L_);
    {
        std::lock_guard lock(state_->pendingMutex_);
        state_->closed_ = true;
        state_->pending_.clear();
    }
    state_->main_ = nullptr;
    state_->active_ = nullptr;
    state_->env_ = nullptr;
}

LuaEnv* LuaEnv::From(lua_State* L) {
    BindState* state = BindState::Of(L);
    return state != nullptr ? state->env_ : nullptr;
}

ValueList LuaEnv::RunString(std::string_view code, const std::string& chunkName) {
    return velora::RunString(L_, code, chunkName);
}

int LuaTracebackHandler(lua_State* L) {
    // lua_tostring gives null for anything but a string or number; such error objects get their
    // __tostring result, or else a text naming their type.
    const char* message = lua_tostring(L, 1);
    if (message == nullptr) {
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) {
            message = lua_tostring(L, -1);
        } else {
            message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
        }
    }
    // Level 1 leaves this handler itself out of the traceback.
    luaL_traceback(L, L, message, 1);
    return 1;
}

LuaError LuaErrorFromHandler(std::string_view text) {
    // The last marker is taken, so a message that already contains a traceback keeps it. The + 1
    // below drops the line break before the marker.
    const auto pos = text.rfind("\nstack traceback:");
    if (pos == std::string_view::npos) return LuaError(std::string(text));
    return LuaError(std::string(text.substr(0, pos)), std::string(text.substr(pos + 1)));
}

LuaError LuaErrorFromStatus(lua_State* L, int status) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    std::string_view text = s != nullptr ? std::string_view(s, n) : std::string_view("(error object is not a string)");
    switch (status) {
        // Lua does not run the message handler for memory errors, so there is no traceback to
        // split off.
        case LUA_ERRMEM: return LuaError("not enough memory");
        case LUA_ERRERR: return LuaError("error in error handling: " + std::string(text));
        case LUA_ERRSYNTAX: return LuaError(std::string(text));
        default: return LuaErrorFromHandler(text);
    }
}

int SafeCall(lua_State* L, int nargs, int nresults, LuaError* error) {
    // With 5 values on the stack and nargs 2, the function is at 3; the handler is inserted there
    // and the function moves up to 4.
    const int base = lua_gettop(L) - nargs;  // the function
    lua_pushcfunction(L, LuaTracebackHandler);
    lua_insert(L, base);
    const int status = lua_pcall(L, nargs, nresults, base);
    lua_remove(L, base);
    if (status != LUA_OK) {
        // The error text is copied out before the pop, after which Lua may collect the string.
        if (error != nullptr) *error = LuaErrorFromStatus(L, status);
        lua_pop(L, 1);
    }
    return status;
}

ValueList RunString(lua_State* L, std::string_view code, const std::string& chunkName) {
    BindState* state = BindState::Of(L);
    if (!state->OnOwnerThread()) throw LuaError("Lua called from a thread other than the main loop");
    LuaStackGuard guard(L);
    const int status = luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str());
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
    LuaError error;
    if (SafeCall(L, 0, LUA_MULTRET, &error) != LUA_OK) throw error;
    // The results start just above the height saved by the guard, which drops them once the list
    // is built.
    return LuaResults<ValueList>(L, guard.Top() + 1);
}

std::string LuaQuoted(std::string_view s, char quote) {
    std::string out;
    out.reserve(s.size() + 2);
    out += quote;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '\\' || ch == quote) {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            // Three digits always: a digit that follows cannot join the escape.
            const char digits[] = {'\\', static_cast<char>('0' + c / 100), static_cast<char>('0' + c / 10 % 10),
                                   static_cast<char>('0' + c % 10)};
            out.append(digits, sizeof digits);
        } else {
            out += ch;
        }
    }
    out += quote;
    return out;
}

}  // namespace velora
