// Options shared by the subcommands that boot the host (`run`, `lua`): folders, configuration file,
// the first scene's switches, the emulated device and the stop condition.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace CLI { class App; }

namespace velora {

struct HostOptions {
    std::string appFolder;    // application package (builtin/, StreamingAssets/, app.json)
    std::string dataFolder;   // persistent data folder
    std::string configFile;   // defaults to <appFolder>/app.json
    std::vector<std::string> settings;  // --set key=value, strongest configuration layer

    // Boot switches; unset ones keep the first scene's values.
    std::optional<bool> hotFix, luaBundles, resBundles, dev;
    std::optional<int> netType;

    std::string platform;     // emulated platform name
    std::string network;      // none | carrier | local
    std::string screen;       // WxH
    std::string native;       // answers of the native layer's substitute, over the package's own

    std::optional<long> frames;
    std::optional<double> seconds;
    std::string screenshot;   // PNG of the last frame, written when the run ends
    bool window = false;      // show the screen in a window (mouse and keys become injected input)
    bool logJson = false;
    bool quiet = false;
};

// Adds the options to a subcommand.
void AddHostOptions(CLI::App& command, HostOptions& options);

// Checks the options and applies them to the engine's platform, screen and configuration. Writes
// nothing to disk. On failure returns false with a one-line message.
bool ApplyHostOptions(const HostOptions& options, std::string& error);

// Applies `--set key=value` overrides to the configuration; false with a one-line message for an entry
// that is not key=value.
bool ApplySettingOverrides(const std::vector<std::string>& settings, std::string& error);

// The application package folder of this build (the one assembled beside the executable).
std::string DefaultAppFolder();

}  // namespace velora
