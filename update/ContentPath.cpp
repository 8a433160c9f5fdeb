#include "update/ContentPath.h"

#include "shell/AppConfig.h"

namespace velora {

std::string_view ContentPath::CheckFileName(std::string_view name) {
    if (name.empty()) return "empty file name";
    if (name.find('\0') != std::string_view::npos) return "NUL character in the name";
    if (name.find('/') != std::string_view::npos) return "the name holds a \"/\"";
    if (name == "." || name == "..") return "the name is \".\" or \"..\"";
    return {};
}

std::string_view ContentPath::CheckRelativePath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "NUL character in the path";
    if (!path.empty() && path.front() == '/') return "absolute path";
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return "\"..\" in the path";
        start = end + 1;
    }
    return {};
}

std::string_view ContentPath::CheckManifestPath(std::string_view path) {
    std::string_view rest = path;
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (std::string_view why = CheckRelativePath(rest); !why.empty()) return why;
    std::size_t slash = rest.rfind('/');
    return CheckFileName(slash == std::string_view::npos ? rest : rest.substr(slash + 1));
}

std::string ContentPath::LocalFolder() { return AppConfig::DataPath() + AppConfig::OsDir() + "/"; }

std::string ContentPath::LocalCopy(std::string_view fileName) { return LocalFolder() + std::string(fileName); }

}  // namespace velora
