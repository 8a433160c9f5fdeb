// The facade (one device, chosen once by platform; what it adds to forwarding), the desktop device's
// answers and the desktop file dialogs as the Linux build answers them.
#include <filesystem>
#include <fstream>

#include "device/DllOpenFileDialog.h"
#include "device/MobileDevice_Android.h"
#include "device/WinDevice.h"
#include "device_fixture.h"
#include "engine/SystemInfo.h"

namespace velora::test {
namespace {

using DeviceUtilTest = DeviceTest;

TEST_F(DeviceUtilTest, TheImplementationIsChosenOnceByPlatform) {
    const std::pair<PlatformKind, bool> cases[] = {{PlatformKind::WindowsEditor, true},
                                                   {PlatformKind::AndroidPlayer, false},
                                                   {PlatformKind::WindowsPlayer, false},
                                                   {PlatformKind::Other, false}};
    for (const auto& [platform, desktop] : cases) {
        DeviceUtil::ResetForTests();
        Application::SetPlatform(platform);
        DeviceUtil& first = DeviceUtil::Instance();
        IDevice* device = DeviceUtil::Device();
        EXPECT_EQ(dynamic_cast<WinDevice*>(device) != nullptr, desktop) << Application::PlatformName(platform);
        EXPECT_EQ(dynamic_cast<MobileDevice_Android*>(device) != nullptr, !desktop);
        // Never revised, even when the platform changes later.
        Application::SetPlatform(desktop ? PlatformKind::AndroidPlayer : PlatformKind::WindowsEditor);
        EXPECT_EQ(&DeviceUtil::Instance(), &first);
        EXPECT_EQ(DeviceUtil::Device(), device);
    }
    // One phone device means one lookup of the vibrator service.
    int lookups = 0;
    for (const NativeCall& c : NativeBridge::Calls()) lookups += c.method == "getSystemService";
    EXPECT_EQ(lookups, 3);
}

TEST_F(DeviceUtilTest, TheMacAddressIsTheEnginesDeviceIdentifierOnEveryPlatform) {
    for (PlatformKind platform : {PlatformKind::AndroidPlayer, PlatformKind::WindowsEditor}) {
        DeviceUtil::ResetForTests();
        Application::SetPlatform(platform);
        NativeBridge::ClearCalls();
        const std::string id = DeviceUtil::Instance().SDKGetMacAddress();
        EXPECT_EQ(id, SystemInfo::DeviceUniqueIdentifier());
        EXPECT_EQ(id.size(), 32u);
        for (const NativeCall& c : NativeBridge::Calls()) EXPECT_NE(c.method, "SDK_GetMacAddress");
    }
}

TEST_F(DeviceUtilTest, EnterGameAndCreateRoleAreLoggedBeforeTheDeviceIsCalled) {
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    NativeBridge::SetAnswer("SDK_EnterGame", {.raise = std::string("down")});
    NativeBridge::SetAnswer("SDK_CreateRole", {.raise = std::string("down")});
    EXPECT_THROW(DeviceUtil::Instance().SDKEnterGame("abc"), NativeError);
    EXPECT_THROW(DeviceUtil::Instance().SDKCreateRole("{\"role\":1}"), NativeError);
    ASSERT_EQ(log.Lines().size(), 4u);
    EXPECT_EQ(log.Lines()[0], "SDKEnterGame abc");
    EXPECT_EQ(log.Lines()[2], "SDKCreateRole {\"role\":1}");
}

TEST_F(DeviceUtilTest, OperationsForwardWithTheirArguments) {
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    DeviceUtil& d = DeviceUtil::Instance();
    NativeBridge::ClearCalls();
    d.SDKCustomFunction(3, "a");
    d.ShortVibrate(40);
    d.CloseSplashView();
    const auto calls = NativeBridge::Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "SDK_CustomFunction");
    EXPECT_EQ(std::get<std::int32_t>(calls[0].args.at(0)), 3);
    EXPECT_EQ(std::get<std::string>(calls[0].args.at(1)), "a");
    EXPECT_EQ(calls[1].target, "vibrator");
    EXPECT_EQ(std::get<std::int64_t>(calls[1].args.at(0)), 40);
    EXPECT_EQ(calls[2].method, "CloseSplashView");
}

TEST_F(DeviceUtilTest, RegisterDelegateNeedsTheReceiverAndKeepsOnlyTheLastHandler) {
    EXPECT_THROW(DeviceUtil::Instance().RegisterDelegate([](std::int32_t, const std::string&) {}), std::logic_error);
    DeviceInteract& receiver = Receiver();
    std::vector<std::string> calls;
    DeviceUtil::Instance().RegisterDelegate([&](std::int32_t, const std::string& t) { calls.push_back("first " + t); });
    DeviceUtil::Instance().RegisterDelegate([&](std::int32_t, const std::string& t) { calls.push_back("second " + t); });
    receiver.LoginSuccess("u");
    EXPECT_EQ(calls, std::vector<std::string>{"second u"});
}

TEST_F(DeviceUtilTest, TheDesktopDeviceGivesItsFixedAnswersAndTouchesNoNativeLayer) {
    WinDevice d;
    EXPECT_EQ(d.SDKGetPlatformType(), 1);
    EXPECT_EQ(d.SDKGetVersionName(), "");
    EXPECT_EQ(d.SDKGetNotch(), "");
    EXPECT_EQ(d.GetCPUABI(), "");
    EXPECT_EQ(d.GetStartUpNoticeInfo(), "");
    EXPECT_EQ(d.SDKGetBoardHeight(), 0);
    EXPECT_TRUE(d.SDKGetBoardActive());
    EXPECT_FALSE(d.SDKAndroidSymLow());
    EXPECT_FALSE(d.isNotificationEnable());
    EXPECT_FALSE(d.isGoogleApiEnable());
    EXPECT_EQ(d.GetAvailMemory(), 4000);
    EXPECT_EQ(d.GetTotalMemory(), 4000);
    EXPECT_EQ(d.GetFreeDiskSpace(), 0);
    EXPECT_EQ(d.GetOSVersion(), 10);
    EXPECT_EQ(d.SDKGetMacAddress(), SystemInfo::DeviceUniqueIdentifier());
    d.SDKLogin("x");
    d.SDKCustomFunction(1, "y");
    d.ShortVibrate(10);
    d.CloseSplashView();
    d.SDKCopyToClipboard("copied \xE2\x9C\x93");
    EXPECT_EQ(Clipboard::Text(), "copied \xE2\x9C\x93");
    EXPECT_TRUE(NativeBridge::Calls().empty());
}

TEST_F(DeviceUtilTest, TheDesktopReadsConfigFilesThroughTheSafeReader) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "velora-device-config.txt";
    std::ofstream(file, std::ios::binary) << "a=1\n\xE4\xB8\x96";
    WinDevice d;
    const auto bytes = d.SDKReadConfig(file.string());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "a=1\n\xE4\xB8\x96");
    EXPECT_FALSE(d.SDKReadConfig(""));
    EXPECT_FALSE(d.SDKReadConfig(file.string() + ".missing"));
    std::filesystem::remove(file);
}

