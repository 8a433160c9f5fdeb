// The atlas map, the version record and the path checks every outside name goes through.
#include <gtest/gtest.h>

#include "tests/update/ConfigFilesFixture.h"
#include "update/ContentPath.h"
#include "update/ContentRecords.h"
#include "update/VersionRecord.h"

namespace velora {
namespace {

using AtlasMap = ConfigFilesTest;

// The record mixes line endings, letter case, a blank line, a repeated atlas and an extra field.
// The second round calls Init again on the same text, so tables that were appended to instead of
// rebuilt would show doubled entries.
TEST_F(AtlasMap, MapsAtlasesToLowerCaseBundlesBothWaysAndRereadsTheSame) {
    SetRecord("spriteAtlas.txt",
              "Icons|UI_Common.Bundle\r\n"
              "Buttons|ui_common.bundle\n"
              "\n"
              "Icons|icons_v2.bundle\n"  // a later line wins for the atlas
              "Covers|covers.bundle|ignored\n");
    for (int round = 0; round < 2; ++round) {
        LoadConfigFiles::Init();
        EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("Icons"), "icons_v2.bundle");
        EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("Buttons"), "ui_common.bundle");
        EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("Covers"), "covers.bundle");
        EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("icons"), std::nullopt);  // atlas names keep their case
        // The reverse table keeps Icons under its first bundle even though the forward lookup now
        // gives icons_v2.bundle. An atlas named twice is therefore listed under both bundles.
        EXPECT_EQ(LoadConfigFiles::GetBundleSpriteAtlas("ui_common.bundle"),
                  (std::vector<std::string>{"Icons", "Buttons"}));
        EXPECT_EQ(LoadConfigFiles::GetBundleSpriteAtlas("icons_v2.bundle"), std::vector<std::string>{"Icons"});
        EXPECT_EQ(LoadConfigFiles::GetBundleSpriteAtlas("none.bundle"), std::nullopt);
        // Four lines carry an entry, but Icons appears twice, so three atlases remain.
        EXPECT_EQ(LoadConfigFiles::spriteAtlasMaping.size(), 3u);
    }
}

TEST_F(AtlasMap, BadLinesAreLoggedWithTheirLineAndSkipped) {
    // Each of the first four lines breaks a different rule: no bar, a bundle path that climbs out
    // of its folder, an empty atlas name, an empty bundle name. The good line comes last to show
    // that reading goes on after a bad one.
    SetRecord("spriteAtlas.txt",
              "NoBar\n"
              "Up|../../outside.bundle\n"
              "|nameless.bundle\n"
              "Empty|\n"
              "Good|good.bundle\n");
    LoadConfigFiles::Init();
    EXPECT_EQ(LoadConfigFiles::spriteAtlasMaping.size(), 1u);
    EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("Good"), "good.bundle");
    EXPECT_EQ(LogLinesWith("spriteAtlas.txt line 1: expected \"atlas|bundle\", found \"NoBar\"; entry skipped").size(), 1u);
    EXPECT_EQ(LogLinesWith("spriteAtlas.txt line 2: ").size(), 1u);
    EXPECT_EQ(LogLinesWith("spriteAtlas.txt line 3: ").size(), 1u);
    EXPECT_EQ(LogLinesWith("spriteAtlas.txt line 4: ").size(), 1u);
    EXPECT_EQ(LogLinesWith("spriteAtlas.txt line 5").size(), 0u);
}

TEST_F(AtlasMap, FileRecordsLiveInTheSettingsStoreUnderTheFileName) {
    ContentRecords::SetFileMd5("a.bundle", "abc");
    EXPECT_EQ(Settings::GetString("a.bundle"), "abc");
    EXPECT_EQ(ContentRecords::FileMd5("a.bundle"), "abc");
    ContentRecords::DeleteFileMd5("a.bundle");
    // A deleted record reads as an empty string, just as one never stored would, so the HasKey
    // check is what proves the key itself is gone.
    EXPECT_EQ(ContentRecords::FileMd5("a.bundle"), "");
    EXPECT_FALSE(Settings::HasKey("a.bundle"));
}

