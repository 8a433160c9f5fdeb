#include "lua/LuaManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/Log.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "lua/LuaComponent.h"
#include "lua/LuaFileManager.h"
#include "lua/LuaManagerInternal.h"
#include "lua/bind/LuaBind.h"
#include "lua/modules/rapidjson/rapidjson_module.h"
#include "shell/AppConfig.h"
#include "shell/GameManager.h"
#include "util/Util.h"
#ifdef VELORA_HAVE_PB
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#endif

extern "C" int luaopen_lpeg(lua_State* L);

namespace velora {

namespace {

Handle<LuaManager> instance;

std::vector<LuaManager::Registration>& Registrations() {
    static std::vector<LuaManager::Registration> list;
    return list;
}

std::function<void()>& OnDestroyHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<std::unique_ptr<LuaEnv>()>& EnvFactory() {
    static std::function<std::unique_ptr<LuaEnv>()> factory;
    return factory;
}

constexpr const char* kExceptionLabel = "Lua script";

// C# Path.Combine for two parts: a rooted second part replaces the first.
std::string PathCombine(const std::string& a, const std::string& b) {
    if (a.empty() || (!b.empty() && b.front() == '/')) return b;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

std::string Traceback(lua_State* L) {
    luaL_traceback(L, L, nullptr, 0);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
}

// package.searchers[2]: the custom loader. Runs inside the bridge, so a C++ exception (a bare name
// in bundle mode) becomes a Lua error of this require.
int CustomSearcher(lua_State* L) {
    return LuaBridge(L, 0, [L](int) -> int {
        std::size_t len = 0;
        const char* raw = lua_tolstring(L, 1, &len);
        if (raw == nullptr) throw LuaError("module name expected");
        const std::string name(raw, len);
        std::string path = name;
        std::optional<Bytes> bytes;
        try {
            bytes = LuaManager::CustomLoader(path);
        } catch (const std::exception& e) {
            throw LuaError("error loading module '" + name + "': " + e.what());
        }
        if (!bytes) {
            // require puts each searcher's reason on a line of its own.
            const std::string why = "no file '" + path + "' in the Lua folder or the Lua bundles";
            lua_pushlstring(L, why.data(), why.size());
            return 1;
        }
        const std::string chunk = "@" + path;
        const int status = luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data()), bytes->size(), chunk.c_str());
        if (status != LUA_OK) {
            std::string message = lua_tostring(L, -1) != nullptr ? lua_tostring(L, -1) : "(no message)";
            lua_pop(L, 1);
            throw LuaError("error loading module '" + name + "' from file '" + path + "':\n\t" + message);
        }
        lua_pushlstring(L, path.data(), path.size());
        return 2;
    });
}

void InstallLoader(lua_State* L) {
    // Only the preload table and this loader: the stock file and C searchers would load code from
    // wherever package.path and package.cpath point (the working folder, system Lua folders).
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    lua_createtable(L, 2, 0);
    lua_rawgeti(L, -2, 1);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, CustomSearcher);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 2);
}

#ifdef VELORA_HAVE_PB
// Where the module is: VELORA_PB_MODULE when set; else "pb.so" beside the executable, so a copied
// host takes its module along; else the one the build made.
std::string PbModulePath() {
    if (const char* custom = std::getenv("VELORA_PB_MODULE"); custom != nullptr && *custom != '\0') return custom;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::filesystem::path beside = exe.parent_path() / "pb.so";
        if (std::filesystem::is_regular_file(beside, ec)) return beside.string();
    }
    return VELORA_PB_MODULE;
}

// The module's luaopen_pb, opened once per process (the handle stays open: the module's functions
// live on in every state that required it). Throws LuaError with the reason when it cannot be opened.
lua_CFunction PbOpener() {
    static std::mutex mutex;
    static lua_CFunction open = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (open != nullptr) return open;
    const std::string path = PbModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* why = dlerror();
        throw LuaError("cannot load the pb module '" + path + "': " + (why != nullptr ? why : "unknown reason"));
    }
    open = reinterpret_cast<lua_CFunction>(dlsym(module, "luaopen_pb"));
    if (open == nullptr) throw LuaError("cannot use the pb module '" + path + "': it has no luaopen_pb");
    return open;
}

// The preload function of "pb": the module is opened on the first require, and a module that cannot
// be opened is that require's error.
int OpenPbModule(lua_State* L) {
    LuaBridge(L, 0, [L](int) -> int {
        lua_pushcfunction(L, PbOpener());
        return 1;
    });
    const lua_CFunction open = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    return open(L);
}
#endif

void InstallBuiltins(lua_State* L) {
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
    lua_pushcfunction(L, luaopen_lpeg);
    lua_setfield(L, -2, "lpeg");
#ifdef VELORA_HAVE_PB
    lua_pushcfunction(L, OpenPbModule);
    lua_setfield(L, -2, "pb");
#endif
    lua_pushcfunction(L, luaopen_rapidjson);
    lua_setfield(L, -2, "rapidjson");
    lua_pop(L, 1);
}

