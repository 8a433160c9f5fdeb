// Identity and weak references for everything the engine owns (scene objects and components).
//
// Every object has a small shared anchor that points back at it. Handles hold the anchor, never the
// object: when the object is destroyed the engine clears the anchor, so every handle reads as empty at
// once, and the object's memory can be freed later without any handle dangling. A handle costs one
// shared pointer copy; reading it is one indirection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

namespace velora {

class Object;

struct ObjectAnchor {
    Object* target = nullptr;
    std::uint64_t id = 0;
};

// A type-erased weak reference: Get() is nullptr once the target is destroyed; Id() stays the same
// for the life of the reference (ids are never reused within a process).
class WeakRef {
public:
    WeakRef() = default;
    WeakRef(const Object* object);  // NOLINT: a pointer converts to its reference

    Object* Get() const { return anchor_ ? anchor_->target : nullptr; }
    template <class T> T* As() const { return dynamic_cast<T*>(Get()); }
    std::uint64_t Id() const { return anchor_ ? anchor_->id : 0; }
    bool IsAlive() const { return Get() != nullptr; }
    explicit operator bool() const { return IsAlive(); }
    void Reset() { anchor_.reset(); }

    // Two references are equal when they were made from the same object (alive or not).
    friend bool operator==(const WeakRef& a, const WeakRef& b) { return a.Id() == b.Id(); }

private:
    std::shared_ptr<ObjectAnchor> anchor_;
};

// The typed form. Made from a T*, so reading it back needs no dynamic check.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(const T* object) : ref_(object) {}  // NOLINT

    T* Get() const { return static_cast<T*>(ref_.Get()); }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    std::uint64_t Id() const { return ref_.Id(); }
    const WeakRef& Ref() const { return ref_; }
    void Reset() { ref_.Reset(); }
    friend bool operator==(const Handle& a, const Handle& b) { return a.ref_ == b.ref_; }

private:
    WeakRef ref_;
};

class SceneObject;
using ObjectHandle = Handle<SceneObject>;

class Object {
public:
    Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    std::uint64_t Id() const { return anchor_->id; }
    WeakRef Ref() const { return WeakRef(this); }
    // True from the moment destruction began (hooks running) until the memory is gone.
    bool IsDestroyed() const { return destroying_; }

    // The name the scripts and the template files know the type by: the registered component name,
    // else the class name without namespaces.
    virtual std::string TypeName() const;

    // Destruction through the current engine: at the end of this frame, after delaySeconds of scaled
    // time, or now (hooks now, memory at the end of the frame).
    static void Destroy(Object* object, double delaySeconds = 0);
    static void DestroyImmediate(Object* object);

protected:
    bool destroying_ = false;

private:
    friend class WeakRef;
    friend class Engine;
    friend class SceneObject;
    void ClearAnchor() { anchor_->target = nullptr; }
    std::shared_ptr<ObjectAnchor> anchor_;
};

// The class name of a C++ type as the compiler records it, demangled, without namespaces.
std::string DemangledTypeName(const std::type_info& type);

}  // namespace velora
