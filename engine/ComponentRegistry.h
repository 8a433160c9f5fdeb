// Component types by name, for templates, scenes and scripts. Registration is explicit: each
// subsystem registers its types from its start-up function (a static registrar in a static library
// would be dropped by the linker). Registering a name again replaces it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace velora {

class Component;

class ComponentRegistry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    static ComponentRegistry& Global();

    template <class T> void Register(std::string name) {
        Register(std::move(name), typeid(T), [] { return std::unique_ptr<Component>(std::make_unique<T>()); });
    }
    void Register(std::string name, const std::type_info& type, Factory factory);
    void Unregister(std::string_view name);

    bool Has(std::string_view name) const;
    std::unique_ptr<Component> Create(std::string_view name) const;  // nullptr for an unknown name
    const std::string* NameOf(const std::type_info& type) const;      // nullptr when not registered
    std::vector<std::string> Names() const;                           // sorted

private:
    struct Entry {
        std::type_index type;
        Factory factory;
    };
    std::unordered_map<std::string, Entry> byName_;
    std::unordered_map<std::type_index, std::string> byType_;
};

}  // namespace velora
