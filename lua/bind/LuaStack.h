// Conversions between C++ values and the Lua stack. LuaStack<T> for a type T provides:
//
//   static void Push(lua_State*, const T&);     // leaves exactly one value
//   static T Get(lua_State*, int idx);          // (or T&) idx absolute; a missing argument reads as nil;
//                                               // a mismatch throws LuaArgError, never raises
//   static int Match(lua_State*, int idx);      // overload score: 0 no, 1 weak, 2 converts, 3 exact
//
// The primary template treats class types as host objects (userdata, see HostObject.h); the
// specialisations below cover numbers, strings, byte strings, optionals, containers (copied as tables),
// callbacks, references and untyped Values. A value type that should cross as a table gets its own
// specialisation in a header that every binding file using it includes.
//
// Get never long-jumps and never runs metamethods: it only uses raw reads, so a failure is a C++
// exception the bridge turns into a Lua error after the C++ frame has unwound. Numbers and strings
// convert into each other the way Lua's own C API checks allow (a numeric string passes for a number
// parameter, a number for a string); overload matching takes a number as the weakest match for a
// string and never a string for a number.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Value.h"
#include "lua/bind/HostObject.h"
#include "lua/bind/LuaRef.h"

namespace velora {

template <class T>
struct LuaStack {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static constexpr bool kHostObject = true;
    static T& Get(lua_State* L, int idx) { return *ResolveHost<T>(L, idx, false); }
    static int Match(lua_State* L, int idx) { return MatchHost<T>(L, idx); }
    static void Push(lua_State* L, const T& v) { PushHostCopy(L, v); }
    static void Push(lua_State* L, T&& v) { PushHostCopy(L, std::move(v)); }
    // A reference (a field, a returned T&): the object itself when it has a handle, else a copy.
    static void PushRef(lua_State* L, T& v) {
        if constexpr (HasHandlePolicy<T>) {
            PushHostPointer(L, &v);
        } else {
            PushHostCopy(L, v);
        }
    }
};

template <class T>
concept LuaHostObject = std::is_class_v<T> && requires { requires LuaStack<T>::kHostObject; };

// Lua arguments a parameter consumes (lua_State* consumes none).
template <class T>
constexpr int LuaWidthOf() {
    if constexpr (requires { LuaStack<T>::kWidth; }) {
        return LuaStack<T>::kWidth;
    } else {
        return 1;
    }
}

// Pushes any convertible value. An lvalue host object is pushed by reference (see PushRef).
template <class V>
void LuaPush(lua_State* L, V&& v) {
    using D = std::remove_cvref_t<V>;
    if constexpr (std::is_array_v<D>) {
        lua_pushstring(L, v);
    } else if constexpr (std::is_lvalue_reference_v<V> && LuaHostObject<D>) {
        LuaStack<D>::PushRef(L, const_cast<D&>(v));
    } else {
        LuaStack<D>::Push(L, std::forward<V>(v));
    }
}

template <class T>
decltype(auto) LuaGet(lua_State* L, int idx) {
    return LuaStack<std::remove_cvref_t<T>>::Get(L, lua_absindex(L, idx));
}

[[noreturn]] void ThrowStackOverflow();
// Throws (never raises) when the stack cannot grow (deep tables, long argument lists).
inline void LuaCheckStack(lua_State* L, int extra) {
    if (!lua_checkstack(L, extra)) ThrowStackOverflow();
}

// ---- numbers and booleans -------------------------------------------------------------------------

[[noreturn]] void ThrowNotInteger(lua_State* L, int idx);
[[noreturn]] void ThrowIntegerRange(lua_State* L, int idx, const char* typeName);
[[noreturn]] void ThrowFloatRange(lua_State* L, int idx);

template <class T>
constexpr const char* IntegerTypeName() {
    constexpr bool s = std::is_signed_v<T>;
    switch (sizeof(T)) {
        case 1: return s ? "int8" : "uint8";
        case 2: return s ? "int16" : "uint16";
        case 4: return s ? "int32" : "uint32";
        default: return s ? "int64" : "uint64";
    }
}

template <class T>
bool IntegerFits(lua_Integer v) {
    if constexpr (std::is_signed_v<T>) {
        if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
            return true;
        } else {
            return v >= std::numeric_limits<T>::min() && v <= std::numeric_limits<T>::max();
        }
    } else if constexpr (sizeof(T) >= sizeof(lua_Integer)) {
        return v >= 0;
    } else {
        return v >= 0 && static_cast<std::uint64_t>(v) <= std::numeric_limits<T>::max();
    }
}

