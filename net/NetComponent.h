// The network pump on the persistent manager host: drives NetWorkManager once per frame, and takes the
// connection down with it when it is destroyed.
#pragma once

#include "engine/Component.h"

namespace velora {

class NetComponent : public Component {
protected:
    void Update() override;
    void OnDestroy() override;
};

// Registers the component type "NetComponent", attaches it in its slot of GameManager::Init (stored
// in GameManager::_netCompt) and makes GameManager::StartGame call NetWorkManager.Instance.OnStart.
// The application calls it once at start-up.
void RegisterNetComponents();

}  // namespace velora
