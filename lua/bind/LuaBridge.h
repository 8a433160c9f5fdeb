// The bridge between Lua's C calling convention and host callables.
//
// Lua is a C build: lua_error long-jumps. A long jump over a C++ frame skips its destructors, and a
// C++ exception thrown through Lua's frames is undefined behaviour. So every binding body runs inside
// LuaBridge: argument conversions, the host call and the pushes of results happen inside a try block;
// a C++ exception becomes a message there, the C++ frame unwinds, and only then does the bridge call
// lua_error from a frame that holds nothing but plain values. The body gets the argument count and
// returns the number of results it pushed.
//
// A bound closure carries its callable in a userdata (upvalue 1) and its Lua name (upvalue 2, read only
// for messages). Non-overloaded callables dispatch with no lookup: the C function is instantiated for
// the callable's exact type. Overload sets score every candidate on the Lua types of the arguments and
// call the best.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/bind/LuaStack.h"

namespace velora {

// The self argument of an instance method was not a fitting object.
class LuaSelfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A message about the call as a whole; the bridge prefixes "<name>: ".
class LuaCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Each pushes one message (defined in LuaBridge.cpp; plain C API calls only).
void PushArgErrorMessage(lua_State* L, int argOffset, const LuaArgError& e);
void PushSelfErrorMessage(lua_State* L, const char* what);
void PushCallErrorMessage(lua_State* L, const char* what);
void PushPlainErrorMessage(lua_State* L, const char* what);
int RaiseStackImbalance(lua_State* L, int expected, int actual);

template <class Body>
inline int LuaBridge(lua_State* L, int argOffset, Body&& body) {
    BindState* state = BindState::Of(L);
    lua_State* outer = state->SwapActive(L);
    const int top = lua_gettop(L);
    int results = 0;
    bool failed = true;
    try {
        results = body(top);
        failed = false;
    } catch (const LuaArgError& e) {
        PushArgErrorMessage(L, argOffset, e);
    } catch (const LuaSelfError& e) {
        PushSelfErrorMessage(L, e.what());
    } catch (const LuaCallError& e) {
        PushCallErrorMessage(L, e.what());
    } catch (const LuaError& e) {
        // Already a Lua message with its own position: raise it unchanged.
        lua_pushlstring(L, e.Message().data(), e.Message().size());
    } catch (const std::exception& e) {
        PushPlainErrorMessage(L, e.what());
    } catch (...) {
        PushPlainErrorMessage(L, "unknown C++ exception");
    }
    state->RestoreActive(outer);
    if (failed) return lua_error(L);  // the C++ frame is gone; only plain values live here
    if (state->StackChecks() && lua_gettop(L) != top + results) {
        return RaiseStackImbalance(L, top + results, lua_gettop(L));
    }
    return results;
}

// ---- signatures -----------------------------------------------------------------------------------

template <class R, class... P>
struct LuaSig {};

template <class M>
struct LuaMemberSig;
template <class R, class C, class... P>
struct LuaMemberSigBase {
    using Class = C;
    template <class Self>
    using WithSelf = LuaSig<R, Self, P...>;
    using Free = LuaSig<R, P...>;
};
template <class R, class C, class... P>
struct LuaMemberSig<R (C::*)(P...)> : LuaMemberSigBase<R, C, P...> {};
template <class R, class C, class... P>
struct LuaMemberSig<R (C::*)(P...) const> : LuaMemberSigBase<R, C, P...> {};
template <class R, class C, class... P>
struct LuaMemberSig<R (C::*)(P...) noexcept> : LuaMemberSigBase<R, C, P...> {};
template <class R, class C, class... P>
struct LuaMemberSig<R (C::*)(P...) const noexcept> : LuaMemberSigBase<R, C, P...> {};

// Free callables: function pointers and functors (lambdas, with or without captures).
template <class F>
struct LuaFreeSig {
    using Type = typename LuaMemberSig<decltype(&F::operator())>::Free;
};
template <class R, class... P>
struct LuaFreeSig<R (*)(P...)> {
    using Type = LuaSig<R, P...>;
};
template <class R, class... P>
struct LuaFreeSig<R (*)(P...) noexcept> {
    using Type = LuaSig<R, P...>;
};

// An instance method of T: a member function (of T or a base) or a free callable whose first
// parameter is the object (T&, const T&, T*).
template <class T, class F>
struct LuaMethodSig {
    using Type = typename LuaFreeSig<F>::Type;
};
template <class T, class F>
    requires std::is_member_function_pointer_v<F>
struct LuaMethodSig<T, F> {
    static_assert(std::is_base_of_v<typename LuaMemberSig<F>::Class, T>, "member function of another class");
    using Type = typename LuaMemberSig<F>::template WithSelf<T&>;
};

// Picks one overload of an overloaded C++ function: Overload<int(int, int)>(&Util::Random).
template <class Sig>
constexpr Sig* Overload(Sig* f) {
    return f;
}
template <class Sig, class C>
constexpr auto Overload(Sig C::*f) {
    return f;
}

// ---- self ---------------------------------------------------------------------------------------

[[noreturn]] void ThrowBadSelf(lua_State* L, const ClassInfo* want);

template <class T>
T* ResolveSelf(lua_State* L) {
    const ClassInfo* want = &ClassInfoOf<T>();
    HostBox* box = ToHostBox(L, 1);
    if (box == nullptr) ThrowBadSelf(L, want);
    void* raw = box->resolve(box);
    if (raw == nullptr) ThrowDestroyed(box->cls);
    if (box->cls == want) return static_cast<T*>(raw);
    void* cast = CastClass(box->cls, raw, want);
    if (cast == nullptr) ThrowBadSelf(L, want);
    return static_cast<T*>(cast);
}

template <class S>
using LuaSelfClass = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<S>>>;

// ---- invokers -----------------------------------------------------------------------------------

[[noreturn]] void ThrowArity(int most, int given);

template <class R>
int LuaPushResults(lua_State* L, R&& r) {
    using D = std::remove_cvref_t<R>;
    if constexpr (IsTuple<D>::value) {
        LuaCheckStack(L, static_cast<int>(std::tuple_size_v<D>));
        std::apply([L](auto&&... e) { (LuaPush(L, std::forward<decltype(e)>(e)), ...); }, std::forward<R>(r));
        return static_cast<int>(std::tuple_size_v<D>);
    } else {
        LuaPush(L, std::forward<R>(r));
        return 1;
    }
}

// Converts Lua arguments to P..., calls, pushes the results. Self: P0 is the object at index 1.
template <bool Self, class Sig>
struct LuaInvoker;

template <bool Self, class R, class... P>
struct LuaInvoker<Self, LuaSig<R, P...>> {
    static constexpr bool kSelf = Self;
    static constexpr int kWidths[] = {LuaWidthOf<std::remove_cvref_t<P>>()..., 0};
    static constexpr int kCount = (LuaWidthOf<std::remove_cvref_t<P>>() + ... + 0);
    // A callable that takes the lua_State reads further arguments itself: no surplus check.
    static constexpr bool kVariadic = (std::is_same_v<std::remove_cvref_t<P>, lua_State*> || ...);
    static constexpr int Offset(std::size_t i) {
        int o = 0;
        for (std::size_t j = 0; j < i; ++j) o += kWidths[j];
        return o;
    }
    template <std::size_t I>
    using Param = std::tuple_element_t<I, std::tuple<P...>>;

