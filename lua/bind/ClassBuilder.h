// Registration of host classes, functions and enums with one Lua state.
//
// A class is a global table under its Lua name (dots make nested tables: "MainGame.NetType") holding
// its static methods, constants, enums and nested types as plain fields. Static properties and fields
// go through that table's metatable, so `AppConfig.NeedHotFix = true` writes the C++ variable.
// Instances are userdata whose metatable finds methods (`obj:SetActive(true)`) and properties
// (`obj.name`); a class sees the members of the bases it declares.
//
//   ClassBuilder<SceneObject>(L, "SceneObject")
//       .Base<Object>()
//       .Method("SetActive", &SceneObject::SetActive)
//       .Property("name", &SceneObject::GetName, &SceneObject::SetName)
//       .Static("Find", &SceneObject::Find);
//
// Passing several callables under one name makes an overload set chosen by the Lua arguments.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "lua/bind/EngineHandles.h"
#include "lua/bind/LuaBridge.h"

namespace velora {

// Tables of a class record (the instance metatable, kept in the registry under the ClassInfo).
struct LuaClassSlot {
    static constexpr int kMeta = 0;  // the instance metatable itself (metamethods)
    static constexpr int kMethods = 1;
    static constexpr int kGetters = 2;
    static constexpr int kSetters = 3;
    static constexpr int kStatic = 4;  // the class table scripts see
    static constexpr int kStaticGetters = 5;
    static constexpr int kStaticSetters = 6;
    static constexpr int kStaticMeta = 7;
};

// Creates the class record in this state (or reopens it). An empty path makes a class without a
// global table (host delegates). Throws std::runtime_error when the path is taken by something else.
void OpenClass(lua_State* L, ClassInfo& info, std::string_view path);
// Pops the value on top into a slot table under `name`.
void SetClassSlot(lua_State* L, const ClassInfo* info, int slot, std::string_view name);
void AddClassBase(ClassInfo& info, const ClassInfo* base, void* (*upcast)(void*));
// Pops a constructor function: it becomes `<Class>.New` and the class table's __call.
void SetClassConstructor(lua_State* L, const ClassInfo* info);
// Pops the value on top into the global path ("GameEventType", "Caravel.Net.Flags"), creating the
// tables on the way.
void SetLuaPath(lua_State* L, std::string_view path);

// Whether `path` ("GameEvent", "MainGame.NetType.net_Test_In", "ResDownLoadManager.Instance") names a
// value, or `path:member` an instance member of the class at `path`, as scripts would see it. Class
// members are looked up in the class records (own and inherited) without calling getters; plain
// tables are read raw. Leaves the stack as it was.
bool LuaNameExists(lua_State* L, std::string_view path, std::string_view instanceMember = {});

template <class E>
void PushEnumTable(lua_State* L, std::initializer_list<std::pair<std::string_view, E>> entries) {
    LuaCheckStack(L, 3);
    lua_createtable(L, 0, static_cast<int>(entries.size()));
    for (const auto& [name, value] : entries) {
        lua_pushlstring(L, name.data(), name.size());
        LuaPush(L, value);
        lua_rawset(L, -3);
    }
}

// A global table of name → integer: RegisterEnum<GameEventType>(L, "GameEventType", {{"G_Base", G_Base}, ...}).
template <class E>
void RegisterEnum(lua_State* L, std::string_view path, std::initializer_list<std::pair<std::string_view, E>> entries) {
    LuaStackGuard guard(L);
    PushEnumTable(L, entries);
    SetLuaPath(L, path);
}

// A global function (or overload set) at `path`.
template <class... F>
void RegisterFunction(lua_State* L, std::string_view path, F&&... fns) {
    LuaStackGuard guard(L);
    PushLuaFunction(L, path, std::forward<F>(fns)...);
    SetLuaPath(L, path);
}

// A global value at `path` (a copy; scripts may overwrite it).
template <class V>
void RegisterValue(lua_State* L, std::string_view path, V&& value) {
    LuaStackGuard guard(L);
    LuaPush(L, std::forward<V>(value));
    SetLuaPath(L, path);
}

template <class T>
class ClassBuilder {
public:
    ClassBuilder(lua_State* L, std::string_view path) : L_(L), info_(&ClassInfoOf<T>()) {
        OpenClass(L, *info_, path);
        InstallPushers();
    }

