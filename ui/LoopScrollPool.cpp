/*
 * Hands out ready copies of template objects and takes them back for reuse. The manager maps a
 * template's name to a Pool, and the PoolObject on each copy carries that name, so a returned
 * object finds its pool again. Taking pops the idle stack and can show the object; returning hides
 * it, pushes it and puts it back under the holder. Growth comes before the pop, because new copies
 * need an idle object to be made from.
 */
#include "ui/LoopScrollPool.h"

#include <algorithm>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/Transform.h"
#include "ui/LoopScrollView.h"

namespace velora {

namespace {
// Reads as null once the manager is destroyed, and Instance then makes another.
Handle<LoopScrollResourceManager> gManager;
}

void PoolObject::Deserialize(const Fields& fields) {
    poolName = fields.GetString("poolName", poolName);
    isPooled = fields.GetBool("isPooled", isPooled);
}

void PoolObject::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    out.SetString("poolName", poolName);
    out.SetBool("isPooled", isPooled);
}

// --- Pool -----------------------------------------------------------------------------------------

Pool::Pool(std::string poolName, SceneObject* poolObjectPrefab, SceneObject* rootPoolObj, int initialCount,
           PoolInflationType type)
    : poolName_(std::move(poolName)), inflationType_(type) {
    // The parameter was moved into poolName_, so only the member may be read from here on.
    rootObj_ = Handle<SceneObject>(SceneObject::Create(poolName_ + "Pool", rootPoolObj));
    if (poolObjectPrefab == nullptr) return;
    // Only this first copy comes from the template; the loop below copies the idle top. An
    // initialCount of 5 therefore leaves 6 idle objects, and 0 still leaves 2.
    SceneObject* first = Instantiate(*poolObjectPrefab);
    auto* po = first->GetComponent<PoolObject>();
    if (po == nullptr) po = first->AddComponent<PoolObject>();
    po->poolName = poolName_;
    AddObjectToPool(po);
    for (int i = 0; i < std::max(initialCount, 1); ++i) AddObjectToPool(NewObjectInstance());
}

PoolObject* Pool::NewObjectInstance() {
    // With no live idle object there is nothing to copy; AddObjectToPool ignores the null result.
    if (availableObjStack_.empty() || availableObjStack_.back().Get() == nullptr) return nullptr;
    SceneObject* copy = Instantiate(availableObjStack_.back().Get()->Owner());
    auto* po = copy->GetComponent<PoolObject>();
    if (po == nullptr) po = copy->AddComponent<PoolObject>();
    po->poolName = poolName_;
    return po;
}

void Pool::AddObjectToPool(PoolObject* po) {
    if (po == nullptr) return;
    SceneObject& o = po->Owner();
    o.SetActive(false);
    // Copies take the pool's name, so one passed to the manager as a template leads to the same
    // pool.
    o.SetName(poolName_);
    availableObjStack_.emplace_back(po);
    po->isPooled = true;
    o.SetParent(rootObj_.Get(), false);
}

void Pool::Grow() {
    // DOUBLE adds as many as exist in total: 1 idle and 5 in use add 6. INCREMENT adds one, just
    // enough to hand one out and keep one as the model.
    const int add = inflationType_ == PoolInflationType::INCREMENT
                        ? 1
                        : static_cast<int>(availableObjStack_.size()) + std::max(objectsInUse_, 0);
    for (int i = 0; i < add; ++i) AddObjectToPool(NewObjectInstance());
}

SceneObject* Pool::NextAvailableObject(bool autoActive) {
    // Objects destroyed by someone else drop out of the stack.
    std::erase_if(availableObjStack_, [](const Handle<PoolObject>& h) { return h.Get() == nullptr; });
    if (availableObjStack_.size() < 2) Grow();
    if (availableObjStack_.empty()) return nullptr;
    PoolObject* po = availableObjStack_.back().Get();
    availableObjStack_.pop_back();
    ++objectsInUse_;
    po->isPooled = false;
    if (autoActive) po->Owner().SetActive(true);
    return &po->Owner();
}

void Pool::ReturnObjectToPool(PoolObject* po) {
    if (po->poolName != poolName_) {
        Log::Error("Trying to add object to incorrect pool " + po->poolName + " " + poolName_);
        return;
    }
    --objectsInUse_;
    // An object that is already idle must not be pushed twice, or two users could be handed the
    // same one.
    if (!po->isPooled) AddObjectToPool(po);
}

// --- LoopScrollResourceManager --------------------------------------------------------------------

LoopScrollResourceManager* LoopScrollResourceManager::Instance() {
    if (LoopScrollResourceManager* m = gManager.Get()) return m;
    SceneObject* o = SceneObject::Create("ResourceManager");
    o->GetTransform().SetLocalPosition({9999999, 9999999, 9999999});
    // The host always runs as the application (there is no editor mode), so the manager is kept.
    o->MarkPersistent();
    auto* m = o->AddComponent<LoopScrollResourceManager>();
    gManager = Handle<LoopScrollResourceManager>(m);
    return m;
}

void LoopScrollResourceManager::OnDestroy() { poolDict_.clear(); }

Pool* LoopScrollResourceManager::FindPool(const std::string& name) {
    auto it = poolDict_.find(name);
    return it == poolDict_.end() ? nullptr : it->second.get();
}

void LoopScrollResourceManager::InitPool(SceneObject* poolObjectPrefab, int size, PoolInflationType type) {
    if (poolObjectPrefab == nullptr) return;
    const std::string& name = poolObjectPrefab->Name();
    // The first template with a name wins; a later one with the same name shares its pool, even if
    // it differs.
    if (FindPool(name) != nullptr) return;
    poolDict_[name] = std::make_unique<Pool>(name, poolObjectPrefab, &Owner(), size, type);
}

SceneObject* LoopScrollResourceManager::GetObjectFromPool(SceneObject* poolObjectPrefab, bool autoActive,
                                                          int autoCreate) {
    if (poolObjectPrefab == nullptr) return nullptr;
    const std::string& name = poolObjectPrefab->Name();
    // With the default autoCreate of 0 an unknown template yields null; with 3, a pool of 4 idle
    // objects is made first.
    if (autoCreate > 0 && FindPool(name) == nullptr) InitPool(poolObjectPrefab, autoCreate, PoolInflationType::INCREMENT);
    Pool* pool = FindPool(name);
    return pool ? pool->NextAvailableObject(autoActive) : nullptr;
}

void LoopScrollResourceManager::ReturnObjectToPool(SceneObject* go) {
    if (go == nullptr) return;
    auto* po = go->GetComponent<PoolObject>();
    if (po == nullptr) return;
    // The name stored on the component picks the pool, not the object's current name.
    if (Pool* pool = FindPool(po->poolName)) pool->ReturnObjectToPool(po);
}

void LoopScrollResourceManager::ReturnTransformToPool(Transform* t) {
    if (t != nullptr) ReturnObjectToPool(t->OwnerPtr());
}

void RegisterLoopScrollComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<LoopScrollView>("LoopScrollView");
    registry.Register<ListItemBase>("ListItemBase");
    registry.Register<PoolObject>("PoolObject");
    registry.Register<LoopScrollResourceManager>("LoopScrollResourceManager");
}

}  // namespace velora