// An integral float in T's range (2.0 passes for an int, 2.5 does not).
template <class T>
bool FloatToInteger(lua_Number d, T& out) {
    constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double hi = 2.0 * static_cast<double>(std::numeric_limits<T>::max() / 2 + 1);  // 2^digits
    if (!(d >= lo && d < hi) || d != std::floor(d)) return false;
    out = static_cast<T>(d);
    return true;
}

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct LuaStack<T> {
    static void Push(lua_State* L, T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(lua_Integer)) {
            if (v > static_cast<T>(std::numeric_limits<lua_Integer>::max())) {
                lua_pushnumber(L, static_cast<lua_Number>(v));
                return;
            }
        }
        lua_pushinteger(L, static_cast<lua_Integer>(v));
    }
    // Like the C API's own checks, numeric strings convert; overload matching is strict.
    static T Get(lua_State* L, int idx) {
        int isnum = 0;
        const lua_Integer v = lua_tointegerx(L, idx, &isnum);
        if (isnum) {
            if (!IntegerFits<T>(v)) ThrowIntegerRange(L, idx, IntegerTypeName<T>());
            return static_cast<T>(v);
        }
        return GetNonInteger(L, idx);
    }
    // Floats without an exact lua_Integer: integral ones in T's range (uint64), else the reason.
    static T GetNonInteger(lua_State* L, int idx) {
        int isnum = 0;
        const lua_Number d = lua_tonumberx(L, idx, &isnum);
        if (!isnum) throw LuaArgError(idx, ExpectedMessage(L, idx, "number"));
        T out{};
        if (FloatToInteger(d, out)) return out;
        if (d != std::floor(d)) ThrowNotInteger(L, idx);
        ThrowIntegerRange(L, idx, IntegerTypeName<T>());
    }
    static int Match(lua_State* L, int idx) {
        if (lua_isinteger(L, idx)) return IntegerFits<T>(lua_tointeger(L, idx)) ? 3 : 0;
        if (lua_type(L, idx) != LUA_TNUMBER) return 0;
        T out{};
        return FloatToInteger(lua_tonumber(L, idx), out) ? 2 : 0;
    }
};

template <class T>
    requires std::is_floating_point_v<T>
struct LuaStack<T> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static T Get(lua_State* L, int idx) {
        int isnum = 0;
        const lua_Number d = lua_tonumberx(L, idx, &isnum);
        if (!isnum) throw LuaArgError(idx, ExpectedMessage(L, idx, "number"));
        if constexpr (sizeof(T) < sizeof(lua_Number)) {
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<T>::max()) ThrowFloatRange(L, idx);
        }
        return static_cast<T>(d);
    }
    static int Match(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TNUMBER) return 0;
        return lua_isinteger(L, idx) ? 2 : 3;
    }
};

template <>
struct LuaStack<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
    static bool Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TBOOLEAN) throw LuaArgError(idx, ExpectedMessage(L, idx, "boolean"));
        return lua_toboolean(L, idx) != 0;
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TBOOLEAN ? 3 : 0; }
};

// Enums cross as their integer values; any value of the underlying type is accepted (event ids are
// an open set).
template <class T>
    requires std::is_enum_v<T>
struct LuaStack<T> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { LuaStack<U>::Push(L, static_cast<U>(v)); }
    static T Get(lua_State* L, int idx) { return static_cast<T>(LuaStack<U>::Get(L, idx)); }
    static int Match(lua_State* L, int idx) { return LuaStack<U>::Match(L, idx); }
};

template <>
struct LuaStack<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};

template <>
struct LuaStack<lua_State*> {
    static constexpr int kWidth = 0;
    static lua_State* Get(lua_State* L, int) { return L; }
    static int Match(lua_State*, int) { return 1; }
};

