/*
 * Declares the command-line options of the host and puts them into effect. AddHostOptions binds
 * each option to a HostOptions field, and ApplyHostOptions later checks the fields and pushes them
 * into process-wide engine state: platform, network, screen, folders, configuration and native
 * answers. Checks and changes alternate, so a failure can leave earlier options applied; the
 * caller is expected to give up then.
 */
#include "app/HostOptions.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <unistd.h>

#include "engine/Application.h"
#include "engine/Config.h"
#include "engine/NativeBridge.h"
#include "engine/Reachability.h"
#include "engine/Screen.h"

namespace velora {

namespace fs = std::filesystem;

// The parser writes straight into o, so it must outlive parsing. Optional fields stay empty unless
// their option is given, which lets later code tell "not set" from false or 0.
void AddHostOptions(CLI::App& cmd, HostOptions& o) {
    cmd.add_option("--app", o.appFolder, "Application package folder (builtin resources, app.json)");
    cmd.add_option("--data", o.dataFolder, "Persistent data folder (content cache, settings, log)");
    cmd.add_option("--config", o.configFile, "Deployment settings file (default: <app>/app.json)");
    cmd.add_option("--set", o.settings, "Override a deployment setting: key=value (repeatable)");
    cmd.add_option("--hotfix", o.hotFix, "Fetch content from the content server (true/false)");
    cmd.add_option("--lua-bundles", o.luaBundles, "Scripts come from Lua bundles (true/false)");
    cmd.add_option("--res-bundles", o.resBundles, "Assets come from resource bundles (true/false)");
    cmd.add_option("--dev", o.dev, "Use the test content tree (true/false)");
    cmd.add_option("--net-type", o.netType, "Server network type (0 inside, 1 outside)");
    cmd.add_option("--platform", o.platform,
                   "Emulated platform: WindowsEditor, WindowsPlayer, MacEditor, MacPlayer, WebPlayer, "
                   "AndroidPlayer, IosPlayer");
    cmd.add_option("--network", o.network, "Network kind: none, carrier, local (default: from the system)");
    cmd.add_option("--screen", o.screen, "Screen size WxH in pixels");
    cmd.add_option("--native", o.native,
                   "JSON table of the emulated phone's native answers, merged over <app>/native/answers.json");
    cmd.add_option("--frames", o.frames, "Stop after N frames");
    cmd.add_option("--seconds", o.seconds, "Stop after S seconds");
    cmd.add_option("--screenshot", o.screenshot, "Write the last frame as a PNG file when the run ends");
    cmd.add_flag("--window", o.window, "Show the screen in a window; mouse and keys drive the UI");
    cmd.add_flag("--log-json", o.logJson, "Write log lines as JSON objects");
    cmd.add_flag("--quiet,-q", o.quiet, "Only errors on the console");
}

std::string DefaultAppFolder() {
    std::error_code ec;
    // The link names the running executable itself, so the result does not depend on the working
    // directory or on how the program was started.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // For /opt/velora/bin/velora this tries /opt/velora/bin/app-package, the build layout, and
        // then /opt/velora/share/velora, the installed one. If neither is a folder, the current
        // directory is used.
        fs::path candidate = exe.parent_path() / "app-package";
        if (fs::is_directory(candidate, ec)) return candidate.string();
        candidate = exe.parent_path().parent_path() / "share" / "velora";
        if (fs::is_directory(candidate, ec)) return candidate.string();
    }
    return fs::current_path(ec).string();
}

bool ApplyHostOptions(const HostOptions& o, std::string& error) {
    // An empty string means the option was not given, and the engine's own value stays.
    if (!o.platform.empty()) {
        PlatformKind kind;
        if (!Application::ParsePlatform(o.platform, kind)) {
            error = "unknown platform '" + o.platform + "' (see --help for the names)";
            return false;
        }
        Application::SetPlatform(kind);
    }
    if (!o.network.empty()) {
        if (o.network == "none") Reachability::SetOverride(ReachabilityKind::NotReachable);
        else if (o.network == "carrier") Reachability::SetOverride(ReachabilityKind::ViaCarrierData);
        else if (o.network == "local") Reachability::SetOverride(ReachabilityKind::ViaLocalNetwork);
        else {
            error = "unknown network kind '" + o.network + "' (none, carrier or local)";
            return false;
        }
    }
    if (!o.screen.empty()) {
        int w = 0, h = 0;
        char x = 0, extra = 0;
        // The fourth conversion exists to catch trailing text: "1080x1920" converts 3 items and
        // passes, "1080x1920p" converts 4 and "1080" only 1, and both are refused.
        if (std::sscanf(o.screen.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X') ||
            w <= 0 || h <= 0) {
            error = "bad screen size '" + o.screen + "' (expected WxH, e.g. 1080x1920)";
            return false;
        }
        Screen::SetResolution(w, h);
    }
    if (o.frames && *o.frames < 0) {
        error = "--frames must not be negative";
        return false;
    }
    // Written as a negated comparison so that NaN is refused too; a plain "less than 0" would let
    // it through.
    if (o.seconds && !(*o.seconds >= 0)) {
        error = "--seconds must not be negative";
        return false;
    }
    if (o.netType && *o.netType != 0 && *o.netType != 1) {
        error = "--net-type must be 0 or 1";
        return false;
    }

    const std::string appFolder = o.appFolder.empty() ? DefaultAppFolder() : o.appFolder;
    std::error_code ec;
    if (!fs::is_directory(appFolder, ec)) {
        error = "application folder '" + appFolder + "' does not exist";
        return false;
    }
    // Stored as an absolute path, so a later change of the working directory does not move it.
    Application::SetDataFolder(fs::absolute(appFolder, ec).lexically_normal().string());
    if (!o.dataFolder.empty())
        Application::SetPersistentDataFolder(fs::absolute(o.dataFolder, ec).lexically_normal().string());

    const std::string configFile = o.configFile.empty() ? appFolder + "/app.json" : o.configFile;
    // Only a file named by the user is checked here, to give a clear message; the default path
    // goes straight to Config::Load.
    if (!o.configFile.empty() && !fs::exists(configFile, ec)) {
        error = "configuration file '" + configFile + "' does not exist";
        return false;
    }
    if (!Config::Load(configFile, &error)) return false;
    // Comes after the file is loaded, and a malformed entry stops the boot before anything is
    // written to disk.
    if (!ApplySettingOverrides(o.settings, error)) return false;

    // The emulated native layer: the package's table, then the one given on the command line.
    NativeBridge::Reset();
    const std::string packageAnswers = appFolder + "/native/answers.json";
    // The package's table is optional, but one that exists and cannot be loaded is an error.
    if (fs::exists(packageAnswers, ec) && !NativeBridge::LoadAnswers(packageAnswers, &error)) return false;
    // Loaded second so that its answers win over the package's. It has no existence check, since
    // the user asked for this file explicitly.
    if (!o.native.empty() && !NativeBridge::LoadAnswers(o.native, &error)) return false;
    return true;
}

bool ApplySettingOverrides(const std::vector<std::string>& settings, std::string& error) {
    for (const std::string& kv : settings) {
        auto eq = kv.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "bad --set '" + kv + "' (expected key=value)";
            return false;
        }
        // Applied one by one, so entries before a bad one are already in effect when false is
        // returned. For a repeated key, SetOverride is called in command-line order.
        Config::SetOverride(kv.substr(0, eq), kv.substr(eq + 1));
    }
    return true;
}

}  // namespace velora
