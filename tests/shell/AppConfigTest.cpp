/*
 * Pins down, as exact text, how the configuration classes derive folders, addresses and the script
 * key from the platform, the data folders and the loaded settings. A table runs the path rules for
 * eight platforms, and single tests then separate the values that are cached from those computed
 * at each call. All of that state is static, so the fixture resets it around each test. Inside a
 * test the order of calls matters too, because a first read can fix a path for the rest of the
 * test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Config.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "support/LogCapture.h"

namespace velora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The data folder carries both the desktop install layout and an asset folder, so the Windows
// replacement, the macOS editor cut and the "/Assets" removal all show in one table.
const std::string kData = "/opt/Velora/App/PC/Velora_Data/Assets";
// kData with "/Assets" taken out, which is the base that the streaming rules append their folders
// to.
const std::string kStreamBase = "/opt/Velora/App/PC/Velora_Data";
const std::string kPersist = "/home/reader/.local/share/velora";

// Resetting both before and after keeps static values from leaking in from an earlier test or out
// to a later one.
class ConfigRecords : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        Application::ResetForTests();
        AppConfig::ResetForTests();
        GameConfig::ResetForTests();
        Config::Clear();
        // The folders are set after the resets, so each test starts from these two paths.
        Application::SetDataFolder(kData);
        Application::SetPersistentDataFolder(kPersist);
    }
};

// One row holds a platform and the text expected from each path rule that varies; rules with the
// same answer on all rows are checked as constants in the test body.
struct PathCase {
    PlatformKind platform;
    std::string dataPath;
    std::string appDataPath;
    std::string luaDirDebug;
    std::string luaDirRelease;
    std::string streamingTarget;
    std::string webUrl;
    std::string appContentPath;
};

// The doubled slash in "/velora//lua/" belongs to the expected text: the data path already ends in
// a slash and "/lua/" is added to it. On Windows "/App/PC/Velora_Data" drops out of kData, leaving
// "/opt/Velora/Assets". The macOS editor cuts kData after its last separator and adds "velora/".
// The Other row has empty streaming and web values because that platform has no rule for them.
const PathCase kPathCases[] = {
    {PlatformKind::WindowsEditor, kPersist + "/velora/", "/opt/Velora/Assets", "/opt/Velora/Assets/Lua/",
     kPersist + "/velora//lua/", kStreamBase + "/StreamingAssets", "/WindowsStreamingAssets/",
     kData + "/StreamingAssets/"},
    {PlatformKind::WindowsPlayer, kPersist + "/velora/", "/opt/Velora/Assets", "/opt/Velora/Assets/Lua/",
     kPersist + "/velora//lua/", kStreamBase + "/StreamingAssets", "/WindowsStreamingAssets/",
     kData + "/StreamingAssets/"},
    {PlatformKind::MacEditor, "/opt/Velora/App/PC/Velora_Data/velora/", kData, kData + "/Lua/",
     "/opt/Velora/App/PC/Velora_Data/velora//lua/", kStreamBase + "/StreamingAssetsIOS/StreamingAssets",
     "/IOSStreamingAssets/", kData + "/StreamingAssets/"},
    {PlatformKind::MacPlayer, kPersist + "/velora/", kData, kData + "/Lua/", kPersist + "/velora//lua/",
     kStreamBase + "/StreamingAssetsIOS/StreamingAssets", "/IOSStreamingAssets/", kData + "/StreamingAssets/"},
    {PlatformKind::WebPlayer, kPersist + "/velora/", kData, kData + "/Lua/", kPersist + "/velora//lua/",
     kStreamBase + "/StreamingAssets", "/WindowsStreamingAssets/", kData + "/StreamingAssets/"},
    {PlatformKind::AndroidPlayer, kPersist + "/velora/", kData, kData + "/Lua/", kPersist + "/velora//lua/",
     kStreamBase + "/StreamingAssetsAndroid/StreamingAssets", "/AndroidStreamingAssets/",
     "jar:file://" + kData + "!/assets/"},
    {PlatformKind::IosPlayer, kPersist + "/velora/", kData, kData + "/Lua/", kPersist + "/velora//lua/",
     kStreamBase + "/StreamingAssetsIOS/StreamingAssets", "/IOSStreamingAssets/", kData + "/Raw/"},
    {PlatformKind::Other, kPersist + "/velora/", kData, kData + "/Lua/", kPersist + "/velora//lua/", "", "",
     kData + "/StreamingAssets/"},
};

// GoogleTest finds this by argument-dependent lookup and prints the platform name for a failing
// row instead of the raw bytes of the struct.
void PrintTo(const PathCase& c, std::ostream* os) { *os << Application::PlatformName(c.platform); }

// WithParamInterface adds only GetParam; TestWithParam would bring in a second ::testing::Test
// base next to the one from ConfigRecords.
class PlatformPaths : public ConfigRecords, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PlatformPaths, FollowThePlatformRules) {
    const PathCase& c = GetParam();
    Application::SetPlatform(c.platform);
    EXPECT_EQ(AppConfig::DataPath(), c.dataPath);
    EXPECT_EQ(AppConfig::AppDataPath(), c.appDataPath);
    EXPECT_EQ(AppConfig::FrameworkRoot(), kData + "/FrameWork");
    EXPECT_EQ(AppConfig::OsDir(), "Android");
    EXPECT_EQ(AppConfig::StreamingAssetsTargetPath(), c.streamingTarget);
    // The property above caches its result while this call takes the platform as an argument; both
    // must agree on a fresh start.
    EXPECT_EQ(AppConfig::GetStreamingAssetsTargetPathByPlatform(c.platform), c.streamingTarget);
    EXPECT_EQ(AppConfig::WebUrl(), c.webUrl);
    EXPECT_EQ(AppConfig::AppContentPath(), c.appContentPath);

    // LuaAssetsDir keeps its first answer, so the release half needs a reset in between. The reset
    // also puts DebugMode back to true, which is why false is assigned after it and not before.
    AppConfig::DebugMode = true;
    EXPECT_EQ(AppConfig::LuaAssetsDir(), c.luaDirDebug);
    AppConfig::ResetForTests();
    AppConfig::DebugMode = false;
    EXPECT_EQ(AppConfig::LuaAssetsDir(), c.luaDirRelease);
}

// The platform name becomes part of the test name, so it has to be unique among the rows and made
// of letters, digits or underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(EveryPlatform, PlatformPaths, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(Application::PlatformName(info.param.platform)); });

TEST_F(ConfigRecords, InitClearsDebugModeOnPhonesAndTheWindowsPlayerOnly) {
    const std::pair<PlatformKind, bool> cases[] = {
        {PlatformKind::WindowsEditor, true}, {PlatformKind::WindowsPlayer, false},
        {PlatformKind::MacEditor, true},     {PlatformKind::MacPlayer, true},
        {PlatformKind::WebPlayer, true},     {PlatformKind::AndroidPlayer, false},
        {PlatformKind::IosPlayer, false},    {PlatformKind::Other, true},
    };
    for (const auto& [platform, debugAfter] : cases) {
        SCOPED_TRACE(Application::PlatformName(platform));
        Application::SetPlatform(platform);
        // Set again for each row, since a cleared flag would carry over: WindowsPlayer leaves
        // false behind and the next row, MacEditor, expects true.
        AppConfig::DebugMode = true;
        AppConfig::Init();
        EXPECT_EQ(AppConfig::DebugMode, debugAfter);
    }
}

// The first read happens in debug mode and yields the folder under kData. Init then clears
// DebugMode on Android and the data folder moves, yet the second read repeats the first answer
// instead of the release path below the persistent folder.
TEST_F(ConfigRecords, LuaAssetsDirKeepsTheModeAndFoldersOfItsFirstRead) {
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    ASSERT_TRUE(AppConfig::DebugMode);
    EXPECT_EQ(AppConfig::LuaAssetsDir(), kData + "/Lua/");
    AppConfig::Init();
    ASSERT_FALSE(AppConfig::DebugMode);
    Application::SetDataFolder("/elsewhere");
    EXPECT_EQ(AppConfig::LuaAssetsDir(), kData + "/Lua/");
}

// Unlike LuaAssetsDir, this path is not cached, so a changed persistent folder shows at the next
// call.
TEST_F(ConfigRecords, DataPathFollowsTheFoldersAtEveryCall) {
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    EXPECT_EQ(AppConfig::DataPath(), kPersist + "/velora/");
    Application::SetPersistentDataFolder("/data/user/0");
    EXPECT_EQ(AppConfig::DataPath(), "/data/user/0/velora/");
}

// An empty result is not kept, so the property tries again at the next read; the first non-empty
// one stays for good, even when the platform changes.
TEST_F(ConfigRecords, StreamingTargetIsRecomputedWhileEmptyThenCached) {
    test::LogCapture log;
    Application::SetPlatform(PlatformKind::Other);
    EXPECT_EQ(AppConfig::StreamingAssetsTargetPath(), "");
    // Once from the per-platform rule, once from the property that found it empty.
    EXPECT_THAT(log.Take(), ElementsAre("Unspport System!", "Unspport System!"));
    EXPECT_EQ(AppConfig::StreamingAssetsTargetPath(), "");
    // Take also empties the capture, so this counts just the two messages of the second read.
    EXPECT_EQ(log.Take().size(), 2u);

    Application::SetPlatform(PlatformKind::AndroidPlayer);
    EXPECT_EQ(AppConfig::StreamingAssetsTargetPath(), kStreamBase + "/StreamingAssetsAndroid/StreamingAssets");
    // With Android's path already cached, switching to iOS changes nothing and logs nothing.
    Application::SetPlatform(PlatformKind::IosPlayer);
    EXPECT_EQ(AppConfig::StreamingAssetsTargetPath(), kStreamBase + "/StreamingAssetsAndroid/StreamingAssets");
    EXPECT_THAT(log.Take(), IsEmpty());
}

// The "fileUrl : " line marks a computation. Two reads on Other compute twice and give four
// messages, while the Android read and the cached one after it give a single message.
TEST_F(ConfigRecords, WebUrlLogsEachComputationAndCachesKnownPlatforms) {
    test::LogCapture log;
    Application::SetPlatform(PlatformKind::Other);
    EXPECT_EQ(AppConfig::WebUrl(), "");
    EXPECT_EQ(AppConfig::WebUrl(), "");
    EXPECT_THAT(log.Take(), ElementsAre("fileUrl : ", "Unspport System!", "fileUrl : ", "Unspport System!"));

    Application::SetPlatform(PlatformKind::AndroidPlayer);
    EXPECT_EQ(AppConfig::WebUrl(), "/AndroidStreamingAssets/");
    Application::SetPlatform(PlatformKind::WindowsEditor);
    EXPECT_EQ(AppConfig::WebUrl(), "/AndroidStreamingAssets/");
    EXPECT_THAT(log.Take(), ElementsAre("fileUrl : "));
}

TEST_F(ConfigRecords, FolderRewritesApplyToEveryOccurrence) {
    Application::SetPlatform(PlatformKind::WindowsPlayer);
    Application::SetDataFolder("/a/Velora/App/PC/Velora_Data/b/Velora/App/PC/Velora_Data");
    // Both copies of "/App/PC/Velora_Data" drop out, not just the first or last.
    EXPECT_EQ(AppConfig::AppDataPath(), "/a/Velora/b/Velora");
    Application::SetDataFolder("/a/Assets/b/Assets");
    // "/a/Assets/b/Assets" loses both "/Assets" parts and becomes "/a/b" before the streaming
    // folder is added.
    EXPECT_EQ(AppConfig::GetStreamingAssetsTargetPathByPlatform(PlatformKind::WindowsPlayer), "/a/b/StreamingAssets");
    // Plain text removal, not a path-segment rule.
    Application::SetDataFolder("/x/AssetsBox");
    // "/x/AssetsBox" turns into "/xBox", because the match may end in the middle of a folder name.
    EXPECT_EQ(AppConfig::GetStreamingAssetsTargetPathByPlatform(PlatformKind::AndroidPlayer),
              "/xBox/StreamingAssetsAndroid/StreamingAssets");
    // The macOS editor rule with a folder that has no separator at all.
    Application::SetPlatform(PlatformKind::MacEditor);
    Application::SetDataFolder("Assets");
    // With no separator to cut at, nothing of "Assets" is kept and only the suffix remains.
    EXPECT_EQ(AppConfig::DataPath(), "velora/");
}

TEST_F(ConfigRecords, WebAddressFollowsIsDevAtEveryCall) {
    Config::SetOverride("hotfixCdn", "https://cdn.test");
    // The override has to be in place first, because loading builds both web addresses from
    // hotfixCdn; GetWebAddress then just picks one of them by isDev.
    GameConfig::LoadFromConfig();
    EXPECT_EQ(GameConfig::GetWebAddress(), "https://cdn.test/Hotfix/Android/");
    AppConfig::isDev = true;
    EXPECT_EQ(GameConfig::GetWebAddress(), "https://cdn.test/TestHotFix/Android/");
    // Assigned directly after loading, to show that the field is read at each call and returned as
    // it stands.
    GameConfig::webAddress_test = "http://127.0.0.1:8080/";
    EXPECT_EQ(GameConfig::GetWebAddress(), "http://127.0.0.1:8080/");
    AppConfig::isDev = false;
    EXPECT_EQ(GameConfig::GetWebAddress(), "https://cdn.test/Hotfix/Android/");
}

TEST_F(ConfigRecords, RequstUrlIsAlwaysEmpty) {
    // Each address is filled in, so the empty result cannot come from unset fields.
    GameConfig::LoginURL = "https://login.test";
    GameConfig::HotfixURL = "https://hotfix.test";
    GameConfig::CdnConfigUrl = "https://cdn.test";
    GameConfig::webAddress = "https://cdn.test/Hotfix/Android/";
    EXPECT_EQ(GameConfig::requstUrl(), "");
}

class DeploymentSettings : public ConfigRecords {
protected:
    std::string WriteAppJson(const std::string& body) {
        std::string path = ::testing::TempDir() + "/shell_app.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a caller loads it.
        std::ofstream(path) << body;
        return path;
    }
};

TEST_F(DeploymentSettings, OriginsAndScriptKeyComeFromAppJsonAndKeysStaySecret) {
    std::string path = WriteAppJson(R"({"hotfixCdn": "https://cdn.example/", "loginUrl": "https://login.example",
        "scriptKey": "0123456789abcdef", "packetKey": "ABCDEFGHIJKLMNOPQRSTUVWXYZ"})");
    std::string error;
    ASSERT_TRUE(Config::Load(path, &error)) << error;
    ASSERT_TRUE(AppConfig::LoadFromConfig(&error)) << error;
    GameConfig::LoadFromConfig();

    // The origin here ends in a slash, while the one in WebAddressFollowsIsDevAtEveryCall does
    // not; both lead to a single slash before "Hotfix".
    EXPECT_EQ(GameConfig::webAddress, "https://cdn.example/Hotfix/Android/");
    EXPECT_EQ(GameConfig::webAddress_test, "https://cdn.example/TestHotFix/Android/");
    EXPECT_EQ(GameConfig::DefultOfficalURL, "https://login.example");
    ASSERT_TRUE(AppConfig::HasEncryptKey());
    EXPECT_EQ(std::u16string(AppConfig::EncryptKey.begin(), AppConfig::EncryptKey.end()), u"0123456789abcdef");

    // The dump masks the two keys but leaves ordinary settings such as hotfixCdn readable.
    auto dump = Config::Dump();
    EXPECT_EQ(dump["scriptKey"], "***");
    EXPECT_EQ(dump["packetKey"], "***");
    EXPECT_EQ(dump["hotfixCdn"], "https://cdn.example/");
    std::filesystem::remove(path);
}

TEST_F(DeploymentSettings, ScriptKeyLengthCountsSixteenBitUnits) {
    Config::SetOverride("scriptKey", "ключключключключ");  // 16 Cyrillic letters, 32 bytes of UTF-8
    std::string error;
    ASSERT_TRUE(AppConfig::LoadFromConfig(&error)) << error;
    // The first and last of the sixteen units are checked, so the whole word is stored as UTF-16;
    // counting bytes would have given 32 and refused the key.
    EXPECT_EQ(AppConfig::EncryptKey[0], u'к');
    EXPECT_EQ(AppConfig::EncryptKey[15], u'ч');
}

TEST_F(DeploymentSettings, ABadScriptKeyFailsWithoutShowingIt) {
    // One key is too short, one has 17 characters, and one has 16 bytes but ends in 0xff, which is
    // not valid UTF-8.
    for (const char* bad : {"short", "0123456789abcdefX", "0123456789abcde\xff"}) {
        SCOPED_TRACE(bad);
        AppConfig::ResetForTests();
        Config::SetOverride("scriptKey", bad);
        std::string error;
        EXPECT_FALSE(AppConfig::LoadFromConfig(&error));
        // The message has to name the setting so that it can be corrected, but must not repeat its
        // value.
        EXPECT_NE(error.find("scriptKey"), std::string::npos);
        EXPECT_EQ(error.find(bad), std::string::npos);
        EXPECT_FALSE(AppConfig::HasEncryptKey());
    }
}

// An absent key is no error: loading succeeds and HasEncryptKey stays false, unlike a key that is
// present but malformed.
TEST_F(DeploymentSettings, MissingSettingsLeaveTheOriginsAndKeyUnset) {
    std::string error;
    EXPECT_TRUE(AppConfig::LoadFromConfig(&error));
    GameConfig::LoadFromConfig();
    EXPECT_FALSE(AppConfig::HasEncryptKey());
    EXPECT_EQ(GameConfig::DefultOfficalURL, "");
    // With no origin only the path part is left, so the address is not empty and cannot be tested
    // for emptiness to find a missing setting.
    EXPECT_EQ(GameConfig::webAddress, "/Hotfix/Android/");
}

}  // namespace
}  // namespace velora
