// The manifest reader: which entries are listed for download, which local copies are deleted, how bad
// lines are reported, and the partial-download owner rule.
#include <gtest/gtest.h>

#include "tests/update/ConfigFilesFixture.h"
#include "shell/GameConfig.h"
#include "update/ContentRecords.h"

namespace velora {
namespace {

using ManifestReader = ConfigFilesTest;

TEST_F(ManifestReader, ListsMissingAndOutdatedCopiesAndDeletesOnlyTheOutdated) {
    WriteLocal("Android/current.bundle");
    WriteLocal("Android/outdated.bundle");
    SetRecord("current.bundle", "aaa");
    SetRecord("outdated.bundle", "old");
    SetRecord("missing.bundle", "ccc");  // a matching record does not make a missing copy current
    SetRecord("files.txt",
              "/Android/current.bundle|aaa|10\n"
              "/Android/outdated.bundle|bbb|20\r\n"  // a carriage return before the line feed is tolerated
              "\n"
              "  /Android/missing.bundle  | ccc |  30 |extra|fields\n");
    LoadConfigFiles::Init();

    EXPECT_EQ(Names(LoadConfigFiles::updateFilesTxt), (std::vector<std::string>{"outdated.bundle", "missing.bundle"}));
    EXPECT_TRUE(LocalExists("Android/current.bundle"));
    EXPECT_FALSE(LocalExists("Android/outdated.bundle"));

    ASSERT_EQ(LoadConfigFiles::fileListItems.size(), 3u);
    const FileItem& missing = *LoadConfigFiles::fileListItems.at("missing.bundle");
    EXPECT_EQ(missing.md5, "ccc");
    EXPECT_EQ(missing.fileSize, 30);
    const FileItem& outdated = *LoadConfigFiles::fileListItems.at("outdated.bundle");
    EXPECT_EQ(outdated.md5, "bbb");
    EXPECT_EQ(outdated.fileSize, 20);
    // The full-manifest table holds its own items, not those of the update list.
    EXPECT_NE(LoadConfigFiles::fileListItems.at("missing.bundle"), LoadConfigFiles::updateFilesTxt[1]);
    EXPECT_TRUE(log_.empty()) << log_.front();
}

// Wherever its manifest path lies, an entry's local copy is the file of that name in the bundle folder,
// where the downloader writes it and the loaders read it; reading a manifest creates no folder.
TEST_F(ManifestReader, EveryEntryIsLookedForInTheBundleFolderAndNoFolderIsCreated) {
    WriteLocal("Android/outside.bundle");
    SetRecord("outside.bundle", "o");
    WriteLocal("Android/nested.bundle");
    SetRecord("nested.bundle", "n");
    WriteLocal("lua/stray.bundle");  // a copy at the manifest path is not the local copy
    SetRecord("stray.bundle", "s");
    std::string manifest = "/lua/outside.bundle|o|1\n/Android/sub/nested.bundle|n|1\n/lua/stray.bundle|s|1\n";
    for (int i = 0; i < 2000; ++i)
        manifest += "/Android/f" + std::to_string(i) + "/x" + std::to_string(i) + ".bundle|m|1\n";
    SetRecord("files.txt", manifest);
    LoadConfigFiles::Init();

    ASSERT_EQ(LoadConfigFiles::updateFilesTxt.size(), 2001u);
    EXPECT_EQ(LoadConfigFiles::updateFilesTxt[0]->fileName, "stray.bundle");
    std::vector<std::string> folders;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data_))
        if (e.is_directory()) folders.push_back(std::filesystem::relative(e.path(), data_).string());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders, (std::vector<std::string>{"Android", "lua"}));
}

// Per-file MD5 records live beside the catalogue records under the file's name: an entry named like
// one of them is refused, so its MD5 can never replace the manifest or another record.
TEST_F(ManifestReader, AnEntryNamedLikeACatalogueRecordIsRefused) {
    const std::vector<std::string> reserved = {"files.txt",  "gamelist.json",       "version.json",
                                               "spriteAtlas.txt", "clearCache", "extractFile_version",
                                               "LoadingTip", "itor_FirstUnZipSuc", GameConfig::ClientHotFixVersionKey};
    std::string manifest = "/Android/good.bundle|g|1\n";
    for (const std::string& name : reserved) manifest += "/Android/" + name + "|evil|1\n";
    SetRecord("files.txt", manifest);
    SetRecord("version.json", "{}");
    LoadConfigFiles::Init();

    EXPECT_EQ(Names(LoadConfigFiles::updateFilesTxt), std::vector<std::string>{"good.bundle"});
    EXPECT_EQ(LoadConfigFiles::fileListItems.size(), 1u);
    for (std::size_t i = 0; i < reserved.size(); ++i) {
        auto lines = LogLinesWith("files.txt line " + std::to_string(i + 2) + ": file name \"" + reserved[i] +
                                  "\" is the name of a catalogue record; entry skipped");
        EXPECT_EQ(lines.size(), 1u) << reserved[i];
        // Nor can a recorded MD5 (a finished download, an extraction) write or delete one.
        ContentRecords::SetFileMd5(reserved[i], "evil");
        ContentRecords::DeleteFileMd5(reserved[i]);
    }
    EXPECT_EQ(Settings::GetString("files.txt"), manifest);
    EXPECT_EQ(Settings::GetString("version.json"), "{}");
    EXPECT_FALSE(Settings::HasKey("gamelist.json"));
}

