// Scene objects and components reach Lua through the engine's own handles: a userdata holds a
// Handle<T>, which reads as empty the moment the engine destroys the object. An object whose
// destruction has begun is pushed as nil. Handles themselves cross like the pointers they wrap.
#pragma once

#include <concepts>

#include "engine/Object.h"
#include "lua/bind/HandleTraits.h"
#include "lua/bind/LuaStack.h"

namespace velora {

template <class T>
    requires std::derived_from<T, Object>
struct HandleTraits<T> {
    using Handle = velora::Handle<T>;
    static T* Resolve(const Handle& h) { return h.Get(); }
    static Handle Make(T* p) { return p->IsDestroyed() ? Handle() : Handle(p); }
};

template <class T>
    requires std::derived_from<T, Object>
struct LuaStack<Handle<T>> {
    using HandleTarget = T;  // ClassBuilder<T> registers the Value pusher of Handle<T>
    static void Push(lua_State* L, const Handle<T>& h) { PushHostPointer(L, h.Get()); }
    static Handle<T> Get(lua_State* L, int idx) { return Handle<T>(ResolveHost<T>(L, idx, true)); }
    static int Match(lua_State* L, int idx) { return LuaStack<T*>::Match(L, idx); }
};

}  // namespace velora