    static_assert(!Self || sizeof...(P) > 0, "an instance method needs the object as first parameter");

    template <std::size_t I>
    static decltype(auto) Arg(lua_State* L) {
        using D = std::remove_cvref_t<Param<I>>;
        if constexpr (Self && I == 0) {
            if constexpr (std::is_pointer_v<D>) {
                return ResolveSelf<LuaSelfClass<D>>(L);
            } else {
                return *ResolveSelf<LuaSelfClass<D>>(L);
            }
        } else {
            return LuaStack<D>::Get(L, 1 + Offset(I));
        }
    }
    template <std::size_t I>
    using Holder = decltype(Arg<I>(nullptr));

    template <std::size_t I, class Tuple>
    static decltype(auto) Pass(Tuple& args) {
        if constexpr (std::is_lvalue_reference_v<Holder<I>> || std::is_lvalue_reference_v<Param<I>>) {
            return std::get<I>(args);
        } else {
            return std::move(std::get<I>(args));
        }
    }

    template <std::size_t I>
    static int MatchOne(lua_State* L) {
        using D = std::remove_cvref_t<Param<I>>;
        if constexpr (LuaWidthOf<D>() == 0) {
            return 0;
        } else if constexpr (Self && I == 0) {
            return MatchHost<LuaSelfClass<D>>(L, 1) ? 1 : -1;
        } else {
            const int m = LuaStack<D>::Match(L, 1 + Offset(I));
            return m > 0 ? m : -1;
        }
    }

    // 0: no match; higher: better. `top` is the number of Lua arguments.
    static int Score(lua_State* L, int top) {
        if (!kVariadic && top > kCount) return 0;
        if constexpr (kCount > LUA_MINSTACK - 2) {
            if (!lua_checkstack(L, kCount)) return 0;
        }
        int total = 1;
        bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
            return ((([&] {
                         const int m = MatchOne<I>(L);
                         total += m;
                         return m >= 0;
                     }())) &&
                    ...);
        }(std::index_sequence_for<P...>{});
        return ok ? total : 0;
    }

    template <class F>
    static int Call(lua_State* L, F& f) {
        if constexpr (kCount > LUA_MINSTACK - 2) LuaCheckStack(L, kCount);
        return [&]<std::size_t... I>(std::index_sequence<I...>) -> int {
            // Braced initialisation converts the arguments left to right.
            std::tuple<Holder<I>...> args{Arg<I>(L)...};
            if constexpr (std::is_void_v<R>) {
                std::invoke(f, Pass<I>(args)...);
                return 0;
            } else {
                return LuaPushResults<R>(L, std::invoke(f, Pass<I>(args)...));
            }
        }(std::index_sequence_for<P...>{});
    }
};

