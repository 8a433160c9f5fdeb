// The update pipeline through the executable: `velora lua` with the shipped application package and
// the first scene's switches on the command line, against content servers on loopback (our own
// content server in-process, so a test can stop and restart it, and nginx throttled for a download
// that is still running when the host is killed). The scripts watch the pipeline's stage, press the
// network-error dialog's button with injected clicks and report what they saw on stdout.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "e2e/E2eSupport.h"
#include "tools/serve/ContentServer.h"
#include "update/NginxServer.h"

namespace velora::e2e {
namespace {

// Script helpers every test script starts with.
constexpr const char* kPrelude = R"(
function WaitFor(what, cond, frames)
    for _ = 1, frames or 900 do
        if cond() then return end
        coroutine.yield()
    end
    error("timed out waiting for " .. what)
end
function Pipeline() return ResUpdateManager.Instance end
function ErrorDialog() return SceneObject.Find("CanvasSys/networkerror") end
function InLobby()
    return Pipeline().loadStage == ResUpdateManager.UpdateType.loadSucess and GameManager.Instance.MInitLuaTable ~= nil
end
function PressRetry() EventSystem.Click(ErrorDialog():Find("Panel/Button")) end
function WaitForFile(path)
    WaitFor(path, function() local f = io.open(path) if f then f:close() return true end return false end)
end
)";

// Lists the pipeline's stages in the order the host logged them, by taking the rest of the line
// after each marker: the marker followed by "downLoad" and a newline gives "downLoad".
std::vector<std::string> Stages(const std::string& out) {
    std::vector<std::string> stages;
    const std::string marker = "UpdateGameState                ";
    for (std::size_t at = out.find(marker); at != std::string::npos; at = out.find(marker, at + 1)) {
        const std::size_t start = at + marker.size();
        // If the last line has no newline, find returns npos and the length becomes huge, which
        // substr cuts to the end of the text.
        stages.push_back(out.substr(start, out.find('\n', start) - start));
    }
    return stages;
}

// Each test gets its own packed content tree and one data folder shared by all hosts it starts.
// That shared folder is what lets a second host find what the first one downloaded; a test that
// needs a first run again has to delete it.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        tree = dir / "tree";
        auto pack = Velora({"pack", VELORA_SOURCE_DIR "/content/sample-min", tree});
        // A failed assertion in SetUp keeps the test body from running, so no test goes on with a
        // missing tree.
        ASSERT_EQ(RunToEnd(*pack), 0) << pack->Stderr();
    }

    // Port 0 takes any free port. Passing an earlier port brings the server back at the address a
    // running host already has. The result is returned as well, so that callers can stop with
    // ASSERT_TRUE.
    bool Serve(int port = 0) {
        std::string err;
        server.SetEcho(false);
        const bool ok = server.Start(tree, port, err);
        EXPECT_TRUE(ok) << err;
        return ok;
    }
    std::string Cdn(int port) const { return "hotfixCdn=http://127.0.0.1:" + std::to_string(port); }

    std::unique_ptr<test::ChildProcess> Host(const std::string& cdn, const std::string& script,
                                             const std::vector<std::string>& scriptArgs = {}) {
        // Numbered, so a second host in the same test gets a script file of its own.
        const std::string file = dir / ("script" + std::to_string(++scripts) + ".lua");
        WriteText(file, std::string(kPrelude) + script);
        // --set takes several values: it goes before the other options, which end it.
        std::vector<std::string> args{"lua", "--set", cdn, "--data", dir / "data", "--hotfix", "true",
                                      "--lua-bundles", "true", "--res-bundles", "true", file};
        // Words after the script file reach the script as arg[1] and on, as with the path of the
        // file it waits for.
        args.insert(args.end(), scriptArgs.begin(), scriptArgs.end());
        return Velora(args);
    }

    // Counts requests and not distinct files, over all hosts so far, so tests compare it with an
    // earlier count.
    std::size_t BundleRequests() const {
        std::size_t n = 0;
        for (const std::string& line : server.AccessLog())
            if (line.find("/Android/Android/") != std::string::npos) ++n;
        return n;
    }

    // Declared before the server and so destroyed after it: the folder outlives the server that
    // reads from it.
    TempDir dir;
    std::string tree;
    ContentServer server;
    int scripts = 0;
};

