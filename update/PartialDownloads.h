// Which manifest MD5 a partly downloaded file belongs to. The downloader records it before the first
// byte of a large file is written, so the manifest reader can tell a prefix of the current version
// (kept, and continued with a range request) from a stale copy (deleted). Records are small files below
// AppConfig::DataPath() + ".partial/", one per file name holding the MD5, so a cache reset or a
// first-run extraction, which wipe the data folder, drop them together with the partial files. A
// leftover record is harmless: a file whose recorded MD5 matches is current whatever its owner says.
// Any thread.
#pragma once

#include <optional>
#include <string>

namespace velora {

class PartialDownloads {
public:
    // False (and a logged warning) when the record cannot be written or the name is not a plain file
    // name. Never writes through a link planted in the record folder.
    static bool Record(const std::string& fileName, const std::string& md5);
    // The manifest MD5 the partial file of that name belongs to, or nullopt when none is recorded.
    static std::optional<std::string> Owner(const std::string& fileName);
    static void Clear(const std::string& fileName);
};

}  // namespace velora