template <class F>
using LuaStaticInvoker = LuaInvoker<false, typename LuaFreeSig<F>::Type>;
template <class T, class F>
using LuaMethodInvoker = LuaInvoker<true, typename LuaMethodSig<T, F>::Type>;

// ---- bound closures -----------------------------------------------------------------------------

struct LuaBoundHeader {
    void (*destroy)(void*);
};
template <class F>
struct LuaBound {
    LuaBoundHeader header;
    F fn;
};

// Pushes the shared metatable whose __gc destroys bound callables that need it.
void PushBoundMetatable(lua_State* L);

// Pushes a closure of `entry` over a userdata holding `fn` and the Lua name.
template <class F>
void PushBoundClosure(lua_State* L, F fn, std::string_view name, lua_CFunction entry) {
    using B = LuaBound<F>;
    static_assert(alignof(B) <= alignof(void*), "Lua aligns userdata to pointer size only");
    void* mem = lua_newuserdatauv(L, sizeof(B), 0);
    auto* bound = new (mem) B{{nullptr}, std::move(fn)};
    if constexpr (!std::is_trivially_destructible_v<F>) {
        bound->header.destroy = [](void* p) { static_cast<B*>(p)->~B(); };
        PushBoundMetatable(L);
        lua_setmetatable(L, -2);
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, entry, 2);
}

template <class F, class Inv>
int LuaEntry(lua_State* L) {
    auto* bound = static_cast<LuaBound<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
    return LuaBridge(L, Inv::kSelf ? 1 : 0, [L, bound](int top) -> int {
        if (!Inv::kVariadic && top > Inv::kCount) {
            ThrowArity(Inv::kCount - (Inv::kSelf ? 1 : 0), top - (Inv::kSelf ? 1 : 0));
        }
        return Inv::Call(L, bound->fn);
    });
}

[[noreturn]] void ThrowNoOverload(lua_State* L, const ClassInfo* self);

template <class SelfClass, class F>
struct LuaCandidateInvoker {
    using Type = LuaInvoker<true, typename LuaMethodSig<SelfClass, F>::Type>;
};
template <class F>
struct LuaCandidateInvoker<void, F> {
    using Type = LuaStaticInvoker<F>;
};

// Candidates are tried on every call; the best score wins, the first registered on a tie.
template <class SelfClass, class... C>
struct LuaOverloadSet {
    static constexpr bool kSelf = !std::is_void_v<SelfClass>;
    template <class F>
    using Inv = typename LuaCandidateInvoker<SelfClass, F>::Type;
    std::tuple<C...> fns;

    int Dispatch(lua_State* L, int top) {
        int best = -1;
        int bestScore = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((
                 [&] {
                     const int s = Inv<C>::Score(L, top);
                     if (s > bestScore) {
                         bestScore = s;
                         best = static_cast<int>(I);
                     }
                 }()),
             ...);
        }(std::index_sequence_for<C...>{});
        if (best < 0) {
            if constexpr (kSelf) {
                ThrowNoOverload(L, &ClassInfoOf<SelfClass>());
            } else {
                ThrowNoOverload(L, nullptr);
            }
        }
        int results = 0;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((static_cast<int>(I) == best ? (results = Inv<C>::Call(L, std::get<I>(fns)), true) : false) || ...);
        }(std::index_sequence_for<C...>{});
        return results;
    }
};

template <class Set>
int LuaOverloadEntry(lua_State* L) {
    auto* bound = static_cast<LuaBound<Set>*>(lua_touserdata(L, lua_upvalueindex(1)));
    return LuaBridge(L, Set::kSelf ? 1 : 0, [L, bound](int top) -> int { return bound->fn.Dispatch(L, top); });
}

// Pushes a static (free) function, or an overload set of them.
template <class... F>
void PushLuaFunction(lua_State* L, std::string_view name, F&&... fns) {
    static_assert(sizeof...(F) > 0);
    static_assert((!std::is_member_pointer_v<std::decay_t<F>> && ...), "a member function is bound with Method");
    if constexpr (sizeof...(F) == 1) {
        using D = std::decay_t<std::tuple_element_t<0, std::tuple<F...>>>;
        PushBoundClosure(L, D(std::forward<F>(fns)...), name, &LuaEntry<D, LuaStaticInvoker<D>>);
    } else {
        using Set = LuaOverloadSet<void, std::decay_t<F>...>;
        PushBoundClosure(L, Set{{std::forward<F>(fns)...}}, name, &LuaOverloadEntry<Set>);
    }
}

// Pushes an instance method of T, or an overload set of them.
template <class T, class... F>
void PushLuaMethod(lua_State* L, std::string_view name, F&&... fns) {
    static_assert(sizeof...(F) > 0);
    if constexpr (sizeof...(F) == 1) {
        using D = std::decay_t<std::tuple_element_t<0, std::tuple<F...>>>;
        PushBoundClosure(L, D(std::forward<F>(fns)...), name, &LuaEntry<D, LuaMethodInvoker<T, D>>);
    } else {
        using Set = LuaOverloadSet<T, std::decay_t<F>...>;
        PushBoundClosure(L, Set{{std::forward<F>(fns)...}}, name, &LuaOverloadEntry<Set>);
    }
}

}  // namespace velora
