/*
 * Keeps loaded bundles in a map from lower-cased name to ResObject. Registering checks the name,
 * releases an earlier holder of the key and stores a new entry; lookups lower-case their argument
 * in the same way, so the case of a request does not matter. The removal methods release an entry
 * explicitly before it leaves the table, because callers may still share its bundle.
 */
#include "assets/ResObjectArray.h"

#include <utility>
#include <vector>

#include "assets/AssetChecks.h"
#include "engine/Ascii.h"
#include "engine/Log.h"

namespace velora {

namespace {

// The pieces are views into s, so s must outlive the result.
std::vector<std::string_view> SplitComma(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = s.find(',', start);
        out.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

}  // namespace

void ResObjectArray::AddBundle(std::string_view keyname, const std::string& url, int moudleId) {
    // Refused values return before the table is touched, so an existing entry survives a bad
    // registration.
    if (!assetcheck::BundleName("AddBundle", keyname) || !assetcheck::BundleFile("AddBundle", url)) return;
    std::string key = AsciiLower(keyname);
    if (auto it = _res.find(key); it != _res.end()) {
        Log::Warning("Bundle添加重复" + url);
        // The old bundle is unloaded before the new file is opened. If that file then fails to
        // load, the key is left with an empty handle.
        it->second->Release();
    }
    _res.insert_or_assign(std::move(key), std::make_shared<ResObject>(Bundle::LoadFromFile(url), moudleId));
}

void ResObjectArray::AddBundle(std::string_view keyname, std::shared_ptr<velora::Bundle> bundle, int moudleId) {
    if (!assetcheck::BundleName("AddBundle", keyname)) return;
    std::string key = AsciiLower(keyname);
    if (auto it = _res.find(key); it != _res.end()) {
        Log::Warning("Bundle添加重复" + key);
        // Unloading the very bundle being registered would leave the new entry empty.
        if (it->second->_ab != bundle) it->second->Release();
    }
    _res.insert_or_assign(std::move(key), std::make_shared<ResObject>(std::move(bundle), moudleId));
}

bool ResObjectArray::Contains(std::string_view name) const { return _res.contains(AsciiLower(name)); }

// An unknown name and an entry whose file failed to load both give an empty pointer; Contains
// tells them apart.
std::shared_ptr<velora::Bundle> ResObjectArray::GetBUndle(std::string_view name) const {
    auto it = _res.find(AsciiLower(name));
    return it == _res.end() ? nullptr : it->second->_ab;
}

Object* ResObjectArray::LoadPrefab(std::string_view path, std::string_view bundle) const {
    auto it = _res.find(AsciiLower(bundle));
    return it == _res.end() ? nullptr : it->second->LoadPrefab(path);
}

Object* ResObjectArray::LoadTextAsset(std::string_view path, std::string_view bundle) const {
    auto it = _res.find(AsciiLower(bundle));
    return it == _res.end() ? nullptr : it->second->LoadTA(path);
}

void ResObjectArray::Release() {
    // Released from a moved-out map: a bundle's unload may not reach back into this table mid-walk.
    ResObjectMap old = std::exchange(_res, ResObjectMap{});
    // A bundle registered during these unloads lands in the new map and is not released here.
    for (auto& [key, entry] : old) entry->Release();
}

void ResObjectArray::ReleaseById(int moudleId) {
    for (auto it = _res.begin(); it != _res.end();) {
        if (it->second->moduleId == moudleId) {
            it->second->Release();
            // erase returns the following entry, so the iterator is advanced by hand only when
            // nothing was removed.
            it = _res.erase(it);
        } else {
            ++it;
        }
    }
}

// The pieces name what to keep: with "lobby,common" the key "lobby_ui.bundle" stays and
// "game_ui.bundle" goes. Pieces are compared as given against lower-cased keys, and an empty
// piece, as after a trailing comma, matches every key.
void ResObjectArray::ReleaseFilter(std::string_view filternames) {
    const std::vector<std::string_view> keep = SplitComma(filternames);
    for (auto it = _res.begin(); it != _res.end();) {
        bool kept = false;
        for (std::string_view piece : keep)
            if (it->first.find(piece) != std::string::npos) kept = true;
        if (kept) {
            ++it;
        } else {
            it->second->Release();
            it = _res.erase(it);
        }
    }
}

void ResObjectArray::ReleaseByName(std::string_view bdname) {
    // The map's transparent comparison takes the view directly. The name is not lower-cased, so
    // one with capitals finds nothing.
    auto it = _res.find(bdname);
    if (it == _res.end()) return;
    it->second->Release();
    _res.erase(it);
}

}  // namespace velora
