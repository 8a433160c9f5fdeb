// One table of the registry: loaded bundles by key (the lower-cased bundle name). No reference
// counting: an entry stays until it is released, replaced by a registration under the same key, or
// swept with its table. Main loop only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "assets/ResObject.h"

namespace velora {

using ResObjectMap = std::map<std::string, std::shared_ptr<ResObject>, std::less<>>;

class ResObjectArray {
public:
    ResObjectMap _res;

    ResObjectMap& GetObjs() { return _res; }

    // Loads the bundle file now (blocking). A file that cannot be loaded (missing, not a zip) is logged
    // by the loader and still gives an entry, with an empty handle. A key already present: warning
    // "Bundle添加重复" + url, and the old bundle is unloaded with its assets first.
    void AddBundle(std::string_view keyname, const std::string& url, int moudleId);
    // Registers a loaded bundle (the warning then names the key). Registering the very bundle that is
    // already under the key replaces the entry without unloading it.
    void AddBundle(std::string_view keyname, std::shared_ptr<velora::Bundle> bundle, int moudleId);

    bool Contains(std::string_view name) const;                         // lower-cases the name
    std::shared_ptr<velora::Bundle> GetBUndle(std::string_view name) const;  // by lower-cased key; may be empty
    Object* LoadPrefab(std::string_view path, std::string_view bundle) const;
    Object* LoadTextAsset(std::string_view path, std::string_view bundle) const;

    void Release();                                  // every entry, then a new empty map
    void ReleaseById(int moudleId);                  // entries registered by that module
    void ReleaseFilter(std::string_view filternames);  // entries whose key contains none of the ","-pieces
    void ReleaseByName(std::string_view bdname);       // the entry under exactly this key
};

}  // namespace velora
