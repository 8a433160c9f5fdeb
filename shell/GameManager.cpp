/*
 * Keeps the start-up hooks in one process-wide record and runs them against a single host object.
 * RegisterManager, SetNetworkStart and SetLuaStart fill the record; Init then runs the attachers
 * in slot order, and StartGame runs the network hook before the Lua one. Hooks must be in place
 * before the call that runs them, since neither call looks at the record again later.
 */
#include "shell/GameManager.h"

#include <array>
#include <mutex>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace velora {

namespace {

struct Registrations {
    std::array<GameManager::Attacher, static_cast<std::size_t>(ManagerSlot::Count)> attachers;
    std::function<void()> networkStart;
    std::function<void(GameManager&)> luaStart;
};

// Built on first use, so subsystems may register during static initialisation, whatever order
// their files are initialised in.
Registrations& Registered() {
    static Registrations r;
    return r;
}

}  // namespace

void GameManager::RegisterManager(ManagerSlot slot, Attacher attach) {
    // at() throws std::out_of_range for a value such as Count (8), which has no entry.
    Registered().attachers.at(static_cast<std::size_t>(slot)) = std::move(attach);
}

void GameManager::SetNetworkStart(std::function<void()> onStart) { Registered().networkStart = std::move(onStart); }

void GameManager::SetLuaStart(std::function<void(GameManager&)> initLuaEnv) {
    Registered().luaStart = std::move(initLuaEnv);
}

void GameManager::ClearRegistrations() { Registered() = Registrations{}; }

GameManager::GameManager() { FindOrCreateHost(); }

void GameManager::FindOrCreateHost() {
    if (_gameMar) return;
    // A host object placed in the first scene is used as it is: it belongs to that scene.
    if (SceneObject* found = Scene::FindObject(gameMarName)) {
        _gameMar = found;
        return;
    }
    SceneObject* host = SceneObject::Create(gameMarName);
    host->MarkPersistent();
    _gameMar = host;
}

void GameManager::Init() {
    FindOrCreateHost();
    SceneObject* host = _gameMar.Get();
    if (!host) return;
    for (const Attacher& attach : Registered().attachers)
        if (attach) attach(*this, *host);
}

void GameManager::InitKVTSDK(OnInitComplete initDelegate) {
    // The flag gates only the log line; the callback runs on each call.
    if (!sHasInit) {
        sHasInit = true;
        if (initDelegate) initDelegate();
        Log::Info("GameManager Init");
        return;
    }
    if (initDelegate) initDelegate();
}

void GameManager::StartGame() {
    if (Registered().networkStart) Registered().networkStart();
    if (Registered().luaStart) Registered().luaStart(*this);
}

}  // namespace velora
