// How assets cross into Lua: as AssetRef, so a loose asset (built-in resource, texture made from a
// file, sprite made around a texture) is shared with Lua and stays alive while a script holds it,
// and a bundle asset is a handle that reads as destroyed once its bundle unloads. Binding files that
// return assets (UI widgets' sprites and textures) include this header and return AssetRef<T> or
// AsAsset(pointer).
#pragma once

#include "engine/AssetRef.h"
#include "lua/bind/LuaBind.h"

namespace velora {

template <class T>
struct LuaStack<AssetRef<T>> {
    static void Push(lua_State* L, const AssetRef<T>& ref) {
        if (!ref) {
            lua_pushnil(L);
        } else if (ref.IsOwned()) {
            PushHostShared(L, ref.Owner());
        } else {
            PushHostPointer(L, ref.Get());
        }
    }
    static AssetRef<T> Get(lua_State* L, int idx) { return AssetRef<T>::Of(ResolveHost<T>(L, idx, true)); }
    static int Match(lua_State* L, int idx) { return LuaStack<T*>::Match(L, idx); }
};

template <class T>
AssetRef<T> AsAsset(T* asset) {
    return AssetRef<T>::Of(asset);
}

}  // namespace velora
