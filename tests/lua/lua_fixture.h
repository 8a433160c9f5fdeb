// A fresh engine on a manual clock, an application and a data folder of its own, a LuaManager on a
// host object, and helpers that write loose scripts and real Lua bundles (zip archives, scrambled the
// way the content build does it). Teardown checks that the Lua stack is balanced and that no registry
// reference taken after the environment started is still held.
#pragma once

#include <zip.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "lua/LuaFileManager.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "shell/AppConfig.h"
#include "support/TempFolder.h"
#include "tools/pack/Scrambler.h"

namespace velora::test {

namespace fs = std::filesystem;

// The sample key of these tests. K[0] ^ K[2] is 0xd8c0: every ASCII unit at a combined position lands
// on a lone surrogate, the hardest case for the UTF-8 round trip.
inline constexpr std::array<char16_t, 16> kTestKey{u'k', u'\u4e2d', 0xd8ab, u'e', u'y', u'-', u'0', u'1',
                                                   u'2', u'3', u'4', u'5', u'6', u'7', u'8', u'9'};

struct ZipEntry {
    std::string name;
    std::string data;
};

inline void WriteZip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    fs::create_directories(path.parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr) << "zip_open " << err;
    for (const ZipEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
        ASSERT_GE(zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
    }
    ASSERT_EQ(zip_close(z), 0);
}

inline std::string Text(const std::optional<Bytes>& b) {
    return b ? std::string(b->begin(), b->end()) : std::string("<nothing>");
}

class LuaHostTest : public ::testing::Test {
protected:
    LuaHostTest() {
        root = scratch_.Path();  // a folder of its own: other runs of this suite may be going on
        fs::create_directories(root / "app");
        fs::create_directories(root / "data");
        Application::ResetForTests();
        Application::SetDataFolder((root / "app").string());
        Application::SetPersistentDataFolder((root / "data").string());
        AppConfig::ResetForTests();
        AppConfig::EncryptKey = kTestKey;
        LuaFileManager::ResetForTests();
        LuaManager::ClearBindings();
        LuaManager::SetOnDestroy({});
        engine = std::make_unique<Engine>(clock);
        Log::SetMainThread();
        logId = Log::Subscribe([this](const LogEntry& e) {
            if (e.level == LogLevel::Error || e.level == LogLevel::Exception) errors.push_back(e.message);
            if (e.level == LogLevel::Log) infos.push_back(e.message);
        });
        host = SceneObject::Create("GameManager");
        manager = host->AddComponent<LuaManager>();
    }

    ~LuaHostTest() override {
        engine.reset();
        Log::Unsubscribe(logId);
        LuaFileManager::ResetForTests();
        LuaManager::ClearBindings();
        LuaManager::SetOnDestroy({});
        AppConfig::ResetForTests();
        Application::ResetForTests();
    }

    void TearDown() override {
        if (manager == nullptr || manager->GetLuaEnv() == nullptr || !checkRefs) return;
        lua_State* L = State();
        EXPECT_EQ(lua_gettop(L), 0) << "the test left values on the Lua stack";
        lua_gc(L, LUA_GCCOLLECT);
        manager->GetLuaEnv()->Collect();
        EXPECT_EQ(manager->GetLuaEnv()->LiveRefs(), baseRefs) << "registry references leaked";
    }

    // Starts the environment; its references from here on are the baseline of the leak check.
    void Init() {
        manager->InitLuaEnv();
        ASSERT_NE(manager->GetLuaEnv(), nullptr);
        baseRefs = manager->GetLuaEnv()->LiveRefs();
    }
    lua_State* State() const { return manager->GetLuaEnv()->State(); }

    // The loose script folder (development mode) and the module folder of the bundles.
    static std::string LuaDir() { return AppConfig::LuaAssetsDir(); }
    static std::string ModuleDir() { return AppConfig::DataPath() + AppConfig::OsDir() + "/"; }

    static void WriteFile(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    void WriteScript(const std::string& relative, const std::string& text) { WriteFile(LuaDir() + relative, text); }

    static std::string Scrambled(const std::string& plain) { return Scrambler::Scramble(plain, kTestKey); }
    // A Lua bundle in the module folder whose entries are scrambled.
    static std::string WriteBundle(const std::string& fileName, const std::vector<ZipEntry>& plainEntries) {
        std::vector<ZipEntry> entries;
        for (const ZipEntry& e : plainEntries) entries.push_back({e.name, Scrambled(e.data)});
        const std::string path = ModuleDir() + fileName;
        WriteZip(path, entries);
        return path;
    }
    static std::shared_ptr<Bundle> LoadBundle(const std::string& fileName,
                                              const std::vector<ZipEntry>& plainEntries) {
        return Bundle::LoadFromFile(WriteBundle(fileName, plainEntries));
    }

    // Lua values of an expression (run directly, not through SafeDoString).
    Value Eval(const std::string& expression) {
        ValueList r = manager->GetLuaEnv()->RunString("return " + expression, "=test");
        return r.empty() ? Value() : r.front();
    }

    void Frame(double seconds = 1.0 / 30) {
        clock->Advance(seconds);
        engine->Step();
    }

    bool Logged(const std::string& part) const {
        for (const std::string& e : errors)
            if (e.find(part) != std::string::npos) return true;
        return false;
    }
    int CountLogged(const std::string& part) const {
        int n = 0;
        for (const std::string& e : errors)
            if (e.find(part) != std::string::npos) ++n;
        return n;
    }

    TempFolder scratch_{"lua"};
    fs::path root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<Engine> engine;
    SceneObject* host = nullptr;
    LuaManager* manager = nullptr;
    int baseRefs = 0;
    bool checkRefs = true;
    std::vector<std::string> errors;
    std::vector<std::string> infos;
    int logId = 0;
};

}  // namespace velora::test
