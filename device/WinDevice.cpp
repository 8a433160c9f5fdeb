#include "device/WinDevice.h"

#include "engine/SystemInfo.h"
#include "util/Util.h"

namespace velora {

void WinDevice::SDKCopyToClipboard(const std::string& text) { Clipboard::SetText(text); }

std::string WinDevice::SDKGetMacAddress() { return SystemInfo::DeviceUniqueIdentifier(); }

std::optional<std::vector<std::uint8_t>> WinDevice::SDKReadConfig(const std::string& filepath) {
    return Util::GetFileBytes(filepath);
}

}  // namespace velora
