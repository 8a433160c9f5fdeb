#include "device/MobileDevice_Android.h"

#include "util/TextEncoding.h"

namespace velora {

MobileDevice_Android::MobileDevice_Android()
    : javaClass(NativeBridge::FindClass(PlayerClass)),
      javaObject(NativeBridge::GetStaticObject(javaClass, "currentActivity")),
      vibrator(NativeBridge::Call<NativeObject>(javaObject, "getSystemService", {std::string("vibrator")})) {}

std::int32_t MobileDevice_Android::SDKGetPlatformType() {
    return NativeBridge::Call<std::int32_t>(javaObject, "SDK_GetPlatformType");
}
std::string MobileDevice_Android::SDKGetVersionName() {
    return NativeBridge::Call<std::string>(javaObject, "SDK_GetVersionName");
}
void MobileDevice_Android::SDKInit(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_Init", {otherParams});
}
void MobileDevice_Android::SDKLogin(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_Login", {otherParams});
}
void MobileDevice_Android::SDKLogout(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_Logout", {otherParams});
}
void MobileDevice_Android::SDKEnterGame(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_EnterGame", {otherParams});
}
void MobileDevice_Android::SDKCreateRole(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_CreateRole", {otherParams});
}
void MobileDevice_Android::SDKSwitchAccount(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_SwitchAccount", {otherParams});
}
void MobileDevice_Android::SDKExitGame(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_ExitGame", {otherParams});
}
void MobileDevice_Android::SDKLevelUp(const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_LevelUp", {otherParams});
}
void MobileDevice_Android::SDKCustomFunction(std::int32_t type, const std::string& otherParams) {
    NativeBridge::Call(javaObject, "SDK_CustomFunction", {type, otherParams});
}
void MobileDevice_Android::SDKCopyToClipboard(const std::string& text) {
    NativeBridge::Call(javaObject, "SDK_CopyToClipboard", {text});
}
std::string MobileDevice_Android::SDKGetMacAddress() {
    return NativeBridge::Call<std::string>(javaObject, "SDK_GetMacAddress");
}
std::optional<std::vector<std::uint8_t>> MobileDevice_Android::SDKReadConfig(const std::string& filepath) {
    return TextEncoding::Encode(NativeBridge::Call<std::string>(javaObject, "ReadConfig", {filepath}), "utf-8");
}
std::int32_t MobileDevice_Android::SDKGetBoardHeight() {
    return NativeBridge::Call<std::int32_t>(javaObject, "SDK_GetBoardHeight");
}
bool MobileDevice_Android::SDKGetBoardActive() { return NativeBridge::Call<bool>(javaObject, "SDK_GetBoardActive"); }
void MobileDevice_Android::SDKAFSignUp(const std::string& uid) {
    NativeBridge::Call(javaObject, "AppFlyerSignUp", {uid});
}
void MobileDevice_Android::SDKFSignUp(const std::string& uid) {
    NativeBridge::Call(javaObject, "FireBaseSignUp", {uid});
}
void MobileDevice_Android::SDKGameRecord(const std::string& eventName, const std::string& jsonstr) {
    NativeBridge::Call(javaObject, "FireBaseGameEvent", {eventName, jsonstr});
}
bool MobileDevice_Android::SDKAndroidSymLow() { return NativeBridge::Call<bool>(javaObject, "SDKAndroidSymLow"); }
std::string MobileDevice_Android::SDKGetNotch() { return NativeBridge::Call<std::string>(javaObject, "SDKGetNotch"); }
void MobileDevice_Android::SDKShareText(const std::string& info) {
    NativeBridge::Call(javaObject, "SDK_NativeShare", {info});
}
std::int64_t MobileDevice_Android::GetAvailMemory() {
    return NativeBridge::Call<std::int64_t>(javaObject, "getAvailMemory");
}
std::int64_t MobileDevice_Android::GetTotalMemory() {
    return NativeBridge::Call<std::int64_t>(javaObject, "getTotalMemory");
}
std::string MobileDevice_Android::GetCPUABI() { return NativeBridge::Call<std::string>(javaObject, "GetCPUABI"); }
std::string MobileDevice_Android::GetStartUpNoticeInfo() {
    return NativeBridge::Call<std::string>(javaObject, "GetStartUpNoticeInfo");
}
bool MobileDevice_Android::isNotificationEnable() {
    return NativeBridge::Call<bool>(javaObject, "isNotificationEnable");
}
void MobileDevice_Android::CloseSplashView() { NativeBridge::Call(javaObject, "CloseSplashView"); }
bool MobileDevice_Android::isGoogleApiEnable() { return NativeBridge::Call<bool>(javaObject, "isGoogleApiEnable"); }
std::int64_t MobileDevice_Android::GetFreeDiskSpace() {
    return NativeBridge::Call<std::int64_t>(javaObject, "GetFreeDiskSpace");
}
void MobileDevice_Android::TextureCut(const std::string& type) {
    NativeBridge::Call(javaObject, "TextureCut", {type});
}
void MobileDevice_Android::ShortVibrate(std::int64_t milliseconds) {
    NativeBridge::Call(vibrator, "vibrate", {milliseconds});
}
void MobileDevice_Android::SetAPPIcon(const std::string& name) {
    NativeBridge::Call(javaObject, "SetAPPIcon", {name});
}
std::int32_t MobileDevice_Android::GetOSVersion() { return NativeBridge::Call<std::int32_t>(javaObject, "GetOSVersion"); }

}  // namespace velora
