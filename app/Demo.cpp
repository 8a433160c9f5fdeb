/*
 * Runs the sample end to end as a self-checking script. RunDemoCommand copies the application
 * package into a temporary folder, packs the sample, starts a content server and a game server,
 * boots a Host against them, and then steps through a list of stages from a callback that runs
 * after each frame. The callback only polls: it reads Lua state, scene objects and flags set by
 * bus events, and moves on when the current stage's condition holds. Afterwards the server's log
 * and the manifest are turned into a summary, or the stage that was not reached is named.
 */
#include "app/Demo.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "app/ConsoleProgress.h"
#include "app/Host.h"
#include "app/HostOptions.h"
#include "assets/MoudleManager.h"
#include "engine/Config.h"
#include "engine/Engine.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UIRenderer.h"
#include "lua/LuaManager.h"
#include "shell/AppConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"
#include "tools/gameserver/GameServer.h"
#include "tools/pack/ContentBuild.h"
#include "tools/serve/ContentServer.h"
#include "update/ContentRecords.h"
#include "update/ResUpdateManager.h"

namespace velora {

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {

constexpr int kStoryModule = 2;

// A Lua value of the sample's state as text ("" before the scripts run).
std::string SampleValue(const std::string& expression) {
    // An empty result means there is no answer yet. A missing Sample table gives the text "nil"
    // for "Sample and Sample.screen", so comparing with a screen name simply fails and the caller
    // asks again next frame.
    LuaManager* lua = LuaManager::Instance();
    if (!lua || !lua->GetLuaEnv()) return {};
    std::optional<ValueList> r = lua->SafeDoString("return tostring(" + expression + ")", "demo");
    return r && !r->empty() && r->front().IsString() ? r->front().AsString() : std::string();
}

// False while the object does not exist or the click is not taken, so a caller can retry on later
// frames.
bool Click(const std::string& path) {
    SceneObject* target = Scene::FindObject(path);
    return target && EventSystem::InjectClick(target);
}

// One step of the demo. finish fills in seconds and done; goal is printed both on success and on
// failure.
struct Stage {
    std::string name;
    std::string goal;  // what the stage waits for, for the failure message
    double seconds = 0;
    bool done = false;
};

class Output {
public:
    Output() : tty_(::isatty(STDOUT_FILENO) == 1) {}
    // On a terminal the current line is erased first, because the progress bar writes to the same
    // stdout without a newline and would otherwise leave its tail behind the text.
    void Line(const std::string& text) {
        std::cout << (tty_ ? "\r\033[K" : "") << text << "\n" << std::flush;
    }
    // The plain marks are both four characters wide, which keeps the columns aligned in a file or
    // pipe.
    std::string Mark(bool ok) const {
        if (!tty_) return ok ? "ok  " : "FAIL";
        return ok ? "\033[32m✓\033[0m" : "\033[31m✗\033[0m";
    }
    std::string Bold(const std::string& s) const { return tty_ ? "\033[1m" + s + "\033[0m" : s; }

private:
    bool tty_;
};

struct DownloadCount {
    int files = 0;
    long long bytes = 0;
};

// Bundle GETs in the content server's access log: "GET /Hotfix/Android/Android/x.bundle range=... 200 1234".
DownloadCount CountDownloads(const ContentServer& server) {
    DownloadCount c;
    for (const std::string& line : server.AccessLog()) {
        // rfind with position 0 is a prefix test. The path filter leaves out other requests, such
        // as those for the manifest, from the count.
        if (line.rfind("GET ", 0) != 0 || line.find("/Android/Android/") == std::string::npos) continue;
        std::istringstream in(line);
        std::string method, target, range;
        int status = 0;
        long long bytes = 0;
        in >> method >> target >> range >> status >> bytes;
        // 206 is a partial answer to a range request, so a resumed download counts with just the
        // bytes sent this time.
        if (status == 200 || status == 206) {
            ++c.files;
            c.bytes += bytes;
        }
    }
    return c;
}

// Manifest entries whose local copy exists and whose recorded MD5 is the manifest's.
std::pair<int, int> Verified(const std::string& manifest) {
    std::ifstream in(manifest);
    int good = 0, all = 0;
    for (std::string line; std::getline(in, line);) {
        // Splits an entry at its first two bars: "/a/b.bundle|abc|10" gives the path "/a/b.bundle"
        // and the MD5 "abc". Lines with fewer than two bars are not entries and do not count in
        // the total.
        const auto a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        ++all;
        const std::string path = line.substr(0, a), md5 = line.substr(a + 1, b - a - 1);
        // Records are looked up by bare file name. Without a slash, rfind gives npos, and adding 1
        // wraps to 0, which keeps the whole path.
        const std::string name = path.substr(path.rfind('/') + 1);
        if (fs::is_regular_file(AppConfig::DataPath() + path.substr(1)) && ContentRecords::FileMd5(name) == md5) ++good;
    }
    return {good, all};
}

std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f s", s);
    return buf;
}

}  // namespace

