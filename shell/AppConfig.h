// Build flags, fixed names and the rules that turn the engine's platform folders into the content
// folders. Every branch reads Application::Platform(), so any platform's rules can be exercised on Linux
// by emulating it. Paths are plain concatenations: "x/" + "/y" keeps both separators on purpose, because
// content and tooling compare these strings verbatim.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "engine/Application.h"

namespace velora {

class AppConfig {
public:
    static constexpr int GameFrameRate = 30;
    static constexpr std::string_view AppName = "Velora";
    static constexpr std::string_view LuaTempDir = "Assets/LuaTemp";
    static constexpr std::string_view ResProjectDir = "Assets/ResProject";
    static constexpr std::string_view AppPrefix = "Velora_";
    static constexpr std::string_view AssetDir = "StreamingAssets";
    static constexpr std::string_view ExtName = ".bundle";
    static constexpr bool IsEncrypt = true;

    // Switches. The boot component writes them on the main loop before any worker thread starts; after
    // that only the scripts change them.
    static inline bool DebugMode = true;
    static inline bool NeedHotFix = false;
    static inline bool LuaBundleMode = false;
    static inline bool ResBundleMode = false;
    static inline bool isDev = false;

    // Scramble material of the script-bundle reader: the marker that opens a scrambled entry, and the key
    // shared with the content build (16-bit code units, from the "scriptKey" setting).
    static constexpr std::array<char16_t, 3> EncryptHead{u'A', u'K', u'L'};
    static inline std::array<char16_t, 16> EncryptKey{};
    static bool HasEncryptKey();  // false until LoadFromConfig found a key

    // Reads the deployment settings once at boot (after Config::Load). A missing key leaves the key unset;
    // a key that is not exactly 16 characters fails with a message naming the setting (never its value).
    static bool LoadFromConfig(std::string* error = nullptr);
    static void ResetForTests();  // switches, key and caches back to their initial state

    // Clears DebugMode on the phone platforms and on the Windows player. Left to the scripts.
    static void Init();

    static std::string DataPath();      // the writable content root; recomputed on every call
    static std::string LuaAssetsDir();  // cached at first call; follows DebugMode of that moment only
    static std::string AppDataPath();
    static std::string FrameworkRoot();
    // Cached, but an empty result (unknown platform) is computed again on the next call.
    static std::string StreamingAssetsTargetPath();
    static std::string GetStreamingAssetsTargetPathByPlatform(PlatformKind platform);
    static std::string WebUrl();  // cached path segment; empty (and computed again) on an unknown platform
    static std::string OsDir();   // the content tree's platform folder: "Android" everywhere
    static std::string AppContentPath();
};

}  // namespace velora