    // Declares a base class: instances see its members, and pass where a B is expected.
    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "not a base class");
        AddClassBase(*info_, &ClassInfoOf<B>(), [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }

    // `Class.name(...)`: free functions, static member functions or lambdas.
    template <class... F>
    ClassBuilder& Static(std::string_view name, F&&... fns) {
        LuaStackGuard guard(L_);
        PushLuaFunction(L_, Qualified(name), std::forward<F>(fns)...);
        SetClassSlot(L_, info_, LuaClassSlot::kStatic, name);
        return *this;
    }

    // `obj:name(...)`: member functions (of T or a base), or callables taking the object first.
    template <class... F>
    ClassBuilder& Method(std::string_view name, F&&... fns) {
        LuaStackGuard guard(L_);
        PushLuaMethod<T>(L_, Qualified(name), std::forward<F>(fns)...);
        SetClassSlot(L_, info_, LuaClassSlot::kMethods, name);
        return *this;
    }

    // `obj.name`, read-only: a const member function or a callable taking the object.
    template <class G>
    ClassBuilder& Property(std::string_view name, G&& getter) {
        LuaStackGuard guard(L_);
        PushLuaMethod<T>(L_, Qualified(name), std::forward<G>(getter));
        SetClassSlot(L_, info_, LuaClassSlot::kGetters, name);
        return *this;
    }
    // `obj.name` / `obj.name = v`: the setter is a member function or a callable (object, value).
    template <class G, class S>
    ClassBuilder& Property(std::string_view name, G&& getter, S&& setter) {
        Property(name, std::forward<G>(getter));
        LuaStackGuard guard(L_);
        PushLuaMethod<T>(L_, Qualified(name), std::forward<S>(setter));
        SetClassSlot(L_, info_, LuaClassSlot::kSetters, name);
        return *this;
    }

    // `Class.name`, read-only: a function without arguments.
    template <class G>
    ClassBuilder& StaticProperty(std::string_view name, G&& getter) {
        LuaStackGuard guard(L_);
        PushLuaFunction(L_, Qualified(name), std::forward<G>(getter));
        SetClassSlot(L_, info_, LuaClassSlot::kStaticGetters, name);
        return *this;
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(std::string_view name, G&& getter, S&& setter) {
        StaticProperty(name, std::forward<G>(getter));
        LuaStackGuard guard(L_);
        PushLuaFunction(L_, Qualified(name), std::forward<S>(setter));
        SetClassSlot(L_, info_, LuaClassSlot::kStaticSetters, name);
        return *this;
    }

    // `obj.name` over a data member (read/write unless the member is const).
    template <class V, class C>
    ClassBuilder& Field(std::string_view name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>, "member of another class");
        if constexpr (std::is_const_v<V>) {
            return ReadOnlyField(name, member);
        } else {
            return Property(
                name, [member](T& self) -> V& { return self.*member; },
                [member](T& self, V value) { self.*member = std::move(value); });
        }
    }
    template <class V, class C>
    ClassBuilder& ReadOnlyField(std::string_view name, V C::*member) {
        static_assert(std::is_base_of_v<C, T>, "member of another class");
        return Property(name, [member](T& self) -> const V& { return self.*member; });
    }

    // `Class.name` over a static variable (read/write unless it is const).
    template <class V>
    ClassBuilder& StaticField(std::string_view name, V* variable) {
        if constexpr (std::is_const_v<V>) {
            return ReadOnlyStaticField(name, variable);
        } else {
            return StaticProperty(
                name, [variable]() -> V& { return *variable; },
                [variable](V value) { *variable = std::move(value); });
        }
    }
    template <class V>
    ClassBuilder& ReadOnlyStaticField(std::string_view name, V* variable) {
        return StaticProperty(name, [variable]() -> const V& { return *variable; });
    }

    // `Class.name`: a plain field holding a copy of the value.
    template <class V>
    ClassBuilder& Constant(std::string_view name, V&& value) {
        LuaStackGuard guard(L_);
        LuaPush(L_, std::forward<V>(value));
        SetClassSlot(L_, info_, LuaClassSlot::kStatic, name);
        return *this;
    }

    // `Class.name.MEMBER`: a nested enum table of name → integer; name E: .Enum<NetType>("NetType", {...}).
    template <class E>
    ClassBuilder& Enum(std::string_view name, std::initializer_list<std::pair<std::string_view, E>> entries) {
        LuaStackGuard guard(L_);
        PushEnumTable(L_, entries);
        SetClassSlot(L_, info_, LuaClassSlot::kStatic, name);
        return *this;
    }

    // `Class.New(...)` and `Class(...)`: a new object shared with Lua.
    template <class... A>
    ClassBuilder& Constructor() {
        return Factory([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); });
    }
    // The same with callables returning T, std::shared_ptr<T> or std::unique_ptr<T> (overloads allowed).
    template <class... F>
    ClassBuilder& Factory(F&&... fns) {
        LuaStackGuard guard(L_);
        PushLuaFunction(L_, Qualified("New"), std::forward<F>(fns)...);
        SetClassConstructor(L_, info_);
        return *this;
    }

