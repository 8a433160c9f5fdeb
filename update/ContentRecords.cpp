#include "update/ContentRecords.h"

#include "engine/Settings.h"

namespace velora {

std::string ContentRecords::FileMd5(const std::string& fileName) { return Settings::GetString(fileName); }

void ContentRecords::SetFileMd5(const std::string& fileName, const std::string& md5) {
    Settings::SetString(fileName, md5);
}

void ContentRecords::DeleteFileMd5(const std::string& fileName) { Settings::DeleteKey(fileName); }

}  // namespace velora