// ---- strings and bytes ----------------------------------------------------------------------------

// A string argument; numbers are accepted as Lua would print them (weakest match).
inline std::string_view LuaStringArg(lua_State* L, int idx) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, idx, &n);
    if (s == nullptr) throw LuaArgError(idx, ExpectedMessage(L, idx, "string"));
    return {s, n};
}
inline int LuaStringMatch(lua_State* L, int idx) {
    int t = lua_type(L, idx);
    return t == LUA_TSTRING ? 3 : t == LUA_TNUMBER ? 1 : 0;
}

template <>
struct LuaStack<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string Get(lua_State* L, int idx) { return std::string(LuaStringArg(L, idx)); }
    static int Match(lua_State* L, int idx) { return LuaStringMatch(L, idx); }
};

// Views the Lua string: valid while it stays on the stack (the duration of a binding call).
template <>
struct LuaStack<std::string_view> {
    static constexpr bool kView = true;
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static std::string_view Get(lua_State* L, int idx) { return LuaStringArg(L, idx); }
    static int Match(lua_State* L, int idx) { return LuaStringMatch(L, idx); }
};

template <>
struct LuaStack<const char*> {
    static constexpr bool kView = true;
    static void Push(lua_State* L, const char* v) {
        if (v == nullptr) {
            lua_pushnil(L);
        } else {
            lua_pushstring(L, v);
        }
    }
    static const char* Get(lua_State* L, int idx) { return LuaStringArg(L, idx).data(); }
    static int Match(lua_State* L, int idx) { return LuaStringMatch(L, idx); }
};

// Byte arrays cross as Lua strings (packet bodies, file contents), not as tables of numbers.
template <>
struct LuaStack<std::vector<std::uint8_t>> {
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static std::vector<std::uint8_t> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TSTRING) throw LuaArgError(idx, ExpectedMessage(L, idx, "string"));
        std::size_t n = 0;
        const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, idx, &n));
        return std::vector<std::uint8_t>(s, s + n);
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? 3 : 0; }
};

// A byte view: pushes without an intermediate vector; reading views the Lua string (valid during the
// binding call only).
using ByteView = std::span<const std::uint8_t>;

template <>
struct LuaStack<ByteView> {
    static constexpr bool kView = true;
    static void Push(lua_State* L, ByteView v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static ByteView Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TSTRING) throw LuaArgError(idx, ExpectedMessage(L, idx, "string"));
        std::size_t n = 0;
        const auto* s = reinterpret_cast<const std::uint8_t*>(lua_tolstring(L, idx, &n));
        return ByteView(s, n);
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING ? 3 : 0; }
};

// Types whose Get result points into the Lua stack; they must not outlive a binding call.
template <class T>
concept LuaViewType = requires { requires LuaStack<T>::kView; };

// ---- optional and containers ----------------------------------------------------------------------

template <class T>
struct LuaStack<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            LuaStack<T>::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
    static std::optional<T> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return std::nullopt;
        return std::optional<T>(LuaStack<T>::Get(L, idx));
    }
    static int Match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? 2 : LuaStack<T>::Match(L, idx); }
};

[[noreturn]] void RethrowElementError(int tableIdx, const std::string& where, const LuaArgError& e);
// A table key for messages: the string or number itself, else its type.
std::string LuaKeyText(lua_State* L, int idx);

// Lists are copied: array part 1..#t (raw length, no metamethods).
template <class T, class A>
struct LuaStack<std::vector<T, A>> {
    static_assert(!LuaViewType<T>, "a container of views would dangle");
    static void Push(lua_State* L, const std::vector<T, A>& v) {
        LuaCheckStack(L, 3);
        lua_createtable(L, static_cast<int>(v.size()), 0);
        lua_Integer i = 0;
        for (const auto& item : v) {
            LuaPush(L, item);
            lua_rawseti(L, -2, ++i);
        }
    }
    static std::vector<T, A> Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
        LuaCheckStack(L, 3);
        const lua_Unsigned n = lua_rawlen(L, idx);
        std::vector<T, A> out;
        out.reserve(n);
        for (lua_Unsigned i = 1; i <= n; ++i) {
            LuaStackGuard guard(L);
            lua_rawgeti(L, idx, static_cast<lua_Integer>(i));
            try {
                out.push_back(LuaStack<T>::Get(L, lua_gettop(L)));
            } catch (const LuaArgError& e) {
                RethrowElementError(idx, "element " + std::to_string(i), e);
            }
        }
        return out;
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE ? 2 : 0; }
};

