// The object pool the scripts use to make and reuse list items. A pool is named after its template
// object; its idle objects wait, hidden, under a holder object "<name>Pool" below the manager's
// object, and new copies are always made from the top idle object, so at least one idle object stays
// as the model.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"

namespace velora {

enum class PoolInflationType : int { INCREMENT = 0, DOUBLE = 1 };

class PoolObject : public Component {
public:
    std::string TypeName() const override { return "PoolObject"; }
    std::string poolName;
    bool isPooled = false;
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;
};

class Pool {
public:
    Pool(std::string poolName, SceneObject* poolObjectPrefab, SceneObject* rootPoolObj, int initialCount,
         PoolInflationType type);

    const std::string& PoolName() const { return poolName_; }
    SceneObject* NextAvailableObject(bool autoActive);
    void ReturnObjectToPool(PoolObject* po);
    int IdleCount() const { return static_cast<int>(availableObjStack_.size()); }
    int InUseCount() const { return objectsInUse_; }

private:
    void AddObjectToPool(PoolObject* po);
    PoolObject* NewObjectInstance();
    void Grow();

    std::string poolName_;
    PoolInflationType inflationType_;
    Handle<SceneObject> rootObj_;
    std::vector<Handle<PoolObject>> availableObjStack_;  // top is the back
    int objectsInUse_ = 0;
};

class LoopScrollResourceManager : public Component {
public:
    std::string TypeName() const override { return "LoopScrollResourceManager"; }

    // Made on first use: an object "ResourceManager" far off every screen, kept across scenes.
    static LoopScrollResourceManager* Instance();

    void InitPool(SceneObject* poolObjectPrefab, int size, PoolInflationType type = PoolInflationType::DOUBLE);
    SceneObject* GetObjectFromPool(SceneObject* poolObjectPrefab, bool autoActive = true, int autoCreate = 0);
    void ReturnObjectToPool(SceneObject* go);
    void ReturnTransformToPool(Transform* t);
    Pool* FindPool(const std::string& name);

protected:
    void OnDestroy() override;

private:
    std::map<std::string, std::unique_ptr<Pool>> poolDict_;
};

void RegisterLoopScrollComponents();

}  // namespace velora