// The options are bound by reference, so o has to outlive the parsing of the command line.
CLI::App* AddDemoCommand(CLI::App& app, DemoOptions& o) {
    CLI::App* cmd = app.add_subcommand("demo", "Run the sample application from boot to a downloaded story and back");
    cmd->add_option("--data", o.dataFolder, "Persistent data folder (default: a fresh temporary one)");
    cmd->add_option("--shots", o.shotsFolder, "Folder for the screenshots (loading screen, lobby, story)");
    cmd->add_flag("--window", o.window, "Play the demo in a window");
    cmd->add_option("--stage-seconds", o.stageSeconds, "Time limit of each stage")->check(CLI::PositiveNumber);
    return cmd;
}

int RunDemoCommand(const DemoOptions& options) {
    Output out;
    const auto begin = WallClock::now();
    std::string tmpl = (fs::temp_directory_path() / "velora-demo-XXXXXX").string();
    // mkdtemp writes the unique name over the XXXXXX in place, which is why tmpl is a mutable
    // string and work is built from it only afterwards.
    if (!::mkdtemp(tmpl.data())) {
        std::cerr << "velora demo: cannot make a temporary folder\n";
        return 2;
    }
    const fs::path work = tmpl;
    // Removes the folder on every return from here on. It is declared before the servers and the
    // host, so it is destroyed after them, when they have let go of their files. Removal errors
    // are ignored.
    struct Cleanup {
        fs::path path;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    } cleanup{work};

    // The application package with the sample's lobby packaged in it; the story stays on the server.
    const fs::path app = work / "app";
    const fs::path shipped = DefaultAppFolder();
    std::error_code ec;
    // Everything from here on works on the copy, so packing into StreamingAssets leaves the
    // shipped package unchanged.
    fs::copy(shipped, app, fs::copy_options::recursive, ec);
    if (ec || !fs::is_directory(shipped / "sample")) {
        std::cerr << "velora demo: the application package " << shipped << " has no sample (build the velora target)\n";
        return 2;
    }
    // The sources are packed from the shipped folder below; the copy the host boots from goes
    // without them.
    fs::remove_all(app / "sample", ec);
    std::string error;
    if (!Config::Load((app / "app.json").string(), &error)) {
        std::cerr << "velora demo: " << error << "\n";
        return 2;
    }
    PackOptions pack;
    pack.packageDir = (app / "StreamingAssets" / "Android").string();
    // Only module 1, the lobby, goes into the package. Module 2 exists just in the served tree,
    // which is what gives the download stage something to fetch.
    pack.packageModules = {1};
    const fs::path tree = work / "tree";
    const PackResult packed = PackContent((shipped / "sample").string(), tree.string(), pack);
    if (packed.exitCode != PackResult::Ok) {
        std::cerr << "velora demo: failed at stage 'pack': " << packed.error << "\n";
        return 1;
    }
    long long treeBytes = 0;
    for (const PackedBundle& b : packed.bundles) treeBytes += b.size;

    ContentServer server;
    server.SetEcho(false);
    GameServer game;
    // Port 0 lets the system pick a free port, so the real numbers are read back with Port() after
    // both servers have started.
    if (!server.Start(tree.string(), 0, error) || !game.Start(0, error)) {
        std::cerr << "velora demo: failed at stage 'serve': " << error << "\n";
        return 1;
    }
    const std::string cdn = "http://127.0.0.1:" + std::to_string(server.Port());
    out.Line(out.Bold("Velora demo") + ": the sample packed (" + std::to_string(packed.bundles.size()) + " bundles, " +
             ConsoleProgress::Bytes(static_cast<double>(treeBytes)) + "), served on " + cdn +
             "/, game server on 127.0.0.1:" + std::to_string(game.Port()));

    const bool freshData = options.dataFolder.empty();
    HostOptions host;
    host.appFolder = app.string();
    // A fresh folder lies inside work and disappears with it. A folder given with --data stays, so
    // a second run can find the story already downloaded.
    host.dataFolder = freshData ? (work / "data").string() : options.dataFolder;
    // Passed as setting overrides so that they win over the addresses in app.json.
    host.settings = {"hotfixCdn=" + cdn, "gameServer=127.0.0.1:" + std::to_string(game.Port())};
    host.hotFix = host.luaBundles = host.resBundles = true;
    host.quiet = true;
    host.window = options.window;
    // A failure here is not fatal: it shows up later as a message from shoot, and the stages still
    // go on.
    fs::create_directories(options.shotsFolder, ec);

    Host::InstallSignalHandlers();
    Host velora;
    // Only exit code 2, bad set-up, is passed on; any other boot failure becomes 1, like a failed
    // stage.
    if (int code = velora.Boot(host, error); code != 0) {
        std::cerr << "velora demo: failed at stage 'boot': " << error << "\n";
        return code == 2 ? 2 : 1;
    }
    out.Line("data folder " + host.dataFolder + (freshData ? " (fresh)" : ""));
    ConsoleProgress progress(stdout);
    progress.Attach();

    std::vector<Stage> stages{{"boot", "the loading screen"},
                              {"update", "the lobby's content up to date"},
                              {"login", "the welcome from the game server"},
                              {"lobby", "the lobby screen"},
                              {"download", "the story module's files"},
                              {"module", "the story screen"},
                              {"back", "the lobby again"}};
    std::size_t current = 0;
    // Timing of the first stage starts after Boot returns. The total in the summary counts from
    // begin and therefore also includes packing and starting the servers.
    auto stageStart = WallClock::now();
    bool failed = false, clickedStory = false, clickedBack = false, storyDownloaded = false;
    std::vector<std::string> shots;
    int stageEvents = 0;
    // Both handlers capture locals by reference, so they must be removed before this function
    // returns.
    GameEvent::RegisterEvent("velora.demo", Res_UpdateStatus, [&](const ValueList&) { ++stageEvents; });
    GameEvent::RegisterEvent("velora.demo", Res_EndUpdate, [&](const ValueList& args) {
        if (!args.empty() && args[0].IsNumber() && args[0].AsInt() == kStoryModule) storyDownloaded = true;
    });
    auto shoot = [&](const std::string& name) {
        const std::string path = (fs::path(options.shotsFolder) / (name + ".png")).string();
        RenderScreen();
        std::string err;
        if (WriteScreenPng(path, &err)) shots.push_back(path);
        else out.Line("screenshot " + path + ": " + err);
    };
    // Closes the current stage and starts the clock of the next one, so each stage gets the full
    // time limit.
    auto finish = [&]() {
        Stage& s = stages[current];
        s.done = true;
        s.seconds = std::chrono::duration<double>(WallClock::now() - stageStart).count();
        // Pads names to ten columns: "download" gets two spaces. A stage name longer than ten
        // characters would wrap the unsigned subtraction, so keep new names within that.
        out.Line(out.Mark(true) + " " + s.name + std::string(10 - s.name.size(), ' ') + Seconds(s.seconds) + "  " + s.goal);
        ++current;
        stageStart = WallClock::now();
    };

    // Each screen stays a moment before the next click; long enough to watch in a window.
    const double hold = options.window ? 2.0 : 0.3;
    // Returning true ends the run. At most one stage is finished per frame, because the branches
    // below form a single else-if chain on the name read at the start.
    velora.Run([&]() {
        if (current >= stages.size()) return true;
        const double elapsed = std::chrono::duration<double>(WallClock::now() - stageStart).count();
        if (elapsed > options.stageSeconds) {
            // Tells a timeout from a signal or a closed window, which also leave stages
            // unfinished.
            failed = true;
            return true;
        }
        const std::string& name = stages[current].name;
        const std::string screen = SampleValue("Sample and Sample.screen");
        if (name == "boot") {
            // Needs both a status event and the loading screen, so the picture is taken once the
            // update has begun to report.
            if (stageEvents > 0 && Scene::FindObject("Canvas/LoadingUI")) {
                shoot("1-loading");
                finish();
            }
        } else if (name == "update") {
            if (screen == "lobby") finish();
        } else if (name == "login") {
            // Sample can be indexed directly here, since the previous stage has already seen
            // Sample.screen.
            if (SampleValue("Sample.loggedIn") == "true") finish();
        } else if (name == "lobby") {
            if (Scene::FindObject("LobbyCanvas/List/Story_2") && elapsed > hold) {
                shoot("2-lobby");
                finish();
            }
        } else if (name == "download") {
            if (!clickedStory) {
                ResUpdateManager* pipeline = ResUpdateManager::Instance();
                // Asked before the click, which may start the download. Status 0 is taken as
                // nothing to fetch; the flag is then set here rather than waiting for an end
                // event, and the goal text changes to say so.
                if (pipeline && pipeline->GetDownLoadStatus(kStoryModule) == 0) {
                    stages[current].goal = "the story module's files: already here, nothing to download";
                    storyDownloaded = true;
                }
                clickedStory = Click("LobbyCanvas/List/Story_" + std::to_string(kStoryModule));
            }
            if (clickedStory && storyDownloaded) finish();
        } else if (name == "module") {
            if (screen == "story" && elapsed > hold) {
                shoot("3-story");
                finish();
            }
        } else if (name == "back") {
            // Clicks until one is accepted and never again, then waits for both the script's
            // screen and the module manager to be back at the lobby.
            if (!clickedBack) clickedBack = Click("StoryCanvas/Back");
            if (clickedBack && screen == "lobby" && MoudleManager::currentMoudle == 1) finish();
        }
        return false;
    });
    // Handlers go first, so nothing raised during shutdown can reach the bar or the captured
    // locals.
    progress.Detach();
    GameEvent::RemoveEvent("velora.demo");
    // Both results are gathered while the host and the server are still up, because Shutdown
    // closes the settings and the engine.
    const DownloadCount downloads = CountDownloads(server);
    const auto [verified, listed] = Verified((tree / "files.txt").string());
    velora.Shutdown();
    game.Stop();
    server.Stop();

    // Reaching the end of the list is the only success; a timeout, a signal and a closed window
    // all land here.
    if (current < stages.size()) {
        const Stage& s = stages[current];
        out.Line(out.Mark(false) + " " + s.name + ": " + s.goal + " not reached" +
                 (failed ? " within " + Seconds(options.stageSeconds) : " (stopped)"));
        std::cerr << "velora demo: failed at stage '" << s.name << "'\n";
        return 1;
    }
    const double total = std::chrono::duration<double>(WallClock::now() - begin).count();
    out.Line(out.Bold("Summary") + ": " + std::to_string(stages.size()) + " stages in " + Seconds(total) + "; " +
             std::to_string(downloads.files) + " files, " + ConsoleProgress::Bytes(static_cast<double>(downloads.bytes)) +
             " downloaded; " + std::to_string(verified) + " of " + std::to_string(listed) +
             " content files verified (MD5 recorded)");
    for (const std::string& shot : shots) out.Line("  screenshot " + shot);
    return 0;
}

}  // namespace velora