// Maps are copied from every pair of the table (raw traversal).
template <class Map>
struct LuaMapStack {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    static_assert(!LuaViewType<K> && !LuaViewType<V>, "a container of views would dangle");
    static void Push(lua_State* L, const Map& m) {
        LuaCheckStack(L, 4);
        lua_createtable(L, 0, static_cast<int>(m.size()));
        for (const auto& [k, v] : m) {
            LuaPush(L, k);
            LuaPush(L, v);
            lua_rawset(L, -3);
        }
    }
    static Map Get(lua_State* L, int idx) {
        if (lua_type(L, idx) != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
        LuaCheckStack(L, 4);
        LuaStackGuard guard(L);
        Map out;
        lua_pushnil(L);
        while (lua_next(L, idx) != 0) {
            lua_pushvalue(L, -2);  // a copy of the key: converting it must not disturb lua_next
            const int top = lua_gettop(L);
            try {
                K key = LuaStack<K>::Get(L, top);
                out.insert_or_assign(std::move(key), V(LuaStack<V>::Get(L, top - 1)));
            } catch (const LuaArgError& e) {
                RethrowElementError(idx, e.Index() == top ? "key " + LuaKeyText(L, top) : "field " + LuaKeyText(L, top), e);
            }
            lua_pop(L, 2);
        }
        return out;
    }
    static int Match(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TTABLE ? 2 : 0; }
};

template <class K, class V, class C, class A>
struct LuaStack<std::map<K, V, C, A>> : LuaMapStack<std::map<K, V, C, A>> {};
template <class K, class V, class H, class E, class A>
struct LuaStack<std::unordered_map<K, V, H, E, A>> : LuaMapStack<std::unordered_map<K, V, H, E, A>> {};

// ---- untyped values -------------------------------------------------------------------------------

// nil, booleans, integers, floats and strings cross as themselves; tables, userdata and coroutines as
// a LuaValueRef, functions as a LuaFunctionRef (both ScriptRef); host values (std::any) through the
// pusher registered for their type.
void PushValue(lua_State* L, const Value& v);
Value ToValue(lua_State* L, int idx);

template <>
struct LuaStack<Value> {
    static void Push(lua_State* L, const Value& v) { PushValue(L, v); }
    static Value Get(lua_State* L, int idx) { return ToValue(L, idx); }
    static int Match(lua_State*, int) { return 1; }
};

// An argument list: a Lua array; nil or a missing argument is the empty list.
template <>
struct LuaStack<ValueList> {
    static void Push(lua_State* L, const ValueList& v);
    static ValueList Get(lua_State* L, int idx);
    static int Match(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        return t == LUA_TTABLE ? 3 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
    }
};

// Pushers for host values carried in Value::Host(std::any), by the any's type. Registering a class
// registers T*, std::shared_ptr<T> and (copyable classes) T.
using LuaAnyPusher = void (*)(lua_State* L, const std::any& value);
void RegisterAnyPusher(const std::type_info& type, LuaAnyPusher pusher);
template <class X>
void RegisterAnyType() {
    RegisterAnyPusher(typeid(X), [](lua_State* L, const std::any& a) { LuaPush(L, *std::any_cast<X>(&a)); });
}

// ---- references and callbacks ---------------------------------------------------------------------

template <>
struct LuaStack<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& f) { f.Push(L); }
    static LuaFunction Get(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t == LUA_TNIL || t == LUA_TNONE) return {};
        if (t != LUA_TFUNCTION) throw LuaArgError(idx, ExpectedMessage(L, idx, "function"));
        return LuaFunction(L, idx);
    }
    static int Match(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        return t == LUA_TFUNCTION ? 3 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
    }
};

