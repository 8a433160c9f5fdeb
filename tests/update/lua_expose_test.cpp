// The update subsystem driven from Lua the way content scripts drive it. scripts/update_test.lua
// registers cases with test(name, fn); each case runs on a fresh data folder, empty settings records,
// empty tables and a fresh downloader (with short time-outs) against a fault-injecting loopback server.
// Teardown checks that the stack is balanced and that no registry reference leaked.
#ifdef VELORA_UPDATE_LUA

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "lua/bind/LuaBind.h"
#include "support/lua_cases.h"
#include "update/DownloadTestSupport.h"
#include "update/FaultServer.h"
#include "update/ResDownLoadManagerInternal.h"
#include "update/update_lua.h"

namespace velora {
namespace {

using namespace std::chrono_literals;

class UpdateLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        logId_ = Log::Subscribe([this](const LogEntry& e) { log_.push_back(e.message); });
        root_ = MakeTempDir("updatelua");
        ResetHost();
        env_ = LuaEnv::Create();
        ASSERT_NE(env_, nullptr);
        L = env_->State();
        env_->SetStackChecks(true);
        RegisterUpdateLua(L);
        RegisterHelpers();
        test::InstallLuaCaseHarness(*env_);
        startRefs_ = env_->LiveRefs();
        ASSERT_EQ(lua_gettop(L), 0);
    }

    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        lua_gc(L, LUA_GCCOLLECT);
        env_->Collect();
        EXPECT_EQ(env_->LiveRefs(), startRefs_) << "registry references leaked";
        env_.reset();
        ReleaseHost();
        Settings::Close();
        Application::ResetForTests();
        Log::Unsubscribe(logId_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    void ReleaseHost() {
        ResDownLoadManager::ResetForTests();  // stops the thread
        LoadConfigFiles::ResetForTests();
        Settings::DeleteAll();
        GameConfig::webAddress.clear();
        server_.reset();
        notices_ = {};
    }

    // Each case gets its own data folder, so nothing one case downloaded is seen by the next.
    void ResetHost() {
        ReleaseHost();
        Settings::Close();
        Application::SetPersistentDataFolder(root_ + "/case" + std::to_string(++cases_));
        server_ = std::make_unique<FaultServer>();
        GameConfig::webAddress = server_->Url();
        DownloadTuning t;
        t.requestTimeout = 1000ms;
        t.readTimeout = 300ms;
        t.waitSleepTime = 20ms;
        ResDownLoadManagerInternal::SetTuning(ResDownLoadManager::Instance(), t);
        log_.clear();
    }

    std::string Local(const std::string& relative) const { return AppConfig::DataPath() + relative; }

    // Test-only globals: records and files of the data folder, the server's files and faults, and
    // the downloader's notices as the update pipeline would drain them.
    void RegisterHelpers() {
        RegisterFunction(L, "SetRecord", [](const std::string& key, const std::string& value) {
            Settings::SetString(key, value);
        });
        RegisterFunction(L, "GetRecord", [](const std::string& key) -> std::optional<std::string> {
            if (!Settings::HasKey(key)) return std::nullopt;
            return Settings::GetString(key);
        });
        RegisterFunction(L, "DataPath", [] { return AppConfig::DataPath(); });
        RegisterFunction(L, "WriteLocal", [this](const std::string& relative, const std::string& bytes) {
            WriteFile(Local(relative), bytes);
        });
        RegisterFunction(L, "ReadLocal", [this](const std::string& relative) -> std::optional<std::string> {
            if (!std::filesystem::exists(Local(relative))) return std::nullopt;
            return ReadFile(Local(relative));
        });
        RegisterFunction(L, "Md5", [](const std::string& bytes) { return Md5::Hex(bytes); });
        RegisterFunction(L, "Serve", [this](const std::string& name, const std::string& bytes) {
            server_->SetFile("/Android/" + name, bytes);
        });
        // The next `count` requests answer with an error status.
        RegisterFunction(L, "FailRequests", [this](int count, int status) {
            server_->QueueFor(static_cast<std::size_t>(count), {FaultServer::Fault::Status, 0, status});
        });
        RegisterFunction(L, "Requests", [this] {
            std::vector<std::string> ranges;
            for (const auto& r : server_->Requests()) ranges.push_back(r.path + " " + r.range);
            return ranges;
        });
        // Waits (with a deadline) until `count` notices of that id have arrived; false on time-out.
        RegisterFunction(L, "WaitNotice", [this](int id, std::optional<int> count) {
            return notices_.WaitForCount(static_cast<GameEventType>(id), count.value_or(1));
        });
        RegisterFunction(L, "TakeNotices", [this] { return std::exchange(notices_.items, {}); });
        RegisterFunction(L, "TakeLog", [this] { return std::exchange(log_, {}); });
    }

    ValueList Run(const std::string& code, const std::string& chunk = "=test") { return env_->RunString(code, chunk); }

    // Loads the script and runs each of its cases on a fresh host.
    void RunScript(const std::string& file) {
        test::RunLuaCaseScript(*env_, std::string(VELORA_SOURCE_DIR) + "/tests/update/scripts/" + file, file,
                               [this] { ResetHost(); });
    }

    std::string root_;
    int cases_ = 0;
    std::unique_ptr<FaultServer> server_;
    Notices notices_;
    std::unique_ptr<LuaEnv> env_;
    lua_State* L = nullptr;
    int startRefs_ = 0;
    int logId_ = 0;
    std::vector<std::string> log_;
};

TEST_F(UpdateLuaTest, ScriptDrivesTheTablesTheCatalogueAndTheDownloader) { RunScript("update_test.lua"); }

// The tables scripts read are copies: changing one in Lua leaves the host's tables as they were.
TEST_F(UpdateLuaTest, ScriptChangesToTableCopiesDoNotReachTheHost) {
    Settings::SetString("files.txt", "/Android/a.bundle|m1|10\n");
    Settings::SetString("gamelist.json",
                        R"({"gameitem":[{"id":2,"loadscene":"S","luapackage":"p","file":[{"lua":0,"name":"a.bundle"}]}]})");
    Settings::SetString("spriteAtlas.txt", "icons|ui.bundle\n");
    LoadConfigFiles::Init();
    Run(R"(
        LoadConfigFiles.updateFiles[2] = nil
        table.remove(LoadConfigFiles.updateFilesTxt, 1)
        LoadConfigFiles.fileListItems["a.bundle"] = nil
        LoadConfigFiles.spriteAtlasMaping.icons = "other.bundle"
        local list = LoadConfigFiles.gamelist
        list.gameitem = {}
        local item = LoadConfigFiles.GetMoudleFileList(2)
        item.loadscene = "Changed"
    )");
    EXPECT_TRUE(LoadConfigFiles::CheckNeedUpdate(2));
    EXPECT_EQ(LoadConfigFiles::updateFilesTxt.size(), 1u);
    EXPECT_EQ(LoadConfigFiles::fileListItems.count("a.bundle"), 1u);
    EXPECT_EQ(LoadConfigFiles::GetSpriteAtlasBundleName("icons"), "ui.bundle");
    ASSERT_TRUE(LoadConfigFiles::gamelist);
    ASSERT_EQ(LoadConfigFiles::gamelist->gameitem.size(), 1u);
    EXPECT_EQ(LoadConfigFiles::gamelist->gameitem[0].loadscene, "S");
}

// A script may keep the manager it read; once the instance is replaced it reads as destroyed rather
// than reaching freed memory, and Instance gives the new one.
TEST_F(UpdateLuaTest, AKeptManagerReadsAsDestroyedOnceTheInstanceIsGone) {
    Run("kept = ResDownLoadManager.Instance");
    ResDownLoadManager::ResetForTests();
    ValueList r = Run(R"(
        local ok, err = pcall(function() return kept:IsDownLoading(1) end)
        return ok, err, ResDownLoadManager.Instance:IsDownLoading(1)
    )");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FALSE(r[0].AsBool());
    EXPECT_NE(r[1].AsString().find("attempt to use a destroyed ResDownLoadManager"), std::string::npos) << r[1].AsString();
    EXPECT_FALSE(r[2].AsBool());
    Run("kept = nil");
}

// A notice the downloader posted reaches Lua with the argument types it was posted with.
TEST_F(UpdateLuaTest, NoticeArgumentsCrossWithTheirHostTypes) {
    ResQueueItem item;
    item.eventType = Res_UpdateProgress;
    item.args = {std::any(0.5), std::any(std::int32_t{2}), std::any(std::int64_t{1} << 40), std::any(std::string("a"))};
    SetGlobal(L, "notice", item);
    ValueList r = Run(R"(
        local a = notice.args
        return notice.eventType, math.type(a[1]), a[1], math.type(a[2]), a[2], a[3], a[4]
    )");
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].AsInt(), 7001);
    EXPECT_EQ(r[1].AsString(), "float");
    EXPECT_EQ(r[2].AsDouble(), 0.5);
    EXPECT_EQ(r[3].AsString(), "integer");
    EXPECT_EQ(r[4].AsInt(), 2);
    EXPECT_EQ(r[5].AsInt(), std::int64_t{1} << 40);
    EXPECT_EQ(r[6].AsString(), "a");
    Run("notice = nil");
}

}  // namespace
}  // namespace velora

#endif  // VELORA_UPDATE_LUA
