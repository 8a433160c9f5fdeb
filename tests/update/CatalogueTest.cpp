// The module catalogue: module lists built from the manifest, the module queries, JSON type errors,
// refused names, and the module table shared with the download thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/update/ConfigFilesFixture.h"

namespace velora {
namespace {

using Catalogue = ConfigFilesTest;

// shared.bundle belongs to modules 1 and 2, which lets the tests check that both lists hold the
// same entry. Module 3 has no loadscene key, so it also covers a missing field.
constexpr const char* kCatalogue = R"({"gameitem":[
  {"id":1,"loadscene":"Lobby","luapackage":"package_lobby",
   "file":[{"lua":1,"name":"lobby_lua.bundle"},{"lua":0,"name":"shared.bundle"},{"lua":0,"name":"ui.bundle"}]},
  {"id":2,"loadscene":"","luapackage":"package_story",
   "file":[{"lua":0,"name":"shared.bundle"},{"lua":2,"name":"story.bundle"}]},
  {"id":3,"luapackage":"package_done","file":[{"lua":0,"name":"done.bundle"}]}
]})";

// All listed for download (nothing local) except done.bundle, which is current.
void StoreContent() {
    // The order matters: shared.bundle is the second line, and a test finds it at index 1 of the
    // update list.
    Settings::SetString("files.txt",
                        "/Android/lobby_lua.bundle|l|100\n"
                        "/Android/shared.bundle|s|200\n"
                        "/Android/old_ui.bundle|u|300\n"  // ends with "ui.bundle", but is another file
                        "/Android/story.bundle|t|400\n"
                        "/Android/done.bundle|d|500\n"
                        "/Android/ui.bundle|v|600\n");
    Settings::SetString("gamelist.json", kCatalogue);
}

// Follows the module table from Init through the queries to a finished module, with one module
// that is already up to date.
TEST_F(Catalogue, ModuleListsFollowTheCatalogueAndShareEntries) {
    StoreContent();
    WriteLocal("Android/done.bundle");
    // The record equals the manifest's "d" although the local file holds just "x", so a file
    // counts as current by its stored record and its presence, not by hashing its content.
    SetRecord("done.bundle", "d");
    LoadConfigFiles::Init();

    auto table = LoadConfigFiles::UpdateFilesSnapshot();
    ASSERT_EQ(table.size(), 2u);  // module 3 has nothing to download
    // ui.bundle must match by its full name; a comparison of endings would have picked
    // old_ui.bundle, which stands earlier in the manifest.
    EXPECT_EQ(Names(table.at(1)), (std::vector<std::string>{"lobby_lua.bundle", "shared.bundle", "ui.bundle"}));
    EXPECT_EQ(Names(table.at(2)), (std::vector<std::string>{"shared.bundle", "story.bundle"}));
    EXPECT_TRUE(table.at(1)[0]->isLua);
    EXPECT_FALSE(table.at(2)[1]->isLua);  // only lua = 1 marks a script bundle
    // The shared file is one object in both lists and in the update list.
    EXPECT_EQ(table.at(1)[1], table.at(2)[0]);
    EXPECT_EQ(table.at(1)[1], LoadConfigFiles::updateFilesTxt[1]);

    EXPECT_TRUE(LoadConfigFiles::CheckNeedUpdate(1));
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(3));
    // An id that is not in the catalogue answers like a finished module, with false and no error.
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(99));
    // A module with nothing to download has no list at all, which is different from having an
    // empty one.
    EXPECT_EQ(LoadConfigFiles::CheckUpdateList(3), std::nullopt);
    ASSERT_TRUE(LoadConfigFiles::CheckUpdateList(2).has_value());
    EXPECT_EQ(LoadConfigFiles::CheckUpdateList(2)->size(), 2u);

    // Finishing module 2 drops only its own list. Module 1 stays listed although the two share a
    // file.
    LoadConfigFiles::MoudleUpdateFinish(2);
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(2));
    EXPECT_TRUE(LoadConfigFiles::CheckNeedUpdate(1));

    // The returned pointer keeps the item alive on its own, which the reset further down relies
    // on.
    auto item = LoadConfigFiles::GetMoudleFileList(2);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->luapackage, "package_story");
    EXPECT_EQ(LoadConfigFiles::GetMoudleFileList(7), nullptr);
    // The item stays valid after the catalogue it came from is replaced.
    LoadConfigFiles::ResetForTests();
    EXPECT_EQ(item->file.size(), 2u);
    EXPECT_EQ(LoadConfigFiles::GetMoudleFileList(2), nullptr);
}

