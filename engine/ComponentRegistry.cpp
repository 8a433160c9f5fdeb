#include "engine/ComponentRegistry.h"

#include <algorithm>

#include "engine/Component.h"

namespace velora {

ComponentRegistry& ComponentRegistry::Global() {
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Register(std::string name, const std::type_info& type, Factory factory) {
    Unregister(name);
    byType_[std::type_index(type)] = name;
    byName_.emplace(std::move(name), Entry{std::type_index(type), std::move(factory)});
}

void ComponentRegistry::Unregister(std::string_view name) {
    auto it = byName_.find(std::string(name));
    if (it == byName_.end()) return;
    auto byType = byType_.find(it->second.type);
    if (byType != byType_.end() && byType->second == name) byType_.erase(byType);
    byName_.erase(it);
}

bool ComponentRegistry::Has(std::string_view name) const { return byName_.count(std::string(name)) != 0; }

std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.factory();
}

const std::string* ComponentRegistry::NameOf(const std::type_info& type) const {
    auto it = byType_.find(std::type_index(type));
    return it == byType_.end() ? nullptr : &it->second;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    for (auto& [name, entry] : byName_) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace velora
