// Lua exposure of the server connection, and the scripts' message receiver.
//
// Headers and packets are plain values: reading `packet.header` gives a copy, so a script edits a
// header and assigns it back (`packet.header = h`). Bodies and packets cross as Lua strings.
#include "net/net_lua.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "lua/bind/LuaBind.h"
#include "net/NetWorkCheckMgr.h"
#include "net/ConnectionStatus.h"
#include "net/CycleBuf.h"
#include "net/ISimpleNet.h"
#include "net/NetComponent.h"
#include "net/NetPacket.h"
#include "net/NetPacketHeader.h"
#include "net/ThreadSafeQueue.h"

namespace velora {

namespace {

// Name of the global that scripts define to receive packets, also used as the prefix of its error
// log lines. The match is exact: while no function has this name, drained packets are dropped.
constexpr char kReceiverName[] = "CSToLuaSendNetMsg";

// The one slot for the state provider. As a function-local static it is built on first use, so it
// does not depend on the initialisation order of other files, and it is returned by reference so
// SetNetLuaStateProvider can assign to it.
std::function<lua_State*()>& Provider() {
    static std::function<lua_State*()> provider;
    return provider;
}

// Looks the script function up on the first packet that needs it and keeps the reference for later
// ones, so a burst of packets costs one lookup. The cached function is replaced after a Forget or
// when the provider hands out a different Lua state.
class LuaNetMessageReceiver final : public NetMessageReceiver {
public:
    // An empty provider is allowed: Deliver then sees a null state and returns false for every
    // packet.
    explicit LuaNetMessageReceiver(std::function<lua_State*()> provider) : provider_(std::move(provider)) {}

    // The order matters: the stale mark is honoured first, then the state is checked, and only
    // then is the cached function compared with it, looked up if necessary and called.
    bool Deliver(std::uint32_t id, std::span<const std::uint8_t> bytes, std::uint32_t para) override {
        // Dropped here, on the main loop, where the registry reference may be released at once.
        if (stale_.exchange(false)) cached_.Reset();
        // Asked again for every packet, because the state may have gone or been replaced since the
        // last one.
        lua_State* L = provider_ ? provider_() : nullptr;
        if (L == nullptr) return false;
        BindState* state = BindState::Of(L);
        if (state->Closed()) return false;
        // A registry reference means something only in the state that made it, so a function from
        // an earlier state must be dropped before the call. The empty cache then leads into the
        // lookup below.
        if (!cached_.IsEmpty() && cached_.Ref()->core.State() != state) cached_.Reset();
        // A failed lookup is not remembered. If the scripts define the function only after two
        // packets have arrived, those two are dropped and the third finds it.
        if (cached_.IsEmpty()) {
            try {
                cached_ = GetGlobal<LuaFunction>(state->Active(), kReceiverName);
            } catch (const LuaError&) {
                // Something that is not a function: no receiver, like a missing one.
                cached_.Reset();
            }
            // Reached with an empty cache both when the global is missing and when it is not a
            // function.
            if (cached_.IsEmpty()) return false;
        }
        // A script error stops here, so one bad message does not end the frame's delivery. Any
        // other std::exception passes on to SimpleClient::DeliverPackets, which logs it and
        // continues with the next packet.
        try {
            // The script's parameters are the message id, the body as a string, then para. A
            // packet of type 7 with the body "abc" and para 0 arrives as (7, "abc", 0).
            cached_.Call(id, ByteView(bytes), para);
        } catch (const LuaError& e) {
            Log::Error(std::string(kReceiverName) + " err : " + e.Message() + "\n" + e.Traceback());
        }
        // Also true after a script error: the packet was handed over and is not tried again.
        return true;
    }

