// What the network manager needs of a client facade: connect with a status callback, disconnect, and
// the per-frame pump. The manager's one facade is SimpleClient.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/ConnectionStatus.h"

namespace velora::Caravel::Net {

class ISimpleNet {
public:
    virtual ~ISimpleNet() = default;

    // The outcome arrives later, as statuses given to onConnected by UpdateNetwork.
    virtual void Connect(const std::string& host, std::int32_t port,
                         std::function<void(ConnectionStatus)> onConnected) = 0;
    virtual void DisConnect(std::int32_t timeout) = 0;
    virtual void UpdateNetwork(float deltaTime) = 0;
};

}  // namespace velora::Caravel::Net
