// Lua exposure of the server connection: NetWorkManager (with its facade SimpleClient and the
// Caravel.Net.ISimpleNet interface), NetTcpClient for the scripts' own connections, ConnectionStatus,
// NetNotify, NetPacketHeader, NetPacket and NetComponent; and the scripts' message receiver, the global
// function "CSToLuaSendNetMsg"(msgId, msgData, res).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "lua/bind/HandleTraits.h"
#include "net/NetTcpClient.h"
#include "net/NetWorkManager.h"
#include "net/SimpleClient.h"

struct lua_State;

namespace velora {

void RegisterNetLua(lua_State* L);

// The Lua environment the facade's receiver delivers into, asked for at every delivery (null: no
// environment yet, packets are dropped). Installs the receiver factory of NetWorkManager, so call it
// before NetWorkManager.OnStart (at start-up).
void SetNetLuaStateProvider(std::function<lua_State*()> provider);

// A receiver that calls the global "CSToLuaSendNetMsg" of the provider's environment with (type, body
// as a string, para). The function is cached, and looked up again after Forget, when the environment
// changes, and for every packet while there is none (those packets are dropped). An error it raises is
// logged and the delivery counts as done.
std::unique_ptr<NetMessageReceiver> MakeLuaMessageReceiver(std::function<lua_State*()> provider);

// The manager, its facade and the facade's TCP client live as long as the manager does, but tests may
// replace the manager: these handles look the live objects up on every use, so a script never holds a
// freed one. Scripts' own NetTcpClients are shared with Lua instead.
struct NetWorkManagerHandle {};
template <>
struct HandleTraits<NetWorkManager> {
    using Handle = NetWorkManagerHandle;
    static NetWorkManager* Resolve(const Handle&) {
        return NetWorkManager::HasInstance() ? &NetWorkManager::Instance() : nullptr;
    }
    static Handle Make(NetWorkManager*) { return {}; }
};

// A client handle is its address and generation: the live one answers only when both match.
template <class T>
struct ClientHandle {
    const T* object = nullptr;
    std::uint64_t generation = 0;
    T* Match(T* live) const { return live != nullptr && live == object && live->Generation() == generation ? live : nullptr; }
};

template <>
struct HandleTraits<SimpleClient> {
    using Handle = ClientHandle<SimpleClient>;
    static SimpleClient* Resolve(const Handle& h) {
        return h.Match(NetWorkManager::HasInstance() ? NetWorkManager::Instance().simpleClient.get() : nullptr);
    }
    static Handle Make(SimpleClient* p) { return {p, p->Generation()}; }
};

template <>
struct HandleTraits<NetTcpClient> {
    using Handle = ClientHandle<NetTcpClient>;
    static NetTcpClient* Resolve(const Handle& h) {
        SimpleClient* facade = NetWorkManager::HasInstance() ? NetWorkManager::Instance().simpleClient.get() : nullptr;
        return h.Match(facade ? facade->m_TcpClient.get() : nullptr);
    }
    static Handle Make(NetTcpClient* p) { return {p, p->Generation()}; }
};

}  // namespace velora
