// Helpers for the scripts and the asset registry: file listing by extension, bundle-name and URL
// helpers, hashing that fails softly (logs and gives ""), and random numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

class SceneObject;

class GameHelpUtil {
public:
    // Every file below `folder` whose extension, lower-cased, is one of `extensions` (given without
    // the dot, any case). Paths come back lower-cased (ASCII letters) with '/' separators, in the
    // same order as Util::GetFileNamesInFolder. A listing failure logs "GetAllExtFile Exception:"
    // plus the error and returns what was collected until then.
    static std::vector<std::string> GetAllExtFile(const std::string& folder, std::span<const std::string> extensions);

    // Digests as 32 lower-case hex digits; "" (and an information log line) on failure.
    static std::string GetMD5HashFromFile(const std::string& fileName);
    static std::string GetMD5HashFromString(std::string_view strvalue);
    // UTF-8 text of the bytes without a leading byte-order mark; invalid sequences become U+FFFD.
    static std::string BundleBytes2String(std::span<const std::uint8_t> bytes);

    static std::optional<std::string> Path2BundleName(std::string_view path);
    static bool IsWebUrl(std::string_view path);
    static std::string ConvertWWWUrl(std::string_view url) { return std::string(url); }
    static std::string RemoveCloneStr(std::string_view s);

    static std::int32_t GetRandom();   // ordinary generator seeded from the clock
    static std::int32_t GetRandom2();  // the system's cryptographic source; throws std::system_error
    static std::string ConvertHex(std::int32_t value);  // "0X" + upper-case hex, 32-bit two's complement

    // Module entry for the scripts, forwarded to the module manager (which lives above this library and
    // hands its two operations in at start-up).
    static void LoadSomeModule(std::int32_t moudleID);
    static void BackToLobby();
    static void SetModuleOperations(std::function<void(std::int32_t)> loadIntoMoudle, std::function<void()> backToLobby);

    // Makes the child a child of the parent, keeping its world placement; with initPosition its local
    // position becomes (0, 0, 0). Nothing happens unless both exist.
    static void SetParent(SceneObject* childObj, SceneObject* parentObj, bool initPosition);
};

}  // namespace velora
