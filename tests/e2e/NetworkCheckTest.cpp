// The reachability checker through `velora lua` with the shipped package: both services answering,
// and the login service down until the user presses the message dialog's button after it came back.
#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"
#include "tools/serve/ContentServer.h"

namespace velora::e2e {
namespace {

// Runs the checker in a velora child process against two in-process servers and moves both sides
// on in lockstep. The child prints a line once the dialog is up, the test then restarts the login
// server and creates a file, and the script clicks the button only after it sees that file. The
// access logs finally show which requests reached each service.
TEST(NetworkCheck, ProbesBothServicesAndRetriesFromTheDialogOnceTheLoginServiceIsBack) {
    TempDir dir;
    WriteText(dir.path / "login" / "fil" / "open" / "running", "1");
    fs::create_directories(dir.path / "content");
    ContentServer content, login;
    std::string err;
    content.SetEcho(false);
    login.SetEcho(false);
    ASSERT_TRUE(content.Start(dir / "content", 0, err)) << err;
    ASSERT_TRUE(login.Start(dir / "login", 0, err)) << err;
    const int loginPort = login.Port();
    // Started once only to obtain a free port, then stopped, so the first check meets a refused
    // connection at an address that can be revived later.
    login.Stop();

    // The script flushes after printing the title, because output to a pipe may be buffered and
    // the test waits for that line before going on.
    WriteText(dir.path / "check.lua", R"(
        local function WaitFor(what, cond)
            for _ = 1, 900 do if cond() then return end coroutine.yield() end
            error("timed out waiting for " .. what)
        end
        local ok = false
        NetWorkCheckMgr.Instance.retryDelaySeconds = 0.1
        NetWorkCheckMgr.Instance:StartCheck(function() ok = true end)
        WaitFor("the dialog", function() return SceneObject.Find("CanvasSys/MessageDialog") ~= nil end)
        print("dialog: " .. SceneObject.Find("CanvasSys/MessageDialog/Panel/TitleBar/Title"):GetComponent("Text").text)
        io.stdout:flush()
        WaitFor("the login service", function() local f = io.open(arg[1]) if f then f:close() end return f ~= nil end)
        EventSystem.Click(SceneObject.Find("CanvasSys/MessageDialog/Panel/BtnOk"))
        WaitFor("the check", function() return ok end)
        print("check ok")
    )");
    auto host = Velora({"lua", "--set", "hotfixCdn=http://127.0.0.1:" + std::to_string(content.Port()),
                        "--set", "loginUrl=http://127.0.0.1:" + std::to_string(loginPort), "--data", dir / "data",
                        dir / "check.lua", dir / "back"});
    ASSERT_TRUE(host->WaitFor("dialog: (.*)", 30s)) << host->Stdout() << host->Stderr();
    // Has to come before the file is written, as the script clicks as soon as the file exists.
    ASSERT_TRUE(login.Start(dir / "login", loginPort, err)) << err;
    WriteText(dir.path / "back", "");
    EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
    EXPECT_NE(host->Stdout().find("dialog: Network error"), std::string::npos) << host->Stdout();
    EXPECT_NE(host->Stdout().find("check ok"), std::string::npos) << host->Stdout();
    // Attempts made while the server was down never reached it, so only the retry is counted.
    EXPECT_EQ(login.AccessLog().size(), 1u);
    bool pinged = false;
    for (const std::string& line : content.AccessLog()) pinged = pinged || line.find("/check/ping.txt") != std::string::npos;
    EXPECT_TRUE(pinged);
}

}  // namespace
}  // namespace velora::e2e
