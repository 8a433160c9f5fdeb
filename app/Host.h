// Boots the host the way every subcommand that runs it needs: options and configuration first (nothing
// touches the disk until they are valid), then the data folder, settings and log file, the component
// types of every subsystem, the engine and the first scene; and shuts it down cleanly.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/HostOptions.h"

namespace velora {

class Engine;
class PreviewWindow;

class Host {
public:
    static constexpr const char* FirstScene = "Boot";

    Host();
    ~Host();

    // Returns 0 when booted, else the exit code (2 for bad options or configuration) with `error` set.
    int Boot(const HostOptions& options, std::string& error);
    // Runs frames at the target rate until the options' stop condition, a quit request, a signal or
    // `each` (called after every frame) returning true.
    void Run(const std::function<bool()>& each = {});
    // After every frame: draws the frame into the window (when there is one) and turns the window's
    // mouse and keys into injected input. False once the window was closed.
    bool AfterFrame();
    // Writes the --screenshot file from a fresh rendering of the screen, when one was asked for.
    // False with `error` set when it cannot be written.
    bool WriteScreenshot(std::string& error);
    // Disables and destroys every object, flushes settings and the log.
    void Shutdown();

    Engine& GetEngine() { return *engine_; }
    // True once SIGINT or SIGTERM arrived (a second one ends the process with 130).
    static bool StopRequested();
    static void InstallSignalHandlers();
    static void ResetSignalsForTests();

private:
    HostOptions options_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<PreviewWindow> window_;
    bool booted_ = false;
};

// Registers the component types and manager slots of every subsystem that is built.
void RegisterSubsystems();

}  // namespace velora
