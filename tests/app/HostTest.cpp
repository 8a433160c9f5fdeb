// The host boot in-process (shutdown hooks on a signal) and the velora executable as a process (exit
// codes, one-line errors, nothing written on bad input).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Host.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Config.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameManager.h"
#include "support/BareApp.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace velora {
namespace {

// A global, because the host creates the probe from its registered type name and the test never
// holds the object. The test clears it first and then reads the order of events from it.
std::vector<std::string> hooks;

// Raises SIGTERM in its third Update, like a user stopping the run mid-frame.
struct ShutdownProbe : Component {
    int updates = 0;
    void Update() override {
        // Equality, not >=, makes the probe raise the signal once even if more frames follow.
        if (++updates == 3) {
            hooks.push_back("signal");
            // std::raise returns only after the handler has run on this thread. The next entry is
            // therefore recorded only if the handler lets the frame continue instead of ending the
            // process.
            std::raise(SIGTERM);
            hooks.push_back("frame goes on");
        }
    }
    void OnDisable() override { hooks.push_back("OnDisable"); }
    void OnDestroy() override { hooks.push_back("OnDestroy"); }
};

TEST(HostBoot, ASignalEndsTheFrameThenEveryComponentSeesDisableAndDestroy) {
    test::TempFolder dir{"app"};
    hooks.clear();
    // This state is process-wide, so values left by an earlier test in the same binary would
    // otherwise leak into this boot.
    Application::ResetForTests();
    Config::Clear();
    AppConfig::ResetForTests();
    GameConfig::ResetForTests();
    GameManager::ResetForTests();
    // The application written below names the component by this string, so the type must be
    // registered before Boot.
    ComponentRegistry::Global().Register<ShutdownProbe>("ShutdownProbe");

    HostOptions options;
    options.appFolder = test::WriteBareApp(dir, R"(,{"type":"ShutdownProbe"})");
    options.dataFolder = (dir / "data").string();
    options.quiet = true;
    Host::ResetSignalsForTests();
    // The handlers must be in place before Run: by default SIGTERM would kill the whole test
    // process.
    Host::InstallSignalHandlers();
    {
        // The inner scope destroys the host before the settings are reopened below.
        Host host;
        std::string error;
        ASSERT_EQ(host.Boot(options, error), 0) << error;
        // Written but not explicitly closed here; reading it back after the shutdown shows that
        // the value reached the file.
        Settings::SetString("k", "v");
        host.Run();
        EXPECT_TRUE(Host::StopRequested());
        host.Shutdown();
    }
    // Comparing the whole list checks the order and also that each hook ran exactly once.
    EXPECT_EQ(hooks, (std::vector<std::string>{"signal", "frame goes on", "OnDisable", "OnDestroy"}));
    ASSERT_TRUE(Settings::Open((dir / "data" / "settings.db").string()));
    EXPECT_EQ(Settings::GetString("k"), "v");
    Settings::Close();

    // Signal dispositions belong to the process, so the defaults are put back for the tests that
    // follow.
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    Host::ResetSignalsForTests();
    GameManager::ResetForTests();
    ComponentRegistry::Global().Unregister("ShutdownProbe");
    Application::ResetForTests();
    Config::Clear();
}

// Runs the executable with the arguments to its end.
test::Finished Velora(const std::vector<std::string>& args) { return test::RunToEnd(VELORA_EXE, args); }

TEST(VeloraRun, BadInputGivesOneLineExitTwoAndWritesNothing) {
    test::TempFolder dir{"app"};
    const std::string app = test::WriteBareApp(dir);
    // The JSON stops after the colon, so the file exists but cannot be parsed. missing.json is
    // never written and covers the other failure.
    dir.Write("bad.json", "{\"scriptKey\": ");
    const std::string data = (dir / "data").string();
    // The message names the option; a value given on the command line ("S3cr3t") never shows.
    struct Case {
        std::vector<std::string> args;
        // Text that must appear in the error output; it also labels the failing case.
        std::string mentions;
    } cases[] = {
        {{"run", "--app", app, "--data", data, "--bogus"}, "--bogus"},
        {{"run", "--app", app, "--data", data, "--bogus=S3cr3t"}, "unknown option --bogus"},
        {{"run", "--app", app, "--data", data, "--config", (dir / "bad.json").string()}, "bad.json"},
        {{"run", "--app", app, "--data", data, "--config", (dir / "missing.json").string()}, "missing.json"},
        {{"run", "--app", app, "--data", data, "--platform", "S3cr3t"}, "--platform"},
        {{"run", "--app", app, "--data", data, "--screen", "S3cr3t"}, "--screen"},
        {{"run", "--app", app, "--data", data, "--network", "S3cr3t"}, "--network"},
        {{"run", "--app", app, "--data", data, "--frames", "S3cr3t"}, "bad value for --frames"},
        {{"run", "--app", app, "--data", data, "--hotfix", "S3cr3t"}, "bad value for --hotfix"},
        {{"run", "--app", app, "--data", data, "--set", "packetKey:S3cr3t"}, "bad --set number 1"},
        {{"run", "--app", app, "--data", data, "--set", "a=1", "--set", "=S3cr3t"}, "bad --set number 2"},
        {{"run", "--app", app, "--data", data, "--set", "packetKey", "S3cr3t"}, "1 unexpected argument"},
        {{"pack", "src", "out", "--set", "packetKey:S3cr3t"}, "velora pack: bad --set number 1"},
        {{"gameserver", "--set", "packetKey:S3cr3t"}, "velora gameserver: bad --set number 1"},
        {{"gameserver", "--port", "S3cr3t"}, "bad value for --port"},
        {{"serve", "S3cr3t", "--port", "99999"}, "bad value for --port"},
        {{"frobnicate"}, "frobnicate"},
    };
    for (const Case& c : cases) {
        const test::Finished r = Velora(c.args);
        EXPECT_EQ(r.code, 2) << c.mentions;
        EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("S3cr3t"), std::string::npos) << r.err;
        // One newline means one finished line: a message followed by a usage line would count 2.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Nothing in the test creates this folder, so finding it means a rejected command line
        // still wrote something. Checking inside the loop ties that to a case.
        EXPECT_FALSE(fs::exists(data)) << c.mentions;
    }
}

TEST(VeloraRun, StopsAfterTheFramesAskedForOrOnSigterm) {
    test::TempFolder dir{"app"};
    const std::string app = test::WriteBareApp(dir);
    const std::string data = (dir / "data").string();
    // The frame limit alone has to end this run, since no signal is sent and no time limit is
    // given.
    const test::Finished frames = Velora({"run", "--app", app, "--data", data, "--frames", "3", "--quiet"});
    EXPECT_EQ(frames.code, 0) << frames.err;
    const fs::path settings = fs::path(data) / "settings.db";
    EXPECT_TRUE(fs::exists(settings));

    // The store is opened after the signal handlers are in place: once it is there, SIGTERM is the
    // host's to handle.
    fs::remove_all(data);
    // The 60 seconds only bound the run; the signal is expected to end it much sooner.
    test::ChildProcess term(VELORA_EXE, {"run", "--app", app, "--data", data, "--seconds", "60", "--quiet"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The body is empty because Wait paces the polling at 5 ms. The loop ends when the store
    // appears, the child exits early or the deadline passes.
    while (!fs::exists(settings) && !term.Wait(std::chrono::milliseconds(5)) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    term.Signal(SIGTERM);
    // Exit code 0 requires a normal exit, not death by the signal.
    EXPECT_EQ(term.Finish(std::chrono::seconds(60)), 0) << term.Stderr();
}

}  // namespace
}  // namespace velora
