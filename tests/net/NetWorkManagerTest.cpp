// The network manager as the scripts use it: a real Lua environment with the net and shell bindings, a
// script receiver "CSToLuaSendNetMsg" and a G_NetStatus subscriber written in Lua, the manager host with
// its NetComponent on a fresh engine and a manual clock, and the sample game server on loopback.
#include "net/NetWorkManager.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/Reachability.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "lua/bind/LuaBind.h"
#include "net/NetClientTestSupport.h"
#include "net/NetComponent.h"
#include "support/LogCapture.h"
#include "net/SimpleClient.h"
#include "net/net_lua.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "shell/shell_lua.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Lines = std::vector<std::string>;
namespace ids = gameserver;

// Runs Lua snippets against the manager, steps the engine frame by frame and compares the Lua list
// log with the exact lines expected. Statuses and packets first wait in queues and reach Lua only
// when a frame delivers them, so several tests check the state between queueing and delivery. The
// fixture rebuilds process-wide state around each test and checks the Lua stack and registry
// references at the end. The parameterised suites put stream breaks, network changes and single
// Lua expressions through the same fixture.
constexpr char kKey[] = "manager-test-key-26-chars!";
// sizeof counts the terminating zero: 27 - 1 = 26 characters. A key of any other length stops the
// build.
static_assert(sizeof kKey - 1 == NetPacketHeader::kPacketKeyLength);
// Real time, not the manual clock: it limits how long PumpUntil waits for the socket side.
constexpr auto kPatience = std::chrono::seconds(10);

