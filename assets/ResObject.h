// One loaded asset bundle of the registry, and the rules that find an asset inside it by the bundle's
// own name: "<project>_<kind>.bundle" holds "Assets/ResProject/<project>/Resources/<path>.<ext>".
// Kinds containing "texture" or "audio" hold media asked for with their extension ("ui/bg.png"); other
// kinds hold object templates (".prefab"); text bundles are named after the extension of their files
// ("lobby_json.bundle" holds ".json" files).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Bundle.h"

namespace velora {

class Object;

class ResObject : public std::enable_shared_from_this<ResObject> {
public:
    static constexpr std::string_view fullpath = "Assets/ResProject/{0}/Resources/{1}.{2}";
    static constexpr std::string_view TextAssetfullpath = "Assets/ResProject/{0}/Resources/{1}.{2}";

    ResObject(std::shared_ptr<velora::Bundle> bundle, int moduleId) : _ab(std::move(bundle)), moduleId(moduleId) {}

    std::shared_ptr<velora::Bundle> _ab;  // empty after Release, or when the file could not be loaded
    int moduleId;                         // the module that registered it (1: lobby / shared)

    const std::shared_ptr<velora::Bundle>& Bundle() const { return _ab; }

    // A template or media asset by requested path; nullptr when the bundle's name does not say
    // "<project>_<kind>", a media request has no extension, the asset is not listed, or no bundle.
    Object* LoadPrefab(std::string_view path) const;
    // A text file by path (its extension: the bundle's kind up to its first ".").
    Object* LoadTA(std::string_view path) const;
    // Unloads the bundle with every asset loaded from it and clears the handle.
    void Release();

    // The full entry path the rules give for a request, or nothing (exposed for tests and tools).
    static std::optional<std::string> FullPathFor(std::string_view bundleName, std::string_view path, bool text);
};

}  // namespace velora
