/*
 * Owns the life of a running host: Boot brings the parts up in order, Run drives frames until
 * something asks to stop, and Shutdown takes them down in reverse dependence. Signals only raise a
 * process-wide counter that Run polls after each frame, so a first Ctrl+C ends in the normal
 * shutdown path. The destructor calls Shutdown, which also tidies up after a Boot that stopped
 * halfway.
 */
#include "app/Host.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <unistd.h>

#include "app/PreviewWindow.h"
#include "assets/ResouseManager.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneLoader.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/ui/UIRenderer.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/MainGame.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

std::atomic<int> signalCount{0};

void OnSignal(int) {
    // A second signal means the user does not want to wait for the frame to finish.
    if (signalCount.fetch_add(1) >= 1) _exit(130);
}

}  // namespace

// Defined here rather than in the header because the unique_ptr members need the complete Engine
// and PreviewWindow types.
Host::Host() = default;

Host::~Host() { Shutdown(); }

bool Host::StopRequested() { return signalCount.load() > 0; }

void Host::ResetSignalsForTests() { signalCount.store(0); }

void Host::InstallSignalHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int Host::Boot(const HostOptions& options, std::string& error) {
    options_ = options;
    // Loads the configuration as well, so it must come before the two LoadFromConfig calls.
    if (!ApplyHostOptions(options, error)) return 2;
    if (!AppConfig::LoadFromConfig(&error)) return 2;
    GameConfig::LoadFromConfig();

    // Valid: from here on the data folder may be written.
    const std::string& data = Application::PersistentDataFolder();
    std::error_code ec;
    fs::create_directories(data, ec);
    if (ec) {
        error = "cannot create the data folder '" + data + "': " + ec.message();
        return 2;
    }
    Log::SetConsole(true, options.logJson);
    Log::SetConsoleErrorsOnly(options.quiet);
    Log::OpenFile(data + "/velora.log");
    Settings::Open(data + "/settings.db");

    RegisterSubsystems();
    // Set before the first scene loads, so its startup can already see them; an unset option
    // passes through as an empty optional.
    MainGame::SetOverrides({.netType = options.netType,
                            .useLuaABMode = options.luaBundles,
                            .useResABMode = options.resBundles,
                            .isDev = options.dev,
                            .NeedHotFix = options.hotFix});

    if (options.window) {
        window_ = std::make_unique<PreviewWindow>();
        if (!window_->Open("velora", error)) {
            // Settings and the log are already open at this point; Shutdown, run by the
            // destructor, closes them.
            window_.reset();
            return 1;
        }
    }
    engine_ = std::make_unique<Engine>();
    ResouseManager::AddSceneSource();  // scenes from loaded bundles, after the built-in ones
    if (!SceneLoader::LoadScene(FirstScene)) {
        error = "cannot load the first scene '" + std::string(FirstScene) + "' from " + Application::DataFolder() +
                "/builtin";
        Shutdown();
        return 1;
    }
    booted_ = true;
    Log::Info("velora: running scene '" + std::string(FirstScene) + "' as " +
              Application::PlatformName(Application::Platform()) + ", data folder " + data);
    return 0;
}

void Host::Run(const std::function<bool()>& each) {
    if (!engine_) return;
    const double start = engine_->RealtimeSinceStartup();
    // Limits count from the start of this call: with --frames 3 and a counter at 10, the run stops
    // when it reads 13.
    const long startFrame = static_cast<long>(Time::FrameCount());
    engine_->Run([&] {
        // A signal or a closed window ends the run before each is called for that frame.
        if (StopRequested()) return true;
        if (!AfterFrame()) return true;
        if (each && each()) return true;
        if (options_.frames && static_cast<long>(Time::FrameCount()) - startFrame >= *options_.frames) return true;
        if (options_.seconds && engine_->RealtimeSinceStartup() - start >= *options_.seconds) return true;
        return false;
    });
    Log::Info("velora: stopped after " + std::to_string(Time::FrameCount() - startFrame) + " frames" +
              (StopRequested() ? " (signal)" : ""));
}

bool Host::AfterFrame() { return window_ == nullptr || window_->Present(); }

bool Host::WriteScreenshot(std::string& error) {
    // Nothing asked for, or no engine, counts as success.
    if (options_.screenshot.empty() || !engine_) return true;
    RenderScreen();
    if (!WriteScreenPng(options_.screenshot, &error)) return false;
    Log::Info("velora: screenshot written to " + options_.screenshot);
    return true;
}

// May be called repeatedly, as after an explicit call followed by the destructor. The engine goes
// first, while the window, settings and log its objects may use still exist; the log closes last.
void Host::Shutdown() {
    if (engine_) {
        engine_->Shutdown();
        engine_.reset();
    }
    window_.reset();
    // IsOpen covers a Boot that failed after opening the settings but before booted_ was set.
    if (booted_ || Settings::IsOpen()) {
        Settings::Save();
        Settings::Close();
    }
    Log::Flush();
    Log::CloseFile();
    booted_ = false;
}

}  // namespace velora