TEST_F(ManifestReader, BadLinesAreLoggedWithTheirLineAndSkipped) {
    // Files just outside the data folder that a path escaping it would reach.
    const std::string outside = root_ + "/persist/victim.bundle";
    std::filesystem::create_directories(root_ + "/persist");
    std::ofstream(outside) << "keep";
    ASSERT_TRUE(std::filesystem::exists(outside));
    SetRecord("victim.bundle", "other");

    struct Case {
        std::string line;
        std::string logged;  // part of the log line for it
    };
    const std::vector<Case> cases = {
        {"/Android/two.bundle|md5", "expected \"path|md5|size\""},
        {"/Android/one.bundle", "expected \"path|md5|size\""},
        {"/Android/size.bundle|m|12x", "size \"12x\" is not a whole number"},
        {"/Android/empty-size.bundle|m|", "size \"\" is not a whole number"},
        {"/Android/negative.bundle|m|-4", "size \"-4\""},
        {"/../victim.bundle|m|1", "\"..\" in the path"},
        {"/Android/../../victim.bundle|m|1", "\"..\" in the path"},
        {"//etc/victim.bundle|m|1", "absolute path"},
        {"/Android/|m|1", "empty file name"},
        {"/Android/..|m|1", "\"..\" in the path"},
    };
    std::string manifest = "/Android/good.bundle|m|5\n";
    for (const Case& c : cases) manifest += c.line + "\n";
    SetRecord("files.txt", manifest);

    LoadConfigFiles::Init();

    EXPECT_EQ(Names(LoadConfigFiles::updateFilesTxt), std::vector<std::string>{"good.bundle"});
    EXPECT_EQ(LoadConfigFiles::fileListItems.size(), 1u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string prefix = "files.txt line " + std::to_string(i + 2) + ": ";
        auto lines = LogLinesWith(prefix);
        ASSERT_EQ(lines.size(), 1u) << cases[i].line;
        EXPECT_NE(lines[0].find(cases[i].logged), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("entry skipped"), std::string::npos) << lines[0];
    }
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(root_ + "/etc"));
}

TEST_F(ManifestReader, ARepeatedNameKeepsOnlyTheLaterLine) {
    SetRecord("files.txt",
              "/Android/a.bundle|first|1\n"
              "/Android/b.bundle|b|2\n"
              "/Android/a.bundle|second|3\n");
    LoadConfigFiles::Init();
    ASSERT_EQ(Names(LoadConfigFiles::updateFilesTxt), (std::vector<std::string>{"b.bundle", "a.bundle"}));
    EXPECT_EQ(LoadConfigFiles::updateFilesTxt[1]->md5, "second");
    EXPECT_EQ(LoadConfigFiles::fileListItems.at("a.bundle")->fileSize, 3);
    EXPECT_EQ(LogLinesWith("files.txt line 3: file name \"a.bundle\" repeats line 1").size(), 1u);
}

TEST_F(ManifestReader, APartialFileIsKeptOnlyForTheManifestEntryItBelongsTo) {
    struct Case {
        const char* name;
        const char* record;  // recorded MD5 of the local copy ("" for none)
        const char* owner;   // partial owner ("" for none)
        bool kept;
        bool listed;
    };
    const Case cases[] = {
        {"resumed.bundle", "", "new", true, true},         // a prefix of the current version
        {"stale.bundle", "old", "older", false, true},     // a prefix of another version
        {"unowned.bundle", "old", "", false, true},        // an ordinary outdated copy
        {"current.bundle", "new", "leftover", true, false},  // recorded MD5 matches: current
    };
    std::string manifest;
    for (const Case& c : cases) {
        WriteLocal(std::string("Android/") + c.name, "prefix");
        if (*c.record) SetRecord(c.name, c.record);
        if (*c.owner) {
            ASSERT_TRUE(PartialDownloads::Record(c.name, c.owner));
        }
        manifest += std::string("/Android/") + c.name + "|new|100\n";
    }
    SetRecord("files.txt", manifest);
    LoadConfigFiles::Init();

    const auto listed = Names(LoadConfigFiles::updateFilesTxt);
    for (const Case& c : cases) {
        EXPECT_EQ(LocalExists(std::string("Android/") + c.name), c.kept) << c.name;
        EXPECT_EQ(std::count(listed.begin(), listed.end(), c.name), c.listed ? 1 : 0) << c.name;
    }
    EXPECT_EQ(PartialDownloads::Owner("resumed.bundle"), "new");
    EXPECT_EQ(PartialDownloads::Owner("stale.bundle"), std::nullopt);  // cleared with its file
}

TEST_F(ManifestReader, PartialOwnerRecordsRoundTripAndRefuseNamesThatAreNotPlain) {
    EXPECT_EQ(PartialDownloads::Owner("a.bundle"), std::nullopt);
    ASSERT_TRUE(PartialDownloads::Record("a.bundle", "m1"));
    ASSERT_TRUE(PartialDownloads::Record("a.bundle", "m2"));
    EXPECT_EQ(PartialDownloads::Owner("a.bundle"), "m2");
    PartialDownloads::Clear("a.bundle");
    EXPECT_EQ(PartialDownloads::Owner("a.bundle"), std::nullopt);

    EXPECT_FALSE(PartialDownloads::Record("../escape", "m"));
    EXPECT_FALSE(PartialDownloads::Record("a/b", "m"));
    EXPECT_FALSE(std::filesystem::exists(data_ + "escape"));
    EXPECT_EQ(PartialDownloads::Owner("../escape"), std::nullopt);
}

TEST_F(ManifestReader, AnEmptyManifestRecordGivesEmptyTables) {
    WriteLocal("Android/a.bundle");
    LoadConfigFiles::Init();
    EXPECT_TRUE(LoadConfigFiles::updateFilesTxt.empty());
    EXPECT_TRUE(LoadConfigFiles::fileListItems.empty());
    EXPECT_TRUE(LocalExists("Android/a.bundle"));
}

}  // namespace
}  // namespace velora