// Every status event and every delivered message goes into one Lua list, in the order Lua saw them.
constexpr char kPrelude[] = R"(
    log = {}
    local names = {}
    for name, value in pairs(ConnectionStatus) do names[value] = name end
    GameEvent.RegisterEvent("nettest", GameEventType.G_NetStatus, function(status)
        log[#log + 1] = names[status] or tostring(status)
    end)
    function CSToLuaSendNetMsg(id, bytes, para)
        log[#log + 1] = string.format("msg %d %d %s", id, para, bytes)
        last = {id, bytes, para}
    end
    net = NetWorkManager.Instance
)";

// Much of what a test touches is process-wide (packet key, reachability override, event
// subscriptions, the two manager singletons), so it is reset in SetUp as well as in TearDown.
class NetWorkManagerTest : public ::testing::Test {
protected:
    // The order matters: old singletons and subscriptions go first, then the engine and the Lua
    // environment are made, then the bindings, and only then the managers boot.
    void SetUp() override {
        NetPacketHeader::SetPacketKey(kKey);
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        GameEvent::RemoveEvent();
        GameManager::ClearRegistrations();
        GameManager::ResetForTests();
        NetWorkManager::ResetForTests();
        engine = std::make_unique<Engine>(clock);

        env = LuaEnv::Create();
        ASSERT_NE(env, nullptr);
        L = env->State();
        env->SetStackChecks(true);
        RegisterShellLua(L);
        RegisterNetLua(L);
        // Taken after the bindings are registered, so that references they hold for good are not
        // counted as leaks in TearDown.
        startRefs = env->LiveRefs();
        // Looks env up at each call, so once env is reset the provider answers null instead of a
        // closed state.
        SetNetLuaStateProvider([this]() -> lua_State* { return env ? env->State() : nullptr; });

        // The boot path: Init attaches the pump, StartGame creates the facade.
        RegisterNetComponents();
        // ClearRegistrations emptied the component registrations above, so they have to be made
        // again before Init runs.
        GameManager::Instance().Init();
        GameManager::Instance().StartGame();
        // Runs last because the prelude stores NetWorkManager.Instance in net and subscribes to
        // G_NetStatus. It also inverts ConnectionStatus, so the log shows names such as CONNECTED,
        // or the plain value for a status without a name.
        Run(kPrelude);
    }

    // Takes things down from the scripts inwards: subscriptions, script globals, script-owned
    // clients, the manager, then the environment and the engine. Each step releases references
    // that would otherwise show up as leaks or outlive what they point to.
    void TearDown() override {
        GameEvent::RemoveEvent();
        Run("CSToLuaSendNetMsg = nil; net = nil");
        lua_gc(L, LUA_GCCOLLECT);  // scripts' own clients go before the facade they publish into
        NetWorkManager::ResetForTests();
        env->Collect();
        // Both checks need the live state, so they come before env is reset. A test that stores
        // something in a registry reference has to release it by here.
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        EXPECT_EQ(env->LiveRefs(), startRefs) << "registry references leaked";
        env.reset();
        engine.reset();
        GameManager::ResetForTests();
        GameManager::ClearRegistrations();
        // The provider set in SetUp captured this fixture, so it must not stay installed once the
        // fixture is destroyed.
        SetNetLuaStateProvider({});
        NetWorkManager::SetReceiverFactory({});
        for (auto& s : servers) s->Stop();
        // The override outlives the fixture unless it is cleared, and would decide the network
        // kind for later tests.
        Reachability::SetOverride(std::nullopt);
    }

    // Starts on port 0, so the system picks a free port and callers read it back with Port(). The
    // unique_ptr keeps the returned reference valid when a second server makes the vector grow.
    // EXPECT is used because ASSERT cannot return from a function with a result.
    GameServer& Server(GameServerMode mode = GameServerMode::Normal) {
        servers.push_back(std::make_unique<GameServer>(mode));
        std::string err;
        EXPECT_TRUE(servers.back()->Start(0, err)) << err;
        return *servers.back();
    }

    // The chunk name "=test" makes Lua error messages begin with plain test instead of quoting the
    // source.
    ValueList Run(const std::string& code) { return env->RunString(code, "=test"); }
    // Prefixes return, so it takes an expression and not a statement. Only the first result is
    // kept, and no result gives a default Value.
    Value Eval(const std::string& expression) {
        ValueList r = Run("return " + expression);
        return r.empty() ? Value() : r.front();
    }
    // Copies the Lua list into C++ strings at each call, so an earlier result does not grow.
    // Inside the fixture this name hides the Log class.
    Lines Log() { return GetGlobal<Lines>(L, "log"); }
    // Puts a new table in the global. The Lua handlers look log up at each call, so they go on
    // writing to the new one.
    void ClearLog() { Run("log = {}"); }

    // One engine step of 1/30 s on the manual clock; game time does not move between calls,
    // however long the test really takes.
    void Frame() {
        clock->Advance(1.0 / 30);
        engine->Step();
    }
    // Frames until done holds; false when it did not within the patience (the socket thread is late).
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // The condition is tested before the first frame, so one that already holds runs no frame
        // at all. A test that needs a frame has to call Frame itself.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            Frame();
            // Gives the socket thread a chance to run, since this loop otherwise spins without
            // sleeping.
            std::this_thread::yield();
        }
        return true;
    }
    // Compares whole lines: "msg 2001 3 push 3" is not found by "push 3".
    bool LogHas(const std::string& line) {
        for (const std::string& l : Log())
            if (l == line) return true;
        return false;
    }
    bool PumpUntilLogged(const std::string& line) {
        return PumpUntil([&] { return LogHas(line); });
    }
    // Waits for a CONNECTED line anywhere in the log, including one left by an earlier connection.
    // Before a second connect the log has to be cleared, or the wait ends at once. The ASSERT
    // leaves only this helper, so the calling test goes on after a failure.
    void ConnectTo(const GameServer& server) {
        Run("net:Connect('127.0.0.1', " + std::to_string(server.Port()) + ")");
        ASSERT_TRUE(PumpUntilLogged("CONNECTED")) << ::testing::PrintToString(Log());
    }
    // Pastes body between single quotes in Lua source, so escapes in it are read by Lua, and a
    // quote in it ends the literal. The garbage cases below use this to insert an expression.
    bool Send(std::uint32_t id, const std::string& body) {
        return Eval("net:SendMessage(" + std::to_string(id) + ", '" + body + "')").AsBool();
    }

    // Valid only while the manager has a facade, which is not so between ResetForTests and
    // OnStart. The reference does not survive a reset.
    SimpleClient& Facade() { return *NetWorkManager::Instance().simpleClient; }

    // Shared with the engine, so the test can advance the time that the engine reads.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
    std::unique_ptr<LuaEnv> env;
    lua_State* L = nullptr;
    int startRefs = 0;
    std::vector<std::unique_ptr<GameServer>> servers;
};