// The sizes of a module's files are added up and shown in whole kilobytes up to 1000, and above
// that in megabytes with two decimals.
TEST_F(Catalogue, DownloadSizeTexts) {
    struct Case {
        std::vector<std::int64_t> sizes;
        const char* text;
    };
    // 1025024 bytes are 1001 kilobytes, and 1001 / 1024 = 0.977 prints as 0.98MB. The three files
    // of 1024, 1024 and 1023 bytes make 3071, just under 3 kilobytes, and print as 2KB.
    const Case cases[] = {
        {{1024000}, "1000KB"},         // 1000 kilobytes still print in kilobytes
        {{1025024}, "0.98MB"},         // 1001 kilobytes
        {{512}, "0KB"},                // truncated toward zero
        {{1024, 1024, 1023}, "2KB"},
        {{3 * 1024 * 1024, 512 * 1024}, "3.50MB"},
    };
    for (const Case& c : cases) {
        // Each case gets its own manifest and a single module 5. No file exists locally, so every
        // size counts towards the total.
        std::string manifest, files;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            manifest += "/Android/f" + std::to_string(i) + ".bundle|m|" + std::to_string(c.sizes[i]) + "\n";
            files += std::string(i ? "," : "") + R"({"lua":0,"name":"f)" + std::to_string(i) + R"(.bundle"})";
        }
        SetRecord("files.txt", manifest);
        SetRecord("gamelist.json", R"({"gameitem":[{"id":5,"file":[)" + files + "]}]}");
        LoadConfigFiles::Init();
        EXPECT_EQ(LoadConfigFiles::GetNeedUpdateSize(5), c.text);
    }
    // Unlike CheckNeedUpdate, this throws for a module that has no list, so callers need to know
    // the module is listed before they ask for its size.
    EXPECT_THROW(LoadConfigFiles::GetNeedUpdateSize(6), std::out_of_range);
}

TEST_F(Catalogue, AddNeedUpdateModuleListsTheModuleAgainAndForgetsItsRecords) {
    StoreContent();
    WriteLocal("Android/done.bundle");
    SetRecord("done.bundle", "d");
    LoadConfigFiles::Init();
    // Module 3 has to start out complete, otherwise the listing below would prove nothing.
    ASSERT_FALSE(LoadConfigFiles::CheckNeedUpdate(3));

    LoadConfigFiles::AddNeedUpdateModule(3);
    auto list = LoadConfigFiles::CheckUpdateList(3);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(Names(*list), std::vector<std::string>{"done.bundle"});
    // The entry is rebuilt from the manifest line, so it carries the same md5 and size as a first
    // download would.
    EXPECT_EQ((*list)[0]->md5, "d");
    EXPECT_EQ((*list)[0]->fileSize, 500);
    // With the record gone, the file no longer counts as current, so a later Init would list it
    // again too.
    EXPECT_FALSE(Settings::HasKey("done.bundle"));

    // Details whose names are not in the manifest add nothing, and an empty result changes nothing.
    SetRecord("gamelist.json", R"({"gameitem":[{"id":4,"file":[{"lua":0,"name":"nowhere.bundle"}]}]})");
    LoadConfigFiles::Init();
    LoadConfigFiles::AddNeedUpdateModule(4);
    // The manifest still holds the earlier files, but nowhere.bundle is not among them, so module
    // 4 gets no list.
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(4));
}

