// How the binding reaches host objects that are owned elsewhere (scene objects, components, managers):
// the Lua userdata keeps a handle, never the object, and every use resolves it again, so a destroyed
// object reads as "destroyed" in Lua instead of freed memory. No Lua headers here: the handle types
// belong to the engine, the specialisations to the binding files.
#pragma once

#include <concepts>
#include <memory>

namespace velora {

// Specialise for a host type T whose objects are reached through a handle that empties when the
// object is destroyed:
//
//   template <> struct HandleTraits<SceneObject> {
//       using Handle = ...;                      // cheap to copy
//       static SceneObject* Resolve(const Handle&); // nullptr once the object is gone
//       static Handle Make(SceneObject*);        // the handle of a live object
//   };
//
// A constrained partial specialisation covers a whole family at once
// (`template <class T> requires std::derived_from<T, Component> struct HandleTraits<T> {...}`).
// The specialisation must be visible wherever the type is bound or pushed: keep it in one header that
// every binding file using the type includes.
template <class T>
struct HandleTraits {};

// For objects that outlive the Lua environment (process-long singletons): the handle is the pointer.
//   template <> struct HandleTraits<LuaFileManager> : UnownedHandle<LuaFileManager> {};
template <class T>
struct UnownedHandle {
    using Handle = T*;
    static T* Resolve(T* p) { return p; }
    static T* Make(T* p) { return p; }
};

// For objects owned by shared_ptr and reached weakly. Resolve hands out a raw pointer: the owners live
// on the main loop, so the object cannot vanish during the binding call that resolved it unless that
// call destroys it itself.
template <class T>
struct WeakPtrHandle {
    using Handle = std::weak_ptr<T>;
    static T* Resolve(const Handle& h) { return h.lock().get(); }
    static Handle Make(T* p) {
        // An object not owned by any shared_ptr has no weak handle: it reads as destroyed.
        return std::static_pointer_cast<T>(p->weak_from_this().lock());
    }
};

template <class T>
concept HasHandleTraits = requires(const typename HandleTraits<T>::Handle& h, T* p) {
    { HandleTraits<T>::Resolve(h) } -> std::convertible_to<T*>;
    { HandleTraits<T>::Make(p) } -> std::convertible_to<typename HandleTraits<T>::Handle>;
};

template <class T>
concept SharesFromThis = requires(T* p) { std::static_pointer_cast<T>(p->weak_from_this().lock()); };

// The policy the binding uses for T: an explicit HandleTraits first, then weak_ptr for types that
// share from this. `void` when T has neither (T* cannot be pushed then).
template <class T>
struct HandlePolicyOf {
    using Type = void;
};
template <class T>
    requires HasHandleTraits<T>
struct HandlePolicyOf<T> {
    using Type = HandleTraits<T>;
};
template <class T>
    requires(!HasHandleTraits<T> && SharesFromThis<T>)
struct HandlePolicyOf<T> {
    using Type = WeakPtrHandle<T>;
};

template <class T>
using HandlePolicy = typename HandlePolicyOf<T>::Type;

template <class T>
concept HasHandlePolicy = !std::same_as<HandlePolicy<T>, void>;

}  // namespace velora