// The exact list also shows that no status is reported twice or in between.
TEST_F(NetWorkManagerTest, ConnectReportsEveryStatusAsAnEventInOrder) {
    GameServer& server = Server();
    ConnectTo(server);
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
    EXPECT_EQ(Eval("net.curConnectHostIp").AsString(), "127.0.0.1");
    EXPECT_EQ(Eval("net.curConnectPort").AsInt(), server.Port());
    EXPECT_TRUE(Eval("net.simpleClient.m_Active").AsBool());
    EXPECT_TRUE(Eval("net.simpleClient.m_TcpClient.IsConnected").AsBool());
    // The handle kept by the manager host and a component lookup on its object must lead to the
    // same NetComponent.
    EXPECT_EQ(GameManager::Instance().netCompt().Get(),
              GameManager::Instance().gameManager()->GetComponent<NetComponent>());
}

// Sending is gated on the delivery of CONNECTED, not on the state of the socket: the same call
// fails before the frame and succeeds after it.
TEST_F(NetWorkManagerTest, SendMessageBeforeConnectedIsDeliveredReturnsFalseAndSendsNothing) {
    GameServer& server = Server();
    // Connect returns once the connect completed: CONNECTED is queued but not yet delivered.
    Run("net:Connect('127.0.0.1', " + std::to_string(server.Port()) + ")");
    EXPECT_FALSE(Send(ids::kEcho, "early"));
    EXPECT_TRUE(Log().empty());

    Frame();
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
    EXPECT_TRUE(Send(ids::kEcho, "late"));
    ASSERT_TRUE(PumpUntilLogged("msg 1 0 late"));
    // Exactly one packet, so the early one was neither sent nor held back for later.
    EXPECT_EQ(server.PacketCount(), 1u);
}

TEST_F(NetWorkManagerTest, PacketsReceivedBeforeConnectedIsDeliveredFollowItInTheSameFrame) {
    GameServer& server = Server(GameServerMode::GreetOnAccept);
    Run("net:Connect('127.0.0.1', " + std::to_string(server.Port()) + ")");
    // Waits on the queue and not on the log, so that the single Frame below finds both the
    // statuses and the greeting ready and has to deliver them in the right order.
    ASSERT_TRUE(Eventually([&] { return Facade().m_receivePackage.Count() == 1; }));
    Frame();
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED", "msg 2000 0 hello"));
}

TEST_F(NetWorkManagerTest, EchoReachesTheReceiverAsTypeBytesAndPara) {
    ConnectTo(Server());
    // Bodies are byte strings: zero bytes and high bytes pass unchanged.
    EXPECT_TRUE(Eval("net:SendMessage(1, 'a\\0\\255z')").AsBool());
    ASSERT_TRUE(PumpUntil([&] { return !Eval("last").IsNil(); }));
    EXPECT_EQ(Eval("last[1]").AsInt(), 1);
    // The length 4 is given because the string constructor would otherwise stop at the embedded
    // zero and compare only "a".
    EXPECT_EQ(Eval("last[2]").AsString(), std::string("a\0\xffz", 4));
    EXPECT_EQ(Eval("last[3]").AsInt(), 0);

    // Pushes carry their para through, in order.
    ClearLog();
    EXPECT_TRUE(Send(ids::kPushRequest, "3"));
    // The body "3" asks for three pushes, numbered by para. Waiting for the last one is enough, as
    // they arrive in order.
    ASSERT_TRUE(PumpUntilLogged("msg 2001 3 push 3"));
    EXPECT_THAT(Log(), ElementsAre("msg 2001 1 push 1", "msg 2001 2 push 2", "msg 2001 3 push 3"));
}

