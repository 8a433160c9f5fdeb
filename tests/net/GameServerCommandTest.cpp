// The sample server's command in a process of its own: it announces where it listens, serves, and
// ends cleanly on SIGTERM.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Config.h"
#include "engine/Reachability.h"
#include "net/NetClientTestSupport.h"
#include "net/NetPacket.h"
#include "support/ChildProcess.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

using namespace std::chrono_literals;

constexpr char kKey[] = "loopback-test-key-26-chars";

TEST(GameServerProcess, AnnouncesItsPortServesAndStopsOnSigterm) {
    Config::Clear();
    Config::SetOverride("packetKey", kKey);
    // Forked before this process starts any thread.
    test::ChildProcess child([] { return RunGameServerCommand(0, std::cout, std::cerr); });
    const std::string line = child.WaitFor("^([^\n]*)\n", 10s).value_or(child.Stdout());
    const std::string prefix = "gameserver listening on 127.0.0.1:";
    int port = 0;
    const bool announced = line.starts_with(prefix) &&
                           std::from_chars(line.data() + prefix.size(), line.data() + line.size(), port).ptr ==
                               line.data() + line.size() &&
                           port > 0;
    EXPECT_TRUE(announced) << "first line: " << line;

    if (announced) {
        NetPacketHeader::SetPacketKey(kKey);
        Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        RecordingSink sink;
        NetTcpClient client(&sink);
        client.Connect("127.0.0.1", port);
        const std::vector<std::uint8_t> body = {'p', 'i', 'n', 'g'};
        client.SendData(BuildPacket(gameserver::kEcho, body), 36);
        ASSERT_TRUE(sink.WaitForPackets(1));
        EXPECT_EQ(sink.packets.Peek()->dataBytes, body);
        Reachability::SetOverride(std::nullopt);
    }

    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(30s), 0) << child.Stderr();
    Config::Clear();
}

}  // namespace
}  // namespace velora
