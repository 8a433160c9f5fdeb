#include "engine/AssetRef.h"

#include <mutex>
#include <unordered_map>

namespace velora {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<const Object*, std::weak_ptr<Object>> owners;
};

// Never destroyed: loose assets held by other statics may die after this file's statics would.
Registry& TheRegistry() {
    static Registry* registry = new Registry();
    return *registry;
}

}  // namespace

void AssetOwnership::Remember(const Object* object, std::weak_ptr<Object> owner) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.owners[object] = std::move(owner);
}

void AssetOwnership::Forget(const Object* object) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.owners.erase(object);
}

void AssetOwnership::SharePart(const Object* part, const std::shared_ptr<Object>& whole) {
    if (part == nullptr || !whole) return;
    Remember(part, whole);
}

std::shared_ptr<Object> AssetOwnership::OwnerOf(const Object* object) {
    if (object == nullptr) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.owners.find(object);
    return it == r.owners.end() ? nullptr : it->second.lock();
}

std::size_t AssetOwnership::LooseCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.owners.size();
}

}  // namespace velora
