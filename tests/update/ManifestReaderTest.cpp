// The manifest reader: which entries are listed for download, which local copies are deleted, how bad
// lines are reported, and the partial-download owner rule.
#include <gtest/gtest.h>

#include "tests/update/ConfigFilesFixture.h"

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

TEST_F(ManifestReader, CreatesTheFolderOfEachEntry) {
    SetRecord("files.txt", "/Android/sub/deep/a.bundle|m|1\n");
    LoadConfigFiles::Init();
    EXPECT_TRUE(std::filesystem::is_directory(data_ + "Android/sub/deep"));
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
            ASSERT_TRUE(LoadConfigFiles::RecordPartial(c.name, c.owner));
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
    EXPECT_EQ(LoadConfigFiles::PartialOwner("resumed.bundle"), "new");
    EXPECT_EQ(LoadConfigFiles::PartialOwner("stale.bundle"), std::nullopt);  // cleared with its file
}

TEST_F(ManifestReader, PartialOwnerRecordsRoundTripAndRefuseNamesThatAreNotPlain) {
    EXPECT_EQ(LoadConfigFiles::PartialOwner("a.bundle"), std::nullopt);
    ASSERT_TRUE(LoadConfigFiles::RecordPartial("a.bundle", "m1"));
    ASSERT_TRUE(LoadConfigFiles::RecordPartial("a.bundle", "m2"));
    EXPECT_EQ(LoadConfigFiles::PartialOwner("a.bundle"), "m2");
    LoadConfigFiles::ClearPartial("a.bundle");
    EXPECT_EQ(LoadConfigFiles::PartialOwner("a.bundle"), std::nullopt);

    EXPECT_FALSE(LoadConfigFiles::RecordPartial("../escape", "m"));
    EXPECT_FALSE(LoadConfigFiles::RecordPartial("a/b", "m"));
    EXPECT_FALSE(std::filesystem::exists(data_ + "escape"));
    EXPECT_EQ(LoadConfigFiles::PartialOwner("../escape"), std::nullopt);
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