// Each bad text must raise GameListError, log one line that names the place, and leave the earlier
// catalogue object in use.
TEST_F(Catalogue, WrongJsonFailsInitWithThePlaceNamedAndKeepsThePreviousCatalogue) {
    struct Case {
        std::string json;
        const char* message;
    };
    // The depth limit admits 512 brackets at offsets 0 to 511, so the next one, at offset 512, is
    // the one reported. 4294967296 is 2 to the power 32 and does not fit a 32-bit integer, though
    // it is a whole number.
    const Case cases[] = {
        {R"({"gameitem":[)", "not valid JSON"},
        // Hostile nesting is refused before any reader walks it.
        {std::string(200000, '['), "not valid JSON at offset 512: nested deeper than 512 levels"},
        {R"({"gameitem":[{"id":1,"file":)" + std::string(200000, '['), "nested deeper than 512 levels"},
        {R"([1,2])", "catalogue: expected an object, found an array"},
        {R"({"gameitem":{}})", "gameitem: expected an array, found an object"},
        {R"({"gameitem":[7]})", "gameitem[0]: expected an object, found a number"},
        {R"({"gameitem":[{"id":"1"}]})", "gameitem[0].id: expected a 32-bit integer, found a string"},
        {R"({"gameitem":[{"id":1.5}]})", "gameitem[0].id: expected a 32-bit integer, found a number that is not"},
        {R"({"gameitem":[{"id":4294967296}]})", "gameitem[0].id: expected a 32-bit integer"},
        {R"({"gameitem":[{"id":1,"luapackage":null}]})", "gameitem[0].luapackage: expected a string, found null"},
        {R"({"gameitem":[{"id":1,"file":[{"lua":true}]}]})", "gameitem[0].file[0].lua: expected a 32-bit integer, found a boolean"},
        {R"({"gameitem":[{"id":1,"file":[{"lua":1,"name":3}]}]})", "gameitem[0].file[0].name: expected a string"},
    };
    // A good catalogue is loaded first, so that there is something to keep.
    StoreContent();
    LoadConfigFiles::Init();
    const auto previous = LoadConfigFiles::gamelist;
    ASSERT_TRUE(previous);
    for (const Case& c : cases) {
        // Cleared for each case, because the count of exactly one log line below would otherwise
        // include the lines of earlier cases.
        log_.clear();
        SetRecord("gamelist.json", c.json);
        try {
            LoadConfigFiles::Init();
            // Records a failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << c.json.substr(0, 80);
        } catch (const GameListError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(LogLinesWith("gamelist.json: ").size(), 1u) << c.message;
        // Compares the pointers: the same object must remain, not an equal copy.
        EXPECT_EQ(LoadConfigFiles::gamelist, previous);
        // The module table does not follow the kept catalogue. It is empty after a failed Init, so
        // no module is offered for download.
        EXPECT_TRUE(LoadConfigFiles::UpdateFilesSnapshot().empty());
        EXPECT_FALSE(LoadConfigFiles::updateFilesTxt.empty());  // the manifest was read before
    }
}

// A refused file name costs only that file, while a refused luapackage or loadscene, or a repeated
// id, costs the whole item.
TEST_F(Catalogue, RefusedNamesAndRepeatedIdsAreLoggedAndSkipped) {
    SetRecord("files.txt", "/Android/a.bundle|m|1\n/Android/b.bundle|m|1\n");
    SetRecord("gamelist.json", R"({"gameitem":[
      {"id":1,"luapackage":"p1","file":[{"lua":0,"name":"../a.bundle"},{"lua":0,"name":""},
                                        {"lua":0,"name":"x/b.bundle"},{"lua":0,"name":"a.bundle"}]},
      {"id":2,"luapackage":"../../etc","file":[{"lua":0,"name":"b.bundle"}]},
      {"id":3,"loadscene":"/abs/scene","file":[{"lua":0,"name":"b.bundle"}]},
      {"id":1,"luapackage":"again","file":[{"lua":0,"name":"b.bundle"}]}
    ]})");
    LoadConfigFiles::Init();

    const auto table = LoadConfigFiles::UpdateFilesSnapshot();
    // Modules 2 and 3 list the valid b.bundle, yet they are absent because their own fields were
    // refused.
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(Names(table.at(1)), std::vector<std::string>{"a.bundle"});
    ASSERT_TRUE(LoadConfigFiles::gamelist);
    ASSERT_EQ(LoadConfigFiles::gamelist->gameitem.size(), 1u);
    // Of the four files of module 1 only a.bundle passes: one name climbs out of the folder, one
    // is empty and one contains a slash.
    EXPECT_EQ(LoadConfigFiles::gamelist->gameitem[0].file.size(), 1u);
    EXPECT_EQ(LogLinesWith("gameitem[0].file[0]: name \"../a.bundle\" refused").size(), 1u);
    EXPECT_EQ(LogLinesWith("gameitem[0].file[1]: name \"\" refused").size(), 1u);
    EXPECT_EQ(LogLinesWith("gameitem[0].file[2]: name \"x/b.bundle\" refused").size(), 1u);
    EXPECT_EQ(LogLinesWith("gameitem[1]: luapackage \"../../etc\" refused").size(), 1u);
    EXPECT_EQ(LogLinesWith("gameitem[2]: loadscene \"/abs/scene\" refused").size(), 1u);
    // Positions in the messages are those of the JSON text. The repeated item is still number 3
    // although items 1 and 2 were dropped before it.
    EXPECT_EQ(LogLinesWith("gameitem[3]: id 1 repeats gameitem[0]").size(), 1u);
    // The first item of an id wins, so the package stays p1 and does not become "again".
    EXPECT_EQ(LoadConfigFiles::GetMoudleFileList(1)->luapackage, "p1");
}

