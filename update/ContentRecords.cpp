#include "update/ContentRecords.h"

#include "engine/Settings.h"
#include "shell/GameConfig.h"

namespace velora {

bool ContentRecords::IsReservedName(const std::string& fileName) {
    // The last one is not ours: Util.FirstUnZipSuc keeps its flag in the same store.
    for (const char* key : {VersionJson, GameListJson, FilesTxt, SpriteAtlasTxt, ClearCache, ExtractFileVersion,
                            LoadingTip, "itor_FirstUnZipSuc"})
        if (fileName == key) return true;
    return fileName == GameConfig::ClientHotFixVersionKey;
}

std::string ContentRecords::FileMd5(const std::string& fileName) {
    return IsReservedName(fileName) ? std::string() : Settings::GetString(fileName);
}

void ContentRecords::SetFileMd5(const std::string& fileName, const std::string& md5) {
    if (!IsReservedName(fileName)) Settings::SetString(fileName, md5);
}

void ContentRecords::DeleteFileMd5(const std::string& fileName) {
    if (!IsReservedName(fileName)) Settings::DeleteKey(fileName);
}

}  // namespace velora
