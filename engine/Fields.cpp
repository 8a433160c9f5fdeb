#include "engine/Fields.h"

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/LogText.h"
#include "engine/SceneObject.h"

namespace velora {

FieldValue FieldValue::Ref(std::string path, std::string component) {
    FieldValue v;
    v.kind = Kind::Ref;
    v.text = std::move(path);
    v.refComponent = std::move(component);
    return v;
}

FieldValue FieldValue::RefTo(const Object* target) {
    if (!target) return {};
    FieldValue v;
    v.kind = Kind::Ref;
    v.refTarget = WeakRef(target);
    return v;
}

const FieldValue* FieldValue::Find(std::string_view key) const {
    for (auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

void FieldValue::Set(std::string key, FieldValue value) {
    kind = Kind::Object;
    for (auto& [name, existing] : members)
        if (name == key) {
            existing = std::move(value);
            return;
        }
    members.emplace_back(std::move(key), std::move(value));
}

bool FieldValue::HasRefs() const {
    if (kind == Kind::Ref) return true;
    for (auto& item : items)
        if (item.HasRefs()) return true;
    for (auto& [name, value] : members)
        if (value.HasRefs()) return true;
    return false;
}

bool Fields::Has(std::string_view key) const { return Raw(key) != nullptr; }

const FieldValue* Fields::Raw(std::string_view key) const { return object_ ? object_->Find(key) : nullptr; }

std::string Fields::Describe() const { return context_ ? context_->Describe() : std::string("fields"); }

void Fields::WarnKind(std::string_view key, const char* expected) const {
    Log::Warning(Describe() + ": field \"" + std::string(key) + "\" should be " + expected + "; ignored");
}

bool Fields::GetBool(std::string_view key, bool fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    if (v->kind == FieldValue::Kind::Bool) return v->boolean;
    if (v->kind == FieldValue::Kind::Int) return v->integer != 0;  // 0/1 flags are common in hand-written files
    WarnKind(key, "a boolean");
    return fallback;
}

std::int64_t Fields::GetInt(std::string_view key, std::int64_t fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    if (v->kind == FieldValue::Kind::Int) return v->integer;
    if (v->kind == FieldValue::Kind::Float) return static_cast<std::int64_t>(v->number);
    if (v->kind == FieldValue::Kind::Bool) return v->boolean ? 1 : 0;
    WarnKind(key, "an integer");
    return fallback;
}

double Fields::GetFloat(std::string_view key, double fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    if (v->IsNumber()) return v->AsDouble();
    WarnKind(key, "a number");
    return fallback;
}

std::string Fields::GetString(std::string_view key, std::string fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    if (v->kind == FieldValue::Kind::String) return v->text;
    WarnKind(key, "a string");
    return fallback;
}

namespace {
bool ReadNumbers(const FieldValue& v, float* out, std::size_t count) {
    if (v.kind != FieldValue::Kind::Array || v.items.size() < count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!v.items[i].IsNumber()) return false;
        out[i] = static_cast<float>(v.items[i].AsDouble());
    }
    return true;
}
}  // namespace

Vec2 Fields::GetVec2(std::string_view key, Vec2 fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    float n[2];
    if (ReadNumbers(*v, n, 2)) return {n[0], n[1]};
    WarnKind(key, "an array of 2 numbers");
    return fallback;
}

Vec3 Fields::GetVec3(std::string_view key, Vec3 fallback) const {
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return fallback;
    float n[3];
    if (ReadNumbers(*v, n, 3)) return {n[0], n[1], n[2]};
    if (ReadNumbers(*v, n, 2)) return {n[0], n[1], 0};
    WarnKind(key, "an array of 3 numbers");
    return fallback;
}

std::vector<std::string> Fields::GetStringList(std::string_view key) const {
    std::vector<std::string> out;
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return out;
    if (v->kind != FieldValue::Kind::Array) {
        WarnKind(key, "an array of strings");
        return out;
    }
    for (auto& item : v->items)
        if (item.kind == FieldValue::Kind::String) out.push_back(item.text);
    return out;
}

Fields Fields::GetObject(std::string_view key) const {
    const FieldValue* v = Raw(key);
    if (v && v->kind == FieldValue::Kind::Object) return Fields(v, context_);
    if (v && v->kind != FieldValue::Kind::Null) WarnKind(key, "an object");
    return Fields(nullptr, context_);
}

std::vector<Fields> Fields::GetObjectList(std::string_view key) const {
    std::vector<Fields> out;
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return out;
    if (v->kind != FieldValue::Kind::Array) {
        WarnKind(key, "an array of objects");
        return out;
    }
    for (auto& item : v->items)
        if (item.kind == FieldValue::Kind::Object) out.emplace_back(&item, context_);
    return out;
}

Object* Fields::ResolveValue(const FieldValue& v, std::string_view key) const {
    if (v.kind == FieldValue::Kind::Null) return nullptr;
    if (v.kind != FieldValue::Kind::Ref && v.kind != FieldValue::Kind::String) {
        WarnKind(key, "a reference");
        return nullptr;
    }
    if (!context_) return v.refTarget.Get();
    Object* target = context_->Resolve(v);
    if (!target && v.refTarget.Id() == 0)
        Log::Warning(Describe() + ": reference " + QuoteForLog(v.text) + " in field " + QuoteForLog(key) +
                     " names no object");
    return target;
}

namespace {
SceneObject* AsSceneObject(Object* o) {
    if (auto* c = dynamic_cast<Component*>(o)) return c->OwnerPtr();
    return dynamic_cast<SceneObject*>(o);
}
}  // namespace

SceneObject* Fields::GetRef(std::string_view key) const {
    const FieldValue* v = Raw(key);
    return v ? AsSceneObject(ResolveValue(*v, key)) : nullptr;
}

std::vector<SceneObject*> Fields::GetRefList(std::string_view key) const {
    std::vector<SceneObject*> out;
    const FieldValue* v = Raw(key);
    if (!v || v->kind == FieldValue::Kind::Null) return out;
    if (v->kind != FieldValue::Kind::Array) {
        WarnKind(key, "an array of references");
        return out;
    }
    for (auto& item : v->items) out.push_back(AsSceneObject(ResolveValue(item, key)));
    return out;
}

Component* Fields::FindComponentRef(std::string_view key, bool (*match)(const Component*)) const {
    const FieldValue* v = Raw(key);
    if (!v) return nullptr;
    Object* o = ResolveValue(*v, key);
    if (auto* c = dynamic_cast<Component*>(o)) {
        if (match(c)) return c;
        o = c->OwnerPtr();  // a reference to a sibling component still finds the wanted one
    }
    auto* object = dynamic_cast<SceneObject*>(o);
    if (!object) return nullptr;
    for (std::size_t i = 0; i < object->ComponentCount(); ++i) {
        Component* c = object->ComponentAt(i);
        if (!c->IsDestroyed() && match(c)) return c;
    }
    return nullptr;
}

FieldWriter::FieldWriter(FieldValue& object) : object_(object) { object_.kind = FieldValue::Kind::Object; }

void FieldWriter::SetVec2(std::string key, Vec2 v) {
    FieldValue a = FieldValue::MakeArray();
    a.items = {FieldValue::Float(v.x), FieldValue::Float(v.y)};
    object_.Set(std::move(key), std::move(a));
}

void FieldWriter::SetVec3(std::string key, Vec3 v) {
    FieldValue a = FieldValue::MakeArray();
    a.items = {FieldValue::Float(v.x), FieldValue::Float(v.y), FieldValue::Float(v.z)};
    object_.Set(std::move(key), std::move(a));
}

void FieldWriter::SetRefList(std::string key, const std::vector<const Object*>& targets) {
    FieldValue a = FieldValue::MakeArray();
    for (const Object* t : targets) a.items.push_back(FieldValue::RefTo(t));
    object_.Set(std::move(key), std::move(a));
}

}  // namespace velora
