#include "engine/Application.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

#include "engine/Ascii.h"
#include "engine/Log.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

struct State {
    std::atomic<int> platform{static_cast<int>(PlatformKind::WindowsEditor)};
    std::string dataFolder;
    std::string persistentFolder;
    std::string version;
    std::atomic<bool> quit{false};
    std::atomic<bool> sleepDisabled{false};
    std::atomic<int> httpLimit{0};
    std::mutex urlMutex;
    std::function<void(const std::string&)> urlHandler;
};

std::string DefaultDataFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        fs::path share = (exe.parent_path() / ".." / "share" / "velora").lexically_normal();
        if (fs::is_directory(share, ec)) return share.string();
    }
    return fs::current_path(ec).string();
}

std::string DefaultPersistentFolder() {
    // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "velora").lexically_normal().string();
    const char* home = std::getenv("HOME");
    std::string base = home && *home ? home : "";
    if (base.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) base = pw->pw_dir;
    }
    if (base.empty()) {
        std::error_code ec;
        base = fs::current_path(ec).string();
    }
    return (fs::path(base) / ".local" / "share" / "velora").lexically_normal().string();
}

void LogURL(const std::string& url) { Log::Info("Open URL: " + url); }

void ApplyDefaults(State& s) {
    s.platform.store(static_cast<int>(PlatformKind::WindowsEditor));
    s.dataFolder = DefaultDataFolder();
    s.persistentFolder = DefaultPersistentFolder();
    s.version = "1.0.0";
    s.quit.store(false);
    s.sleepDisabled.store(false);
    s.httpLimit.store(0);
    std::lock_guard lock(s.urlMutex);
    s.urlHandler = LogURL;
}

State& S() {
    static State* state = [] {
        auto* s = new State;
        ApplyDefaults(*s);
        return s;
    }();
    return *state;
}

struct NamedPlatform {
    const char* name;
    PlatformKind kind;
};

constexpr NamedPlatform kNames[] = {
    {"WindowsEditor", PlatformKind::WindowsEditor}, {"WindowsPlayer", PlatformKind::WindowsPlayer},
    {"MacEditor", PlatformKind::MacEditor},         {"MacPlayer", PlatformKind::MacPlayer},
    {"WebPlayer", PlatformKind::WebPlayer},         {"AndroidPlayer", PlatformKind::AndroidPlayer},
    {"IosPlayer", PlatformKind::IosPlayer},         {"Other", PlatformKind::Other},
    {"android", PlatformKind::AndroidPlayer},       {"ios", PlatformKind::IosPlayer},
    {"web", PlatformKind::WebPlayer},               {"linux", PlatformKind::Other},
};

}  // namespace

PlatformKind Application::Platform() { return static_cast<PlatformKind>(S().platform.load()); }

void Application::SetPlatform(PlatformKind kind) { S().platform.store(static_cast<int>(kind)); }

bool Application::IsMobile() {
    PlatformKind k = Platform();
    return k == PlatformKind::AndroidPlayer || k == PlatformKind::IosPlayer;
}

bool Application::IsEditor() {
    PlatformKind k = Platform();
    return k == PlatformKind::WindowsEditor || k == PlatformKind::MacEditor;
}

const char* Application::PlatformName(PlatformKind kind) {
    for (const auto& n : kNames) {
        if (n.kind == kind) return n.name;
    }
    return "Other";
}

bool Application::ParsePlatform(const std::string& name, PlatformKind& out) {
    for (const auto& n : kNames) {
        if (AsciiEqualsIgnoreCase(name, n.name)) {
            out = n.kind;
            return true;
        }
    }
    return false;
}

const std::string& Application::DataFolder() { return S().dataFolder; }
void Application::SetDataFolder(std::string path) { S().dataFolder = std::move(path); }
const std::string& Application::PersistentDataFolder() { return S().persistentFolder; }
void Application::SetPersistentDataFolder(std::string path) { S().persistentFolder = std::move(path); }
std::string Application::StreamingFolder() { return S().dataFolder + "/StreamingAssets"; }

const std::string& Application::Version() { return S().version; }
void Application::SetVersion(std::string version) { S().version = std::move(version); }

void Application::Quit() { S().quit.store(true); }
bool Application::QuitRequested() { return S().quit.load(); }
void Application::ResetQuit() { S().quit.store(false); }

void Application::OpenURL(const std::string& url) {
    State& s = S();
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(s.urlMutex);
        handler = s.urlHandler;
    }
    if (handler) handler(url);
}

void Application::SetOpenURLHandler(std::function<void(const std::string&)> handler) {
    State& s = S();
    std::lock_guard lock(s.urlMutex);
    s.urlHandler = handler ? std::move(handler) : LogURL;
}

void Application::SetSleepDisabled(bool disabled) { S().sleepDisabled.store(disabled); }
bool Application::SleepDisabled() { return S().sleepDisabled.load(); }
void Application::SetHttpConnectionLimit(int perHost) { S().httpLimit.store(std::max(0, perHost)); }
int Application::HttpConnectionLimit() { return S().httpLimit.load(); }

void Application::ResetForTests() { ApplyDefaults(S()); }

}  // namespace velora
