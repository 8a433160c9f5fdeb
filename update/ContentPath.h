// Checks for names and paths that arrive with downloaded content (manifest lines, catalogue names, the
// atlas map) before any of them reaches the file system. Purely lexical: content never creates links in
// the data folder, so a path that names no ".." component and is not absolute stays below its folder.
#pragma once

#include <string_view>

namespace velora {

class ContentPath {
public:
    // Each returns the reason the text is refused, or an empty view when it is acceptable.

    // A plain file name: not empty, no "/", no NUL, not "." or "..".
    static std::string_view CheckFileName(std::string_view name);
    // A path relative to a folder: no NUL, no leading "/", no ".." component. May be empty.
    static std::string_view CheckRelativePath(std::string_view path);
    // A manifest path: one leading "/" (optional), then a relative path whose last part is a file name.
    static std::string_view CheckManifestPath(std::string_view path);
};

}  // namespace velora
