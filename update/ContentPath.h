// Checks for names and paths that arrive with downloaded content (manifest lines, catalogue names, the
// atlas map) before any of them reaches the file system, and where the local copy of a manifest entry
// lives. The checks are lexical: a path that names no ".." component and is not absolute stays below its
// folder. (Links planted in the data folder are the file writer's concern, see PartialFile.h.)
#pragma once

#include <string>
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

    // The local copy of every manifest entry is AppConfig::DataPath() + OsDir + "/" + its file name,
    // wherever its manifest path lies: that is where the downloader writes it and where the bundle
    // registry and the script loader look for it, and file names are unique in a manifest. The manifest
    // reader and the downloader both ask here, so they can never disagree about an entry.
    static std::string LocalFolder();  // ends with "/"
    static std::string LocalCopy(std::string_view fileName);
};

}  // namespace velora
