// The one Lua environment of the process and the component that drives it: the custom loader for
// `require`, the built-in libraries, the bindings every subsystem registers, the base script, and the
// scripts' per-frame functions. Every host-to-Lua entry point here catches and logs script errors.
//
// The manager sits on the persistent manager host (slot LuaManager of GameManager, see
// RegisterLuaHost) and starts the environment when the game starts. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle.h"
#include "engine/Component.h"
#include "engine/Value.h"
#include "lua/bind/HandleTraits.h"
#include "lua/bind/LuaEnv.h"
#include "lua/bind/LuaRef.h"

namespace velora {

class LuaManager : public Component {
public:
    // Registers host classes with a new environment (e.g. RegisterShellLua). Runs in a protected call:
    // an error is logged and the next registration still runs.
    using Registration = std::function<void(lua_State*)>;

    LuaManager();
    ~LuaManager() override;

    // The manager created last, while it is alive.
    static LuaManager* Instance();

    // Process-wide list, run by every InitLuaEnv in the order added (before this class's own).
    static void AddBindings(Registration registration);
    static void ClearBindings();
    // Runs the added registrations, then this subsystem's own, on a state (what InitLuaEnv registers).
    static void RegisterBindings(lua_State* L);
    // Runs when the manager is destroyed (the module downloader aborts its downloads there).
    static void SetOnDestroy(std::function<void()> onDestroy);

    // Creates the environment, installs the loader and the built-in modules "lpeg", "pb" and
    // "rapidjson", runs the registrations, requires "FrameWork/Base/BaseRequire" and fetches the
    // globals Update, LateUpdate and FixedUpdate (once: later definitions are not picked up). Logs
    // "InitLuaEnv failed!" when no environment can be made. A second call starts a second environment;
    // the first stays alive (a script may be running in it) but is no longer driven.
    void InitLuaEnv();
    // Requires "FrameWork/Base/BaseRequire" and fetches the per-frame globals again, in the existing
    // environment (the console starts its environment before the content's bundles are loaded).
    void RunBaseScript();
    LuaEnv* GetLuaEnv() const { return luaEnv.get(); }

    // Runs script text; nothing without an environment or when the text raises (logged as one entry
    // of three lines: "Lua script exception : <text>", " <message>", " <traceback>").
    std::optional<ValueList> SafeDoString(std::string_view scriptContent, const std::string& chunkName = "chunk");
    // require('<scriptName>') through SafeDoString (the name is quoted as a Lua string literal).
    std::optional<ValueList> LoadScript(const std::string& scriptName);
    // The whole text file at the path through SafeDoString; an unreadable file is logged, nothing run.
    std::optional<ValueList> LoadOutsideFile(const std::string& file_path);
    // Stores the callback, requires "LuaMain" and runs "LuaMain()".
    void StartLogin(std::function<void()> login_ok);
    // Logs, then runs the stored callback once (a second call finds it empty).
    void OnLoginOk();

    // The loader behind `require` for names neither package.loaded nor the built-in modules answer.
    // May rewrite `filepath` to the name the chunk is reported under. Nothing: not found. Throws for a
    // name that cannot be resolved (a bare name in bundle mode).
    static std::optional<Bytes> CustomLoader(std::string& filepath);

    std::unique_ptr<LuaEnv> luaEnv;
    LuaFunction luaUpdate;       // Update(dt, unscaledDt)
    LuaFunction luaLateUpdate;   // LateUpdate()
    LuaFunction luaFixedUpdate;  // FixedUpdate(fixedDt)
    std::function<void()> onLoginOk;

protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void CallFrameFunction(const LuaFunction& fn, const char* label, int argc, double a, double b);
    std::vector<std::unique_ptr<LuaEnv>> retired_;
};

// Environments live as long as the manager that made them, and a state's scripts cannot outlive it.
template <>
struct HandleTraits<LuaEnv> : UnownedHandle<LuaEnv> {};

// Registers LuaManager, LuaFileManager, Bundle, TextAsset and GameHelpUtil.LoadPBFile with a state.
// InitLuaEnv runs it after the added registrations.
void RegisterLuaHostLua(lua_State* L);

// Wires the manager into the manager host: the LuaManager slot of GameManager::Init and the Lua start
// of GameManager::StartGame. The application calls it once at start-up.
void RegisterLuaHost();

}  // namespace velora