TEST_F(PipelineTest, AFirstRunDownloadsTheLobbyAndEntersItASecondRunDownloadsNothing) {
    ASSERT_TRUE(Serve());
    const std::string enter = R"(
        WaitFor("the lobby", InLobby)
        print("lobby entered, version " .. Pipeline().netResVersion .. ", status of module 2: " ..
              Pipeline():GetDownLoadStatus(2))
    )";
    auto first = Host(Cdn(server.Port()), enter);
    ASSERT_EQ(RunToEnd(*first), 0) << first->Stderr() << first->Stdout();
    EXPECT_NE(first->Stdout().find("lobby entered, version 1.0.0, status of module 2: 1"), std::string::npos);
    // This run passes through loadingWait; the second run's list below is the same without that
    // stage.
    EXPECT_EQ(Stages(first->Stdout()), (std::vector<std::string>{"loadFiles", "checkUpdate", "extractFiles",
                                                                  "downLoad", "loadingWait", "loadSucess"}));
    const std::size_t firstBundles = BundleRequests();
    EXPECT_EQ(firstBundles, 8u);  // module 1's bundles

    auto second = Host(Cdn(server.Port()), enter);
    ASSERT_EQ(RunToEnd(*second), 0) << second->Stderr();
    EXPECT_EQ(Stages(second->Stdout()),
              (std::vector<std::string>{"loadFiles", "checkUpdate", "extractFiles", "downLoad", "loadSucess"}));
    // An unchanged total means that the second host asked for no bundle at all.
    EXPECT_EQ(BundleRequests(), firstBundles) << "the second run downloaded bundles";
}

TEST_F(PipelineTest, ANewCacheGenerationWipesTheCacheAndAskingPolicyTwoAsksBeforeDownloading) {
    ASSERT_TRUE(Serve());
    auto first = Host(Cdn(server.Port()), R"(WaitFor("the lobby", InLobby))");
    ASSERT_EQ(RunToEnd(*first), 0) << first->Stderr();
    const std::size_t firstBundles = BundleRequests();

    // A new cache generation and a two-part version; the user is asked before the download.
    WriteText(fs::path(tree) / "version.json", R"({"resVersion": "3.4", "netVersion": {"n": 2}, "clearCache": "2"})");
    // The policy is set before the script first yields, ahead of any frame the script waits for.
    // The dialog must then be confirmed, or the lobby never comes and the wait times out.
    auto second = Host(Cdn(server.Port()), R"(
        GameConfig.HotfixAsk = "2"
        WaitFor("the question", function() return SceneObject.Find("CanvasSys/MessageDialog") ~= nil end)
        print("asked at stage " .. Pipeline().loadStage)
        EventSystem.Click(SceneObject.Find("CanvasSys/MessageDialog/Panel/BtnConfire"))
        WaitFor("the lobby", InLobby)
        local p = Pipeline()
        print(string.format("versions %s %s %s net %s cleared %s", p.appVersion, p.hotfixVersion1, p.hotfixVersion2,
                            p.netVersion, tostring(p.isClearCache)))
    )");
    ASSERT_EQ(RunToEnd(*second), 0) << second->Stderr();
    const std::string out = second->Stdout();
    EXPECT_NE(out.find("清除缓存"), std::string::npos) << out;
    EXPECT_NE(out.find("asked at stage 5"), std::string::npos) << out;
    // "3.4" is split into 3 and 4, and the part it lacks reads 1. netVersion is an object in the
    // record and comes out as compact text, without the space after the colon.
    EXPECT_NE(out.find("versions 3 4 1 net {\"n\":2} cleared true"), std::string::npos) << out;
    // The first run's requests plus as many again: every bundle was fetched a second time after
    // the wipe.
    EXPECT_EQ(BundleRequests(), 2 * firstBundles) << "the wiped bundles were not fetched again";
}

