#include "net/SimpleClient.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "engine/Log.h"
#include "engine/Engine.h"

namespace velora {

SimpleClient::SimpleClient(std::unique_ptr<NetMessageReceiver> receiver)
    : csToLuaMsg(std::move(receiver)), m_TcpClient(std::make_unique<NetTcpClient>(this)) {}

SimpleClient::~SimpleClient() {
    // Joins the socket thread while the queues it publishes into still exist.
    m_TcpClient.reset();
}

void SimpleClient::SetReceiver(std::unique_ptr<NetMessageReceiver> receiver) { csToLuaMsg = std::move(receiver); }

void SimpleClient::Deactivate() {
    std::lock_guard lock(activeLock_);
    m_Active.store(false);
}

void SimpleClient::Connect(const std::string& host, std::int32_t port,
                           std::function<void(ConnectionStatus)> onConnected) {
    m_netNotify.Clear();
    ConnectKeepingNotices(host, port, std::move(onConnected));
}

void SimpleClient::ConnectKeepingNotices(const std::string& host, std::int32_t port,
                                         std::function<void(ConnectionStatus)> onConnected) {
    Deactivate();
    m_receivePackage.Clear();
    _ConnectNotify = std::move(onConnected);
    m_TcpClient->Connect(host, port);
}

void SimpleClient::DisConnect(std::int32_t) {
    Deactivate();
    if (m_TcpClient) m_TcpClient->Close();
    // A CONNECTED being delivered on the main loop while the socket thread disconnects may have
    // switched the flag on between the two; once the client is closed no delivery can any more.
    Deactivate();
    m_receivePackage.Clear();
    if (csToLuaMsg) csToLuaMsg->Forget();
}

bool SimpleClient::SendMessage(std::span<const std::uint8_t> bytes) {
    if (!m_TcpClient || bytes.empty() || !m_Active.load()) return false;
    const auto size = static_cast<std::int32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max()));
    m_TcpClient->SendData(bytes, size);
    return true;
}

bool SimpleClient::SendMessage(std::vector<std::uint8_t>&& bytes) {
    if (!m_TcpClient || bytes.empty() || !m_Active.load()) return false;
    const auto size = static_cast<std::int32_t>(
        std::min<std::size_t>(bytes.size(), std::numeric_limits<std::int32_t>::max()));
    m_TcpClient->SendData(std::move(bytes), size);
    return true;
}

void SimpleClient::UpdateNetwork(float) {
    if (m_TcpClient) {
        m_TcpClient->CheckNotReachable();
        m_TcpClient->CheckNetworkState();
    }
    DeliverNotices();
    DeliverPackets();
}

// One at a time, so a Connect made by the callback (which empties the queue) is honoured at once; at
// most what was queued when the frame began, so a callback that reconnects on every failure cannot
// hold the frame forever.
void SimpleClient::DeliverNotices() {
    const int queued = m_netNotify.Count();
    for (int i = 0; i < queued; ++i) {
        std::optional<NetNotify> notify = m_netNotify.Dequeue();
        if (!notify) break;
        if (notify->status == ConnectionStatus::CONNECTED) {
            // Only while our connection is still up: a CONNECTED whose connection has failed or been
            // closed since (or one from a script's own client) must not make a dead facade active.
            std::lock_guard lock(activeLock_);
            if (m_TcpClient && m_TcpClient->IsConnected()) m_Active.store(true);
        }
        // A copy: the callback may connect again, which replaces the stored one.
        if (std::function<void(ConnectionStatus)> callback = _ConnectNotify) {
            try {
                callback(notify->status);
            } catch (const std::exception& e) {
                Log::Error(std::string("SimpleClient: the status callback failed: ") + e.what());
            }
        }
    }
}

void SimpleClient::DeliverPackets() {
    if (!m_Active.load() || m_receivePackage.Count() == 0) return;
    const int queued = std::min(m_receivePackage.Count(), kDeliverPerFrame);
    // The engine's clock: real in a run, manual in tests. Without an engine only the count applies.
    const Engine* engine = Engine::Current();
    const double stopAt = engine ? engine->RealtimeSinceStartup() + kDeliverSecondsPerFrame : 0;
    // The receiver may disconnect (or connect again) from a script, which ends this frame's delivery.
    for (int i = 0; i < queued && m_Active.load(); ++i) {
        // The first packet always goes, so a slow receiver still makes progress.
        if (i > 0 && engine && engine->RealtimeSinceStartup() >= stopAt) break;
        std::optional<NetPacket> packet = m_receivePackage.Dequeue();
        if (!packet) break;
        if (!csToLuaMsg) continue;
        try {
            csToLuaMsg->Deliver(packet->header.type, packet->dataBytes, packet->header.para);
        } catch (const std::exception& e) {
            Log::Error("SimpleClient: delivering message " + std::to_string(packet->header.type) +
                       " failed: " + e.what());
        }
    }
}

void SimpleClient::EnqueueNotify(NetNotify notify) { m_netNotify.Enqueue(std::move(notify)); }

void SimpleClient::EnqueuePacket(NetPacket packet) { m_receivePackage.Enqueue(std::move(packet)); }

bool SimpleClient::AcceptsPackets() const {
    return m_receivePackage.Count() < kMaxQueuedPackets && m_receivePackage.Weight() < kMaxQueuedBytes;
}

void SimpleClient::OnConnectionFailed(NetTcpClient& client) {
    // Scripts' own clients publish here too; their failures are theirs, not the facade's.
    if (&client == m_TcpClient.get()) DisConnect(0);
}

}  // namespace velora
