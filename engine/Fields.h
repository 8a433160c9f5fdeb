// Serialized component fields, kept free of any JSON library so component headers stay light.
//
// A template's component entry becomes a FieldValue object. A component reads it in Deserialize
// through a Fields view and, for cloning, writes its state back through a FieldWriter. A reference
// to another object or component is written {"ref": "Panel/Button"} (optionally with "component":
// "<type name>"), or simply as a string naming the path; the path is relative to the root of the tree
// being built ("" is the root itself, ".." steps up). Once resolved, a reference also remembers its
// target, so a clone can map it onto the copy of that target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"

namespace velora {

class Component;
class SceneObject;

struct FieldValue {
    enum class Kind { Null, Bool, Int, Float, String, Array, Object, Ref };

    Kind kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double number = 0;
    std::string text;                                         // String; the path of a Ref
    std::vector<FieldValue> items;                            // Array
    std::vector<std::pair<std::string, FieldValue>> members;  // Object, in file order
    std::string refComponent;                                 // Ref: component type name, may be empty
    WeakRef refTarget;                                        // Ref: the resolved target, once known

    // Declared here, defaulted below the class: the member list holds pairs with a FieldValue, whose
    // special members clang only accepts once FieldValue is complete.
    FieldValue();
    FieldValue(const FieldValue&);
    FieldValue(FieldValue&&) noexcept;
    FieldValue& operator=(const FieldValue&);
    FieldValue& operator=(FieldValue&&) noexcept;
    ~FieldValue();

    static FieldValue Bool(bool b);
    static FieldValue Int(std::int64_t i);
    static FieldValue Float(double d);
    static FieldValue String(std::string s);
    static FieldValue MakeArray();
    static FieldValue MakeObject();
    static FieldValue Ref(std::string path, std::string component = {});
    static FieldValue RefTo(const Object* target);  // null gives Null

    bool IsNumber() const { return kind == Kind::Int || kind == Kind::Float; }
    double AsDouble() const { return kind == Kind::Int ? static_cast<double>(integer) : number; }
    const FieldValue* Find(std::string_view key) const;
    void Set(std::string key, FieldValue value);  // replaces an existing member
    bool HasRefs() const;
};

inline FieldValue::FieldValue() = default;
inline FieldValue::FieldValue(const FieldValue&) = default;
inline FieldValue::FieldValue(FieldValue&&) noexcept = default;
inline FieldValue& FieldValue::operator=(const FieldValue&) = default;
inline FieldValue& FieldValue::operator=(FieldValue&&) noexcept = default;
inline FieldValue::~FieldValue() = default;

inline FieldValue FieldValue::Bool(bool b) {
    FieldValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}
inline FieldValue FieldValue::Int(std::int64_t i) {
    FieldValue v;
    v.kind = Kind::Int;
    v.integer = i;
    return v;
}
inline FieldValue FieldValue::Float(double d) {
    FieldValue v;
    v.kind = Kind::Float;
    v.number = d;
    return v;
}
inline FieldValue FieldValue::String(std::string s) {
    FieldValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}
inline FieldValue FieldValue::MakeArray() {
    FieldValue v;
    v.kind = Kind::Array;
    return v;
}
inline FieldValue FieldValue::MakeObject() {
    FieldValue v;
    v.kind = Kind::Object;
    return v;
}

// How references resolve and how a warning names its place. Implemented by the tree builder.
class FieldContext {
public:
    virtual ~FieldContext() = default;
    virtual Object* Resolve(const FieldValue& ref) const = 0;  // a Ref or a String path
    virtual std::string Describe() const = 0;                  // e.g. "template 'Login', object 'Login/Panel'"
};

class Fields {
public:
    Fields() = default;
    Fields(const FieldValue* object, const FieldContext* context) : object_(object), context_(context) {}

    bool Has(std::string_view key) const;
    const FieldValue* Raw(std::string_view key) const;
    // A missing key gives the fallback; a value of the wrong kind gives it too, with a warning.
    bool GetBool(std::string_view key, bool fallback = false) const;
    std::int64_t GetInt(std::string_view key, std::int64_t fallback = 0) const;
    double GetFloat(std::string_view key, double fallback = 0.0) const;
    std::string GetString(std::string_view key, std::string fallback = {}) const;
    Vec2 GetVec2(std::string_view key, Vec2 fallback = {}) const;  // [x, y]
    Vec3 GetVec3(std::string_view key, Vec3 fallback = {}) const;  // [x, y, z]
    std::vector<std::string> GetStringList(std::string_view key) const;
    Fields GetObject(std::string_view key) const;  // nested object; an empty view when absent
    std::vector<Fields> GetObjectList(std::string_view key) const;

    // References: nullptr for a missing key, null, or a path that names nothing (warned).
    SceneObject* GetRef(std::string_view key) const;
    std::vector<SceneObject*> GetRefList(std::string_view key) const;
    template <class T> T* GetComponentRef(std::string_view key) const {
        return dynamic_cast<T*>(FindComponentRef(
            key, [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; }));
    }

    std::string Describe() const;

private:
    Component* FindComponentRef(std::string_view key, bool (*match)(const Component*)) const;
    Object* ResolveValue(const FieldValue& v, std::string_view key) const;
    void WarnKind(std::string_view key, const char* expected) const;

    const FieldValue* object_ = nullptr;
    const FieldContext* context_ = nullptr;
};

class FieldWriter {
public:
    explicit FieldWriter(FieldValue& object);

    void SetBool(std::string key, bool v) { object_.Set(std::move(key), FieldValue::Bool(v)); }
    void SetInt(std::string key, std::int64_t v) { object_.Set(std::move(key), FieldValue::Int(v)); }
    void SetFloat(std::string key, double v) { object_.Set(std::move(key), FieldValue::Float(v)); }
    void SetString(std::string key, std::string v) { object_.Set(std::move(key), FieldValue::String(std::move(v))); }
    void SetVec2(std::string key, Vec2 v);
    void SetVec3(std::string key, Vec3 v);
    void SetRef(std::string key, const Object* target) { object_.Set(std::move(key), FieldValue::RefTo(target)); }
    void SetRefList(std::string key, const std::vector<const Object*>& targets);
    void Set(std::string key, FieldValue v) { object_.Set(std::move(key), std::move(v)); }

private:
    FieldValue& object_;
};

}  // namespace velora