template <>
struct LuaStack<LuaTable> {
    static void Push(lua_State* L, const LuaTable& t) { t.Push(L); }
    static LuaTable Get(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        if (t == LUA_TNIL || t == LUA_TNONE) return {};
        if (t != LUA_TTABLE) throw LuaArgError(idx, ExpectedMessage(L, idx, "table"));
        return LuaTable(L, idx);
    }
    static int Match(lua_State* L, int idx) {
        int t = lua_type(L, idx);
        return t == LUA_TTABLE ? 3 : (t == LUA_TNIL || t == LUA_TNONE) ? 1 : 0;
    }
};

template <>
struct LuaStack<std::shared_ptr<ScriptFunction>> {
    static void Push(lua_State* L, const std::shared_ptr<ScriptFunction>& f) { PushScriptRef(L, f.get()); }
    static std::shared_ptr<ScriptFunction> Get(lua_State* L, int idx) { return LuaStack<LuaFunction>::Get(L, idx).Ref(); }
    static int Match(lua_State* L, int idx) { return LuaStack<LuaFunction>::Match(L, idx); }
};

template <>
struct LuaStack<std::shared_ptr<ScriptRef>> {
    static void Push(lua_State* L, const std::shared_ptr<ScriptRef>& r) { PushScriptRef(L, r.get()); }
    static std::shared_ptr<ScriptRef> Get(lua_State* L, int idx) {
        if (lua_isnoneornil(L, idx)) return nullptr;
        if (lua_type(L, idx) == LUA_TFUNCTION) return std::make_shared<LuaFunctionRef>(L, idx);
        return std::make_shared<LuaValueRef>(L, idx);
    }
    static int Match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? 1 : 2; }
};

// A host callback from a Lua function (a protected call that throws LuaError when the function
// raises), or the very std::function a host delegate userdata carries. nil is the empty function.
template <class Fn>
void PushDelegate(lua_State* L, const Fn& fn);  // ClassBuilder.h

template <class R, class... A>
struct LuaStack<std::function<R(A...)>> {
    using Fn = std::function<R(A...)>;
    static void Push(lua_State* L, const Fn& fn) {
        if (fn) {
            PushDelegate(L, fn);
        } else {
            lua_pushnil(L);
        }
    }
    static Fn Get(lua_State* L, int idx) {
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return {};
            case LUA_TFUNCTION:
                return [f = LuaFunction(L, idx)](A... args) -> R {
                    return f.template Call<R>(std::forward<A>(args)...);
                };
            default:
                if (HostBox* box = ToHostBox(L, idx); box != nullptr && box->cls == &ClassInfoOf<Fn>()) {
                    return *static_cast<Fn*>(box->resolve(box));
                }
                throw LuaArgError(idx, ExpectedMessage(L, idx, "function"));
        }
    }
    static int Match(lua_State* L, int idx) {
        switch (lua_type(L, idx)) {
            case LUA_TNONE:
            case LUA_TNIL: return 1;
            case LUA_TFUNCTION: return 2;
            default: {
                HostBox* box = ToHostBox(L, idx);
                return box != nullptr && box->cls == &ClassInfoOf<Fn>() ? 3 : 0;
            }
        }
    }
};

// ---- host objects through pointers and smart pointers ---------------------------------------------

template <class T>
    requires std::is_class_v<T>
struct LuaStack<T*> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, T* p) { PushHostPointer(L, const_cast<U*>(p)); }
    static T* Get(lua_State* L, int idx) { return ResolveHost<U>(L, idx, true); }
    static int Match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? 1 : MatchHost<U>(L, idx); }
};

template <class T>
    requires LuaHostObject<std::remove_const_t<T>>
struct LuaStack<std::shared_ptr<T>> {
    using U = std::remove_const_t<T>;
    static void Push(lua_State* L, const std::shared_ptr<T>& p) { PushHostShared(L, std::const_pointer_cast<U>(p)); }
    static std::shared_ptr<T> Get(lua_State* L, int idx) { return ResolveHostShared<U>(L, idx); }
    static int Match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) ? 1 : MatchHost<U>(L, idx); }
};

template <class T>
    requires LuaHostObject<T>
