// Lua exposure of the update subsystem: LoadConfigFiles, FileItem, GameList (with GameList.GameItem and
// GameList.FileDetail), ResDownLoadManager, ResQueueItem and ResDownLoadItem.
#pragma once

#include "lua/bind/HandleTraits.h"
#include "update/ResDownLoadManager.h"

struct lua_State;

namespace velora {

void RegisterUpdateLua(lua_State* L);

// The downloader lives for the process, but tests may replace the instance: the handle looks the
// singleton up on every use, so a script never holds a freed manager. Any binding file that pushes a
// ResDownLoadManager includes this header.
struct ResDownLoadManagerHandle {};
template <>
struct HandleTraits<ResDownLoadManager> {
    using Handle = ResDownLoadManagerHandle;
    static ResDownLoadManager* Resolve(const Handle&) {
        return ResDownLoadManager::HasInstance() ? &ResDownLoadManager::Instance() : nullptr;
    }
    static Handle Make(ResDownLoadManager*) { return {}; }
};

}  // namespace velora