    // An instance metamethod ("__eq", "__tostring", "__len", "__call"...) taking the object first.
    // __index, __newindex and __gc belong to the binding and must not be replaced.
    template <class... F>
    ClassBuilder& MetaMethod(std::string_view name, F&&... fns) {
        LuaStackGuard guard(L_);
        PushLuaMethod<T>(L_, Qualified(name), std::forward<F>(fns)...);
        SetClassSlot(L_, info_, LuaClassSlot::kMeta, name);
        return *this;
    }

    // Plain C API functions for the odd binding that needs the raw stack (they run without the
    // bridge: they must not throw and must not hold C++ objects across Lua calls that may raise).
    ClassBuilder& RawStatic(std::string_view name, lua_CFunction f) {
        LuaStackGuard guard(L_);
        lua_pushcfunction(L_, f);
        SetClassSlot(L_, info_, LuaClassSlot::kStatic, name);
        return *this;
    }
    ClassBuilder& RawMethod(std::string_view name, lua_CFunction f) {
        LuaStackGuard guard(L_);
        lua_pushcfunction(L_, f);
        SetClassSlot(L_, info_, LuaClassSlot::kMethods, name);
        return *this;
    }

    lua_State* State() const { return L_; }
    const std::string& Name() const { return info_->name; }

private:
    std::string Qualified(std::string_view member) const {
        std::string q = info_->Name();
        q += '.';
        q += member;
        return q;
    }

    void InstallPushers() {
        if constexpr (HasHandlePolicy<T>) {
            info_->pushPointer = [](lua_State* L, void* object) { PushHandleAs<T>(L, static_cast<T*>(object)); };
            RegisterAnyType<T*>();
            using H = typename HandlePolicy<T>::Handle;
            if constexpr (requires { typename LuaStack<H>::HandleTarget; }) {
                if constexpr (std::is_same_v<typename LuaStack<H>::HandleTarget, T>) RegisterAnyType<H>();
            }
        }
        info_->pushShared = [](lua_State* L, const std::shared_ptr<void>& owner, void* object) {
            PushSharedAs<T>(L, std::shared_ptr<T>(owner, static_cast<T*>(object)));
        };
        RegisterAnyType<std::shared_ptr<T>>();
    }

    lua_State* L_;
    ClassInfo* info_;
};

// Host delegates (std::function values pushed to Lua) are userdata of a hidden class whose __call
// invokes them.
template <class Fn>
struct LuaDelegateClass;
template <class R, class... A>
struct LuaDelegateClass<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    static void Open(lua_State* L) {
        ClassInfo& info = ClassInfoOf<Fn>();
        if (info.name.empty()) info.name = "function";
        OpenClass(L, info, {});
        LuaStackGuard guard(L);
        PushLuaMethod<Fn>(L, "function", [](Fn& self, A... args) -> R { return self(std::forward<A>(args)...); });
        SetClassSlot(L, &info, LuaClassSlot::kMeta, "__call");
    }
};

template <class Fn>
void PushDelegate(lua_State* L, const Fn& fn) {
    const ClassInfo* cls = &ClassInfoOf<Fn>();
    if (!IsClassRegistered(L, cls)) LuaDelegateClass<Fn>::Open(L);
    NewHostBox<SharedBox<Fn>>(L, cls, std::make_shared<Fn>(fn));
}

}  // namespace velora
