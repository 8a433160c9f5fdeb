/*
 * Ties each object to its anchor for its lifetime, passes destruction requests to the engine and
 * works out the type names that scripts see.
 */
#include "engine/Object.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"

namespace velora {

namespace {
// Starts at 1 because a reference without an anchor reports id 0. Relaxed order is enough: the ids
// only have to differ.
std::atomic<std::uint64_t> nextId{1};
}

WeakRef::WeakRef(const Object* object) {
    if (object) anchor_ = object->anchor_;
}

Object::Object() : anchor_(std::make_shared<ObjectAnchor>()) {
    anchor_->target = this;
    anchor_->id = nextId.fetch_add(1, std::memory_order_relaxed);
}

Object::~Object() { anchor_->target = nullptr; }

std::string Object::TypeName() const {
    if (const std::string* name = ComponentRegistry::Global().NameOf(typeid(*this))) return *name;
    return DemangledTypeName(typeid(*this));
}

void Object::Destroy(Object* object, double delaySeconds) {
    if (object) Engine::Instance().Destroy(object, delaySeconds);
}

void Object::DestroyImmediate(Object* object) {
    if (object) Engine::Instance().DestroyImmediate(object);
}

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    char* raw = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && raw ? raw : type.name();
    // The demangled text is allocated with malloc, hence free; after a failed demangle the pointer
    // is null and free does nothing.
    std::free(raw);
    // Drop every namespace qualifier outside template arguments: "velora::ui::Button" -> "Button".
    int depth = 0;
    std::size_t cut = 0;
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        char ch = name[i];
        if (ch == '<' || ch == '(') ++depth;
        if (ch == '>' || ch == ')') --depth;
        // Only a "::" at depth 0 moves the cut: "a::Box<b::Item>" cuts at 3 and gives
        // "Box<b::Item>".
        if (depth == 0 && ch == ':' && name[i + 1] == ':') cut = i + 2;
    }
    return name.substr(cut);
}

}  // namespace velora
