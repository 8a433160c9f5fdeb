// The module manager over a real Lua environment, a real catalogue in the settings store and real
// bundle files: init objects made from mconfig.json and released through their gc, module entry with
// and without a download, resource loading with filters, deleting a module's files, and the way back.
#include <gtest/gtest.h>

#include "assets/MoudleManager.h"
#include "assets/ResouseManager.h"
#include "engine/Settings.h"
#include "lua/lua_fixture.h"
#include "shell/GameManager.h"
#include "update/ContentRecords.h"
#include "update/LoadConfigFiles.h"
#include "update/ResDownLoadManager.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

// Runs each test against freshly reset static managers and its own settings file. The load
// pipeline is replaced by two recorders, so entering a module or leaving it only notes an id or a
// scene name and no real scene is loaded.
class MoudleManagerTest : public test::LuaHostTest {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without an open
    // settings store.
    void SetUp() override {
        ASSERT_TRUE(Settings::Open((root / "settings.db").string()));
        GameManager::ResetForTests();
        LoadConfigFiles::ResetForTests();
        ResouseManager::ResetForTests();
        MoudleManager::ResetForTests();
        // Both callbacks capture this fixture and so are only valid during the test that installed
        // them.
        MoudleManager::SetPipeline([this](std::int32_t id, MoudleManager::Action) { entered.push_back(id); },
                                   [this](const std::string& scene) { scenes.push_back(scene); });
    }
    void TearDown() override {
        // The held object is a reference into the Lua state, so it is dropped before the base
        // class teardown runs.
        GameManager::Instance().MInitLuaTable.reset();
        LuaHostTest::TearDown();
        MoudleManager::ResetForTests();
        ResouseManager::ResetForTests();
        LoadConfigFiles::ResetForTests();
        GameManager::ResetForTests();
        Settings::Close();
    }

    // Module 1 (lobby, scene "Lobby") and module 5 (a story: one Lua bundle, three resource bundles).
    void Catalogue(bool filesCurrent) {
        const std::string names[] = {"package_story.bundle", "story_bg.bundle", "story_music.bundle", "story_ui.bundle"};
        std::string manifest;
        for (const std::string& n : names) {
            // One manifest line is path, md5 and size, for example
            // "/Android/story_bg.bundle|md5-story_bg.bundle|10".
            manifest += "/Android/" + n + "|md5-" + n + "|10\n";
            // Current means the file is on disk and its recorded md5 equals the manifest's. With
            // false neither is written, so all four files count as outdated.
            if (filesCurrent) {
                test::WriteZip(ModuleDir() + n, {{"x.txt", "x"}});
                ContentRecords::SetFileMd5(n, "md5-" + n);
            }
        }
        Settings::SetString(ContentRecords::FilesTxt, manifest);
        Settings::SetString(ContentRecords::GameListJson, R"({"gameitem": [
            {"id": 1, "loadscene": "Lobby", "luapackage": "package_lobby", "file": []},
            {"id": 5, "loadscene": "Story", "luapackage": "package_story", "file": [
                {"lua": 1, "name": "package_story.bundle"}, {"lua": 0, "name": "story_bg.bundle"},
                {"lua": 0, "name": "story_music.bundle"}, {"lua": 0, "name": "story_ui.bundle"}]}]})");
        // Runs last because the manifest and the game list must already be in the settings when
        // the catalogue is built.
        LoadConfigFiles::Init();
    }

    std::string HeldName() {
        auto& held = GameManager::Instance().MInitLuaTable;
        if (!held) return "<none>";
        PushScriptRef(State(), held.get());
        lua_getfield(State(), -1, "name");
        std::string name = lua_isstring(State(), -1) ? lua_tostring(State(), -1) : "<no name>";
        // Pops the object and its field together. The text was copied into a std::string first,
        // because Lua may free it once it is off the stack.
        lua_pop(State(), 2);
        return name;
    }

    std::vector<std::int32_t> entered;
    // Stays empty until the way back asks for a scene.
    std::vector<std::string> scenes;
};

TEST_F(MoudleManagerTest, InitObjectsComeFromMconfigAndOnlyAParsedConfigWithoutInitEmptiesTheSlot) {
    // Every New returns or raises something different, so the held name tells which script ran
    // last.
    WriteScript("package_game3/GameInit.lua",
                "local M = {} function M.New() return {name = 'game3'} end return M");
    WriteScript("package_bad/BadInit.lua", "local M = {} function M.New() error('no') end return M");
    WriteScript("package_bad/mconfig.json", R"({"init": "BadInit"})");
    WriteScript("package_game3/mconfig.json", R"({"init": "GameInit"})");
    WriteScript("package_noinit/mconfig.json", R"({"other": 1})");
    WriteScript("package_notjson/mconfig.json", "{");
    Init();
    struct Case {
        const char* package;
        const char* held;  // after the call, starting from an object named "game3"
    } cases[] = {
        {"package_game3", "game3"},
        {"", "game3"},                 // no package: nothing
        {"package_missing", "game3"},  // no mconfig.json: nothing
        {"package_bad", "game3"},      // New raises: logged, the previous object stays
        {"package_noinit", "<none>"},
        {"package_notjson", "<none>"},
    };
    for (const Case& c : cases) {
        // Refills the slot before every case, so a case that empties it cannot influence the next
        // one.
        MoudleManager::DoModuleInit("package_game3");
        ASSERT_EQ(HeldName(), "game3");
        MoudleManager::DoModuleInit(c.package);
        EXPECT_EQ(HeldName(), c.held) << c.package;
    }
    EXPECT_TRUE(Logged("no")) << "the init class's error is logged";
}