// A hostile 1 MB name in the manifest or the catalogue is quoted in a bounded, single-line form.
TEST_F(Catalogue, HugeOutsideNamesMakeShortLogLines) {
    const std::string huge(1 << 20, 'n');
    // The huge second line has no bars, so it is a bad manifest entry and gets quoted in the log.
    SetRecord("files.txt", "/Android/a.bundle|m|1\n" + huge + "\n");
    SetRecord("gamelist.json", R"({"gameitem":[{"id":1,"luapackage":"../)" + huge + R"(\n","file":[]}]})");
    LoadConfigFiles::Init();
    EXPECT_EQ(LogLinesWith("...(1048576 bytes)").size(), 1u);  // the manifest line
    // 3 bytes of "../", 1048576 of the name and 1 line feed make 1048580. The \n stands in a raw
    // string, so it is the JSON reader that turns it into a line feed.
    EXPECT_EQ(LogLinesWith("...(1048580 bytes)").size(), 1u);  // the luapackage with "../" and the line feed
    for (const std::string& line : log_) {
        EXPECT_LT(line.size(), 400u) << line.substr(0, 80);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line.substr(0, 80);
    }
}

TEST_F(Catalogue, AnEmptyCatalogueRecordKeepsThePreviousCatalogueAndListsNoModule) {
    StoreContent();
    LoadConfigFiles::Init();
    const auto previous = LoadConfigFiles::gamelist;
    SetRecord("gamelist.json", "");
    // An empty record is no error here: Init returns normally, where malformed JSON would throw.
    LoadConfigFiles::Init();
    EXPECT_EQ(LoadConfigFiles::gamelist, previous);
    EXPECT_TRUE(LoadConfigFiles::UpdateFilesSnapshot().empty());
    // Module 1 still has files to fetch, but without a catalogue text the table stays empty and
    // the answer is false.
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(1));
}

TEST_F(Catalogue, CatalogueTypesRoundTripThroughJson) {
    GameList list = GameList::ToObject(kCatalogue);
    ASSERT_EQ(list.gameitem.size(), 3u);
    // The second writing is compared with the first, not with the source text, which has line
    // breaks and leaves out a key that the writer fills in.
    EXPECT_EQ(GameList::ToObject(list.ToString()).ToString(), list.ToString());
    EXPECT_EQ(list.gameitem[2].loadscene, "");  // absent keys keep their defaults
    EXPECT_EQ(list.GetGameItem(2)->luapackage, "package_story");
    EXPECT_EQ(list.GetGameItem(9), nullptr);
    EXPECT_EQ(list.GetGameItem(1)->GetFileInfo("shared.bundle")->lua, 0);
    EXPECT_EQ(list.GetGameItem(1)->GetFileInfo("shared"), nullptr);  // exact names only

    // Unknown keys are dropped on reading, so they do not come back when the object is written.
    EXPECT_EQ(GameList::FileDetail::ToObject(R"({"lua":1,"name":"a","extra":[1]})").ToString(), R"({"lua":1,"name":"a"})");
    // The reverse holds for absent keys: they are written out with their defaults.
    EXPECT_EQ(GameList::GameItem::ToObject(R"({"id":4})").ToString(),
              R"({"id":4,"loadscene":"","luapackage":"","file":[]})");
    EXPECT_THROW(GameList::GameItem::ToObject(R"({"file":"x"})"), GameListError);
    // Two items of one id: the first counts.
    EXPECT_EQ(GameList::ToObject(R"({"gameitem":[{"id":1,"luapackage":"a"},{"id":1,"luapackage":"b"}]})")
                  .GetGameItem(1)->luapackage, "a");
}

// The download thread reads and finishes module lists while the main loop rebuilds the tables; run
// under ThreadSanitizer this shows the table is guarded.
TEST_F(Catalogue, TheModuleTableIsSafeAgainstAnotherThread) {
    StoreContent();
    LoadConfigFiles::Init();
    std::atomic<bool> done{false};
    // Plays the download thread: it walks the list of module 1 and finishes module 2 over and
    // over, often when that module is no longer listed.
    std::thread downloader([&] {
        while (!done.load()) {
            if (auto list = LoadConfigFiles::CheckUpdateList(1)) {
                for (const auto& item : *list) EXPECT_FALSE(item->fileName.empty());
            }
            LoadConfigFiles::MoudleUpdateFinish(2);
            (void)LoadConfigFiles::CheckNeedUpdate(1);
        }
    });
    // Init rebuilds the table in each round while the other thread uses it. The size query throws
    // for an unlisted module, so it asks for module 1, which the other thread never finishes.
    for (int i = 0; i < 50; ++i) {
        LoadConfigFiles::Init();
        LoadConfigFiles::AddNeedUpdateModule(3);
        (void)LoadConfigFiles::GetNeedUpdateSize(1);
    }
    // Must come before the join, since the thread loops until it sees the flag.
    done = true;
    downloader.join();
    EXPECT_TRUE(LoadConfigFiles::CheckNeedUpdate(1));
}

}  // namespace
}  // namespace velora
