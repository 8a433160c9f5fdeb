// The manager host: one scene object that carries every long-lived manager for the whole run.
//
// The shell sits below the subsystems it hosts, so it does not know their classes. Each subsystem
// registers, at start-up, how its manager is attached (in a fixed slot, which gives the attach order)
// and what it does when the game starts; Init and StartGame run whatever is registered, in order.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Value.h"
#include "shell/Singleton.h"

namespace velora {

class CSUIManager;
class LuaManager;
class ResUpdateManager;
class NetComponent;
class GameLog;

// Attach order of the managers on the host object.
enum class ManagerSlot : int {
    UIManager = 0,      // CSUIManager
    LuaManager,         // LuaManager
    ResUpdateManager,   // ResUpdateManager
    NetComponent,       // NetComponent
    DeviceInteract,     // native callback receiver
    WebRequestManager,  // WebRequestManager
    NetWorkCheckMgr,    // reachability checker
    GameLog,            // log forwarder
    Count
};

class GameManager : public Singleton<GameManager> {
public:
    using OnInitComplete = std::function<void()>;
    // Attaches the slot's manager to the host object (through AddOnecComponent) and stores it in the
    // matching field when one exists.
    using Attacher = std::function<void(GameManager&, SceneObject& host)>;

    static constexpr const char* gameMarName = "GameManager";

    // Registration by the subsystems (replaces an earlier registration of the same slot).
    static void RegisterManager(ManagerSlot slot, Attacher attach);
    static void SetNetworkStart(std::function<void()> onStart);  // NetWorkManager.Instance.OnStart
    static void ClearRegistrations();                            // tests

    void Init();
    void InitKVTSDK(OnInitComplete initDelegate);
    void StartGame();

    // Attaches a T only when the host object has none yet; returns the new component, else nullptr.
    template <class T>
    T* AddOnecComponent() {
        SceneObject* host = _gameMar.Get();
        if (!host || host->GetComponent<T>()) return nullptr;
        return host->AddComponent<T>();
    }

    // Handles, since the manager classes live above the shell; they read as empty until attached.
    SceneObject* gameManager() const { return _gameMar.Get(); }
    const Handle<LuaManager>& luaMar() const { return _luaMar; }
    const Handle<ResUpdateManager>& resMar() const { return _resMar; }
    const Handle<CSUIManager>& uiMar() const { return _uiMar; }
    const Handle<NetComponent>& netCompt() const { return _netCompt; }
    const Handle<velora::GameLog>& GameLog() const { return _gameLog; }

    ObjectHandle _gameMar;
    Handle<ResUpdateManager> _resMar;
    Handle<LuaManager> _luaMar;
    Handle<NetComponent> _netCompt;
    Handle<CSUIManager> _uiMar;
    std::shared_ptr<ScriptRef> MInitLuaTable;  // the current module's init object (module manager)
    std::function<void()> MInitGcAction;       // a slot for the scripts; the host never calls it
    OnInitComplete sInitDelegate;              // a slot for the scripts; the host never calls it
    Handle<velora::GameLog> _gameLog;

    static inline bool sHasInit = false;

    // The starter of the Lua environment (LuaManager::InitLuaEnv on _luaMar), set by the Lua host.
    static void SetLuaStart(std::function<void(GameManager&)> initLuaEnv);

private:
    friend class Singleton<GameManager>;
    GameManager();
    void FindOrCreateHost();
};

}  // namespace velora
