/*
 * Turns the path rules into yes-or-no answers for the asset code. Each check passes a failing
 * value and its reason to one shared helper, which logs the warning and returns false, so a check
 * can end in a single expression.
 */
#include "assets/AssetChecks.h"

#include "engine/Log.h"
#include "update/ContentPath.h"

namespace velora::assetcheck {

namespace {
bool Refuse(std::string_view op, std::string_view what, std::string_view value, std::string_view why) {
    Log::Warning(std::string(op) + ": refused " + std::string(what) + " \"" + std::string(value) + "\": " +
                 std::string(why));
    return false;
}
}  // namespace

bool AssetPath(std::string_view op, std::string_view path) {
    const std::string_view why = ContentPath::CheckRelativePath(path);
    return why.empty() || Refuse(op, "asset path", path, why);
}

bool BundleName(std::string_view op, std::string_view name) {
    if (name.empty()) return true;
    const std::string_view why = ContentPath::CheckFileName(name);
    return why.empty() || Refuse(op, "bundle name", name, why);
}

bool BundleFile(std::string_view op, std::string_view url) {
    if (url.find('\0') != std::string_view::npos) return Refuse(op, "bundle file", url, "NUL character in the path");
    std::size_t start = 0;
    // Only whole parts between slashes count: "a/../c" is refused when start is 2, while "a..b/c"
    // passes.
    while (start <= url.size()) {
        std::size_t end = url.find('/', start);
        if (end == std::string_view::npos) end = url.size();
        if (url.substr(start, end - start) == "..") return Refuse(op, "bundle file", url, "\"..\" in the path");
        start = end + 1;
    }
    return true;
}

}  // namespace velora::assetcheck
