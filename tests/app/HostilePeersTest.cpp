// The real executables against hostile peers on loopback, with the shipped application package:
// `velora serve` with hundreds of slow and idle clients open, and `velora lua` connected to a
// `velora gameserver` that floods it.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LoopbackClient.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

using namespace std::chrono_literals;

// The port a child announces on its first line as the capture of `pattern`; 0 when it does not.
int AnnouncedPort(test::ChildProcess& child, const std::string& pattern) {
    const auto port = child.WaitFor("^[^\n]*" + pattern, 30s);
    return port ? std::stoi(*port) : 0;
}

using test::ConnectLoopback;

// One request on a fresh connection; the whole answer (the server closes after it).
std::string Get(int port, const std::string& target, const std::string& extraHeaders = "") {
    const int fd =
        ConnectLoopback(port, "GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    if (fd < 0) return "";
    timeval patience{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    const std::string answer = test::ReadToClose(fd);
    ::close(fd);
    return answer;
}

TEST(VeloraServe, SlowAndIdleClientsDoNotStarveAGetAndBadRangesAreIgnored) {
    test::TempFolder dir{"hostile"};
    dir.Write("files.txt", "0123456789");
    test::ChildProcess serve(VELORA_EXE, {"serve", dir.Path(), "--port", "0"});
    const int port = AnnouncedPort(serve, R"(http://127\.0\.0\.1:(\d+))");
    ASSERT_GT(port, 0) << serve.Stdout();

    std::vector<int> held;
    for (int i = 0; i < 200; ++i) held.push_back(ConnectLoopback(port, "GET /files.txt HTTP/1.1\r\nX-Slow: "));
    for (int i = 0; i < 300; ++i) held.push_back(ConnectLoopback(port));
    const std::string answer = Get(port, "/files.txt");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("\r\n\r\n0123456789"), std::string::npos) << answer;
    for (int fd : held)
        if (fd >= 0) ::close(fd);

    for (const char* range : {"bytes=9-3", "items=0-3", "bytes=x-"}) {
        const std::string whole = Get(port, "/files.txt", std::string("Range: ") + range + "\r\n");
        EXPECT_EQ(whole.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << range << ": " << whole;
    }
    EXPECT_EQ(Get(port, "/files.txt", "Range: bytes=10-\r\n").rfind("HTTP/1.1 416 ", 0), 0u);
}

// A few seconds of flood: the script counts deliveries per frame and reads its own resident set.
TEST(VeloraLua, AFloodingGameServerIsHeldToTheFrameBudgetAndBoundedMemory) {
    test::TempFolder dir{"hostile"};
    test::ChildProcess server(VELORA_EXE, {"gameserver", "--port", "0"});
    const int port = AnnouncedPort(server, R"(listening on 127\.0\.0\.1:(\d+))");
    ASSERT_GT(port, 0) << server.Stdout();
    const std::string script = dir.Write("flood.lua", R"lua(
        local perFrame, most, total = 0, 0, 0
        function CSToLuaSendNetMsg() perFrame = perFrame + 1; total = total + 1 end
        local net = NetWorkManager.Instance
        net:Connect("127.0.0.1", tonumber(arg[1]))
        local frames = 0
        while not net:SendMessage(9010, "3") do
          frames = frames + 1
          if frames > 300 then error("not connected") end
          coroutine.yield()
        end
        local start = Time.realtimeSinceStartup
        while Time.realtimeSinceStartup - start < 3 do
          coroutine.yield()
          most = math.max(most, perFrame)
          perFrame = 0
        end
        local rss
        for line in io.lines("/proc/self/status") do rss = rss or tonumber(line:match("^VmHWM:%s+(%d+)")) end
        print("most " .. most .. " total " .. total .. " peakKiB " .. rss)
        net:DisConnect(0)
    )lua");
    const test::Finished host =
        test::RunToEnd(VELORA_EXE, {"lua", "--data", (dir / "data").string(), "--quiet", script, std::to_string(port)});
    EXPECT_EQ(host.code, 0) << host.out << host.err;
    int most = 0, total = 0, peakKiB = 0;
    ASSERT_EQ(std::sscanf(host.out.c_str(), "most %d total %d peakKiB %d", &most, &total, &peakKiB), 3) << host.out;
    EXPECT_LE(most, 2000);         // the per-frame count budget
    EXPECT_GT(total, 2000);        // the flood went on past one frame's worth: reading resumed
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // A sanitizer's shadow memory and quarantine count in the resident set; the bound holds for the
    // host as it ships.
    EXPECT_LT(peakKiB, 100 * 1024);
#endif
}

}  // namespace
}  // namespace velora
