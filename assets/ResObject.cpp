/*
 * Finds assets inside one bundle by turning a short request into a full entry path. LoadPrefab and
 * LoadTA take the same route: they refuse a bad path, let FullPathFor combine it with the bundle's
 * name, and ask the bundle for the result, giving nullptr as soon as a step fails. Once Release
 * has emptied the handle, both give nullptr.
 */
#include "assets/ResObject.h"

#include "assets/AssetChecks.h"
#include "engine/Object.h"

namespace velora {

namespace {

// "{0}", "{1}", "{2}" of the format replaced in order.
std::string Format(std::string_view format, std::string_view a0, std::string_view a1, std::string_view a2) {
    const std::string_view args[] = {a0, a1, a2};
    std::string out;
    out.reserve(format.size() + a0.size() + a1.size() + a2.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The length test keeps both look-ahead reads inside the string. Inserted text goes
        // straight to the output and is not scanned again, so a "{1}" within a path stays as it
        // is.
        if (format[i] == '{' && i + 2 < format.size() && format[i + 2] == '}' && format[i + 1] >= '0' &&
            format[i + 1] <= '2') {
            out += args[format[i + 1] - '0'];
            i += 2;
        } else {
            out += format[i];
        }
    }
    return out;
}

// The piece `index` of s split at `sep` (empty pieces count), or nothing past the last piece.
std::optional<std::string_view> Piece(std::string_view s, char sep, std::size_t index) {
    // For "lobby_texture.bundle" split at '_', index 1 skips one separator and gives
    // "texture.bundle".
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) return std::nullopt;
        start = at + 1;
    }
    const std::size_t end = s.find(sep, start);
    return s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

std::optional<std::string> ResObject::FullPathFor(std::string_view bundleName, std::string_view path, bool text) {
    const auto project = Piece(bundleName, '_', 0);
    const auto kind = Piece(bundleName, '_', 1);
    if (!project || !kind) return std::nullopt;
    if (text) {
        // The kind still carries the file ending: "json.bundle" is cut to "json", so
        // "lobby_json.bundle" and "conf/a" give "Assets/ResProject/lobby/Resources/conf/a.json".
        const std::string_view extension = kind->substr(0, kind->find('.'));
        return Format(TextAssetfullpath, *project, path, extension);
    }
    if (kind->find("texture") != std::string_view::npos || kind->find("audio") != std::string_view::npos) {
        // The first piece exists for any string, so only the extension needs a test.
        const auto asset = Piece(path, '.', 0);
        const auto extension = Piece(path, '.', 1);
        if (!extension) return std::nullopt;
        return Format(fullpath, *project, *asset, *extension);
    }
    return Format(fullpath, *project, path, "prefab");
}

Object* ResObject::LoadPrefab(std::string_view path) const {
    if (!_ab || !assetcheck::AssetPath("ResObject.LoadPrefab", path)) return nullptr;
    const auto full = FullPathFor(_ab->Name(), path, false);
    // LoadAsset looks the full path up in the asset-name list (case-insensitively) and gives nothing
    // for a path that is not listed.
    return full ? _ab->LoadAsset(*full) : nullptr;
}

Object* ResObject::LoadTA(std::string_view path) const {
    if (!_ab || !assetcheck::AssetPath("ResObject.LoadTA", path)) return nullptr;
    const auto full = FullPathFor(_ab->Name(), path, true);
    return full ? _ab->LoadAsset(*full) : nullptr;
}

void ResObject::Release() {
    if (!_ab) return;
    // The pointer is shared with callers of Bundle(), so dropping it would not be enough to unload
    // the assets. A second Release finds the handle empty and does nothing.
    _ab->Unload(true);
    _ab.reset();
}

}  // namespace velora
