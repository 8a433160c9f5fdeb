#include "shell/AppConfig.h"

#include <cctype>
#include <mutex>
#include <optional>

#include "engine/Ascii.h"
#include "engine/Config.h"
#include "engine/Log.h"
#include "shell/ConfigKeys.h"

namespace velora {
namespace {

// Lazily computed paths may be asked for from the download thread as well as the main loop, so the
// caches sit behind a lock. Values are computed outside it: computing logs, and a log subscriber must be
// free to ask for a path again.
std::mutex cacheLock;
std::string luaAssetsDir;
std::string streamingAssetsTargetPath;
std::string webUrl;
bool encryptKeyLoaded = false;

constexpr std::string_view kUnsupported = "Unspport System!";
// A desktop build installed as <root>/Velora/App/PC reads its loose scripts from <root>/Velora.
constexpr std::string_view kPcInstallData = "Velora/App/PC/Velora_Data";
constexpr std::string_view kPcInstallRoot = "Velora";

bool IsPhone(PlatformKind p) { return p == PlatformKind::AndroidPlayer || p == PlatformKind::IosPlayer; }

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
    for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

std::string Cached(std::string& slot) {
    std::lock_guard<std::mutex> guard(cacheLock);
    return slot;
}

void Store(std::string& slot, const std::string& value) {
    std::lock_guard<std::mutex> guard(cacheLock);
    if (slot.empty()) slot = value;
}

// UTF-8 to UTF-16 code units; nullopt on malformed input.
std::optional<std::u16string> Utf16(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        std::size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else return std::nullopt;
        if (i + len > s.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace

bool AppConfig::HasEncryptKey() { return encryptKeyLoaded; }

bool AppConfig::LoadFromConfig(std::string* error) {
    Config::MarkSecret(ConfigKey::ScriptKey);
    Config::MarkSecret(ConfigKey::PacketKey);
    std::optional<std::string> key = Config::Find(ConfigKey::ScriptKey);
    if (!key) return true;
    std::optional<std::u16string> units = Utf16(*key);
    if (!units || units->size() != EncryptKey.size()) {
        if (error)
            *error = std::string("setting \"") + ConfigKey::ScriptKey +
                     "\" must be exactly 16 characters (the key the content was packed with)";
        return false;
    }
    for (std::size_t i = 0; i < EncryptKey.size(); ++i) EncryptKey[i] = (*units)[i];
    encryptKeyLoaded = true;
    return true;
}

void AppConfig::ResetForTests() {
    DebugMode = true;
    NeedHotFix = false;
    LuaBundleMode = false;
    ResBundleMode = false;
    isDev = false;
    EncryptKey.fill(u'\0');
    encryptKeyLoaded = false;
    std::lock_guard<std::mutex> guard(cacheLock);
    luaAssetsDir.clear();
    streamingAssetsTargetPath.clear();
    webUrl.clear();
}

void AppConfig::Init() {
    PlatformKind p = Application::Platform();
    if (IsPhone(p) || p == PlatformKind::WindowsPlayer) DebugMode = false;
}

std::string AppConfig::DataPath() {
    if (Application::Platform() == PlatformKind::MacEditor) {
        // The folder that holds the project's asset folder.
        const std::string& data = Application::DataFolder();
        std::size_t slash = data.rfind('/');
        return data.substr(0, slash == std::string::npos ? 0 : slash + 1) + AsciiLower(AppConfig::AppName) + "/";
    }
    return Application::PersistentDataFolder() + "/" + AsciiLower(AppConfig::AppName) + "/";
}

std::string AppConfig::LuaAssetsDir() {
    std::string cached = Cached(luaAssetsDir);
    if (!cached.empty()) return cached;
    std::string value = DebugMode ? AppDataPath() + "/Lua/" : DataPath() + "/lua/";
    Store(luaAssetsDir, value);
    return Cached(luaAssetsDir);
}

std::string AppConfig::AppDataPath() {
    PlatformKind p = Application::Platform();
    if (p == PlatformKind::WindowsPlayer || p == PlatformKind::WindowsEditor)
        return ReplaceAll(Application::DataFolder(), kPcInstallData, kPcInstallRoot);
    return Application::DataFolder();
}

std::string AppConfig::FrameworkRoot() { return Application::DataFolder() + "/FrameWork"; }

std::string AppConfig::StreamingAssetsTargetPath() {
    std::string cached = Cached(streamingAssetsTargetPath);
    if (!cached.empty()) return cached;
    std::string value = GetStreamingAssetsTargetPathByPlatform(Application::Platform());
    if (value.empty()) {
        Log::Info(kUnsupported);
        return value;
    }
    Store(streamingAssetsTargetPath, value);
    return Cached(streamingAssetsTargetPath);
}

std::string AppConfig::GetStreamingAssetsTargetPathByPlatform(PlatformKind platform) {
    std::string base = ReplaceAll(Application::DataFolder(), "/Assets", "");
    switch (platform) {
        case PlatformKind::MacEditor:
        case PlatformKind::MacPlayer:
        case PlatformKind::IosPlayer:
            return base + "/StreamingAssetsIOS/StreamingAssets";
        case PlatformKind::WindowsPlayer:
        case PlatformKind::WindowsEditor:
        case PlatformKind::WebPlayer:
            return base + "/StreamingAssets";
        case PlatformKind::AndroidPlayer:
            return base + "/StreamingAssetsAndroid/StreamingAssets";
        default:
            Log::Info(kUnsupported);
            return {};
    }
}

std::string AppConfig::WebUrl() {
    std::string cached = Cached(webUrl);
    if (!cached.empty()) return cached;
    Log::Info("fileUrl : ");
    std::string value;
    switch (Application::Platform()) {
        case PlatformKind::WindowsEditor:
        case PlatformKind::WindowsPlayer:
        case PlatformKind::WebPlayer:
            value = "/WindowsStreamingAssets/";
            break;
        case PlatformKind::AndroidPlayer:
            value = "/AndroidStreamingAssets/";
            break;
        case PlatformKind::IosPlayer:
        case PlatformKind::MacEditor:
        case PlatformKind::MacPlayer:
            value = "/IOSStreamingAssets/";
            break;
        default:
            Log::Info(kUnsupported);
            return {};
    }
    Store(webUrl, value);
    return Cached(webUrl);
}

std::string AppConfig::OsDir() { return "Android"; }

std::string AppConfig::AppContentPath() {
    const std::string& data = Application::DataFolder();
    switch (Application::Platform()) {
        case PlatformKind::IosPlayer:
            return data + "/Raw/";
        case PlatformKind::AndroidPlayer:
            return "jar:file://" + data + "!/assets/";
        default:
            return data + "/StreamingAssets/";
    }
}

}  // namespace velora