// The desktop picture chooser's record, as it fills it.
OpenDialogFile PictureChooserRecord() {
    OpenDialogFile ofn;
    ofn.structSize = OpenDialogFile::NativeSize;
    ofn.filter = std::string("\xE5\x9B\xBE\xE7\x89\x87\xE6\x96\x87\xE4\xBB\xB6(*.jpg*.png)") + '\0' + "*.jpg;*.png";
    ofn.file = std::string(256, '\0');
    ofn.maxFile = 256;
    ofn.fileTitle = std::string(64, '\0');
    ofn.maxFileTitle = 64;
    ofn.initialDir = "C:\\app\\StreamingAssets";
    ofn.flags = 530440;
    ofn.title = "\xE7\xAA\x97\xE5\x8F\xA3\xE6\xA0\x87\xE9\xA2\x98";
    return ofn;
}

TEST_F(DeviceUtilTest, FileDialogsAnswerWithTheConfiguredPath) {
    NativeBridge::SetAnswer("GetSaveFileName", {.value = std::string("/home/u/Pictures/\xE7\x8C\xAB.cover.png")});
    OpenDialogFile ofn = PictureChooserRecord();
    ASSERT_TRUE(DllOpenFileDialog::GetSaveFileName(ofn));
    EXPECT_EQ(ofn.file, "/home/u/Pictures/\xE7\x8C\xAB.cover.png");
    EXPECT_EQ(ofn.fileTitle, "\xE7\x8C\xAB.cover.png");
    EXPECT_EQ(ofn.fileOffset, 17);     // UTF-16 units, as the dialog counts
    EXPECT_EQ(ofn.fileExtension, 25);  // after the last dot of the name
    const NativeCall call = NativeBridge::Calls().back();
    EXPECT_EQ(call.target, "Comdlg32.dll");
    EXPECT_EQ(std::get<std::string>(call.args.at(0)), ofn.title);
    EXPECT_EQ(std::get<std::string>(call.args.at(1)), "C:\\app\\StreamingAssets");
    EXPECT_EQ(std::get<std::int32_t>(call.args.at(4)), 530440);

    OpenDialogFile cancelled = PictureChooserRecord();
    EXPECT_FALSE(DllOpenFileDialog::GetOpenFileName(cancelled));  // the package's answer: cancelled
    EXPECT_EQ(cancelled.file, std::string(256, '\0'));

    NativeBridge::SetAnswer("GetOpenFileName", {.value = "/" + std::string(300, 'a') + ".png"});
    OpenDialogFile small = PictureChooserRecord();
    EXPECT_FALSE(DllOpenFileDialog::GetOpenFileName(small));
    EXPECT_TRUE(Logged("does not fit the file buffer of 256 characters"));
}

TEST_F(DeviceUtilTest, TheFolderDialogGivesAnItemWhosePathCanBeRead) {
    OpenDialogDir dir;
    dir.lpszTitle = "Choose";
    EXPECT_EQ(DllOpenFileDialog::SHBrowseForFolder(dir), 0);
    NativeBridge::SetAnswer("SHBrowseForFolder", {.value = std::string("/home/u/Stories/")});
    const std::intptr_t pidl = DllOpenFileDialog::SHBrowseForFolder(dir);
    ASSERT_NE(pidl, 0);
    EXPECT_EQ(dir.pszDisplayName, "Stories");
    std::string path;
    EXPECT_TRUE(DllOpenFileDialog::SHGetPathFromIDList(pidl, path));
    EXPECT_EQ(path, "/home/u/Stories/");
    EXPECT_FALSE(DllOpenFileDialog::SHGetPathFromIDList(0, path));
    EXPECT_FALSE(DllOpenFileDialog::SHGetPathFromIDList(pidl + 1000, path));
}

}  // namespace
}  // namespace velora::test
