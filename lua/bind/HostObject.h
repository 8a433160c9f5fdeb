// Host objects as Lua userdata. A userdata is a HostBox: the class it was made for and either a handle
// (objects owned elsewhere, see HandleTraits.h) or a shared_ptr (objects Lua shares or owns). A method
// call resolves the box each time; a handle that emptied raises "attempt to use a destroyed <Class>".
//
// Identity: one object gives one userdata for as long as Lua holds it (a weak-valued registry table
// keyed by the object's address), so == and rawequal work in scripts. Polymorphic objects are pushed as
// their most derived registered class, so a Component* returned by the host shows the methods of the
// component it really is.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "lua/bind/DeferredBindings.h"
#include "lua/bind/HandleTraits.h"
#include "lua/bind/LuaEnv.h"

namespace velora {

// A registered host class. One per C++ type for the whole process; the Lua tables of a class live in
// each state's registry under the address of its ClassInfo.
struct ClassInfo {
    struct BaseLink {
        const ClassInfo* info;
        void* (*upcast)(void*);
    };

    const std::type_info* type = nullptr;
    std::string name;  // the Lua name, set by registration ("MainGame.NetType")
    std::vector<BaseLink> bases;
    // Set for classes pushed through a handle / shared_ptr, to push an object of exactly this class
    // when it is reached through a base pointer. `object` is the object's most derived address.
    void (*pushPointer)(lua_State* L, void* object) = nullptr;
    void (*pushShared)(lua_State* L, const std::shared_ptr<void>& owner, void* object) = nullptr;

    // The Lua name, or the demangled C++ name of a class that is not registered.
    const std::string& Name() const;

    mutable std::string cppName;  // demangled on first need (main loop only)
};

template <class T>
ClassInfo& ClassInfoOf() {
    static ClassInfo info = [] {
        ClassInfo i;
        i.type = &typeid(T);
        return i;
    }();
    return info;
}

// The registered class whose C++ type is exactly `type`, or null.
const ClassInfo* FindClassByType(const std::type_info& type);
void IndexClassByType(const ClassInfo* info);
// p (an object of class `from`) as an object of class `to`; null when `to` is not `from` or a base.
void* CastClass(const ClassInfo* from, void* p, const ClassInfo* to);
bool IsSubclass(const ClassInfo* from, const ClassInfo* to);
// Whether the class has Lua tables in this state.
bool IsClassRegistered(lua_State* L, const ClassInfo* info);

inline constexpr std::uint64_t kHostBoxMagic = 0x5672'4c6f'7261'4278ull;

struct HostBox {
    std::uint64_t magic = kHostBoxMagic;
    const ClassInfo* cls = nullptr;
    void* (*resolve)(HostBox*) = nullptr;               // the object as `cls`, null once destroyed
    std::shared_ptr<void> (*owner)(HostBox*) = nullptr;  // shared owner; null for handles
    void (*destroy)(HostBox*) = nullptr;
};

// The HostBox at idx, or null when the value is not one of ours.
inline HostBox* ToHostBox(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TUSERDATA || lua_rawlen(L, idx) < sizeof(HostBox)) return nullptr;
    auto* box = static_cast<HostBox*>(lua_touserdata(L, idx));
    return box->magic == kHostBoxMagic ? box : nullptr;
}

// A host userdata whose object is gone (scripts cannot test that with == nil).
inline bool IsDestroyedHostObject(lua_State* L, int idx) {
    HostBox* box = ToHostBox(L, idx);
    return box != nullptr && box->resolve(box) == nullptr;
}

template <class T, class Policy>
struct HandleBox : HostBox {
    using Handle = typename Policy::Handle;
    Handle handle;
    explicit HandleBox(Handle h) : handle(std::move(h)) {
        cls = &ClassInfoOf<T>();
        resolve = [](HostBox* b) -> void* { return Policy::Resolve(static_cast<HandleBox*>(b)->handle); };
        if constexpr (std::is_same_v<Handle, std::weak_ptr<T>>) {
            owner = [](HostBox* b) -> std::shared_ptr<void> { return static_cast<HandleBox*>(b)->handle.lock(); };
        }
        destroy = [](HostBox* b) { static_cast<HandleBox*>(b)->~HandleBox(); };
    }
};

