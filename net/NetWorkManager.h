// The scripts' door to the game server: connect, reconnect, disconnect and send message bodies; the
// connection's statuses come back as the event G_NetStatus and server packets go to the scripts'
// receiver (see SimpleClient and net_lua.h). NetComponent pumps it once per frame. Main loop, except
// where a member says otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/ConnectionStatus.h"
#include "net/NetPacket.h"
#include "net/SimpleClient.h"
#include "shell/Singleton.h"

namespace velora {

class NetWorkManager : public Singleton<NetWorkManager> {
public:
    // Makes the receiver of a new facade (net_lua.cpp installs the scripts' one). Without a factory
    // the facade drops the packets it drains.
    using ReceiverFactory = std::function<std::unique_ptr<NetMessageReceiver>()>;
    static void SetReceiverFactory(ReceiverFactory factory);

    // Creates the facade and makes it the sink of the clients scripts create. A second call keeps the
    // facade there is: replacing it would drop its connection, and the call may come from inside the
    // facade's own delivery.
    void OnStart();
    // The facade's per-frame pump with the frame's delta time.
    void OnUpdate();
    void OnRelease() {}

    // Without a facade nothing happens. Otherwise host and port are kept for ReConnet and the facade
    // connects (blocking up to the connect limit); an empty host or a port outside 0..65535 throws
    // std::invalid_argument, a host name that does not resolve std::runtime_error.
    void Connect(const std::string& host, std::int32_t port);
    // Disconnects, then connects again to the kept host and port.
    void ReConnet();
    void DisConnect(std::int32_t timeout = 0);

    // False without a body or a facade, or while the facade is not active; else the signed packet is
    // on its way.
    bool SendMessage(std::uint32_t id, std::optional<std::span<const std::uint8_t>> bytes);
    // The complete signed packet for a body; nothing without one.
    std::optional<std::vector<std::uint8_t>> LuaToBytes(std::uint32_t msgid,
                                                        std::optional<std::span<const std::uint8_t>> msgbuf) const;

    // Straight onto the facade's queues, as if the socket thread had published them. Any thread.
    void SendNetNotify(NetNotify notify);
    void AddReceivePackage(NetPacket packet);

    // Publishes G_NetStatus with the status as its one argument.
    void OnConnectedResult(ConnectionStatus status);

    std::unique_ptr<SimpleClient> simpleClient;
    std::string curConnectHostIp;
    std::int32_t curConnectPort = -1;
    bool serverIsConnected = false;  // for the scripts; the host never writes it

private:
    friend class Singleton<NetWorkManager>;
    NetWorkManager() = default;
    ~NetWorkManager();
};

}  // namespace velora
