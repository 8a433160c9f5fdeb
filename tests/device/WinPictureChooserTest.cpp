// The desktop picture chooser: the dialog record it fills, the file URL it builds, and a chosen
// picture file arriving as a texture through the web request manager.
#include <chrono>
#include <filesystem>

#include "device/WinPictureChooser.h"
#include "device_fixture.h"
#include "engine/Texture.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;

// Checks the chooser from its parts to the whole: the dialog record, the path-to-URL step, then
// ReadWinTexture, where the table's answer for GetSaveFileName stands in for the user's choice.
// The chosen path becomes a file URL, WebRequestManager loads it, and the callback gets the
// request during a later frame. The loading tests therefore need that component on an object and
// have to keep stepping frames.
const std::string kPicture = std::string(VELORA_SOURCE_DIR) + "/content/sample-min/res/lobby/texture/ui/bg.png";

class WinPictureChooserTest : public DeviceTest {
protected:
    // Frames until the callback ran; the file is read off the main loop, so this waits for it.
    bool FramesUntil(const bool& done) {
        // The deadline uses real time, since the fixture's manual clock advances with each Frame()
        // however slow the file read is. done is a reference so that the loop sees the callback
        // change it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) Frame();
        return done;
    }
};

TEST_F(WinPictureChooserTest, TheDialogRecordIsSetUpForPictures) {
    Application::SetDataFolder("/opt/velora/app");
    const OpenDialogFile ofn = WinPictureChooser::DialogRecord();
    EXPECT_EQ(ofn.structSize, 152);
    using namespace std::string_literals;
    // The s suffix keeps the zero byte between the label and the pattern; as a plain C string the
    // literal would end there.
    EXPECT_EQ(ofn.filter, "\xE5\x9B\xBE\xE7\x89\x87\xE6\x96\x87\xE4\xBB\xB6(*.jpg*.png)\0*.jpg;*.png"s);
    // The buffer is as long as maxFile says, all zero bytes, so the dialog starts with no name and
    // has room for its result.
    EXPECT_EQ(ofn.file, std::string(256, '\0'));
    EXPECT_EQ(ofn.maxFile, 256);
    EXPECT_EQ(ofn.fileTitle, std::string(64, '\0'));
    EXPECT_EQ(ofn.maxFileTitle, 64);
    // The data folder was set with forward slashes; the record has to hold backslashes.
    EXPECT_EQ(ofn.initialDir, "\\opt\\velora\\app\\StreamingAssets");
    EXPECT_EQ(ofn.flags, 0x81808);
    EXPECT_EQ(ofn.title, "\xE7\xAA\x97\xE5\x8F\xA3\xE6\xA0\x87\xE9\xA2\x98");
}

// Space, percent, hash and question mark are escaped, and a non-ASCII name byte by byte: three
// UTF-8 bytes give %E7%8C%AB. A drive path gets a third slash and keeps its colon and backslashes.
TEST_F(WinPictureChooserTest, TheFileUrlNamesExactlyThatFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/a.png", "file:///home/u/a.png"},
        {"/home/u/my 100%#1?.png", "file:///home/u/my%20100%25%231%3F.png"},
        {"/home/u/\xE7\x8C\xAB.jpg", "file:///home/u/%E7%8C%AB.jpg"},
        {"C:\\pics\\a.png", "file:///C:\\pics\\a.png"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(WinPictureChooser::FileUrl(path), url);
}

TEST_F(WinPictureChooserTest, AChosenPictureArrivesAsATextureAndIsLogged) {
    RegisterHttpComponents();
    engine->CreateObject("GameManager")->AddComponent<WebRequestManager>();
    // The space and the percent sign make the load depend on correct escaping.
    const fs::path copy = fs::temp_directory_path() / "velora chooser 100%.png";
    fs::copy_file(kPicture, copy, fs::copy_options::overwrite_existing);
    NativeBridge::SetAnswer("GetSaveFileName", {.value = copy.string()});

    bool done = false;
    int width = 0;
    WinPictureChooser::ReadWinTexture([&](std::shared_ptr<TextureRequest> r) {
        done = true;
        // Without a texture width stays 0, so a failed load shows up in the check below.
        if (r->Texture()) width = r->Texture()->Width();
    });
    ASSERT_TRUE(FramesUntil(done));
    EXPECT_EQ(width, 1);
    EXPECT_TRUE(Logged(copy.string()));
    EXPECT_TRUE(Logged("velora chooser 100%.png"));
    fs::remove(copy);
}

TEST_F(WinPictureChooserTest, ACancelledDialogOrAPhoneDoesNothing) {
    engine->CreateObject("GameManager")->AddComponent<WebRequestManager>();
    bool called = false;
    WinPictureChooser::ReadWinTexture([&](std::shared_ptr<TextureRequest>) { called = true; });
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    // Forgets the first call, so an empty list at the end proves that the phone branch never
    // reached the native layer.
    NativeBridge::ClearCalls();
    WinPictureChooser::ReadWinTexture([&](std::shared_ptr<TextureRequest>) { called = true; });
    Frame(3);
    EXPECT_FALSE(called);
    EXPECT_TRUE(NativeBridge::Calls().empty());
    EXPECT_TRUE(Logged("Util.ReadWinTexture: the file dialog exists only in the desktop development environment"));
}

}  // namespace
}  // namespace velora::test
