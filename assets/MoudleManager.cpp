/*
 * Moves the user between content modules, guided by the catalogue entry that LoadConfigFiles
 * returns for a module id. Entering a module either queues a download or starts the hooked
 * pipeline task; the loaders pass an entry's Lua files to LuaFileManager and its other files to
 * ResouseManager. The hooks and the current module id are shared state here, while the init object
 * lives in GameManager. Returning to the lobby needs the current id to find the Lua files to drop,
 * so the id is reset last.
 */
#include "assets/MoudleManager.h"

#include <rapidjson/document.h>

#include <filesystem>
#include <system_error>

#include "assets/ResouseManager.h"
#include "engine/Log.h"
#include "lua/LuaFileManager.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "shell/AppConfig.h"
#include "shell/GameManager.h"
#include "update/ContentPath.h"
#include "update/LoadConfigFiles.h"
#include "update/ResDownLoadManager.h"
#include "util/Util.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

struct Pipeline {
    std::function<void(std::int32_t, MoudleManager::Action)> loadIntoMoudle;
    std::function<void(const std::string&)> loadScene;
};

// A local static is built on first use, so the hooks can be set without depending on the order in
// which globals are initialised.
Pipeline& Hooks() {
    static Pipeline p;
    return p;
}

// Ends in a slash, so callers append the file name directly.
std::string ModuleFolder() { return AppConfig::DataPath() + AppConfig::OsDir() + "/"; }

// A catalogue name that could leave the module folder never reaches the file system.
bool SafeName(const std::string& name) {
    const std::string_view why = ContentPath::CheckFileName(name);
    if (why.empty()) return true;
    Log::Warning("module file '" + name + "' skipped: " + std::string(why));
    return false;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty filter gives one empty piece.
// As an empty piece is found in every name, such a filter makes LoadResFiles skip all files.
std::vector<std::string> SplitFilter(const std::string& filter) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = filter.find(',', start);
        pieces.push_back(filter.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return pieces;
        start = comma + 1;
    }
}

void LoadResFiles(std::int32_t moudleID, const std::vector<std::string>* skip, const MoudleManager::Action& action) {
    if (!AppConfig::ResBundleMode) return;
    if (auto item = LoadConfigFiles::GetMoudleFileList(moudleID)) {
        for (const GameList::FileDetail& detail : item->file) {
            // Lua files are left to LoadLuaMoudle.
            if (detail.lua == 1) continue;
            bool skipped = false;
            if (skip)
                for (const std::string& piece : *skip) skipped = skipped || detail.name.find(piece) != std::string::npos;
            // The filter is tested first, so a file it leaves out causes no warning about its
            // name.
            if (skipped || !SafeName(detail.name)) continue;
            // Module 1 is the lobby, whose bundles are registered with the third argument set to
            // true.
            ResouseManager::AddBundle(detail.name, ModuleFolder() + detail.name, moudleID == 1, moudleID);
        }
    }
    // Runs even when the catalogue has no entry for the module or every file was skipped.
    if (action) action();
}

