// The version record ("version.json"): the content version the server announces, the network version
// and the cache generation. The host only reads and exposes these values; it never compares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velora {

struct VersionRecord {
    std::optional<std::string> resVersion;  // "resVersion" ("A.B.C"), when present
    std::optional<std::string> netVersion;  // text form of "netVersion", when present
    std::string clearCache;                 // text form of "clearCache"; empty when absent

    // Every key is optional; null counts as absent. The text form of a string is its content, of any
    // other value its compact JSON text. Text that is not a JSON object, or a "resVersion" that is not a
    // string, gives nullopt and the reason in `error`.
    static std::optional<VersionRecord> Parse(std::string_view json, std::string* error = nullptr);
    // "A.B.C" split at "." (application version, then the two hot-fix numbers); parts that are missing
    // are simply not there, so the caller keeps its defaults for them.
    static std::vector<std::string> SplitVersion(std::string_view resVersion);
};

}  // namespace velora