    // SimpleClient::DisConnect calls this, possibly on the socket thread through
    // OnConnectionFailed. Releasing the reference would touch the Lua state from there, so only a
    // flag is set and the next Deliver does the release.
    void Forget() override { stale_.store(true); }

private:
    std::function<lua_State*()> provider_;
    // Touched by Deliver alone while the receiver lives, so it needs no lock. Empty means that the
    // next packet does the lookup.
    LuaFunction cached_;
    // Deliver reads and clears it in one atomic exchange, so a Forget that comes just after the
    // exchange is not lost but takes effect at the next packet.
    std::atomic<bool> stale_{false};
};

// Copies the header's bytes into a vector, the form in which byte arrays cross to Lua as strings.
// The result of ToBytes is held in a local because both iterators must come from the same object.
std::vector<std::uint8_t> HeaderBytes(const NetPacketHeader& h) {
    const auto bytes = h.ToBytes();
    return {bytes.begin(), bytes.end()};
}

void RegisterPackets(lua_State* L) {
    // Scripts know a status by the names listed here, so a status added to the C++ enum needs its
    // own entry before they can name it.
    RegisterEnum<ConnectionStatus>(L, "ConnectionStatus",
                                   {{"NONE", ConnectionStatus::NONE},
                                    {"TRY_CONNECTING", ConnectionStatus::TRY_CONNECTING},
                                    {"CONNECTED", ConnectionStatus::CONNECTED},
                                    {"CONNECT_FAILED", ConnectionStatus::CONNECT_FAILED},
                                    {"RECONNECTION", ConnectionStatus::RECONNECTION},
                                    {"CLOSED", ConnectionStatus::CLOSED},
                                    {"NONET", ConnectionStatus::NONET},
                                    {"CHANGENET", ConnectionStatus::CHANGENET},
                                    {"RECPACKERROR", ConnectionStatus::RECPACKERROR},
                                    {"HEARTBEATLOST", ConnectionStatus::HEARTBEATLOST},
                                    {"TIMEOUT", ConnectionStatus::TIMEOUT}});

    ClassBuilder<NetNotify>(L, "NetNotify")
        .Factory([] { return NetNotify{}; },
                 [](ConnectionStatus status, std::optional<std::string> notifyMsg) {
                     // A nil message becomes an empty string, so the notice always carries a
                     // string.
                     return NetNotify{status, notifyMsg.value_or(std::string())};
                 })
        .Field("status", &NetNotify::status)
        .Field("notifyMsg", &NetNotify::notifyMsg);

    // sessionid is a static field: one value shared by all headers, so assigning it through a
    // script affects every header and not just one packet. The other fields belong to the single
    // header.
    ClassBuilder<NetPacketHeader>(L, "NetPacketHeader")
        .Factory([] { return NetPacketHeader(); },
                 [](std::uint32_t packId, std::int32_t msgLen) { return NetPacketHeader(packId, msgLen); })
        .Constant("headerlen", NetPacketHeader::headerlen)
        .StaticField("sessionid", &NetPacketHeader::sessionid)
        .Field("magic", &NetPacketHeader::magic)
        .Field("origin", &NetPacketHeader::origin)
        .Field("reserved", &NetPacketHeader::reserved)
        .Field("type", &NetPacketHeader::type)
        .Field("para", &NetPacketHeader::para)
        .Field("packetlen", &NetPacketHeader::packetlen)
        .Field("md5Code", &NetPacketHeader::md5Code)
        .Field("time", &NetPacketHeader::time)
        .Method("ToBytes", [](const NetPacketHeader& h) { return HeaderBytes(h); })
        // nil is the absent array (logged as such), a string shorter than 32 bytes a short one.
        .Method("ToHeader",
                [](NetPacketHeader& h, std::optional<ByteView> buf) { return h.ToHeader(buf ? *buf : ByteView()); })
        .Method("MakeCode", [](NetPacketHeader& h, ByteView bytes) { h.MakeCode(bytes); })
        .Method("CalculateMd5",
                [](NetPacketHeader& h, std::optional<ByteView> bytes, std::int32_t time) -> std::optional<std::string> {
                    // A nil body gives nil and leaves the header alone, while an empty string is a
                    // real body of zero bytes and goes on to the calculation.
                    if (!bytes) return std::nullopt;
                    return h.CalculateMd5(*bytes, time);
                })
        // The four-digit code of a hex digest (the instance MakeCode signs a body).
        .Static("MakeCode", [](std::optional<std::string_view> str) -> std::optional<std::string> {
            if (!str) return std::nullopt;
            return NetPacketHeader::MakeCode(*str);
        });

    ClassBuilder<NetPacket>(L, "NetPacket")
        .Factory([] { return NetPacket{}; },
                 [](const NetPacketHeader& header, std::optional<std::vector<std::uint8_t>> body) {
                     // The body is moved out of the lambda's own parameter, which saves a second
                     // copy of a large one. A nil body becomes an empty vector.
                     return NetPacket{header, body ? std::move(*body) : std::vector<std::uint8_t>()};
                 })
        .Field("header", &NetPacket::header)
        .Field("dataBytes", &NetPacket::dataBytes);
}

// The receive ring and the locked queue as scripts see them: a ring of their own to cut a byte stream
// with, and a queue of any Lua values.
void RegisterContainers(lua_State* L) {
    // The four position and size properties have getters only, so a script can watch the ring but
    // moves its positions only through addBuf and getBuf.
    ClassBuilder<CycleBuf>(L, "CycleBuf")
        .Constructor<std::int32_t>()
        .Method("getLength", &CycleBuf::getLength)
        .Method(
            "addBuf", [](CycleBuf& cb, ByteView bf) { return cb.addBuf(bf); },
            [](CycleBuf& cb, ByteView bf, std::int32_t start, std::int32_t length) { return cb.addBuf(bf, start, length); })
        // Lua strings are immutable: getBuf(n) takes up to n bytes and returns the count and the bytes.
        .Method("getBuf",
                [](CycleBuf& cb, std::int32_t size) {
                    // Clamped before the cast: -1 turned into a size_t would ask for an enormous
                    // vector, whereas here it gives an empty one.
                    std::vector<std::uint8_t> bf(static_cast<std::size_t>(std::max(size, 0)));
                    const std::int32_t n = cb.getBuf(bf);
                    // Cut to what was really read. With 40 bytes in the ring, getBuf(100) returns
                    // 40 and a string of 40 bytes, without 60 trailing zeros.
                    bf.resize(static_cast<std::size_t>(n));
                    return std::make_tuple(n, std::move(bf));
                })
        .Property("len", &CycleBuf::getLength)
        .Property("buflen", &CycleBuf::getCapacity)
        .Property("l", &CycleBuf::getReadPos)
        .Property("r", &CycleBuf::getWritePos);

    using ValueQueue = ThreadSafeQueue<Value>;
    // Count is a property and is read without a call, unlike the other members. Peek and Dequeue
    // on an empty queue return no value instead of raising an error.
    ClassBuilder<ValueQueue>(L, "ThreadSafeQueue")
        .Constructor<>()
        .Static("InitFromArray",
                [](std::optional<ValueList> items) {
                    // The span only views the list, which is this lambda's parameter and so
                    // outlives the call that copies the items. A nil list gives an empty queue.
                    return ValueQueue::InitFromArray(items ? std::span<const Value>(*items) : std::span<const Value>());
                })
        .Property("Count", &ValueQueue::Count)
        .Method("Peek", &ValueQueue::Peek)
        .Method("Enqueue", &ValueQueue::Enqueue)
        .Method("Dequeue", &ValueQueue::Dequeue)
        .Method("Clear", &ValueQueue::Clear)
        .Method("CopyToArray", &ValueQueue::CopyToArray);
}

// Ownership differs between the two clients: a NetTcpClient made by a script is held through a
// shared pointer, while the one read from SimpleClient's m_TcpClient is a plain pointer to an
// object the facade owns and destroys.
void RegisterClients(lua_State* L) {
    // A script's own connection. Its notices and packets go to the manager's facade, like the
    // manager's own connection's do.
    ClassBuilder<NetTcpClient>(L, "NetTcpClient")
        .Factory([] { return std::make_shared<NetTcpClient>(); })
        .Method("Connect", &NetTcpClient::Connect)
        .Method("DoFrameUpdate", &NetTcpClient::DoFrameUpdate)
        .Method("CheckNotReachable", &NetTcpClient::CheckNotReachable)
        .Method("CheckNetworkState", &NetTcpClient::CheckNetworkState)
        .Method("SendData",
                [](NetTcpClient& c, std::optional<ByteView> buf, std::int32_t dataSize) {
                    // A nil buffer is passed on as an empty view, and dataSize goes through as the
                    // script gave it.
                    c.SendData(buf ? *buf : ByteView(), dataSize);
                })
        .Method("Close", &NetTcpClient::Close)
        .Property("Status", &NetTcpClient::Status)
        .Property("IsConnected", &NetTcpClient::IsConnected)
        // The socket itself is of no use to a script: true while one is open, else nil.
        .Property("_socket",
                  [](const NetTcpClient& c) -> std::optional<bool> {
                      // The closed case is nil and not false, so a script may test the property
                      // for truth or compare it with nil.
                      if (c.HasSocket()) return true;
                      return std::nullopt;
                  })
        .Property(
            "_status", [](const NetTcpClient& c) { return c._status.load(); },
            [](NetTcpClient& c, ConnectionStatus status) { c._status.store(status); })
        .Field("_ConnectNotify", &NetTcpClient::_ConnectNotify)
        .Property("_lastReachablility", [](const NetTcpClient& c) { return c._lastReachablility; });

    using Caravel::Net::ISimpleNet;
    // The interface gets no factory here. The timeout may be left out and then counts as 0;
    // SimpleClient ignores its value.
    ClassBuilder<ISimpleNet>(L, "Caravel.Net.ISimpleNet")
        .Method("Connect", &ISimpleNet::Connect)
        .Method("DisConnect", [](ISimpleNet& net, std::optional<std::int32_t> timeout) { net.DisConnect(timeout.value_or(0)); })
        .Method("UpdateNetwork", &ISimpleNet::UpdateNetwork);

    // SendMessage sends the bytes as they are, so they must already form a complete packet, such
    // as LuaToBytes returns; nil gives false. Assigning _ConnectNotify, or calling Connect,
    // replaces the one stored status callback, including one that the manager put there.
    ClassBuilder<SimpleClient>(L, "SimpleClient")
        .Base<ISimpleNet>()
        .Method("SendMessage",
                [](SimpleClient& c, std::optional<ByteView> bytes) { return bytes ? c.SendMessage(*bytes) : false; })
        .Property("m_Active", [](const SimpleClient& c) { return c.IsActive(); })
        .Property("m_TcpClient", [](const SimpleClient& c) { return c.m_TcpClient.get(); })
        .Field("_ConnectNotify", &SimpleClient::_ConnectNotify);
}

// simpleClient is null until OnStart has created the facade, so scripts must check it before use.
// The host and port fields can be written, and since ReConnet uses the kept values, a change takes
// effect at the next reconnect.
void RegisterManager(lua_State* L) {
    ClassBuilder<NetWorkManager>(L, "NetWorkManager")
        .StaticProperty("Instance", [] { return &NetWorkManager::Instance(); })
        .Method("OnStart", &NetWorkManager::OnStart)
        .Method("OnUpdate", &NetWorkManager::OnUpdate)
        .Method("OnRelease", &NetWorkManager::OnRelease)
        .Method("Connect", &NetWorkManager::Connect)
        .Method("ReConnet", &NetWorkManager::ReConnet)
        .Method("DisConnect",
                [](NetWorkManager& m, std::optional<std::int32_t> timeout) { m.DisConnect(timeout.value_or(0)); })
        .Method("SendMessage", [](NetWorkManager& m, std::uint32_t id,
                                  std::optional<ByteView> bytes) { return m.SendMessage(id, bytes); })
        .Method("LuaToBytes", [](const NetWorkManager& m, std::uint32_t msgid,
                                 std::optional<ByteView> msgbuf) { return m.LuaToBytes(msgid, msgbuf); })
        // A NetNotify, or just a status.
        .Method(
            "SendNetNotify", [](NetWorkManager& m, const NetNotify& notify) { m.SendNetNotify(notify); },
            [](NetWorkManager& m, ConnectionStatus status, std::optional<std::string> notifyMsg) {
                // The notice is queued, so the status callback runs at a later pump and not inside
                // this call. Sending CONNECTED this way does not activate a facade whose own
                // connection is down.
                m.SendNetNotify(NetNotify{status, notifyMsg.value_or(std::string())});
            })
        .Method("AddReceivePackage", [](NetWorkManager& m, const NetPacket& packet) { m.AddReceivePackage(packet); })
        .Method("OnConnectedResult", &NetWorkManager::OnConnectedResult)
        .Property("simpleClient", [](const NetWorkManager& m) { return m.simpleClient.get(); })
        .Field("curConnectHostIp", &NetWorkManager::curConnectHostIp)
        .Field("curConnectPort", &NetWorkManager::curConnectPort)
        .Field("serverIsConnected", &NetWorkManager::serverIsConnected);

    // Exposes the type and its base, with no members of its own.
    ClassBuilder<NetComponent>(L, "NetComponent").Base<Component>();
}

}  // namespace

// The provider is kept for the receiver's whole life and called on the main loop for each packet,
// so whatever it captures must live as long.
std::unique_ptr<NetMessageReceiver> MakeLuaMessageReceiver(std::function<lua_State*()> provider) {
    return std::make_unique<LuaNetMessageReceiver>(std::move(provider));
}

// Call this before NetWorkManager::OnStart, since the factory serves facades created afterwards.
// The receivers ask Provider() for each packet and hold no copy of the provider, so a later call
// with another provider, or an empty one, also reaches the receivers that already exist.
void SetNetLuaStateProvider(std::function<lua_State*()> provider) {
    Provider() = std::move(provider);
    NetWorkManager::SetReceiverFactory([] {
        return MakeLuaMessageReceiver([]() -> lua_State* { return Provider() ? Provider()() : nullptr; });
    });
}

// Registers all the network types in one Lua state, and must be called for each state whose
// scripts use them. It does not install the message receiver; SetNetLuaStateProvider does that.
void RegisterNetLua(lua_State* L) {
    ClassBuilder<NetWorkCheckMgr>(L, "NetWorkCheckMgr")
        .Base<Component>()
        .StaticProperty("Instance", [] { return NetWorkCheckMgr::Instance(); })
        .Field("maxAttempts", &NetWorkCheckMgr::maxAttempts)
        .Field("retryDelaySeconds", &NetWorkCheckMgr::retryDelaySeconds)
        .Field("timeoutSeconds", &NetWorkCheckMgr::timeoutSeconds)
        .Property("IsChecking", &NetWorkCheckMgr::IsChecking)
        .Static("ContentProbeUrl", &NetWorkCheckMgr::ContentProbeUrl)
        .Static("LoginProbeUrl", &NetWorkCheckMgr::LoginProbeUrl)
        .Method("StartCheck", [](NetWorkCheckMgr& m, std::function<void()> done) { m.StartCheck(std::move(done)); });
    // Value types go in first, then the containers, the clients and last the manager, whose
    // members take or return the types registered before it.
    RegisterPackets(L);
    RegisterContainers(L);
    RegisterClients(L);
    RegisterManager(L);
}

}  // namespace velora
