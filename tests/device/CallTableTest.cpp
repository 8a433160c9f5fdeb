// The phone device's contract with the native layer: every operation is one call of the right method,
// on the right target, with arguments of the right native types, and its answer comes back unchanged.
#include <functional>
#include <variant>
#include <vector>

#include "device/MobileDevice_Android.h"
#include "device_fixture.h"

namespace velora::test {
namespace {

struct Row {
    const char* method;
    const char* target;
    std::vector<NativeArg> args;
    NativeType result;
    std::function<void(MobileDevice_Android&)> call;
};

const std::string kActivity = "currentActivity";
const std::string s = "p{\"k\":1}";

std::vector<Row> CallTable() {
    using D = MobileDevice_Android;
    return {
        {"SDK_GetPlatformType", "currentActivity", {}, NativeType::Int, [](D& d) { d.SDKGetPlatformType(); }},
        {"SDK_GetVersionName", "currentActivity", {}, NativeType::String, [](D& d) { d.SDKGetVersionName(); }},
        {"SDK_Init", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKInit(s); }},
        {"SDK_Login", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKLogin(s); }},
        {"SDK_Logout", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKLogout(s); }},
        {"SDK_EnterGame", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKEnterGame(s); }},
        {"SDK_CreateRole", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKCreateRole(s); }},
        {"SDK_SwitchAccount", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKSwitchAccount(s); }},
        {"SDK_ExitGame", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKExitGame(s); }},
        {"SDK_LevelUp", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKLevelUp(s); }},
        {"SDK_CustomFunction", "currentActivity", {std::int32_t{3}, std::string("a")}, NativeType::Void,
         [](D& d) { d.SDKCustomFunction(3, "a"); }},
        {"SDK_CopyToClipboard", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKCopyToClipboard(s); }},
        {"SDK_GetMacAddress", "currentActivity", {}, NativeType::String, [](D& d) { d.SDKGetMacAddress(); }},
        {"ReadConfig", "currentActivity", {std::string("cfg/a.json")}, NativeType::String,
         [](D& d) { d.SDKReadConfig("cfg/a.json"); }},
        {"SDK_GetBoardHeight", "currentActivity", {}, NativeType::Int, [](D& d) { d.SDKGetBoardHeight(); }},
        {"SDK_GetBoardActive", "currentActivity", {}, NativeType::Boolean, [](D& d) { d.SDKGetBoardActive(); }},
        {"AppFlyerSignUp", "currentActivity", {std::string("u1")}, NativeType::Void, [](D& d) { d.SDKAFSignUp("u1"); }},
        {"FireBaseSignUp", "currentActivity", {std::string("u1")}, NativeType::Void, [](D& d) { d.SDKFSignUp("u1"); }},
        {"FireBaseGameEvent", "currentActivity", {std::string("read"), std::string("{\"id\":5}")}, NativeType::Void,
         [](D& d) { d.SDKGameRecord("read", "{\"id\":5}"); }},
        {"SDKAndroidSymLow", "currentActivity", {}, NativeType::Boolean, [](D& d) { d.SDKAndroidSymLow(); }},
        {"SDKGetNotch", "currentActivity", {}, NativeType::String, [](D& d) { d.SDKGetNotch(); }},
        {"SDK_NativeShare", "currentActivity", {s}, NativeType::Void, [](D& d) { d.SDKShareText(s); }},
        {"getAvailMemory", "currentActivity", {}, NativeType::Long, [](D& d) { d.GetAvailMemory(); }},
        {"getTotalMemory", "currentActivity", {}, NativeType::Long, [](D& d) { d.GetTotalMemory(); }},
        {"GetCPUABI", "currentActivity", {}, NativeType::String, [](D& d) { d.GetCPUABI(); }},
        {"GetStartUpNoticeInfo", "currentActivity", {}, NativeType::String, [](D& d) { d.GetStartUpNoticeInfo(); }},
        {"isNotificationEnable", "currentActivity", {}, NativeType::Boolean, [](D& d) { d.isNotificationEnable(); }},
        {"CloseSplashView", "currentActivity", {}, NativeType::Void, [](D& d) { d.CloseSplashView(); }},
        {"isGoogleApiEnable", "currentActivity", {}, NativeType::Boolean, [](D& d) { d.isGoogleApiEnable(); }},
        {"GetFreeDiskSpace", "currentActivity", {}, NativeType::Long, [](D& d) { d.GetFreeDiskSpace(); }},
        {"TextureCut", "currentActivity", {std::string("avatar")}, NativeType::Void, [](D& d) { d.TextureCut("avatar"); }},
        {"vibrate", "vibrator", {std::int64_t{40}}, NativeType::Void, [](D& d) { d.ShortVibrate(40); }},
        {"SetAPPIcon", "currentActivity", {std::string("winter")}, NativeType::Void, [](D& d) { d.SetAPPIcon("winter"); }},
        {"GetOSVersion", "currentActivity", {}, NativeType::Int, [](D& d) { d.GetOSVersion(); }},
    };
}

