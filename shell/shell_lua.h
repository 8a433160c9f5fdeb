// Lua exposure of the application shell: AppConfig, GameConfig (with LoginUrlData and Maintain),
// MainGame and MainGame.NetType, GameEventType, GameEvent, GameQueue, GameManager, Multiple,
// UpdateVersion and Button.
#pragma once

#include "lua/bind/HandleTraits.h"
#include "shell/GameManager.h"

struct lua_State;

namespace velora {

void RegisterShellLua(lua_State* L);

// GameManager lives for the process, but tests may replace the instance: the handle looks the
// singleton up on every use, so a script never holds a freed manager. Any binding file that pushes a
// GameManager includes this header.
struct GameManagerHandle {};
template <>
struct HandleTraits<GameManager> {
    using Handle = GameManagerHandle;
    static GameManager* Resolve(const Handle&) {
        return GameManager::HasInstance() ? &GameManager::Instance() : nullptr;
    }
    static Handle Make(GameManager*) { return {}; }
};

}  // namespace velora