struct LuaStack<std::unique_ptr<T>> {
    static void Push(lua_State* L, std::unique_ptr<T>&& p) { PushHostShared(L, std::shared_ptr<T>(std::move(p))); }
};

// A weak reference pushed without ownership: the userdata reads as destroyed once the owners let go.
template <class T>
    requires LuaHostObject<T>
struct LuaStack<std::weak_ptr<T>> {
    static void Push(lua_State* L, const std::weak_ptr<T>& w) {
        std::shared_ptr<T> p = w.lock();
        if (!p) {
            lua_pushnil(L);
            return;
        }
        const void* key = ObjectKey(p.get());
        if (PushCachedBox(L, key, &ClassInfoOf<T>(), p.get(), false)) return;
        NewHostBox<HandleBox<T, WeakPtrHandle<T>>>(L, &ClassInfoOf<T>(), w);
        CacheBox(L, key);
    }
    static std::weak_ptr<T> Get(lua_State* L, int idx) { return LuaStack<std::shared_ptr<T>>::Get(L, idx); }
    static int Match(lua_State* L, int idx) { return LuaStack<std::shared_ptr<T>>::Match(L, idx); }
};

// ---- results of host-to-Lua calls -----------------------------------------------------------------

template <class R>
struct LuaResultCount {
    static constexpr int value = 1;
};
template <>
struct LuaResultCount<void> {
    static constexpr int value = 0;
};
template <class... A>
struct LuaResultCount<std::tuple<A...>> {
    static constexpr int value = sizeof...(A);
};
template <>
struct LuaResultCount<ValueList> {
    static constexpr int value = LUA_MULTRET;
};

template <class R>
struct IsTuple : std::false_type {};
template <class... A>
struct IsTuple<std::tuple<A...>> : std::true_type {};

[[noreturn]] void ThrowResultError(int number, const LuaArgError& e);
LuaError LuaErrorFromStatus(lua_State* L, int status);

template <class T>
T LuaResultAt(lua_State* L, int idx, int number) {
    using D = std::remove_cvref_t<T>;
    static_assert(!std::is_reference_v<T>, "a reference into a call result would dangle; take a copy or a pointer");
    static_assert(!LuaViewType<D>, "a view into a call result would dangle; use std::string or a vector");
    try {
        return LuaStack<D>::Get(L, idx);
    } catch (const LuaArgError& e) {
        ThrowResultError(number, e);
    }
}

// Converts the results of a call that start at `first`.
template <class R>
R LuaResults(lua_State* L, int first) {
    if constexpr (std::is_void_v<R>) {
        return;
    } else if constexpr (std::is_same_v<R, ValueList>) {
        ValueList out;
        const int top = lua_gettop(L);
        out.reserve(top >= first ? top - first + 1 : 0);
        for (int i = first; i <= top; ++i) out.push_back(ToValue(L, i));
        return out;
    } else if constexpr (IsTuple<R>::value) {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return R{LuaResultAt<std::tuple_element_t<I, R>>(L, first + static_cast<int>(I), I + 1)...};
        }(std::make_index_sequence<std::tuple_size_v<R>>{});
    } else {
        return LuaResultAt<R>(L, first, 1);
    }
}

// ---- LuaFunction / LuaTable templates -------------------------------------------------------------

[[noreturn]] void ThrowEmptyFunction();

// Values whose push cannot throw (short of running out of memory).
template <class T>
concept LuaPlainPush = std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                       std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*>;

template <class R, class... A>
R LuaFunction::Call(A&&... args) const {
    if (IsEmpty()) ThrowEmptyFunction();
    lua_State* L = ref_->core.CallState();
    constexpr int n = static_cast<int>(sizeof...(A));
    LuaCheckStack(L, n + 2);
    if constexpr (std::is_void_v<R> && (LuaPlainPush<std::remove_cvref_t<A>> && ...)) {
        // The per-frame path (Update(dt, unscaledDt)): nothing can throw between the pushes and the
        // call, so no stack guard; the handler sits below the function and its arguments.
        lua_pushcfunction(L, LuaTracebackHandler);
        ref_->core.PushChecked(L);
        (LuaPush(L, std::forward<A>(args)), ...);
        const int status = lua_pcall(L, n, 0, -(n + 2));
        if (status != LUA_OK) {
            LuaError error = LuaErrorFromStatus(L, status);
            lua_pop(L, 2);
            throw error;
        }
        lua_pop(L, 1);
    } else {
        LuaStackGuard guard(L);
        lua_pushcfunction(L, LuaTracebackHandler);
        ref_->core.PushChecked(L);
        (LuaPush(L, std::forward<A>(args)), ...);
        const int status = lua_pcall(L, n, LuaResultCount<R>::value, guard.Top() + 1);
        if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
        return LuaResults<R>(L, guard.Top() + 2);
    }
}