TEST_F(NetWorkManagerTest, WithoutAReceiverPacketsAreDroppedAndTheFunctionIsLookedUpForEach) {
    ConnectTo(Server());
    // Removed before any packet has been delivered, so no receiver has been cached yet.
    Run("CSToLuaSendNetMsg = nil");
    ClearLog();
    EXPECT_TRUE(Send(ids::kPushRequest, "3"));
    // All three have to be queued before the one Frame; a later arrival would leave the count
    // above zero for another reason.
    ASSERT_TRUE(Eventually([&] { return Facade().m_receivePackage.Count() == 3; }));
    Frame();
    EXPECT_EQ(Facade().m_receivePackage.Count(), 0) << "dropped, not kept";
    EXPECT_TRUE(Log().empty());

    // Not remembered as missing: the next packet finds the function without a reconnect.
    Run(R"(function CSToLuaSendNetMsg(id, bytes, para) log[#log + 1] = "late " .. bytes end)");
    EXPECT_TRUE(Send(ids::kEcho, "found"));
    ASSERT_TRUE(PumpUntilLogged("late found"));
}

TEST_F(NetWorkManagerTest, TheReceiverIsCachedUntilTheNextDisconnect) {
    GameServer& server = Server();
    ConnectTo(server);
    Run(R"(function CSToLuaSendNetMsg(id, bytes) log[#log + 1] = "first " .. bytes end)");
    EXPECT_TRUE(Send(ids::kEcho, "a"));
    ASSERT_TRUE(PumpUntilLogged("first a"));

    // Replacing the global does not reach the cached function, so "b" still goes to the first one.
    Run(R"(function CSToLuaSendNetMsg(id, bytes) log[#log + 1] = "second " .. bytes end)");
    EXPECT_TRUE(Send(ids::kEcho, "b"));
    ASSERT_TRUE(PumpUntilLogged("first b")) << "the cached function keeps receiving";

    // Disconnecting drops the cached function, and the first packet of the next connection looks
    // the global up again and finds the second one.
    Run("net:DisConnect(0)");
    ClearLog();
    ConnectTo(server);
    EXPECT_TRUE(Send(ids::kEcho, "c"));
    ASSERT_TRUE(PumpUntilLogged("second c"));
}