int RunRegistration(lua_State* L) {
    auto* registration = static_cast<const LuaManager::Registration*>(lua_touserdata(L, 1));
    return LuaBridge(L, 0, [L, registration](int) -> int {
        (*registration)(L);
        return 0;
    });
}

void Register(lua_State* L, const LuaManager::Registration& registration) {
    if (!registration) return;
    lua_pushcfunction(L, RunRegistration);
    lua_pushlightuserdata(L, const_cast<LuaManager::Registration*>(&registration));
    LuaError error;
    if (SafeCall(L, 1, 0, &error) != LUA_OK) Log::Error("Lua binding registration failed: " + error.Message());
}

LuaFunction FetchGlobal(lua_State* L, const char* name) {
    try {
        return GetGlobal<LuaFunction>(L, name);
    } catch (const LuaError& e) {
        Log::Error(std::string("global ") + name + " is not a function: " + e.Message());
        return {};
    }
}

}  // namespace

void SetLuaEnvFactoryForTests(std::function<std::unique_ptr<LuaEnv>()> factory) { EnvFactory() = std::move(factory); }

LuaManager::LuaManager() { instance = this; }

LuaManager::~LuaManager() {
    // References first, then the environments they point into.
    luaUpdate.Reset();
    luaLateUpdate.Reset();
    luaFixedUpdate.Reset();
    onLoginOk = nullptr;
    luaEnv.reset();
    retired_.clear();
}

LuaManager* LuaManager::Instance() { return instance.Get(); }

void LuaManager::AddBindings(Registration registration) { Registrations().push_back(std::move(registration)); }

void LuaManager::ClearBindings() { Registrations().clear(); }

void LuaManager::RegisterBindings(lua_State* L) {
    // Everything registered here lives as long as the state: collection cycles over the growing
    // heap would find nothing to free.
    const bool collecting = lua_gc(L, LUA_GCISRUNNING) != 0;
    if (collecting) lua_gc(L, LUA_GCSTOP);
    for (const Registration& registration : Registrations()) Register(L, registration);
    Register(L, RegisterLuaHostLua);
    Register(L, RegisterLuaComponentLua);
    if (collecting) lua_gc(L, LUA_GCRESTART);
}

void LuaManager::SetOnDestroy(std::function<void()> onDestroy) { OnDestroyHook() = std::move(onDestroy); }

void LuaManager::InitLuaEnv() {
    std::unique_ptr<LuaEnv> env = EnvFactory() ? EnvFactory()() : LuaEnv::Create();
    if (!env) {
        Log::Error("InitLuaEnv failed!");
        return;
    }
    // A script may have asked for this from inside the old environment: it has to outlive the call.
    luaUpdate.Reset();
    luaLateUpdate.Reset();
    luaFixedUpdate.Reset();
    if (luaEnv) retired_.push_back(std::move(luaEnv));
    luaEnv = std::move(env);

    lua_State* L = luaEnv->State();
    InstallLoader(L);
    InstallBuiltins(L);
    // Registered when a script (or the host) first needs them: most of a short run's start-up.
    DeferBindings(L, &LuaManager::RegisterBindings);

    RunBaseScript();
}

void LuaManager::RunBaseScript() {
    if (!luaEnv) return;
    lua_State* L = luaEnv->State();
    LoadScript("FrameWork/Base/BaseRequire");
    luaUpdate = FetchGlobal(L, "Update");
    luaLateUpdate = FetchGlobal(L, "LateUpdate");
    luaFixedUpdate = FetchGlobal(L, "FixedUpdate");
}

std::optional<ValueList> LuaManager::SafeDoString(std::string_view scriptContent, const std::string& chunkName) {
    if (!luaEnv) return std::nullopt;
    BindState* state = BindState::Of(luaEnv->State());
    // From inside a binding call the text runs on the thread that made it (a coroutine, maybe).
    lua_State* L = state->Active();
    try {
        return RunString(L, scriptContent, chunkName);
    } catch (const LuaError& e) {
        // A compile error has no Lua stack of its own: the trace is where the text was run from.
        std::string traceback = e.Traceback();
        if (traceback.empty()) traceback = state->OnOwnerThread() ? Traceback(L) : "stack traceback:";
        Log::Error(std::string(kExceptionLabel) + " exception : " + std::string(scriptContent) + "\n " + e.Message() +
                   "\n " + traceback);
    } catch (const std::exception& e) {
        Log::Error(std::string(kExceptionLabel) + " exception : " + std::string(scriptContent) + "\n " + e.what() +
                   "\n " + (state->OnOwnerThread() ? Traceback(L) : "stack traceback:"));
    }
    return std::nullopt;
}

std::optional<ValueList> LuaManager::LoadScript(const std::string& scriptName) {
    return SafeDoString("require(" + LuaQuoted(scriptName, '\'') + ")", "chunk");
}

