// The platform the host runs as. On Linux the platform is emulated: the desktop development
// environment (Windows editor rules) by default, or any phone or desktop platform for its path rules.
// Folders come from the configuration; nothing here creates them. Folders and the version are set at
// start-up before other threads start; the platform kind and the flags may change at any time.
#pragma once

#include <functional>
#include <string>

namespace velora {

enum class PlatformKind {
    WindowsEditor,  // the desktop development environment, default
    WindowsPlayer,
    MacEditor,
    MacPlayer,
    WebPlayer,
    AndroidPlayer,
    IosPlayer,
    Other,  // a platform none of the rules know (Linux player)
};

class Application {
public:
    static PlatformKind Platform();
    static void SetPlatform(PlatformKind kind);
    static bool IsMobile();  // Android or iOS player
    static bool IsEditor();  // Windows or macOS editor
    static const char* PlatformName(PlatformKind kind);            // "WindowsEditor", "AndroidPlayer"...
    // Case-insensitive; besides the names above also "android", "ios", "web" and "linux" (Other).
    static bool ParsePlatform(const std::string& name, PlatformKind& out);

    // The read-only folder of the installed application (holds builtin/, StreamingAssets/, app.json).
    // Default: "../share/velora" beside the executable when that folder exists, else the current folder.
    static const std::string& DataFolder();
    static void SetDataFolder(std::string path);
    // The writable per-user folder (default: $XDG_DATA_HOME/velora or ~/.local/share/velora).
    static const std::string& PersistentDataFolder();
    static void SetPersistentDataFolder(std::string path);
    // The package's streaming folder: DataFolder() + "/StreamingAssets".
    static std::string StreamingFolder();

    static const std::string& Version();  // default "1.0.0"
    static void SetVersion(std::string version);

    // Quit is a request: the frame loop ends after the frame in progress.
    static void Quit();
    static bool QuitRequested();
    static void ResetQuit();

    // Opening a URL hands it to the handler (the default logs it; tests and the desktop build replace it).
    static void OpenURL(const std::string& url);
    static void SetOpenURLHandler(std::function<void(const std::string&)> handler);

    // Screen sleep and the process-wide HTTP connection limit are recorded for the platform layer.
    static void SetSleepDisabled(bool disabled);
    static bool SleepDisabled();
    static void SetHttpConnectionLimit(int perHost);
    static int HttpConnectionLimit();  // 0 (the default): no limit

    static void ResetForTests();  // back to the defaults above
};

}  // namespace velora
