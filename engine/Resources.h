// The built-in resources: files packaged with the application below Application::DataFolder() +
// "/builtin/", addressed by path without extension ("Prefab/MessageDialog"). A load tries the typed
// extensions (AssetTypes::All) and then the text ones, and takes the first file that exists and gives
// an asset of the asked type. Loaded assets are cached by file and shared: the same path gives the same
// object until it is unloaded. A sprite atlas is bound to its texture file (a path relative to the
// atlas's folder) as it loads.
//
// The sweep (UnloadUnusedAssets) first runs the collectors (the Lua environment registers its garbage
// collector), then drops every cached asset that nobody else holds; holders keep theirs alive through
// AssetRef or shared_ptr. Bundle assets are not affected: they go with their bundles.
//
// Paths from outside are refused (logged) unless they are relative paths that stay inside the folder:
// no "..", ".", empty parts, leading "/" or backslash.
//
// Main loop only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/Object.h"

namespace velora {

class Resources {
public:
    // Any type; nullptr when nothing is there (silently) or the file cannot be made into an asset
    // (logged).
    static Object* Load(std::string_view path);
    template <class T>
    static T* Load(std::string_view path) {
        return static_cast<T*>(Find(path, [](const Object* o) { return dynamic_cast<const T*>(o) != nullptr; }));
    }
    // One file, extension included ("Atlas/common.png").
    static Object* LoadFile(std::string_view file);

    static void UnloadUnusedAssets();
    static int AddCollector(std::function<void()> collect);
    static void RemoveCollector(int id);

    static std::size_t CachedCount();
    static bool IsValidPath(std::string_view path);
    static void ResetForTests();  // empties the cache; collectors stay

private:
    static Object* Find(std::string_view path, bool (*accept)(const Object*));
};

}  // namespace velora