TEST_F(NetWorkManagerTest, AnErrorInTheReceiverIsLoggedAndTheFrameLoopGoesOn) {
    // Has to exist before the receiver fails, since it sees only entries logged during its
    // lifetime.
    test::LogCapture logs;
    ConnectTo(Server());
    Run(R"(function CSToLuaSendNetMsg(id, bytes)
               if bytes == "bad" then error("receiver broke") end
               log[#log + 1] = "ok " .. bytes
           end)");
    EXPECT_TRUE(Send(ids::kEcho, "bad"));
    EXPECT_TRUE(Send(ids::kEcho, "good"));
    // "good" was sent after "bad" on the same connection, so its arrival shows that the error cost
    // only its own packet.
    ASSERT_TRUE(PumpUntilLogged("ok good"));
    const std::int64_t frame = Time::FrameCount();
    Frame();
    EXPECT_EQ(Time::FrameCount(), frame + 1);
    EXPECT_THAT(logs.Lines(), testing::Contains(HasSubstr("CSToLuaSendNetMsg err : ")));
    EXPECT_THAT(logs.Lines(), testing::Contains(HasSubstr("receiver broke")));
    EXPECT_TRUE(Eval("net.simpleClient.m_Active").AsBool());
}

// A receiver that disconnects ends that frame's delivery: the rest of the queue goes with the
// connection.
TEST_F(NetWorkManagerTest, AReceiverThatDisconnectsStopsTheDelivery) {
    ConnectTo(Server());
    Run(R"(function CSToLuaSendNetMsg(id, bytes) log[#log + 1] = bytes; net:DisConnect(0) end)");
    ClearLog();
    EXPECT_TRUE(Send(ids::kPushRequest, "3"));
    // With all three pushes queued, the receiver disconnects while two are still waiting.
    // Otherwise the test could pass merely because they had not arrived.
    ASSERT_TRUE(Eventually([&] { return Facade().m_receivePackage.Count() == 3; }));
    Frame();
    // A second frame gives the CLOSED notice its turn, and would also bring out "push 2" if the
    // queue had been kept.
    Frame();
    EXPECT_THAT(Log(), ElementsAre("push 1", "CLOSED"));
    EXPECT_EQ(Facade().m_receivePackage.Count(), 0);
    EXPECT_FALSE(Send(ids::kEcho, "after"));
}

struct BreakCase {
    std::string name;
    GameServerMode mode;
    // Empty when the server breaks the connection by itself and the test must send nothing.
    std::optional<std::uint32_t> request;
    std::string body;  // a Lua string literal's contents
};
// GoogleTest finds this overload by argument lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class ConnectionBreaks : public NetWorkManagerTest, public ::testing::WithParamInterface<BreakCase> {};

// However the server breaks the stream, the scripts see CLOSED then RECPACKERROR, the facade goes
// inactive, the frames go on, and a new connect works.
TEST_P(ConnectionBreaks, EndTheConnectionWithClosedThenRecpackerror) {
    const BreakCase& c = GetParam();
    ConnectTo(Server(c.mode));
    if (c.request) {
        EXPECT_TRUE(Send(*c.request, c.body));
    }
    // Waits for the later of the two statuses, so CLOSED must already be in the log when the list
    // is compared.
    ASSERT_TRUE(PumpUntilLogged("RECPACKERROR")) << ::testing::PrintToString(Log());
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED", "RECPACKERROR"));
    EXPECT_FALSE(Eval("net.simpleClient.m_Active").AsBool());
    // The send has to be refused by the facade itself, as CLOSED has been delivered by now.
    EXPECT_FALSE(Send(ids::kEcho, "dead"));
    for (int i = 0; i < 5; ++i) Frame();

    ClearLog();
    ConnectTo(Server());
    EXPECT_TRUE(Send(ids::kEcho, "again"));
    ASSERT_TRUE(PumpUntilLogged("msg 1 0 again"));
}

// The garbage bodies close the quotes that Send adds, so Lua evaluates '' .. string.rep('\255',
// 64) .. ''. The 64 bytes are more than a 32-byte header, so the length field is filled wherever
// it lies. Bytes of 255 read as a signed integer give -1 at any width, while '{' is 0x7b, whose
// clear top bit gives a huge positive number. The case names become part of the test names, so
// they have to be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Breaks, ConnectionBreaks,
    ::testing::Values(BreakCase{"ServerCloses", GameServerMode::Normal, ids::kCloseNow, ""},
                      BreakCase{"ServerClosesOnAccept", GameServerMode::CloseOnAccept, std::nullopt, ""},
                      BreakCase{"NegativeLength", GameServerMode::Normal, ids::kNegativeLength, ""},
                      BreakCase{"EnormousLength", GameServerMode::Normal, ids::kEnormousLength, ""},
                      BreakCase{"GarbageReadingAsNegativeLength", GameServerMode::Normal, ids::kGarbage,
                                "' .. string.rep('\\255', 64) .. '"},
                      BreakCase{"GarbageReadingAsHugeLength", GameServerMode::Normal, ids::kGarbage,
                                "' .. string.rep('{', 64) .. '"}),
    [](const auto& info) { return info.param.name; });

// A header that never completes is no error: the connection stays up until the scripts end it.
TEST_F(NetWorkManagerTest, AHeaderThatNeverCompletesLeavesTheConnectionToTheScripts) {
    ConnectTo(Server());
    EXPECT_TRUE(Send(ids::kPartialHeader, "whole"));
    ASSERT_TRUE(PumpUntilLogged("msg 9005 0 whole"));
    // Extra frames give a wrongly raised error time to reach the log, where the exact list at the
    // end would show it.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_TRUE(Eval("net.simpleClient.m_Active").AsBool());
    Run("net:DisConnect()");
    Frame();
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED", "msg 9005 0 whole", "CLOSED"));
}

