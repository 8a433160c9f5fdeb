/*
 * Forwards each frame's update to the network manager singleton, and hooks both the component's
 * creation and the manager's start into GameManager.
 */
#include "net/NetComponent.h"

#include "engine/ComponentRegistry.h"
#include "net/NetWorkManager.h"
#include "shell/GameManager.h"

namespace velora {

void NetComponent::Update() { NetWorkManager::Instance().OnUpdate(); }

void NetComponent::OnDestroy() {
    // Asks first whether the manager exists, so destroying the component calls nothing on it when
    // there is none.
    if (NetWorkManager::HasInstance()) NetWorkManager::Instance().DisConnect(0);
}

void RegisterNetComponents() {
    ComponentRegistry::Global().Register<NetComponent>("NetComponent");
    GameManager::RegisterManager(ManagerSlot::NetComponent, [](GameManager& gm, SceneObject& host) {
        // A second Init attaches nothing: the field keeps the component that is there.
        NetComponent* added = gm.AddOnecComponent<NetComponent>();
        gm._netCompt = added != nullptr ? added : host.GetComponent<NetComponent>();
    });
    GameManager::SetNetworkStart([] { NetWorkManager::Instance().OnStart(); });
}

}  // namespace velora