std::optional<ValueList> LuaManager::LoadOutsideFile(const std::string& file_path) {
    std::ifstream in(file_path, std::ios::binary);
    if (!in) {
        Log::Error("LoadOutsideFile: cannot read " + file_path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        Log::Error("LoadOutsideFile: cannot read " + file_path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Read as text: a UTF-8 byte-order mark is not part of it.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return SafeDoString(text, "chunk");
}

void LuaManager::StartLogin(std::function<void()> login_ok) {
    onLoginOk = std::move(login_ok);
    LoadScript("LuaMain");
    SafeDoString("LuaMain()", "chunk");
}

void LuaManager::OnLoginOk() {
    Log::Info("LuaManager.OnLoginOk: running the login-complete callback");
    // Cleared before the call: a callback that reports the login again finds nothing to run.
    std::function<void()> callback = std::exchange(onLoginOk, nullptr);
    if (callback) callback();
}

std::optional<Bytes> LuaManager::CustomLoader(std::string& filepath) {
    if (!AppConfig::LuaBundleMode) {
        std::string path = filepath;
        std::replace(path.begin(), path.end(), '.', '/');
        path += ".lua";
        filepath = path;
        return Util::GetFileBytes(PathCombine(AppConfig::LuaAssetsDir(), path));
    }
    if (filepath.find(AppConfig::DataPath() + AppConfig::OsDir()) != std::string::npos) {
        filepath += ".lua";
        return Util::GetFileBytes(filepath);
    }
    return LuaFileManager::Instance().ReadFile(filepath);
}

// ---- frame calls ------------------------------------------------------------------------------------

void LuaManager::CallFrameFunction(const LuaFunction& fn, const char* label, int argc, double a, double b) {
    lua_State* L = luaEnv->State();
    BindState* state = BindState::Of(L);
    const LuaRefCore& core = fn.Ref()->core;
    // The usual case, kept to the few C API calls a bare lua_pcall needs plus the traceback handler:
    // a function of this environment, called from the frame loop rather than from inside a binding.
    // Then the main stack is at rest (every host entry restores it), so the LUA_MINSTACK slots Lua
    // guarantees there are free; debug builds check that too. Anything else takes the general path.
    bool direct = core.State() == state && state->Active() == L;
#ifndef NDEBUG
    direct = direct && lua_gettop(L) + argc + 2 <= LUA_MINSTACK;
#endif
    if (direct) {
        lua_pushcfunction(L, LuaTracebackHandler);
        core.PushChecked(L);
        if (argc >= 1) lua_pushnumber(L, a);
        if (argc >= 2) lua_pushnumber(L, b);
        const int status = lua_pcall(L, argc, 0, -(argc + 2));
        if (status == LUA_OK) {
            lua_pop(L, 1);
            return;
        }
        const LuaError error = LuaErrorFromStatus(L, status);
        lua_pop(L, 2);
        Log::Error(std::string(label) + error.Message() + "\n" + error.Traceback());
        return;
    }
    try {
        switch (argc) {
            case 0: fn.Call(); break;
            case 1: fn.Call(a); break;
            default: fn.Call(a, b); break;
        }
    } catch (const LuaError& e) {
        Log::Error(std::string(label) + e.Message() + "\n" + e.Traceback());
    }
}

void LuaManager::Update() {
    if (!luaEnv) return;
    luaEnv->Collect();
    if (luaUpdate.IsEmpty()) return;
    const TimeState& time = Owner().GetEngine().GetTime();
    CallFrameFunction(luaUpdate, "luaUpdate err : ", 2, time.deltaTime, time.unscaledDeltaTime);
}

void LuaManager::LateUpdate() {
    if (luaEnv && !luaLateUpdate.IsEmpty()) CallFrameFunction(luaLateUpdate, "luaLateUpdate err : ", 0, 0, 0);
}

void LuaManager::FixedUpdate() {
    if (!luaEnv || luaFixedUpdate.IsEmpty()) return;
    CallFrameFunction(luaFixedUpdate, "luaFixedUpdate err : ", 1, Owner().GetEngine().GetTime().fixedDeltaTime, 0);
}

void LuaManager::OnDisable() { LoadScript("FrameWork/Base/LuaDispose"); }

void LuaManager::OnDestroy() {
    if (OnDestroyHook()) OnDestroyHook()();
}

// ---- the manager host -------------------------------------------------------------------------------

void RegisterLuaHost() {
    GameManager::RegisterManager(ManagerSlot::LuaManager, [](GameManager& gm, SceneObject& host) {
        // A second Init attaches nothing: the field keeps the manager that is there.
        LuaManager* added = gm.AddOnecComponent<LuaManager>();
        gm._luaMar = added != nullptr ? added : host.GetComponent<LuaManager>();
    });
    GameManager::SetLuaStart([](GameManager& gm) {
        if (LuaManager* manager = gm._luaMar.Get()) manager->InitLuaEnv();
    });
    RegisterLuaComponents();
}

}  // namespace velora