class NetworkChanges : public NetWorkManagerTest, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkChanges, WhileConnectedEndTheConnectionInTheSameFrame) {
    const NetworkCase& c = GetParam();
    ConnectTo(Server());
    // One frame on the original network first, so that the change falls between two frames of a
    // live connection.
    Frame();
    Reachability::SetOverride(c.now);
    // A single frame has to notice the change, close the connection and deliver both CLOSED and
    // the status for the new network.
    Frame();
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED", "CLOSED", c.expected));
    EXPECT_FALSE(Eval("net.simpleClient.m_Active").AsBool());
    EXPECT_TRUE(Eval("net.simpleClient.m_TcpClient._socket == nil").AsBool());
}

INSTANTIATE_TEST_SUITE_P(Networks, NetworkChanges, NetworkChangeCases(), NetworkCaseName);

// With a network present, the missing address is raised as a Lua error, which pcall catches, and
// the port stays at -1. Without a network the same call raises nothing and queues NONET.
TEST_F(NetWorkManagerTest, ReConnetBeforeConnectFailsToTheCallerOrAsNonet) {
    Run("ok, err = pcall(net.ReConnet, net)");
    EXPECT_FALSE(Eval("ok").AsBool());
    EXPECT_THAT(Eval("err").AsString(), HasSubstr("Connect needs a host"));
    EXPECT_EQ(Eval("net.curConnectPort").AsInt(), -1);

    Reachability::SetOverride(ReachabilityKind::NotReachable);
    Run("net:ReConnet()");
    Frame();
    // The list holds NONET alone, so the failed first attempt queued no status.
    EXPECT_THAT(Log(), ElementsAre("NONET"));
}

// The scripts see the old connection close before the new one connects.
TEST_F(NetWorkManagerTest, ReConnetReportsTheClosingAndConnectsAgainToTheLastAddress) {
    GameServer& server = Server();
    ConnectTo(server);
    ClearLog();
    Run("net:ReConnet()");
    ASSERT_TRUE(PumpUntilLogged("CONNECTED"));
    EXPECT_THAT(Log(), ElementsAre("CLOSED", "TRY_CONNECTING", "CONNECTED"));
    // Two accepted connections show that a new socket was opened to the same port. The server may
    // count the second one slightly late, hence the wait.
    ASSERT_TRUE(Eventually([&] { return server.AcceptedCount() == 2; }));
    EXPECT_TRUE(Send(ids::kEcho, "back"));
    ASSERT_TRUE(PumpUntilLogged("msg 1 0 back"));
}

TEST_F(NetWorkManagerTest, DestroyingNetComponentDisconnects) {
    ConnectTo(Server());
    // Destroys only the component. The facade stays in the manager, so its state can still be read
    // after the frame.
    Object::Destroy(GameManager::Instance().netCompt().Get());
    Frame();
    EXPECT_FALSE(Facade().IsActive());
    EXPECT_EQ(Facade().m_TcpClient->Status(), ConnectionStatus::CLOSED);
    EXPECT_FALSE(Facade().m_TcpClient->HasSocket());
}