// The text of the package's mconfig.json, or nothing.
std::optional<std::string> ReadModuleConfig(const std::string& luapackage) {
    // With Lua bundles on, the text comes from the mounted packages, otherwise from a loose file.
    // The caller treats a missing file the same in both cases.
    if (AppConfig::LuaBundleMode) {
        std::optional<Bytes> bytes = LuaFileManager::Instance().ReadZipFile(luapackage + "/mconfig.json");
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    const std::string path = AppConfig::LuaAssetsDir() + luapackage + "/mconfig.json";
    if (!fs::is_regular_file(path)) return std::nullopt;
    std::optional<Bytes> bytes = Util::GetFileBytes(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

void MoudleManager::SetPipeline(std::function<void(std::int32_t, Action)> loadIntoMoudle,
                                std::function<void(const std::string&)> loadScene) {
    Hooks() = {std::move(loadIntoMoudle), std::move(loadScene)};
}

void MoudleManager::ResetForTests() {
    currentMoudle = 1;
    Hooks() = {};
}

void MoudleManager::LoadIntoMoudle(std::int32_t moudleID) {
    if (LoadConfigFiles::CheckNeedUpdate(moudleID)) {
        Log::Info("   需要更新  " + std::to_string(moudleID));
        ResDownLoadManager::Instance().AddDownLoadModule(moudleID);
        // currentMoudle keeps its old value on this path, as the module has not been entered.
        return;
    }
    if (Hooks().loadIntoMoudle) Hooks().loadIntoMoudle(moudleID, nullptr);
    currentMoudle = moudleID;
    Log::Info("   不需要更新  " + std::to_string(moudleID));
}

void MoudleManager::BackToLobby() {
    auto lobby = LoadConfigFiles::GetMoudleFileList(1);
    // Without a catalogue entry for the lobby, the scene change is still requested, with an empty
    // name.
    if (Hooks().loadScene) Hooks().loadScene(lobby ? lobby->loadscene : std::string());
    // currentMoudle still names the module being left; resetting it earlier would dispose of the
    // lobby's Lua files instead.
    if (auto item = LoadConfigFiles::GetMoudleFileList(currentMoudle))
        for (const GameList::FileDetail& detail : item->file)
            if (detail.lua == 1) LuaFileManager::Instance().Dispose(detail.name);
    currentMoudle = 1;
}

// Unlike the resource loader, this does not look at the bundle mode itself.
void MoudleManager::LoadLuaMoudle(std::int32_t moudleID) {
    auto item = LoadConfigFiles::GetMoudleFileList(moudleID);
    if (!item) return;
    for (const GameList::FileDetail& detail : item->file)
        if (detail.lua == 1 && SafeName(detail.name)) LuaFileManager::Instance().AddBundle(detail.name);
}

void MoudleManager::LoadResMoudle(std::int32_t moudleID, Action action) { LoadResFiles(moudleID, nullptr, action); }

void MoudleManager::LoadResMoudleFilter(std::int32_t moudleID, const std::string& filter, Action action) {
    const std::vector<std::string> pieces = SplitFilter(filter);
    LoadResFiles(moudleID, &pieces, action);
}

// The outcomes differ in what becomes of the previous init object. It stays when the config is
// missing or empty, the init name is empty, there is no Lua manager or the script fails. It is
// dropped when the config does not parse, is not an object or has no string "init", when the
// script returns no script value, and on any exception.
void MoudleManager::DoModuleInit(const std::string& luapackage) {
    if (luapackage.empty()) return;
    GameManager& gm = GameManager::Instance();
    try {
        std::optional<std::string> text = ReadModuleConfig(luapackage);
        if (!text || text->empty()) return;
        rapidjson::Document doc;
        doc.Parse(text->data(), text->size());
        if (doc.HasParseError() || !doc.IsObject()) {
            gm.MInitLuaTable.reset();
            return;
        }
        auto init = doc.FindMember("init");
        if (init == doc.MemberEnd() || !init->value.IsString()) {
            gm.MInitLuaTable.reset();
            return;
        }
        const std::string initName(init->value.GetString(), init->value.GetStringLength());
        if (initName.empty()) return;
        LuaManager* lua = LuaManager::Instance();
        if (!lua) return;
        // For package "game" and init "Main" the chunk requires "game/Main" and returns the result
        // of its New().
        std::optional<ValueList> result = lua->SafeDoString(
            "local tmp = require (\"" + luapackage + "/" + initName + "\").New() return tmp", "chunk");
        if (!result) return;  // the error is logged; the previous object stays
        if (!result->empty() && result->front().IsScript())
            gm.MInitLuaTable = std::get<std::shared_ptr<ScriptRef>>(result->front().v);
        else
            gm.MInitLuaTable.reset();
    } catch (...) {
        gm.MInitLuaTable.reset();
    }
}

// The order matters: gc needs the Lua reference intact, so Release comes after it. If gc throws,
// both later steps are skipped and the object stays in place.
void MoudleManager::ReleaseModuleInit() {
    GameManager& gm = GameManager::Instance();
    if (!gm.MInitLuaTable) return;
    try {
        auto ref = std::dynamic_pointer_cast<LuaValueRef>(gm.MInitLuaTable);
        // An object of another reference kind gets no gc call but is still released below.
        if (ref) {
            LuaTable table(ref);
            // An init object without a gc function is simply dropped.
            if (table.GetFunction("gc")) table.CallMethod("gc");
        }
        gm.MInitLuaTable->Release();
        gm.MInitLuaTable.reset();
    } catch (...) {
        // Kept: a later call tries again.
    }
}

void MoudleManager::DeleteMoudleFile(std::int32_t moudleID) {
    if (auto item = LoadConfigFiles::GetMoudleFileList(moudleID)) {
        for (const GameList::FileDetail& detail : item->file) {
            if (!SafeName(detail.name)) continue;
            std::error_code ec;
            // The error_code form does not throw for a file that cannot be removed, so the
            // remaining files are still tried and the module is still marked below.
            fs::remove(ModuleFolder() + detail.name, ec);
        }
    }
    LoadConfigFiles::AddNeedUpdateModule(moudleID);
}

}  // namespace velora