TEST_F(PipelineTest, ACatalogueThatCannotBeFetchedShowsTheDialogAndRetryWorksOnceTheServerIsBack) {
    // Down: nothing listens; 404: the server runs but one catalogue file is missing.
    for (const bool down : {true, false}) {
        SCOPED_TRACE(down ? "server down" : "404");
        ASSERT_TRUE(Serve());
        // Read before the server may be stopped, since the host's address and the later restart
        // both depend on it.
        const int port = server.Port();
        const std::string gamelist = tree + "/gamelist.json";
        if (down) server.Stop();
        else fs::rename(gamelist, gamelist + ".away");
        // Without this the second round would start on the cache left by the first and would not
        // be a first run.
        fs::remove_all(dir.path / "data");
        auto host = Host(Cdn(port), R"(
            WaitFor("the network-error dialog", function() return ErrorDialog() ~= nil end)
            print("dialog shown at stage " .. Pipeline().loadStage)
            WaitForFile(arg[1])
            PressRetry()
            WaitFor("the lobby", InLobby)
            print("lobby entered after retry")
        )", {dir / "fixed"});
        // The repair must wait for this line; done earlier, the fetch could succeed and the dialog
        // would never show.
        ASSERT_TRUE(host->WaitFor("dialog shown at stage 2", 30s)) << host->Stdout() << host->Stderr();
        if (down) ASSERT_TRUE(Serve(port));
        else fs::rename(gamelist + ".away", gamelist);
        // Tells the script that the server is whole again. Creating the file before the repair
        // would let the script press retry too early.
        WriteText(dir.path / "fixed", "");
        EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
        EXPECT_NE(host->Stdout().find("lobby entered after retry"), std::string::npos) << host->Stdout();
        server.Stop();
        // A leftover file would let the next round's script press retry before anything was
        // repaired.
        fs::remove(dir.path / "fixed");
    }
}

TEST_F(PipelineTest, AVersionRecordThatCannotBeUsedStopsTheChainWithALogLineAndADialog) {
    // Three ways to be unusable: JSON cut short, a number where the version text belongs, and an
    // array instead of an object.
    const char* records[] = {"{\"resVersion\": ", "{\"resVersion\": 1}", "[1, 2]"};
    for (const char* record : records) {
        SCOPED_TRACE(record);
        WriteText(fs::path(tree) / "version.json", record);
        ASSERT_TRUE(Serve());
        fs::remove_all(dir.path / "data");
        // The script lets 30 more frames pass after the dialog appears, so the stage it prints
        // shows that the chain stays stopped and does not move on behind the dialog.
        auto host = Host(Cdn(server.Port()), R"(
            WaitFor("the network-error dialog", function() return ErrorDialog() ~= nil end)
            for _ = 1, 30 do coroutine.yield() end
            print("stopped at stage " .. Pipeline().loadStage .. ": " .. Pipeline().FailureText)
        )");
        EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
        EXPECT_NE(host->Stdout().find("stopped at stage 4: version.json cannot be used"), std::string::npos)
            << host->Stdout();
        // The log names the stage checkUpdate where the script sees the number 4; both have to
        // point to the same stop.
        EXPECT_NE(host->Stdout().find("update stopped at stage checkUpdate"), std::string::npos);
        server.Stop();
    }
}