template <class T>
struct SharedBox : HostBox {
    std::shared_ptr<T> ptr;
    explicit SharedBox(std::shared_ptr<T> p) : ptr(std::move(p)) {
        cls = &ClassInfoOf<T>();
        resolve = [](HostBox* b) -> void* {
            return const_cast<std::remove_const_t<T>*>(static_cast<SharedBox*>(b)->ptr.get());
        };
        owner = [](HostBox* b) -> std::shared_ptr<void> {
            return std::const_pointer_cast<std::remove_const_t<T>>(static_cast<SharedBox*>(b)->ptr);
        };
        destroy = [](HostBox* b) { static_cast<SharedBox*>(b)->~SharedBox(); };
    }
};

// Creates the identity cache of a new state.
void InstallHostObjectTables(lua_State* L);
// Pushes the class metatable; false (nothing pushed) when the class is not registered in this state.
bool PushClassMetatable(lua_State* L, const ClassInfo* info);
// Looks for the cached userdata of `key`: when it is alive, made for `cls`, resolves to `object` and
// (if `needOwner`) shares ownership, leaves it on the stack and returns true; else pushes nothing.
bool PushCachedBox(lua_State* L, const void* key, const ClassInfo* cls, const void* object, bool needOwner);
// Caches the userdata on top of the stack under `key` (it stays on top).
void CacheBox(lua_State* L, const void* key);
[[noreturn]] void ThrowUnregistered(const ClassInfo* info);

// A new userdata holding Box(args...) with its class metatable, left on top.
template <class Box, class... A>
Box* NewHostBox(lua_State* L, const ClassInfo* cls, A&&... args) {
    static_assert(alignof(Box) <= alignof(void*), "Lua aligns userdata to pointer size only");
    if (!PushClassMetatable(L, cls)) ThrowUnregistered(cls);
    void* mem = lua_newuserdatauv(L, sizeof(Box), 0);
    Box* box = new (mem) Box(std::forward<A>(args)...);
    lua_rotate(L, -2, 1);
    lua_setmetatable(L, -2);
    return box;
}

// The address that identifies an object: its most derived address for polymorphic types.
template <class T>
const void* ObjectKey(T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        return dynamic_cast<const void*>(p);
    } else {
        return p;
    }
}

template <class T>
void PushHandleAs(lua_State* L, T* p) {
    using Policy = HandlePolicy<T>;
    const void* key = ObjectKey(p);
    const ClassInfo* cls = &ClassInfoOf<T>();
    if (PushCachedBox(L, key, cls, p, false)) return;
    auto handle = Policy::Make(p);
    if (Policy::Resolve(handle) == nullptr) {
        lua_pushnil(L);  // already destroyed
        return;
    }
    NewHostBox<HandleBox<T, Policy>>(L, cls, std::move(handle));
    CacheBox(L, key);
}

template <class T>
void PushSharedAs(lua_State* L, std::shared_ptr<T> sp) {
    const void* key = ObjectKey(sp.get());
    const ClassInfo* cls = &ClassInfoOf<T>();
    if (PushCachedBox(L, key, cls, sp.get(), true)) return;
    NewHostBox<SharedBox<T>>(L, cls, std::move(sp));
    CacheBox(L, key);
}

// The most derived registered class of a polymorphic object that reaches T, or null.
template <class T>
const ClassInfo* DynamicClassOf(lua_State* L, T* p) {
    if constexpr (std::is_polymorphic_v<T>) {
        const std::type_info& dyn = typeid(*p);
        if (dyn == typeid(T)) return nullptr;
        EnsureBindings(L);  // the classes are indexed by type as they are registered
        const ClassInfo* d = FindClassByType(dyn);
        if (d == nullptr || !IsClassRegistered(L, d)) return nullptr;
        void* object = const_cast<void*>(dynamic_cast<const void*>(p));
        if (CastClass(d, object, &ClassInfoOf<T>()) != p) return nullptr;  // no declared path to T
        return d;
    } else {
        return nullptr;
    }
}