std::string Describe(const std::vector<NativeArg>& args) {
    std::string out;
    for (const NativeArg& a : args) {
        out += NativeTypeName(TypeOf(a));
        out += "=";
        std::visit([&](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>) out += v;
            else out += std::to_string(v);
        }, a);
        out += " ";
    }
    return out;
}

using CallTableTest = DeviceTest;

TEST_F(CallTableTest, ConstructionFetchesTheActivityAndItsVibratorService) {
    MobileDevice_Android device;
    EXPECT_EQ(device.javaClass.Name(), std::string("class ") + MobileDevice_Android::PlayerClass);
    EXPECT_EQ(device.javaObject.Name(), kActivity);
    EXPECT_EQ(device.vibrator.Name(), "vibrator");
    const std::vector<NativeCall> calls = NativeBridge::Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, kActivity);
    EXPECT_EQ(calls[0].method, "getSystemService");
    EXPECT_EQ(Describe(calls[0].args), "string=vibrator ");
    EXPECT_EQ(calls[0].result, NativeType::Object);
}

TEST_F(CallTableTest, EveryOperationMakesOneCallOfItsMethodWithTypedArguments) {
    MobileDevice_Android device;
    for (const Row& row : CallTable()) {
        NativeBridge::ClearCalls();
        row.call(device);
        const std::vector<NativeCall> calls = NativeBridge::Calls();
        ASSERT_EQ(calls.size(), 1u) << row.method;
        EXPECT_EQ(calls[0].method, row.method);
        EXPECT_EQ(calls[0].target, row.target) << row.method;
        EXPECT_EQ(Describe(calls[0].args), Describe(row.args)) << row.method;
        EXPECT_EQ(calls[0].result, row.result) << row.method;
    }
    EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
}

TEST_F(CallTableTest, AnswersComeBackAsReceived) {
    NativeBridge::LoadAnswersText(R"({"SDK_GetPlatformType": -7, "SDK_GetVersionName": "3.1.4",
        "SDK_GetBoardHeight": 812, "SDK_GetBoardActive": true, "SDKAndroidSymLow": true,
        "SDKGetNotch": "{\"top\":88}", "getAvailMemory": 6000000000, "getTotalMemory": 8000000000,
        "GetCPUABI": "x86_64", "GetStartUpNoticeInfo": "n=1", "isNotificationEnable": false,
        "isGoogleApiEnable": false, "GetFreeDiskSpace": -1, "GetOSVersion": 34,
        "SDK_GetMacAddress": "aa:bb"})", nullptr);
    MobileDevice_Android d;
    EXPECT_EQ(d.SDKGetPlatformType(), -7);
    EXPECT_EQ(d.SDKGetVersionName(), "3.1.4");
    EXPECT_EQ(d.SDKGetBoardHeight(), 812);
    EXPECT_TRUE(d.SDKGetBoardActive());
    EXPECT_TRUE(d.SDKAndroidSymLow());
    EXPECT_EQ(d.SDKGetNotch(), "{\"top\":88}");
    EXPECT_EQ(d.GetAvailMemory(), 6000000000);  // past 32 bits: a native long
    EXPECT_EQ(d.GetTotalMemory(), 8000000000);
    EXPECT_EQ(d.GetCPUABI(), "x86_64");
    EXPECT_EQ(d.GetStartUpNoticeInfo(), "n=1");
    EXPECT_FALSE(d.isNotificationEnable());
    EXPECT_FALSE(d.isGoogleApiEnable());
    EXPECT_EQ(d.GetFreeDiskSpace(), -1);
    EXPECT_EQ(d.GetOSVersion(), 34);
    EXPECT_EQ(d.SDKGetMacAddress(), "aa:bb");
}

TEST_F(CallTableTest, ReadConfigGivesTheUtf8BytesOfTheNativeText) {
    NativeBridge::SetAnswer("ReadConfig", {.value = std::string("k=\xC3\xA9t\xC3\xA9 \xE4\xB8\x96\xF0\x9F\x8C\x99")});
    MobileDevice_Android d;
    const auto bytes = d.SDKReadConfig("a.cfg");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{'k', '=', 0xC3, 0xA9, 't', 0xC3, 0xA9, ' ', 0xE4, 0xB8, 0x96, 0xF0,
                                                 0x9F, 0x8C, 0x99}));
}

TEST_F(CallTableTest, ANativeFailureSurfacesFromTheOperationAndChangesNothing) {
    NativeBridge::SetAnswer("SDK_Login", {.raise = std::string("account service down")});
    MobileDevice_Android d;
    EXPECT_THROW(d.SDKLogin("x"), NativeError);
    EXPECT_TRUE(Logged("\"SDK_Login\" on currentActivity raised: account service down"));
    EXPECT_EQ(NativeBridge::PendingMessageCount(), 0u);
    d.SDKLogout("y");  // the device goes on working
    EXPECT_EQ(NativeBridge::Calls().back().method, "SDK_Logout");
}

}  // namespace
}  // namespace velora::test