// A story module of one large bundle, served by nginx at a quarter of a megabyte per second.
TEST(PipelineDownload, AModuleDownloadKilledMidwayResumesFromItsPrefixAndTheModuleEnters) {
    TempDir dir;
    const fs::path src = dir.path / "src";
    fs::copy(VELORA_SOURCE_DIR "/content/sample-min", src, fs::copy_options::recursive);
    {
        // The fixed seed gives the same bytes on every run, and random bytes hardly compress, so
        // the bundle stays near 3 MiB and its download lasts long enough to be interrupted.
        std::mt19937 random(7);
        std::string blob(3 << 20, '\0');
        for (char& c : blob) c = static_cast<char>(random());
        WriteText(src / "res" / "story" / "audio" / "night.bin", blob);  // joins the story_audio bundle
    }
    const fs::path site = dir.path / "site";
    auto pack = Velora({"pack", src.string(), (site / "Hotfix" / "Android").string()});
    ASSERT_EQ(RunToEnd(*pack), 0) << pack->Stderr();
    NginxServer nginx(site.string(), 512 << 10);
    // The origins in the other tests end without a slash, so the last character of the URL is cut
    // off.
    const std::string cdn = "hotfixCdn=" + nginx.SlowUrl().substr(0, nginx.SlowUrl().size() - 1);
    // Both hosts use the same data folder, which is how the second one finds the partial file.
    // They also share script.lua, so the second may start only after the first is gone.
    auto run = [&](const std::string& body) {
        const std::string file = dir / "script.lua";
        WriteText(file, std::string(kPrelude) + body);
        return Velora({"lua", "--set", cdn, "--data", dir / "data", "--hotfix", "true", "--lua-bundles", "true",
                       "--res-bundles", "true", file});
    };

    // Waits for more than 1 << 20 = 1048576 bytes, a third of the 3 MiB blob, then loops for good
    // so that only the kill ends it. The flush matters because a killed process never writes out
    // its buffered output.
    auto first = run(R"(
        WaitFor("the lobby", InLobby)
        local seen = 0
        GameEvent.RegisterEvent("test", GameEventType.Res_UpdateProgress, function(f, id, got, total) seen = got end)
        MoudleManager.LoadIntoMoudle(2)
        WaitFor("a third of the story", function() return seen > 1 << 20 end)
        print("downloading") io.stdout:flush()
        while true do coroutine.yield() end
    )");
    ASSERT_TRUE(first->WaitFor("downloading", 60s)) << first->Stdout() << first->Stderr();
    // SIGKILL cannot be caught, so the host has no chance to finish or tidy up the file it is
    // writing.
    first->Signal(SIGKILL);
    // The process must be gone before the file is measured and before another host opens the same
    // data folder.
    first->Wait(10s);
    const fs::path partial = dir.path / "data" / "velora" / "Android" / "story_audio.bundle";
    ASSERT_TRUE(fs::exists(partial));
    const auto kept = fs::file_size(partial);
    EXPECT_GT(kept, 0u);

    // LoadIntoMoudle is called twice: the first call starts the download, and after Res_EndUpdate
    // has come for module 2 the second one enters it. The last wait checks both the module number
    // and the name of the running script table.
    auto second = run(R"(
        WaitFor("the lobby", InLobby)
        local done = false
        GameEvent.RegisterEvent("test", GameEventType.Res_EndUpdate, function(id) done = (id == 2) end)
        MoudleManager.LoadIntoMoudle(2)
        WaitFor("the story's download", function() return done end)
        MoudleManager.LoadIntoMoudle(2)
        WaitFor("the story", function()
            return MoudleManager.currentMoudle == 2 and GameManager.Instance.MInitLuaTable.name == "story" end)
        print("story entered")
    )");
    EXPECT_EQ(RunToEnd(*second, 90s), 0) << second->Stderr();
    EXPECT_NE(second->Stdout().find("story entered"), std::string::npos) << second->Stdout();
    // The story entering does not prove a resume, as a full new download would do that too; only
    // the server's log can tell. A range such as "bytes=1200000-" counts because stoll reads
    // 1200000 and stops at the dash, while one starting at 0 does not. Status 206 confirms that
    // the server sent a part and not the whole file.
    bool resumed = false;
    for (const auto& line : nginx.AccessLog())
        if (line.request.find("story_audio.bundle") != std::string::npos && line.range != "-" && line.range != "" &&
            line.status == 206)
            resumed = resumed || std::stoll(line.range.substr(line.range.find('=') + 1)) > 0;
    EXPECT_TRUE(resumed) << "no range request continued the kept prefix";
}

