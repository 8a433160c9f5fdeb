// The device as the scripts see it: one facade over the platform's implementation, chosen once when
// the facade is first reached (the desktop device inside the Windows editor, the phone's everywhere
// else) and kept for the whole process. Main loop only; no locks.
#pragma once

#include <memory>

#include "device/DeviceInteract.h"
#include "device/IDevice.h"

namespace velora {

class DeviceUtil final : public IDevice {
public:
    static DeviceUtil& Instance();

    // Hands the scripts' result handler to the callback receiver, replacing any earlier one. The
    // receiver must exist (the manager host attaches it at boot); throws std::logic_error otherwise.
    void RegisterDelegate(DeviceInteract::SDK_Delegate sdk_delegate);

    std::int32_t SDKGetPlatformType() override { return device->SDKGetPlatformType(); }
    std::string SDKGetVersionName() override { return device->SDKGetVersionName(); }
    void SDKInit(const std::string& otherParams) override { device->SDKInit(otherParams); }
    void SDKLogin(const std::string& otherParams) override { device->SDKLogin(otherParams); }
    void SDKLogout(const std::string& otherParams) override { device->SDKLogout(otherParams); }
    void SDKEnterGame(const std::string& otherParams) override;   // logs, then forwards
    void SDKCreateRole(const std::string& otherParams) override;  // logs, then forwards
    void SDKSwitchAccount(const std::string& otherParams) override { device->SDKSwitchAccount(otherParams); }
    void SDKExitGame(const std::string& otherParams) override { device->SDKExitGame(otherParams); }
    void SDKLevelUp(const std::string& otherParams) override { device->SDKLevelUp(otherParams); }
    void SDKCustomFunction(std::int32_t type, const std::string& otherParams) override {
        device->SDKCustomFunction(type, otherParams);
    }
    void SDKCopyToClipboard(const std::string& text) override { device->SDKCopyToClipboard(text); }
    // The engine's device identifier on every platform; the device is not asked.
    std::string SDKGetMacAddress() override;
    std::optional<std::vector<std::uint8_t>> SDKReadConfig(const std::string& filepath) override {
        return device->SDKReadConfig(filepath);
    }
    std::int32_t SDKGetBoardHeight() override { return device->SDKGetBoardHeight(); }
    bool SDKGetBoardActive() override { return device->SDKGetBoardActive(); }
    void SDKAFSignUp(const std::string& uid) override { device->SDKAFSignUp(uid); }
    void SDKFSignUp(const std::string& uid) override { device->SDKFSignUp(uid); }
    void SDKGameRecord(const std::string& eventName, const std::string& jsonstr) override {
        device->SDKGameRecord(eventName, jsonstr);
    }
    bool SDKAndroidSymLow() override { return device->SDKAndroidSymLow(); }
    std::string SDKGetNotch() override { return device->SDKGetNotch(); }
    void SDKShareText(const std::string& info) override { device->SDKShareText(info); }
    std::int64_t GetAvailMemory() override { return device->GetAvailMemory(); }
    std::int64_t GetTotalMemory() override { return device->GetTotalMemory(); }
    std::string GetCPUABI() override { return device->GetCPUABI(); }
    std::string GetStartUpNoticeInfo() override { return device->GetStartUpNoticeInfo(); }
    bool isNotificationEnable() override { return device->isNotificationEnable(); }
    // Forwarded, so that the phone's native splash view closes when the loading screen asks.
    void CloseSplashView() override { device->CloseSplashView(); }
    bool isGoogleApiEnable() override { return device->isGoogleApiEnable(); }
    std::int64_t GetFreeDiskSpace() override { return device->GetFreeDiskSpace(); }
    void TextureCut(const std::string& type) override { device->TextureCut(type); }
    void ShortVibrate(std::int64_t milliseconds) override { device->ShortVibrate(milliseconds); }
    void SetAPPIcon(const std::string& name) override { device->SetAPPIcon(name); }
    std::int32_t GetOSVersion() override { return device->GetOSVersion(); }

    // Tests: the implementation in use, and a way back to "not created yet".
    static IDevice* Device() { return device.get(); }
    static DeviceUtil* Existing() { return instance.get(); }
    static void ResetForTests();

private:
    DeviceUtil();

    static inline std::unique_ptr<DeviceUtil> instance;
    static inline std::unique_ptr<IDevice> device;
};

}  // namespace velora
