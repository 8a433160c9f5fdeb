// The module manager: enters content modules (after a download when their files are not current),
// makes and releases each module's Lua init object, loads or deletes a module's bundles, and knows
// which module the user is in. Static; driven by the scripts; main loop only.
//
// Loading a module's bundles and changing scenes are stepwise tasks of the update pipeline, which sits
// above this library: it hands in those two operations (SetPipeline) when it is registered, so the
// module manager can start them without knowing the pipeline's class.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velora {

class MoudleManager {
public:
    using Action = std::function<void()>;

    // The module the user is in: 1 (the lobby) at start and after BackToLobby.
    static inline std::int32_t currentMoudle = 1;

    // Enters a module: queues its download when it needs files, else starts the pipeline's
    // module-load task and makes it current at once.
    static void LoadIntoMoudle(std::int32_t moudleID);
    // Switches to the lobby's scene, unloads the current module's Lua bundles and makes the lobby
    // current; the module's resources and init object go once the lobby scene has loaded.
    static void BackToLobby();
    // LuaFileManager.AddBundle for each Lua file of the module, in catalogue order.
    static void LoadLuaMoudle(std::int32_t moudleID);
    // With resource bundles on: registers each resource bundle of the module (loaded at once), then
    // runs `action`. With them off nothing happens, `action` included.
    static void LoadResMoudle(std::int32_t moudleID, Action action);
    // The same, skipping files whose name contains any piece of the comma-separated `filter`.
    static void LoadResMoudleFilter(std::int32_t moudleID, const std::string& filter, Action action);
    // Makes the init object of a Lua package from its mconfig.json ("init" names the init script).
    static void DoModuleInit(const std::string& luapackage);
    // Calls the init object's gc (as a method) and drops it.
    static void ReleaseModuleInit();
    // Deletes the module's files from the module folder and marks the module for download again.
    static void DeleteMoudleFile(std::int32_t moudleID);

    // The pipeline's module-load task (module id, completion callback that may be empty) and its scene
    // change. Unset ones do nothing.
    static void SetPipeline(std::function<void(std::int32_t, Action)> loadIntoMoudle,
                            std::function<void(const std::string&)> loadScene);
    static void ResetForTests();
};

}  // namespace velora