TEST_F(MoudleManagerTest, ReleaseCallsGcWithTheObjectItselfThenDropsIt) {
    // gc is found through __index and records its result in a global, which can still be read
    // after the object is dropped. The comparison with 'a' only holds if the object itself was
    // passed as self.
    WriteScript("package_a/Init.lua", R"(
        local M = {} M.__index = M
        function M.New() return setmetatable({name = 'a'}, M) end
        function M:gc() ReleasedSelf = (self.name == 'a') end
        return M)");
    WriteScript("package_a/mconfig.json", R"({"init": "Init"})");
    WriteScript("package_b/Init.lua", "local M = {} function M.New() return {name = 'b'} end return M");
    WriteScript("package_b/mconfig.json", R"({"init": "Init"})");
    Init();
    MoudleManager::DoModuleInit("package_a");
    MoudleManager::ReleaseModuleInit();
    EXPECT_EQ(Eval("ReleasedSelf").AsBool(), true);
    EXPECT_EQ(HeldName(), "<none>");
    MoudleManager::DoModuleInit("package_b");  // no gc: only dropped
    MoudleManager::ReleaseModuleInit();
    EXPECT_EQ(HeldName(), "<none>");
    MoudleManager::ReleaseModuleInit();  // nothing held: nothing happens
}

TEST_F(MoudleManagerTest, EnteringAModuleThatNeedsFilesQueuesItsDownloadAndStaysInTheLobby) {
    // No files and no md5 records exist, so module 5 is due for download.
    Catalogue(false);
    MoudleManager::LoadIntoMoudle(5);
    EXPECT_TRUE(ResDownLoadManager::Instance().IsDownLoading(5));
    EXPECT_TRUE(entered.empty());
    // 1 is the lobby's id: queuing a download does not change the current module.
    EXPECT_EQ(MoudleManager::currentMoudle, 1);
    // The logged text means "needs update", followed by the module id.
    EXPECT_NE(std::find(infos.begin(), infos.end(), "   需要更新  5"), infos.end());
}

TEST_F(MoudleManagerTest, EnteringACurrentModuleStartsTheLoadAndLeavingDisposesItsLuaBundles) {
    Catalogue(true);
    MoudleManager::LoadIntoMoudle(5);
    EXPECT_EQ(entered, std::vector<std::int32_t>{5});
    EXPECT_EQ(MoudleManager::currentMoudle, 5);
    // The counterpart message, "does not need update".
    EXPECT_NE(std::find(infos.begin(), infos.end(), "   不需要更新  5"), infos.end());

    // The recorder does not load anything, so the Lua bundle is loaded by hand to give BackToLobby
    // something to dispose of. Its zipMap key is the name without ".bundle".
    MoudleManager::LoadLuaMoudle(5);
    ASSERT_EQ(LuaFileManager::Instance().zipMap.count("package_story"), 1u);
    MoudleManager::BackToLobby();
    // The scene name comes from the loadscene of module 1 in the catalogue.
    EXPECT_EQ(scenes, std::vector<std::string>{"Lobby"});
    EXPECT_EQ(LuaFileManager::Instance().zipMap.count("package_story"), 0u);
    EXPECT_EQ(MoudleManager::currentMoudle, 1);
}

TEST_F(MoudleManagerTest, ResourceLoadingFollowsTheModeAndTheFilter) {
    Catalogue(true);
    int calls = 0;
    MoudleManager::LoadResMoudleFilter(5, "bg,music", [&] { ++calls; });  // mode off: nothing at all
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(ResouseManager::GetSceneObjs().empty());

    AppConfig::ResBundleMode = true;
    MoudleManager::LoadResMoudleFilter(5, "bg,music", [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    // Pieces name what to leave out: story_bg matches "bg" and story_music matches "music", so of
    // the three resource bundles only story_ui is registered. The Lua bundle is not counted here.
    EXPECT_EQ(ResouseManager::GetSceneObjs().size(), 1u);
    EXPECT_TRUE(ResouseManager::ContainsBundle("story_ui.bundle", "", false));
    MoudleManager::LoadResMoudle(42, [&] { ++calls; });  // not in the catalogue: only the callback
    EXPECT_EQ(calls, 2);
}

TEST_F(MoudleManagerTest, DeletingAPartlyPresentModuleRemovesWhatIsThereAndMarksItForDownload) {
    Catalogue(true);
    // Only the file goes, its md5 record stays. The check that follows still reports the module as
    // current, so it does not notice the missing file.
    fs::remove(ModuleDir() + "story_bg.bundle");
    ASSERT_FALSE(LoadConfigFiles::CheckNeedUpdate(5));
    MoudleManager::DeleteMoudleFile(5);
    // These three were on disk when the deletion began. The missing story_bg must not stop it from
    // reaching the others.
    for (const char* n : {"package_story.bundle", "story_music.bundle", "story_ui.bundle"})
        EXPECT_FALSE(fs::exists(ModuleDir() + n)) << n;
    EXPECT_TRUE(LoadConfigFiles::CheckNeedUpdate(5));
    // An empty record can no longer equal the manifest's md5, which is what makes the module due
    // again.
    EXPECT_EQ(ContentRecords::FileMd5("story_ui.bundle"), "");
}

}  // namespace
}  // namespace velora