// A script's handle names one facade and one TCP client: after the manager is replaced, the old
// handles read as destroyed even if the new objects sit where the old ones were.
TEST_F(NetWorkManagerTest, HandlesOfAReplacedFacadeReadAsDestroyed) {
    Run("old = NetWorkManager.Instance.simpleClient; oldTcp = old.m_TcpClient");
    EXPECT_FALSE(Eval("old.m_Active").AsBool());
    NetWorkManager::ResetForTests();
    // StartGame has already run in SetUp, so the new manager's OnStart is called by hand to create
    // its facade.
    NetWorkManager::Instance().OnStart();
    // tostring on a stale handle has to return text and not raise an error, so scripts can still
    // print it.
    EXPECT_NE(Eval("tostring(old)").AsString().find("(destroyed)"), std::string::npos);
    EXPECT_NE(Eval("tostring(oldTcp)").AsString().find("(destroyed)"), std::string::npos);
    EXPECT_FALSE(Eval("NetWorkManager.Instance.simpleClient.m_Active").AsBool()) << "the new facade answers";
    Run("old = nil; oldTcp = nil");

    // The same address with another generation is not the same client.
    SimpleClient* facade = &Facade();
    // A handle pairs the address with a generation, and Resolve returns the object only if the
    // generation still matches. One is raised by 1 here and the other lowered by 1 below: older
    // and newer generations must both give null.
    HandleTraits<SimpleClient>::Handle stale = HandleTraits<SimpleClient>::Make(facade);
    EXPECT_EQ(HandleTraits<SimpleClient>::Resolve(stale), facade);
    stale.generation += 1;
    EXPECT_EQ(HandleTraits<SimpleClient>::Resolve(stale), nullptr);
    HandleTraits<NetTcpClient>::Handle staleTcp = HandleTraits<NetTcpClient>::Make(facade->m_TcpClient.get());
    EXPECT_EQ(HandleTraits<NetTcpClient>::Resolve(staleTcp), facade->m_TcpClient.get());
    staleTcp.generation -= 1;
    EXPECT_EQ(HandleTraits<NetTcpClient>::Resolve(staleTcp), nullptr);
}

TEST_F(NetWorkManagerTest, WithoutAFacadeNothingConnectsOrSends) {
    GameServer& server = Server();
    NetWorkManager::ResetForTests();  // a manager whose OnStart has not run
    // net still named the old manager, so it is fetched again before the call.
    Run("net = NetWorkManager.Instance; net:Connect('127.0.0.1', " + std::to_string(server.Port()) + ")");
    EXPECT_TRUE(Eval("net.simpleClient == nil").AsBool());
    EXPECT_EQ(Eval("net.curConnectPort").AsInt(), -1);
    EXPECT_FALSE(Send(ids::kEcho, "x"));
    Frame();
    EXPECT_TRUE(Log().empty());
    // Checked on the server side as well, so a connection that the manager did not record would
    // still be noticed.
    EXPECT_EQ(server.AcceptedCount(), 0u);
}

// Scripts' own clients report through the facade's notice queue (to the status callback of the
// manager's last Connect), but neither make the facade active nor take its connection down when they
// fail.
TEST_F(NetWorkManagerTest, AScriptsOwnClientReportsThroughTheFacadeAndLeavesItsConnectionAlone) {
    GameServer& server = Server();
    ConnectTo(server);
    // The manager's connection is ended, but the status callback from its Connect stays in use and
    // reports the script's own client below.
    Run("net:DisConnect()");
    Frame();
    ClearLog();
    Run("mine = NetTcpClient(); mine:Connect('127.0.0.1', " + std::to_string(server.Port()) + ")");
    ASSERT_TRUE(PumpUntilLogged("CONNECTED"));
    EXPECT_THAT(Log(), ElementsAre("TRY_CONNECTING", "CONNECTED"));
    EXPECT_TRUE(Eval("mine.IsConnected and mine._socket == true").AsBool());
    EXPECT_FALSE(Eval("net.simpleClient.m_Active").AsBool()) << "another client's CONNECTED";

    // The first clearing removes the CONNECTED of mine, so ConnectTo waits for the facade's own.
    // The second leaves the log empty for the failure of mine.
    ClearLog();
    ConnectTo(server);
    ClearLog();
    // SendData takes ready-made bytes, so LuaToBytes first builds a whole packet with an empty
    // body. The request goes out on the connection of mine, so the server closes that one and not
    // the facade's.
    Run("local p = net:LuaToBytes(" + std::to_string(ids::kCloseNow) + ", ''); mine:SendData(p, #p)");
    ASSERT_TRUE(PumpUntilLogged("RECPACKERROR"));
    EXPECT_THAT(Log(), ElementsAre("CLOSED", "RECPACKERROR"));
    EXPECT_TRUE(Eval("mine._socket == nil and mine.Status == ConnectionStatus.RECPACKERROR").AsBool());
    EXPECT_TRUE(Send(ids::kEcho, "still"));
    ASSERT_TRUE(PumpUntilLogged("msg 1 0 still"));
    // Drops the last script reference, so that the collection in TearDown can free the client
    // while the facade still exists.
    Run("mine = nil");
}

