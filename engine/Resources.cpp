/*
 * Serves built-in files as shared assets from one cache keyed by file name. Load goes through
 * Find, which tries extensions and passes a file that exists to LoadFile; that returns the cached
 * asset or has Read make one. Reading an atlas calls LoadFile again for its texture. Callers
 * receive raw pointers while the cache keeps the shared ones, so an asset nobody else holds lasts
 * only until the next sweep or cache reset.
 */
#include "engine/Resources.h"

#include <fstream>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include <filesystem>

#include "engine/Application.h"
#include "engine/AssetRef.h"
#include "engine/AssetTypes.h"
#include "engine/Log.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace velora {

namespace {

struct State {
    // The transparent std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::shared_ptr<BundleAsset>, std::less<>> cache;  // by file, extension included
    std::vector<std::pair<int, std::function<void()>>> collectors;
    int nextCollector = 1;
};

State& TheState() {
    static State* state = new State();  // outlives the statics that hold assets
    return *state;
}

// Joins without checking, so the path must have passed IsValidPath first; a ".." part would lead
// out of the folder.
std::string FullPath(std::string_view file) { return Application::DataFolder() + "/builtin/" + std::string(file); }

// nullptr when the file does not exist (silently) or cannot be read or made (logged).
std::shared_ptr<BundleAsset> Read(const std::string& file) {
    const std::string full = FullPath(file);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(full, ec)) return nullptr;
    std::ifstream in(full, std::ios::binary);
    Bytes data;
    if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A failed open sets failbit without eofbit, so a file that exists but cannot be opened ends
    // here and not as an empty asset.
    if (!in && !in.eof()) {
        Log::Error("cannot read built-in resource " + full);
        return nullptr;
    }
    std::string error;
    std::unique_ptr<BundleAsset> asset = AssetTypes::Make(file, std::move(data), &error);
    if (!asset) {
        Log::Error("cannot load built-in resource " + full + ": " + (error.empty() ? "bad data" : error));
        return nullptr;
    }
    std::shared_ptr<BundleAsset> shared = AssetOwnership::Share(std::move(asset));
    if (auto* atlas = dynamic_cast<SpriteAtlas*>(shared.get())) {
        // The texture enters the cache under its own file name before the atlas does. If it is
        // missing, the atlas is still returned and cached, only unbound.
        auto* texture = dynamic_cast<Texture*>(Resources::LoadFile(atlas->TexturePath()));
        if (texture == nullptr) {
            Log::Error("sprite atlas '" + file + "': texture '" + atlas->TexturePath() + "' is not in the built-in resources");
        } else {
            atlas->Bind(AssetRef<Texture>::Of(texture));
        }
    }
    return shared;
}

}  // namespace

bool Resources::IsValidPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // "<=" lets a trailing slash produce one last empty part: for "a/" the second round starts at
    // 2, equal to the size, and the path is refused.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

Object* Resources::LoadFile(std::string_view file) {
    if (!IsValidPath(file)) {
        Log::Warning("built-in resource path \"" + std::string(file) + "\" is not a relative path inside the resources; refused");
        return nullptr;
    }
    State& s = TheState();
    if (auto it = s.cache.find(file); it != s.cache.end()) return it->second.get();
    std::shared_ptr<BundleAsset> asset = Read(std::string(file));
    // Failures are not cached, so the next call tries the disk again.
    if (!asset) return nullptr;
    BundleAsset* raw = asset.get();
    s.cache.emplace(std::string(file), std::move(asset));
    return raw;
}

Object* Resources::Load(std::string_view path) {
    return Find(path, [](const Object*) { return true; });
}

Object* Resources::Find(std::string_view path, bool (*accept)(const Object*)) {
    if (!IsValidPath(path)) {
        Log::Warning("built-in resource path \"" + std::string(path) + "\" is not a relative path inside the resources; refused");
        return nullptr;
    }
    // The extension is appended as it stands and must bring its own dot. A cached file is found
    // without touching the disk. An asset that `accept` turns down counts as a miss and the search
    // moves on, but it stays cached.
    const auto attempt = [&](const std::string& extension) -> Object* {
        const std::string file = std::string(path) + extension;
        State& s = TheState();
        auto it = s.cache.find(file);
        Object* o = it != s.cache.end() ? it->second.get() : nullptr;
        if (o == nullptr) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(FullPath(file), ec)) return nullptr;
            o = LoadFile(file);
        }
        return o != nullptr && accept(o) ? o : nullptr;
    };
    // When several files share the path, the order of this list decides which one is tried first.
    for (const AssetType& t : AssetTypes::All())
        if (Object* o = attempt(t.extension)) return o;
    for (const std::string& extension : AssetTypes::TextExtensions())
        if (Object* o = attempt(extension)) return o;
    return nullptr;
}

void Resources::UnloadUnusedAssets() {
    State& s = TheState();
    // Collectors may call back into Resources; run a copy.
    const auto collectors = s.collectors;
    for (const auto& [id, collect] : collectors) {
        // Caught per collector, so one that throws stops neither the others nor the sweep below.
        try {
            collect();
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "in a collector of UnloadUnusedAssets");
        }
    }
    // An atlas holds its texture: dropping the atlas may free the texture on the next pass.
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (auto it = s.cache.begin(); it != s.cache.end();) {
            // A count of 1 means the cache is the sole owner. A texture that sorts before its
            // atlas still counts 2 in the first pass; erasing the atlas brings it to 1, the second
            // pass erases it, and a third finds nothing and ends the loop.
            if (it->second.use_count() == 1) {
                it = s.cache.erase(it);
                dropped = true;
            } else {
                ++it;
            }
        }
    }
}

int Resources::AddCollector(std::function<void()> collect) {
    State& s = TheState();
    // Ids only count up, so removing with an old id can't hit a newer collector.
    const int id = s.nextCollector++;
    s.collectors.emplace_back(id, std::move(collect));
    return id;
}

void Resources::RemoveCollector(int id) {
    std::erase_if(TheState().collectors, [id](const auto& c) { return c.first == id; });
}

std::size_t Resources::CachedCount() { return TheState().cache.size(); }

void Resources::ResetForTests() { TheState().cache.clear(); }

}  // namespace velora
