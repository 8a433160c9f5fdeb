// What the host asks of the device it runs on: the phone's native layer (account SDK, analytics,
// clipboard, sharing, keyboard metrics, memory and disk, vibration, launcher icon, picture cropping),
// or the desktop's nearest equivalents. One implementation per platform; scripts see only the facade.
//
// String arguments go to the native layer unchanged: their formats are fixed between the scripts and
// the native layer, and the host never parses them. Answers that come later (login results, cropped
// pictures, notices) arrive as messages at DeviceInteract, not through this interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velora {

class IDevice {
public:
    virtual ~IDevice() = default;

    virtual std::int32_t SDKGetPlatformType() = 0;
    virtual std::string SDKGetVersionName() = 0;
    virtual void SDKInit(const std::string& otherParams) = 0;
    virtual void SDKLogin(const std::string& otherParams) = 0;
    virtual void SDKLogout(const std::string& otherParams) = 0;
    virtual void SDKEnterGame(const std::string& otherParams) = 0;
    virtual void SDKCreateRole(const std::string& otherParams) = 0;
    virtual void SDKSwitchAccount(const std::string& otherParams) = 0;
    virtual void SDKExitGame(const std::string& otherParams) = 0;
    virtual void SDKLevelUp(const std::string& otherParams) = 0;
    virtual void SDKCustomFunction(std::int32_t type, const std::string& otherParams) = 0;
    virtual void SDKCopyToClipboard(const std::string& text) = 0;
    virtual std::string SDKGetMacAddress() = 0;
    // The bytes of the named configuration file; nothing when there are none.
    virtual std::optional<std::vector<std::uint8_t>> SDKReadConfig(const std::string& filepath) = 0;
    virtual std::int32_t SDKGetBoardHeight() = 0;
    virtual bool SDKGetBoardActive() = 0;
    virtual void SDKAFSignUp(const std::string& uid) = 0;
    virtual void SDKFSignUp(const std::string& uid) = 0;
    virtual void SDKGameRecord(const std::string& eventName, const std::string& jsonstr) = 0;
    virtual bool SDKAndroidSymLow() = 0;
    virtual std::string SDKGetNotch() = 0;
    virtual void SDKShareText(const std::string& info) = 0;
    virtual std::int64_t GetAvailMemory() = 0;
    virtual std::int64_t GetTotalMemory() = 0;
    virtual std::string GetCPUABI() = 0;
    virtual std::string GetStartUpNoticeInfo() = 0;
    virtual bool isNotificationEnable() = 0;
    virtual void CloseSplashView() = 0;
    virtual bool isGoogleApiEnable() = 0;
    virtual std::int64_t GetFreeDiskSpace() = 0;
    virtual void TextureCut(const std::string& type) = 0;
    virtual void ShortVibrate(std::int64_t milliseconds) = 0;
    virtual void SetAPPIcon(const std::string& name) = 0;
    virtual std::int32_t GetOSVersion() = 0;
};

}  // namespace velora
