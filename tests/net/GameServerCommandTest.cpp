// The sample server's command in a process of its own: it announces where it listens, serves, and
// ends cleanly on SIGTERM.
#include <signal.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <charconv>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Config.h"
#include "engine/Reachability.h"
#include "net/NetClientTestSupport.h"
#include "net/NetPacket.h"
#include "tools/gameserver/GameServer.h"

namespace velora {
namespace {

constexpr char kKey[] = "loopback-test-key-26-chars";

// The first line the child writes, read with a bound so a silent child fails the test instead of
// hanging it.
std::string FirstLine(int fd) {
    std::string line;
    char c = 0;
    while (line.size() < 200) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0 || ::read(fd, &c, 1) != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

TEST(GameServerProcess, AnnouncesItsPortServesAndStopsOnSigterm) {
    Config::Clear();
    Config::SetOverride("packetKey", kKey);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Forked before this process starts any thread.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::_exit(RunGameServerCommand(0, std::cout, std::cerr));
    }
    ::close(pipeFds[1]);
    const std::string line = FirstLine(pipeFds[0]);
    ::close(pipeFds[0]);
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

    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    Config::Clear();
}

}  // namespace
}  // namespace velora
