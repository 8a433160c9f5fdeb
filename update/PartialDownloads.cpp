/*
 * Keeps each record as a file whose whole content is the MD5 text, named like the download it
 * belongs to, and reads and writes it through PartialFile. All three methods check the name before
 * building a path, because RecordPath joins it to the folder as it stands.
 */
#include "update/PartialDownloads.h"

#include <unistd.h>

#include "engine/Log.h"
#include "shell/AppConfig.h"
#include "update/ContentPath.h"
#include "update/PartialFile.h"

namespace velora {
namespace {

constexpr const char* kFolder = ".partial/";

std::string RecordPath(const std::string& fileName) { return AppConfig::DataPath() + kFolder + fileName; }

}  // namespace

bool PartialDownloads::Record(const std::string& fileName, const std::string& md5) {
    if (std::string_view why = ContentPath::CheckFileName(fileName); !why.empty()) {
        Log::Warning("partial download record refused (" + std::string(why) + ")");
        return false;
    }
    const std::string path = RecordPath(fileName);
    std::string error;
    PartialFile file;
    if (!file.Replace(path, error) || !file.Append(md5.data(), md5.size(), error)) {
        Log::Warning("cannot write the partial download record " + path + ": " + error);
        return false;
    }
    return true;
}

std::optional<std::string> PartialDownloads::Owner(const std::string& fileName) {
    if (!ContentPath::CheckFileName(fileName).empty()) return std::nullopt;
    PartialFile file;
    std::string error;
    // A link or folder in the record's place, or a failed open, counts as no owner; the error text
    // is dropped.
    if (file.OpenExisting(RecordPath(fileName), error) != PartialFile::Opened::Regular) return std::nullopt;
    return file.ReadAll();
}

void PartialDownloads::Clear(const std::string& fileName) {
    if (!ContentPath::CheckFileName(fileName).empty()) return;
    ::unlink(RecordPath(fileName).c_str());
}

}  // namespace velora
