/*
 * Puts one SimpleClient behind the manager's connection calls and turns its connect results into
 * game events. OnStart creates the client and makes it NetTcpClient's default sink; until then,
 * calls that need it do nothing or return false. OnUpdate then drives it with the frame time, and
 * Connect stores the target that ReConnet uses again.
 */
#include "net/NetWorkManager.h"

#include <utility>

#include "engine/Time.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"

namespace velora {

namespace {

// Read when OnStart creates the client, so a factory set later has no effect on that client.
NetWorkManager::ReceiverFactory& Factory() {
    static NetWorkManager::ReceiverFactory factory;
    return factory;
}

}  // namespace

void NetWorkManager::SetReceiverFactory(ReceiverFactory factory) { Factory() = std::move(factory); }

NetWorkManager::~NetWorkManager() {
    // Scripts' clients must not publish into a facade that is going away.
    if (simpleClient) NetTcpClient::SetDefaultSink(nullptr);
}

void NetWorkManager::OnStart() {
    // A repeated start keeps the existing client and its connection.
    if (simpleClient) return;
    simpleClient = std::make_unique<SimpleClient>(Factory() ? Factory()() : nullptr);
    NetTcpClient::SetDefaultSink(simpleClient.get());
}

void NetWorkManager::OnUpdate() {
    if (simpleClient) simpleClient->UpdateNetwork(static_cast<float>(Time::DeltaTime()));
}

void NetWorkManager::Connect(const std::string& host, std::int32_t port) {
    if (!simpleClient) return;
    // Stored before the attempt, so ReConnet can repeat it even if it fails.
    curConnectHostIp = host;
    curConnectPort = port;
    simpleClient->Connect(host, port, [this](ConnectionStatus status) { OnConnectedResult(status); });
}

void NetWorkManager::ReConnet() {
    if (!simpleClient) return;
    simpleClient->DisConnect(0);
    // Not Connect, which empties the notice queue: the scripts must still see the CLOSED just queued.
    simpleClient->ConnectKeepingNotices(curConnectHostIp, curConnectPort,
                                        [this](ConnectionStatus status) { OnConnectedResult(status); });
}

void NetWorkManager::DisConnect(std::int32_t timeout) {
    if (simpleClient) simpleClient->DisConnect(timeout);
}

// A missing buffer is refused, while a present but empty one still goes to BuildPacket.
bool NetWorkManager::SendMessage(std::uint32_t id, std::optional<std::span<const std::uint8_t>> bytes) {
    if (!bytes || !simpleClient) return false;
    // Not signed for nothing: an inactive facade refuses the packet anyway.
    if (!simpleClient->IsActive()) return false;
    return simpleClient->SendMessage(BuildPacket(id, *bytes));
}

// Builds the packet as SendMessage does but sends nothing, so it works without a client or a
// connection.
std::optional<std::vector<std::uint8_t>> NetWorkManager::LuaToBytes(
    std::uint32_t msgid, std::optional<std::span<const std::uint8_t>> msgbuf) const {
    if (!msgbuf) return std::nullopt;
    return BuildPacket(msgid, *msgbuf);
}

void NetWorkManager::SendNetNotify(NetNotify notify) {
    if (simpleClient) simpleClient->EnqueueNotify(std::move(notify));
}

void NetWorkManager::AddReceivePackage(NetPacket packet) {
    if (simpleClient) simpleClient->EnqueuePacket(std::move(packet));
}

// Listeners receive the status as a plain integer, so renumbering ConnectionStatus changes what
// they see.
void NetWorkManager::OnConnectedResult(ConnectionStatus status) {
    GameEvent::SendEvent(G_NetStatus, ValueList{Value(static_cast<std::int32_t>(status))});
}

}  // namespace velora
