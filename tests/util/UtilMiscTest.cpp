/*
 * Drives the string, number, network, platform and settings helpers with small tables of inputs
 * and literal results. Several helpers read process-wide state such as the platform, the data
 * folder, the reachability override or the open settings file, so the tests set that state, call
 * the helper and then put it back. A fixture does this for tests that depend on the application's
 * folders; the network and settings tests clean up themselves. Failures are told apart by
 * exception type, status code or log level, depending on the helper.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "engine/Application.h"
#include "engine/Reachability.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "util/GameHelpUtil.h"
#include "util/Util.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

using ::testing::ElementsAre;

struct VersionCase {
    const char* a;
    const char* b;
    int result;
};

TEST(UtilVersions, CompareVersionDecidesAtTheFirstDifferingPart) {
    // Parts compare as numbers, so 1.10 beats 1.9 because 10 is greater than 9. A first version
    // that runs out of parts while still equal is lower, as with 1.2 against 1.2.5. Equal numbers
    // are not enough for 0: 1.0 against 1.00 gives -1.
    const VersionCase cases[] = {
        {"1.2.0", "1.2.0", 0}, {"1.10", "1.9", 1},   {"1.9", "2.0", -1},   {"1.0", "1.00", -1},
        {"2", "1.5", 1},       {"1.2", "1.2.5", -1}, {"1.2", "1.1.9", 1},  {"", "", 0},
        {"3.0.1", "3.0.0.7", 1},
    };
    for (const VersionCase& c : cases) EXPECT_EQ(Util::CompareVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(UtilVersions, CompareVersionRaisesForAShorterSecondVersionOrANonNumber) {
    // The first version may not have more parts than the second. In 1.2.3 against 1.2 the third
    // part has no partner, and 2.0 against 1 raises as well, although 2 is already greater than 1.
    EXPECT_THROW(Util::CompareVersion("1.2.3", "1.2"), std::out_of_range);
    EXPECT_THROW(Util::CompareVersion("2.0", "1"), std::out_of_range);
    // An empty version and the empty part in 1..2 count as non-numbers. So does 99999999999, which
    // exceeds a 32-bit int but is still reported as invalid_argument, not out_of_range.
    for (const auto& [a, b] : {std::pair{"1.a", "1.0"}, {"1.0", "1.x"}, {"", "1"}, {"1..2", "1.0.2"},
                               {"1.99999999999", "1.0"}})
        EXPECT_THROW(Util::CompareVersion(a, b), std::invalid_argument) << a << " vs " << b;
}

TEST(UtilNames, BundleNamesUidsUrlsAndCloneSuffixes) {
    // Only the last extension goes, so b.c.d becomes b.c. A leading dot does not start an
    // extension, a trailing slash is ignored, and a backslash separates folders too. An empty path
    // has no name at all, which differs from an empty name.
    const std::pair<const char*, std::optional<std::string>> bundles[] = {
        {"a/b/lobby_ui.bundle/", "lobby_ui"}, {".hidden", ".hidden"}, {"a/b.c.d", "b.c"},
        {"noext", "noext"},                   {"dir/.x.bundle", ".x"}, {"win\\path\\m.bundle", "m"},
        {"", std::nullopt},
    };
    for (const auto& [path, name] : bundles) EXPECT_EQ(GameHelpUtil::Path2BundleName(path), name) << path;

    // The tail starts after the last underscore: a uid without one comes back whole, and one that
    // ends in it gives an empty tail.
    const std::pair<const char*, const char*> uids[] = {{"room_12_345", "345"}, {"plain", "plain"}, {"trail_", ""}};
    for (const auto& [uid, tail] : uids) EXPECT_EQ(Util::Uid(uid), tail) << uid;

    const std::pair<const char*, bool> urls[] = {
        {"http://cdn/x", true}, {"HTTPS://cdn/x", true}, {"ftp://cdn", false}, {"http:/x", false},
        {"", false},            {"httpsx", false},       {"file:///a", false},
    };
    for (const auto& [url, web] : urls) EXPECT_EQ(GameHelpUtil::IsWebUrl(url), web) << url;
    EXPECT_EQ(GameHelpUtil::ConvertWWWUrl("http://a b"), "http://a b");

    // The suffix is removed wherever it stands and as often as it occurs, but only in this exact
    // case.
    const std::pair<const char*, const char*> clones[] = {
        {"Panel(Clone)(Clone)", "Panel"}, {"a(Clone)b", "ab"}, {"", ""}, {"Item(clone)", "Item(clone)"}};
    for (const auto& [in, out] : clones) EXPECT_EQ(GameHelpUtil::RemoveCloneStr(in), out) << in;
}

TEST(UtilNumbers, HexAndByteSwaps) {
    EXPECT_EQ(GameHelpUtil::ConvertHex(255), "0XFF");
    EXPECT_EQ(GameHelpUtil::ConvertHex(0), "0X0");
    EXPECT_EQ(GameHelpUtil::ConvertHex(-1), "0XFFFFFFFF");
    EXPECT_EQ(GameHelpUtil::ConvertHex(INT_MIN), "0X80000000");
    EXPECT_EQ(Util::SwapUInt16(0x1234), 0x3412);
    // Swapping 0x0180 gives 0x8001. As a signed 16-bit value that is 32769 - 65536 = -32767, so
    // the sign can change.
    EXPECT_EQ(Util::SwapInt16(0x0180), -32767);
    EXPECT_EQ(Util::SwapUInt32(0x12345678u), 0x78563412u);
    EXPECT_EQ(Util::SwapInt32(1), 0x01000000);
    EXPECT_EQ(Util::SwapUInt64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(Util::SwapInt64(-2), static_cast<std::int64_t>(0xFEFFFFFFFFFFFFFFull));
}

TEST(UtilNumbers, IntLongAndFloatConversions) {
    // Halves round to the even neighbour: 2.5 goes down to 2 and 3.5 goes up to 4. Text is
    // stricter, and "4.5" is refused below instead of rounded.
    EXPECT_EQ(Util::Int(2.5), 2);
    EXPECT_EQ(Util::Int(3.5), 4);
    EXPECT_EQ(Util::Int(-2.5), -2);
    EXPECT_EQ(Util::Int(-2.6), -3);
    EXPECT_EQ(Util::Int(" -7 "), -7);
    EXPECT_EQ(Util::Int("+42"), 42);
    EXPECT_EQ(Util::Int(nullptr), 0);
    EXPECT_EQ(Util::Int(true), 1);
    EXPECT_EQ(Util::Int(INT_MIN), INT_MIN);
    EXPECT_THROW(Util::Int(3e9), std::out_of_range);
    // 2^31 is 2147483648, one more than the largest int, so this is the first positive value that
    // must raise.
    EXPECT_THROW(Util::Int(std::int64_t{1} << 31), std::out_of_range);
    EXPECT_THROW(Util::Int("2147483648"), std::out_of_range);
    EXPECT_THROW(Util::Int("4.5"), std::invalid_argument);
    EXPECT_THROW(Util::Int(""), std::invalid_argument);
    EXPECT_EQ(Util::Long(std::int64_t{1} << 40), std::int64_t{1} << 40);
    EXPECT_EQ(Util::Long(-9.2e18), static_cast<std::int64_t>(-9.2e18));
    EXPECT_THROW(Util::Long(9.3e18), std::out_of_range);
    // NaN compares false with any bound, so a plain range test can miss it; it has to raise like a
    // value that is too large.
    EXPECT_THROW(Util::Long(std::nan("")), std::out_of_range);

    EXPECT_FLOAT_EQ(Util::Float(3.14159), 3.14f);
    // 0.125 and 0.375 are exact in binary, so scaled by 100 they are true ties: 12.5 goes to 12
    // and 37.5 to 38.
    EXPECT_FLOAT_EQ(Util::Float(0.125), 0.12f);  // halves go to the even neighbour
    EXPECT_FLOAT_EQ(Util::Float(0.375), 0.38f);
    EXPECT_FLOAT_EQ(Util::Float(-0.125), -0.12f);
    EXPECT_FLOAT_EQ(Util::Float("2.345"), 2.35f);  // the float nearest 2.345 lies above it
    EXPECT_FLOAT_EQ(Util::Float(7), 7.0f);
    EXPECT_THROW(Util::Float("abc"), std::invalid_argument);
}

TEST(UtilNumbers, RandomRangesExcludeTheIntegerMaxAndIncludeTheFloatBounds) {
    std::set<int> seen;
    // With three possible integers, 2000 draws make it practically impossible to miss one, so the
    // exact set can be checked below without a fixed seed.
    for (int i = 0; i < 2000; ++i) {
        const int v = Util::Random(-1, 2);
        ASSERT_GE(v, -1);
        ASSERT_LT(v, 2);
        seen.insert(v);
        const float f = Util::Random(0.5f, 0.75f);
        ASSERT_GE(f, 0.5f);
        ASSERT_LE(f, 0.75f);
    }
    EXPECT_THAT(seen, ElementsAre(-1, 0, 1));
    EXPECT_EQ(Util::Random(5, 5), 5);
    // A reversed range does not raise; the lower argument comes back, as it does for an empty
    // range.
    EXPECT_EQ(Util::Random(5, 1), 5);
    EXPECT_EQ(Util::Random(2.0f, 2.0f), 2.0f);

    std::set<std::int32_t> randoms, secure;
    for (int i = 0; i < 16; ++i) {
        randoms.insert(GameHelpUtil::GetRandom());
        secure.insert(GameHelpUtil::GetRandom2());
    }
    EXPECT_GT(randoms.size(), 1u);
    EXPECT_GT(secure.size(), 1u);
}

TEST(UtilNetwork, StatusMapsLocalNetworkToOneAndCarrierDataToTwo) {
    struct Case {
        ReachabilityKind kind;
        int status;
        bool available;
        bool wifi;
    };
    for (const Case& c : {Case{ReachabilityKind::NotReachable, 0, false, false},
                          Case{ReachabilityKind::ViaLocalNetwork, 1, true, true},
                          Case{ReachabilityKind::ViaCarrierData, 2, true, false}}) {
        Reachability::SetOverride(c.kind);
        EXPECT_EQ(Util::GetNetworkStatus(), c.status);
        EXPECT_EQ(Util::NetAvailable(), c.available);
        EXPECT_EQ(Util::IsWifi(), c.wifi);
    }
    // The override outlives this test, so it must be cleared or later tests would see the
    // carrier-data state. The loop uses EXPECT rather than ASSERT, so a failed check still gets
    // here.
    Reachability::SetOverride(std::nullopt);
}

TEST(UtilCalls, TryFunctionCatchHandsTheErrorToTheErrorFunction) {
    std::vector<std::string> errors;
    const auto onError = [&](const std::string& e) { errors.push_back(e); };
    ValueList received;
    Util::TryFunctionCatch([&](const ValueList& args) { received = args; }, onError, {1, "two"});
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].AsString(), "two");
    EXPECT_TRUE(errors.empty());

    // A standard exception passes on its what() text. The thrown int below has none, so the
    // handler gets a fixed message instead.
    Util::TryFunctionCatch([](const ValueList&) { throw std::runtime_error("boom at line 3"); }, onError, {});
    Util::TryFunctionCatch([](const ValueList&) { throw 42; }, onError, {});
    EXPECT_THAT(errors, ElementsAre("boom at line 3", "unknown error"));
    // Without an error function the exception is swallowed and does not reach the caller.
    EXPECT_NO_THROW(Util::TryFunctionCatch([](const ValueList&) { throw std::runtime_error("x"); }, nullptr, {}));
}

class AppFolders : public ::testing::Test {
protected:
    // The resets come first so that neither can undo the data folder set after them. They run
    // again in TearDown because this state is static and would leak into the next test.
    void SetUp() override {
        Application::ResetForTests();
        AppConfig::ResetForTests();
        Application::SetDataFolder(dir.Path());
    }
    void TearDown() override {
        Application::ResetForTests();
        AppConfig::ResetForTests();
    }
    test::TempFolder dir;
};

TEST_F(AppFolders, ThrowLuaExceptionWarnsOnPhonesAndErrsElsewhere) {
    test::LogCapture log;
    const std::runtime_error cause("stack: a.lua:3");
    Application::SetPlatform(PlatformKind::AndroidPlayer);
    // The text of the cause ends up in the entry's stackTrace, while the message stays as passed.
    Util::ThrowLuaException("lua failed", &cause);
    Application::SetPlatform(PlatformKind::IosPlayer);
    Util::ThrowLuaException("lua failed again");
    Application::SetPlatform(PlatformKind::WindowsEditor);
    Util::ThrowLuaException("lua failed on desktop", nullptr, 2);
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Warning);
    EXPECT_EQ(log.entries[0].message, "lua failed");
    EXPECT_EQ(log.entries[0].stackTrace, "stack: a.lua:3");
    EXPECT_EQ(log.entries[1].level, LogLevel::Warning);
    EXPECT_EQ(log.entries[2].level, LogLevel::Error);
    EXPECT_EQ(log.entries[2].message, "lua failed on desktop");
}

TEST_F(AppFolders, LogWritesAtEachLevel) {
    test::LogCapture log;
    Util::Log("i");
    Util::LogWarning("w");
    Util::LogError("e");
    ASSERT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(log.entries[0].level, LogLevel::Log);
    EXPECT_EQ(log.entries[1].level, LogLevel::Warning);
    EXPECT_EQ(log.entries[2].level, LogLevel::Error);
    EXPECT_THAT(log.Lines(), ElementsAre("i", "w", "e"));
}

TEST_F(AppFolders, CheckRuntimeFileReportsMissingContentThenMissingBindings) {
    Application::SetPlatform(PlatformKind::WindowsEditor);
    // The steps add one item at a time, so each result has one cause. Content is checked before
    // bindings: -1 lasts until both a bundle and files.txt exist, then -2 until the Generate
    // folder holds a file.
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);
    std::filesystem::create_directories(dir.Path() + "/StreamingAssets");
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);  // empty
    dir.Write("StreamingAssets/Android/lobby.bundle");
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);  // no manifest
    dir.Write("StreamingAssets/files.txt", "/Android/lobby.bundle|x|1\n");
    EXPECT_EQ(Util::CheckRuntimeFile(), -2);
    std::filesystem::create_directories(dir.Path() + "/FrameWork/Generate");
    EXPECT_EQ(Util::CheckRuntimeFile(), -2);  // empty
    dir.Write("FrameWork/Generate/bindings.lua");
    EXPECT_EQ(Util::CheckRuntimeFile(), 0);
    EXPECT_TRUE(Util::CheckEnvironment());

    test::TempFolder empty;
    Application::SetDataFolder(empty.Path());
    // The same empty folder passes on these platforms but gives -1 on MacEditor below, so the 0
    // comes from the platform and not from the folder's content.
    for (PlatformKind p : {PlatformKind::AndroidPlayer, PlatformKind::WindowsPlayer, PlatformKind::Other}) {
        Application::SetPlatform(p);
        EXPECT_EQ(Util::CheckRuntimeFile(), 0);
    }
    Application::SetPlatform(PlatformKind::MacEditor);
    EXPECT_EQ(Util::CheckRuntimeFile(), -1);
}

TEST_F(AppFolders, AppContentPathPerPlatform) {
    // This path need not exist, since only text is built from it. For WindowsPlayer the last three
    // folders, App/PC/Velora_Data, are gone from the expected result; the other platforms keep the
    // whole path.
    Application::SetDataFolder("/opt/Velora/App/PC/Velora_Data");
    const std::pair<PlatformKind, std::string> cases[] = {
        {PlatformKind::IosPlayer, "/opt/Velora/App/PC/Velora_Data/Raw/"},
        {PlatformKind::AndroidPlayer, "jar:file:///opt/Velora/App/PC/Velora_Data!/assets/"},
        {PlatformKind::MacPlayer, "/opt/Velora/App/PC/Velora_Data/StreamingAssets/"},
        // The desktop install layout reads from the folder above, like every AppDataPath user.
        {PlatformKind::WindowsPlayer, "/opt/Velora/StreamingAssets/"},
    };
    for (const auto& [platform, path] : cases) {
        Application::SetPlatform(platform);
        EXPECT_EQ(Util::AppContentPath(), path) << Application::PlatformName(platform);
    }
}

TEST(UtilSettings, FirstUnZipSucIsTrueUntilTheFlagIsOne) {
    test::TempFolder dir;
    ASSERT_TRUE(Settings::Open(dir.Path() + "/settings.db"));
    // Nothing is stored yet, and a missing flag counts as a first run, just like the stored "0".
    EXPECT_TRUE(Util::FirstUnZipSuc());
    Settings::SetString("itor_FirstUnZipSuc", "0");
    EXPECT_TRUE(Util::FirstUnZipSuc());
    Settings::SetString("itor_FirstUnZipSuc", "1");
    EXPECT_FALSE(Util::FirstUnZipSuc());
    // The flag may be stored as a number or as text; both forms of 1 must read the same.
    Settings::SetInt("itor_FirstUnZipSuc", 1);
    EXPECT_FALSE(Util::FirstUnZipSuc());
    Settings::Close();
}

}  // namespace
}  // namespace velora