TEST(VersionRecordFormat, ReadsEachKeyAsText) {
    struct Case {
        const char* json;
        // An absent key and a JSON null both leave these two empty, while clearCache falls back to
        // an empty string.
        std::optional<std::string> resVersion, netVersion;
        std::string clearCache;
    };
    // netVersion and clearCache accept other JSON types and keep their text: 12 becomes "12", true
    // becomes "true", and an object stays as compact JSON. resVersion is stricter, as the number 2
    // among the bad inputs below shows.
    const Case cases[] = {
        {R"({"resVersion":"2.3.4","netVersion":"7","clearCache":"5"})", "2.3.4", "7", "5"},
        {R"({"netVersion":12,"clearCache":3})", std::nullopt, "12", "3"},
        {R"({"clearCache":1.5,"netVersion":true})", std::nullopt, "true", "1.5"},
        {R"({"netVersion":{"a":[1]}})", std::nullopt, R"({"a":[1]})", ""},
        {R"({"resVersion":null})", std::nullopt, std::nullopt, ""},
        {R"({})", std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        auto record = VersionRecord::Parse(c.json, &error);
        // Has to be the fatal form, since the lines below dereference the record.
        ASSERT_TRUE(record.has_value()) << c.json << ": " << error;
        EXPECT_EQ(record->resVersion, c.resVersion) << c.json;
        EXPECT_EQ(record->netVersion, c.netVersion) << c.json;
        EXPECT_EQ(record->clearCache, c.clearCache) << c.json;
    }
    // 200000 open brackets would exhaust the stack of a parser that recursed without a depth
    // limit; Parse must return an error instead. The input is tried both as the whole text and as
    // the value of a key.
    const std::string deep(200000, '[');
    for (const std::string& bad : {std::string(R"({"resVersion":2})"), std::string("[1]"), std::string("{"),
                                   std::string(), deep, R"({"netVersion":)" + deep}) {
        std::string error;
        // Only the first 80 characters are printed, or a failure on the deep input would flood the
        // output.
        EXPECT_FALSE(VersionRecord::Parse(bad, &error).has_value()) << bad.substr(0, 80);
        EXPECT_NE(error.find("version.json"), std::string::npos) << error;
    }
    EXPECT_EQ(VersionRecord::SplitVersion("1.2.3"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(VersionRecord::SplitVersion("4.5"), (std::vector<std::string>{"4", "5"}));
}

// The checks return an empty string for an accepted name and a reason otherwise, so empty() is
// compared with the expected verdict.
TEST(ContentPathCheck, RefusesWhatWouldLeaveItsFolder) {
    struct Case {
        const char* text;
        bool fileName, relative, manifest;
    };
    // A file name may hold no slash, a relative path may hold inner ones, and a manifest path may
    // also begin with one. The empty text and "." pass only as relative paths, where they mean the
    // folder itself.
    const Case cases[] = {
        {"a.bundle", true, true, true},
        {"/Android/a.bundle", false, false, true},
        {"Android/a.bundle", false, true, true},
        {"Android//a.bundle", false, true, true},
        {"..", false, false, false},
        {"../a", false, false, false},
        {"/Android/../a", false, false, false},
        {"a/..", false, false, false},
        {"..a", true, true, true},  // a name that merely starts with dots
        {"//a", false, false, false},
        {"/a/", false, false, false},
        {".", false, true, false},
        {"", false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentPath::CheckFileName(c.text).empty(), c.fileName) << c.text;
        EXPECT_EQ(ContentPath::CheckRelativePath(c.text).empty(), c.relative) << c.text;
        EXPECT_EQ(ContentPath::CheckManifestPath(c.text).empty(), c.manifest) << c.text;
    }
    // The length is given because construction from the bare literal would stop at the NUL and
    // test just "a".
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(ContentPath::CheckFileName(withNul).empty());
    EXPECT_FALSE(ContentPath::CheckRelativePath(withNul).empty());
}

}  // namespace
}  // namespace velora