int LuaProtectedGet(lua_State* L);
int LuaProtectedSet(lua_State* L);

template <class T, class K>
T LuaTable::Get(const K& key) const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 4);
    lua_pushcfunction(L, LuaTracebackHandler);
    lua_pushcfunction(L, LuaProtectedGet);
    ref_->core.Push(L);
    LuaPush(L, key);
    const int status = lua_pcall(L, 2, 1, guard.Top() + 1);
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
    return LuaResultAt<T>(L, lua_gettop(L), 1);
}

template <class T, class K>
T LuaTable::RawGet(const K& key) const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 3);
    ref_->core.Push(L);
    LuaPush(L, key);
    lua_rawget(L, -2);
    return LuaResultAt<T>(L, lua_gettop(L), 1);
}

template <class K, class V>
void LuaTable::Set(const K& key, V&& value) const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 5);
    lua_pushcfunction(L, LuaTracebackHandler);
    lua_pushcfunction(L, LuaProtectedSet);
    ref_->core.Push(L);
    LuaPush(L, key);
    LuaPush(L, std::forward<V>(value));
    const int status = lua_pcall(L, 3, 0, guard.Top() + 1);
    if (status != LUA_OK) throw LuaErrorFromStatus(L, status);
}

template <class K, class V>
void LuaTable::RawSet(const K& key, V&& value) const {
    lua_State* L = CallState();
    LuaStackGuard guard(L);
    LuaCheckStack(L, 3);
    ref_->core.Push(L);
    LuaPush(L, key);
    LuaPush(L, std::forward<V>(value));
    if (lua_type(L, -2) == LUA_TNIL) throw LuaError("table index is nil");
    lua_rawset(L, -3);
}

template <class R, class... A>
R LuaTable::CallMethod(std::string_view name, A&&... args) const {
    LuaFunction f = GetFunction(name);
    if (f.IsEmpty()) throw LuaError("no such function " + std::string(name));
    return f.Call<R>(*this, std::forward<A>(args)...);
}

// ---- globals ------------------------------------------------------------------------------------

[[noreturn]] void ThrowGlobalError(std::string_view name, const LuaArgError& e);

// A global read without metamethods (a missing function gives an empty LuaFunction, a missing
// optional nothing). A value of the wrong type throws LuaError.
template <class T>
T GetGlobal(lua_State* L, std::string_view name) {
    using D = std::remove_cvref_t<T>;
    static_assert(!std::is_reference_v<T> && !LuaViewType<D>, "a view into a global would dangle; take a copy");
    LuaStackGuard guard(L);
    LuaCheckStack(L, 3);
    lua_pushglobaltable(L);
    lua_pushlstring(L, name.data(), name.size());
    if (lua_rawget(L, -2) == LUA_TNIL) {
        // It may be a binding not registered yet.
        lua_pop(L, 1);
        EnsureBindings(L);
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, -2);
    }
    try {
        return LuaStack<D>::Get(L, lua_gettop(L));
    } catch (const LuaArgError& e) {
        ThrowGlobalError(name, e);
    }
}

// A global write without metamethods.
template <class V>
void SetGlobal(lua_State* L, std::string_view name, V&& value) {
    LuaStackGuard guard(L);
    LuaCheckStack(L, 3);
    lua_pushglobaltable(L);
    lua_pushlstring(L, name.data(), name.size());
    LuaPush(L, std::forward<V>(value));
    lua_rawset(L, -3);
}

}  // namespace velora
