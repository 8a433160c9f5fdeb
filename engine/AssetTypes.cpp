/*
 * Maps entry extensions to the decoders that turn raw bytes into assets. One table, built on first
 * use, backs both ways in: Make picks a decoder for a single entry and falls back to a text asset,
 * while RegisterEngineAssetTypes copies the table into Bundle's own registry, which
 * Bundle::LoadAsset consults. Until that registration has run, bundles do not know these
 * extensions.
 */
#include "engine/AssetTypes.h"

#include "engine/Ascii.h"
#include "engine/AudioClip.h"
#include "engine/Sprite.h"
#include "engine/TemplateAsset.h"
#include "engine/Texture.h"

namespace velora {

namespace {

// Adapts a decoder that takes a span and returns its own asset type to the common factory
// signature. The wrapper owns the bytes and frees them when it returns, so a decoder must copy
// whatever its asset keeps.
template <class F>
Bundle::AssetFactory Factory(F make) {
    return [make](const std::string& entryName, Bytes data, std::string* error) -> std::unique_ptr<BundleAsset> {
        return make(entryName, std::span<const std::uint8_t>(data), error);
    };
}

std::vector<AssetType> MakeTypes() {
    const auto texture = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return Texture::Decode(e, b, err);
    });
    const auto wav = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return AudioClip::DecodeWav(e, b, err);
    });
    const auto ogg = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return AudioClip::DecodeOgg(e, b, err);
    });
    const auto prefab = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return TemplateAsset::Parse(e, b, err);
    });
    const auto scene = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return SceneAsset::Parse(e, b, err);
    });
    const auto atlas = Factory([](const std::string& e, std::span<const std::uint8_t> b, std::string* err) {
        return SpriteAtlas::Parse(e, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), err);
    });
    return {{".prefab", prefab}, {".scene", scene}, {".spriteatlas", atlas}, {".png", texture},
            {".jpg", texture},   {".jpeg", texture}, {".wav", wav},          {".ogg", ogg}};
}

}  // namespace

const std::vector<AssetType>& AssetTypes::All() {
    static const std::vector<AssetType> types = MakeTypes();
    return types;
}

const AssetType* AssetTypes::Find(std::string_view extension) {
    // The table holds lower-case extensions, so ".PNG" has to become ".png" before the comparison.
    const std::string ext = AsciiLower(extension);
    for (const AssetType& t : All())
        if (t.extension == ext) return &t;
    return nullptr;
}

const std::vector<std::string>& AssetTypes::TextExtensions() {
    static const std::vector<std::string> extensions{".txt", ".json", ".bytes", ".xml", ".csv"};
    return extensions;
}

std::unique_ptr<BundleAsset> AssetTypes::Make(const std::string& entryName, Bytes data, std::string* error) {
    // A dot counts only after the last slash: "v1.2/readme" has no extension, "v1.2/a.png" has
    // ".png". An empty extension matches no table entry and so yields a TextAsset.
    const auto slash = entryName.rfind('/');
    const auto dot = entryName.rfind('.');
    const std::string_view extension = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                                           ? std::string_view(entryName).substr(dot)
                                           : std::string_view();
    if (const AssetType* type = Find(extension)) return type->factory(entryName, std::move(data), error);
    return std::make_unique<TextAsset>(entryName, std::move(data));
}

void RegisterEngineAssetTypes() {
    for (const AssetType& t : AssetTypes::All()) Bundle::RegisterAssetType(t.extension, t.factory);
}

}  // namespace velora