// `velora run` against `velora serve`, both as processes, with the origin the server prints: content
// whose base script quits once the lobby's bundles are loaded and its scripts run.
TEST(PipelineRun, VeloraRunUpdatesFromTheOriginVeloraServePrints) {
    TempDir dir;
    const fs::path src = dir.path / "src";
    fs::copy(VELORA_SOURCE_DIR "/content/sample-min", src, fs::copy_options::recursive);
    // Replaces the sample's base script before packing, so its printed line can only come from
    // content that went through the pack, the server and the download. It still defines the three
    // update functions, with empty bodies.
    WriteText(src / "lua" / "FrameWork" / "Base" / "BaseRequire.lua",
              "print('base script from the downloaded bundles') Application.Quit()\n"
              "function Update() end function LateUpdate() end function FixedUpdate() end\n");
    auto pack = Velora({"pack", src.string(), dir / "tree"});
    ASSERT_EQ(RunToEnd(*pack), 0) << pack->Stderr();
    auto serve = Velora({"serve", dir / "tree"});
    // The port is taken from the line the server prints, so the test also covers that this origin
    // can be used as it stands.
    auto origin = serve->WaitFor("serving .* on (http://127\\.0\\.0\\.1:[0-9]+)/", 10s);
    ASSERT_TRUE(origin) << serve->Stderr();
    // The host's own limit of 60 seconds lies below the 90 allowed for the process, so a host that
    // never quits ends by itself before it is killed.
    auto host = Velora({"run", "--set", "hotfixCdn=" + *origin, "--hotfix", "true", "--lua-bundles", "true",
                        "--res-bundles", "true", "--data", dir / "data", "--seconds", "60"});
    EXPECT_EQ(RunToEnd(*host, 90s), 0) << host->Stderr();
    const std::string out = host->Stdout();
    EXPECT_NE(out.find("UpdateGameState                loadSucess"), std::string::npos) << out;
    EXPECT_NE(out.find("base script from the downloaded bundles"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(dir.path / "data" / "velora" / "Android" / "framework.bundle"));
}

TEST(PipelinePackage, PackagedManifestLinesWithoutABarOrAPathAreLoggedAndSkipped) {
    TempDir dir;
    // The test rewrites the manifest, so it works on a copy and leaves the built package as it is
    // for other tests.
    const std::string app = CopyAppPackage(dir);
    const fs::path package = fs::path(app) / "StreamingAssets" / "Android";
    WriteText(package / "Android" / "good.bundle", "abc");
    // One good line, then one without a bar, one with an empty path and one that climbs out of its
    // folder. The good line comes first, so the counting in the expected messages starts with the
    // bad lines at 2.
    WriteText(package / "files.txt", "/Android/good.bundle|m1|3\nno bar here\n|m2|3\n/Android/../escape.bundle|m3|3\n");
    auto host = Velora({"run", "--app", app, "--data", dir / "data", "--frames", "60"});
    EXPECT_EQ(RunToEnd(*host), 0) << host->Stderr();
    const std::string out = host->Stdout();
    EXPECT_NE(out.find("packaged files.txt line 2 skipped: no \"|\""), std::string::npos) << out;
    EXPECT_NE(out.find("packaged files.txt line 3 skipped: empty path"), std::string::npos) << out;
    EXPECT_NE(out.find("packaged files.txt line 4 skipped"), std::string::npos) << out;
    // The good entry is still unpacked: a bad line costs only itself.
    EXPECT_EQ(ReadText(dir.path / "data" / "velora" / "Android" / "good.bundle"), "abc");
    // Good entries land below data/velora, so "/Android/../escape.bundle" would resolve to exactly
    // this path if it were followed.
    EXPECT_FALSE(fs::exists(dir.path / "data" / "velora" / "escape.bundle"));
}

}  // namespace
}  // namespace velora::e2e
