// The phone's device: every operation is one call, by method name, on the application's activity
// (vibration: on the activity's "vibrator" service). The call table is a fixed contract with the
// native layer; this class adds nothing to it. Nothing is guarded: a native error surfaces as an
// error of the operation that made the call.
#pragma once

#include "device/IDevice.h"
#include "engine/NativeBridge.h"

namespace velora {

class MobileDevice_Android final : public IDevice {
public:
    // The engine player's activity base class, which publishes the current activity.
    static constexpr const char* PlayerClass = "org.velora.engine.PlayerActivity";

    // Fetches the three handles once; every later call goes to the activity that was current then.
    MobileDevice_Android();

    NativeObject javaClass;
    NativeObject javaObject;
    NativeObject vibrator;

    std::int32_t SDKGetPlatformType() override;
    std::string SDKGetVersionName() override;
    void SDKInit(const std::string& otherParams) override;
    void SDKLogin(const std::string& otherParams) override;
    void SDKLogout(const std::string& otherParams) override;
    void SDKEnterGame(const std::string& otherParams) override;
    void SDKCreateRole(const std::string& otherParams) override;
    void SDKSwitchAccount(const std::string& otherParams) override;
    void SDKExitGame(const std::string& otherParams) override;
    void SDKLevelUp(const std::string& otherParams) override;
    void SDKCustomFunction(std::int32_t type, const std::string& otherParams) override;
    void SDKCopyToClipboard(const std::string& text) override;
    std::string SDKGetMacAddress() override;
    // The native layer answers with text; the result is that text's UTF-8 bytes.
    std::optional<std::vector<std::uint8_t>> SDKReadConfig(const std::string& filepath) override;
    std::int32_t SDKGetBoardHeight() override;
    bool SDKGetBoardActive() override;
    void SDKAFSignUp(const std::string& uid) override;
    void SDKFSignUp(const std::string& uid) override;
    void SDKGameRecord(const std::string& eventName, const std::string& jsonstr) override;
    bool SDKAndroidSymLow() override;
    std::string SDKGetNotch() override;
    void SDKShareText(const std::string& info) override;
    std::int64_t GetAvailMemory() override;
    std::int64_t GetTotalMemory() override;
    std::string GetCPUABI() override;
    std::string GetStartUpNoticeInfo() override;
    bool isNotificationEnable() override;
    void CloseSplashView() override;
    bool isGoogleApiEnable() override;
    std::int64_t GetFreeDiskSpace() override;
    void TextureCut(const std::string& type) override;
    void ShortVibrate(std::int64_t milliseconds) override;
    void SetAPPIcon(const std::string& name) override;
    std::int32_t GetOSVersion() override;
};

}  // namespace velora