TEST_F(NetWorkManagerTest, ScriptsQueueTheirOwnNoticesAndPackets) {
    ConnectTo(Server());
    ClearLog();
    // SendNetNotify accepts a bare status or a NetNotify object, and both forms end up in the same
    // queue.
    Run("net:SendNetNotify(ConnectionStatus.HEARTBEATLOST)");
    Run("net:SendNetNotify(NetNotify(ConnectionStatus.RECONNECTION, 'why'))");
    // The header carries type 42 and body length 3, matching 'abc'. Para was not set and arrives
    // as 0. The packet needs no server, as it goes straight into the receive queue.
    Run("net:AddReceivePackage(NetPacket(NetPacketHeader(42, 3), 'abc'))");
    Frame();
    EXPECT_THAT(Log(), ElementsAre("HEARTBEATLOST", "RECONNECTION", "msg 42 0 abc"));
}

struct ExpressionCase {
    std::string expression;
    std::string expected;  // as tostring gives it
};
void PrintTo(const ExpressionCase& c, std::ostream* os) { *os << c.expression; }

class LuaSurface : public NetWorkManagerTest, public ::testing::WithParamInterface<ExpressionCase> {};

// Wrapping in tostring lets one string comparison cover booleans, numbers and enum values. The
// facade is never connected in these cases, so even a well-formed packet gives false from
// SendMessage.
TEST_P(LuaSurface, Evaluates) {
    EXPECT_EQ(Eval("tostring(" + GetParam().expression + ")").AsString(), GetParam().expected)
        << GetParam().expression;
}

// The packet for 'abc' is 35 bytes long, a 32-byte header plus 3 of body. The header read back
// from it is folded into one number, 7 * 1000 + 3 = 7003, to check type and length together. Cases
// with several statements are wrapped in a function called on the spot, because Eval takes only an
// expression.
INSTANTIATE_TEST_SUITE_P(
    Bindings, LuaSurface,
    ::testing::Values(
        ExpressionCase{"NetWorkManager.Instance == NetWorkManager.Instance", "true"},
        ExpressionCase{"ConnectionStatus.TIMEOUT", "10"},
        ExpressionCase{"net.serverIsConnected", "false"},
        ExpressionCase{"net:SendMessage(1, nil)", "false"},
        ExpressionCase{"net:LuaToBytes(1, nil) == nil", "true"},
        ExpressionCase{"#net:LuaToBytes(7, 'abc')", "35"},
        ExpressionCase{"(function() local h = NetPacketHeader(); h:ToHeader(net:LuaToBytes(7, 'abc'))"
                       " return h.type * 1000 + h.packetlen end)()",
                       "7003"},
        ExpressionCase{"NetPacketHeader(7, 3).origin", "1204"},
        ExpressionCase{"NetPacketHeader.headerlen", "32"},
        ExpressionCase{"NetPacketHeader.MakeCode(string.rep('0', 24) .. '1f00ff07')", "1057"},
        ExpressionCase{"net.simpleClient.m_TcpClient.Status", "0"},
        ExpressionCase{"(function() net.simpleClient:DisConnect() return net.simpleClient.m_Active end)()", "false"},
        ExpressionCase{"net.simpleClient:SendMessage(net:LuaToBytes(1, 'x'))", "false"},
        ExpressionCase{"NetNotify(ConnectionStatus.CLOSED, 'x').status", "5"},
        ExpressionCase{"GameManager.Instance.netCompt ~= nil", "true"}));

}  // namespace
}  // namespace velora
