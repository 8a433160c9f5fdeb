// The places where the host's parts meet, each through the executable with the shipped app.json: the
// packet key reaches the host's signer, a first scene's objects all exist before any of them wakes, and
// the main script's bare name resolves in Lua-bundle mode.
#include <gtest/gtest.h>

#include "e2e/E2eSupport.h"

namespace velora::e2e {
namespace {

// Each test writes its scripts and input files into a temporary folder, runs the built executable
// on them as a child process, and judges the run by exit code 0 and one line in standard output.
// What happens inside the host is therefore visible only through what the Lua script prints.
// Processes that others depend on come first: the server is listening before the client starts,
// and the packing run has ended before its output is copied.
TEST(Seams, TheHostSignsWithTheConfiguredPacketKeySoTheSampleServerAnswers) {
    TempDir dir;
    // Port 0 lets the system pick a free port. The number is known only from the server's own
    // output, where the pattern's group captures it; the script receives it as arg[1].
    auto server = Velora({"gameserver", "--port", "0"});
    auto port = server->WaitFor("listening on 127\\.0\\.0\\.1:([0-9]+)", 10s);
    ASSERT_TRUE(port) << server->Stderr();
    // Both loops stop after 300 yields, so a server that stays silent ends in a failed assert or a
    // short reply list, not in a hang.
    WriteText(dir.path / "login.lua", R"(
        local got = {}
        function CSToLuaSendNetMsg(id, data, res) got[#got + 1] = id .. "=" .. data end
        local status
        GameEvent.RegisterEvent("test", GameEventType.G_NetStatus, function(s) status = s end)
        NetWorkManager.Instance:Connect("127.0.0.1", tonumber(arg[1]))
        for _ = 1, 300 do if status then break end coroutine.yield() end
        assert(status == ConnectionStatus.CONNECTED, "no connection: " .. tostring(status))
        assert(NetWorkManager.Instance:SendMessage(1001, "tester"))
        for _ = 1, 300 do if #got >= 2 then break end coroutine.yield() end
        print("replies: " .. table.concat(got, ", "))
    )");
    auto host = Velora({"lua", "--data", dir / "data", dir / "login.lua", *port});
    EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
    EXPECT_NE(host->Stdout().find("replies: 1001=ok:tester, 2001=welcome tester"), std::string::npos)
        << host->Stdout();
}

TEST(Seams, AGameManagerObjectAfterTheBootComponentBecomesTheOneHost) {
    TempDir dir;
    const std::string app = CopyAppPackage(dir);
    // MainGame stands before GameManager, so a component that woke while the scene was still being
    // built would not find that object yet. The child PlacedInTheScene lets the script tell this
    // GameManager from one made elsewhere.
    WriteText(fs::path(app) / "builtin" / "Boot.scene", R"({"name": "Boot", "children": [
        {"name": "MainGame", "components": [{"type": "MainGame"}]},
        {"name": "GameManager", "children": [{"name": "PlacedInTheScene"}]}]})");
    WriteText(dir.path / "host.lua", R"(
        local host = GameManager.Instance.gameManager
        print("host in scene: " .. tostring(host:Find("PlacedInTheScene") ~= nil) ..
              ", persistent: " .. tostring(host.isPersistent) ..
              ", managers on it: " .. tostring(host:GetComponent("LuaManager") ~= nil))
    )");
    auto host = Velora({"lua", "--app", app, "--data", dir / "data", dir / "host.lua"});
    EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
    EXPECT_NE(host->Stdout().find("host in scene: true, persistent: false, managers on it: true"), std::string::npos)
        << host->Stdout();
}

TEST(Seams, InLuaBundleModeStartLoginFindsTheBareLuaMain) {
    TempDir dir;
    const std::string tree = dir / "tree";
    auto pack = Velora({"pack", VELORA_SOURCE_DIR "/content/sample-min", tree});
    ASSERT_EQ(RunToEnd(*pack), 0) << pack->Stderr();
    // The content cache as an update would have left it: the bundles in <data>/velora/Android/.
    fs::create_directories(dir.path / "data" / "velora");
    // The copy creates the last folder, Android, but not its parents, so velora has to exist
    // already.
    fs::copy(fs::path(tree) / "Android", dir.path / "data" / "velora" / "Android", fs::copy_options::recursive);
    WriteText(dir.path / "login.lua", R"(
        for _, key in ipairs({"framework", "luamain"}) do LuaFileManager.Instance:AddBundle(key .. ".bundle") end
        LuaManager.Instance:LoadScript("FrameWork/Base/BaseRequire")
        LuaManager.Instance:StartLogin(function() end)
    )");
    auto host = Velora({"lua", "--lua-bundles", "true", "--data", dir / "data", dir / "login.lua"});
    EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
    EXPECT_NE(host->Stdout().find("欢迎 · Willkommen · ようこそ"), std::string::npos) << host->Stdout();
}

}  // namespace
}  // namespace velora::e2e