// Pushes an object owned elsewhere (nil for null or destroyed). Needs a handle policy for T.
template <class T>
void PushHostPointer(lua_State* L, T* p) {
    static_assert(HasHandlePolicy<T>,
                  "pushing a host object by pointer needs HandleTraits<T> (or T sharing from this)");
    if (p == nullptr) {
        lua_pushnil(L);
        return;
    }
    if (const ClassInfo* d = DynamicClassOf(L, p); d != nullptr && d->pushPointer != nullptr) {
        d->pushPointer(L, const_cast<void*>(ObjectKey(p)));
        return;
    }
    PushHandleAs<T>(L, p);
}

// Pushes an object shared with Lua: the userdata keeps it alive until collected.
template <class T>
void PushHostShared(lua_State* L, std::shared_ptr<T> sp) {
    if (!sp) {
        lua_pushnil(L);
        return;
    }
    if (const ClassInfo* d = DynamicClassOf(L, sp.get()); d != nullptr && d->pushShared != nullptr) {
        void* object = const_cast<void*>(ObjectKey(sp.get()));
        d->pushShared(L, std::shared_ptr<void>(sp, object), object);
        return;
    }
    PushSharedAs<T>(L, std::move(sp));
}

// Pushes a copy owned by Lua.
template <class T>
void PushHostCopy(lua_State* L, T&& value) {
    using D = std::remove_cvref_t<T>;
    NewHostBox<SharedBox<D>>(L, &ClassInfoOf<D>(), std::make_shared<D>(std::forward<T>(value)));
}

// The class name for messages ("SceneObject"), or Lua's type name for other values.
std::string LuaTypeName(lua_State* L, int idx);

// A conversion failure of the value at stack index `index`; the bridge names the binding and the
// argument ("bad argument #2 to 'Util.Random' (number expected, got string)").
class LuaArgError : public std::runtime_error {
public:
    LuaArgError(int index, const std::string& message) : std::runtime_error(message), index_(index) {}
    int Index() const { return index_; }

private:
    int index_;
};

// "<expected> expected, got <type of idx>"
std::string ExpectedMessage(lua_State* L, int idx, std::string_view expected);
[[noreturn]] void ThrowDestroyed(const ClassInfo* cls);

// The object at idx as a T (nil gives null when allowed). Throws LuaArgError for other values and a
// plain error for a destroyed object.
template <class T>
T* ResolveHost(lua_State* L, int idx, bool allowNil) {
    const ClassInfo* want = &ClassInfoOf<T>();
    HostBox* box = ToHostBox(L, idx);
    if (box == nullptr) {
        if (allowNil && lua_isnoneornil(L, idx)) return nullptr;
        throw LuaArgError(idx, ExpectedMessage(L, idx, want->Name()));
    }
    void* raw = box->resolve(box);
    if (raw == nullptr) ThrowDestroyed(box->cls);
    if (box->cls == want) return static_cast<T*>(raw);
    void* cast = CastClass(box->cls, raw, want);
    if (cast == nullptr) throw LuaArgError(idx, ExpectedMessage(L, idx, want->Name()));
    return static_cast<T*>(cast);
}

// The object's shared owner as shared_ptr<T>; throws when the userdata does not share ownership.
template <class T>
std::shared_ptr<T> ResolveHostShared(lua_State* L, int idx) {
    if (lua_isnoneornil(L, idx)) return nullptr;
    T* p = ResolveHost<T>(L, idx, false);
    HostBox* box = ToHostBox(L, idx);
    std::shared_ptr<void> owner = box->owner ? box->owner(box) : nullptr;
    if (!owner) throw LuaArgError(idx, box->cls->Name() + " is not shared with Lua");
    return std::shared_ptr<T>(owner, p);
}

// Overload score of the value at idx for a T: 3 exact class, 2 derived class, 0 no match.
template <class T>
int MatchHost(lua_State* L, int idx) {
    HostBox* box = ToHostBox(L, idx);
    if (box == nullptr) return 0;
    const ClassInfo* want = &ClassInfoOf<T>();
    if (box->cls == want) return 3;
    return IsSubclass(box->cls, want) ? 2 : 0;
}

}  // namespace velora
