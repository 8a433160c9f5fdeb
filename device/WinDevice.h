// The desktop development environment's device: no native SDK layer, so every operation does the
// nearest desktop equivalent or gives a fixed answer, and the scripts run unchanged.
#pragma once

#include "device/IDevice.h"

namespace velora {

class WinDevice final : public IDevice {
public:
    std::int32_t SDKGetPlatformType() override { return 1; }
    std::string SDKGetVersionName() override { return {}; }
    void SDKInit(const std::string&) override {}
    void SDKLogin(const std::string&) override {}
    void SDKLogout(const std::string&) override {}
    void SDKEnterGame(const std::string&) override {}
    void SDKCreateRole(const std::string&) override {}
    void SDKSwitchAccount(const std::string&) override {}
    void SDKExitGame(const std::string&) override {}
    void SDKLevelUp(const std::string&) override {}
    void SDKCustomFunction(std::int32_t, const std::string&) override {}
    void SDKCopyToClipboard(const std::string& text) override;
    std::string SDKGetMacAddress() override;
    // The file's bytes through the safe reader: nothing for an empty path or a missing file.
    std::optional<std::vector<std::uint8_t>> SDKReadConfig(const std::string& filepath) override;
    std::int32_t SDKGetBoardHeight() override { return 0; }
    bool SDKGetBoardActive() override { return true; }
    void SDKAFSignUp(const std::string&) override {}
    void SDKFSignUp(const std::string&) override {}
    void SDKGameRecord(const std::string&, const std::string&) override {}
    bool SDKAndroidSymLow() override { return false; }
    std::string SDKGetNotch() override { return {}; }
    void SDKShareText(const std::string&) override {}
    std::int64_t GetAvailMemory() override { return 4000; }
    std::int64_t GetTotalMemory() override { return 4000; }
    std::string GetCPUABI() override { return {}; }
    std::string GetStartUpNoticeInfo() override { return {}; }
    bool isNotificationEnable() override { return false; }
    void CloseSplashView() override {}
    bool isGoogleApiEnable() override { return false; }
    std::int64_t GetFreeDiskSpace() override { return 0; }
    void TextureCut(const std::string&) override {}
    void ShortVibrate(std::int64_t) override {}
    void SetAPPIcon(const std::string&) override {}
    std::int32_t GetOSVersion() override { return 10; }
};

}  // namespace velora
