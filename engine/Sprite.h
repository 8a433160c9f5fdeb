// Sprites: a rectangle of a texture with a pivot, and sprite atlases that name many of them on one
// texture. Rectangles are in texture pixels from the texture's lower-left corner; pivots are
// normalized over the rectangle ((0, 0) lower-left, (0.5, 0.5) centre).
//
// A sprite atlas is a ".spriteatlas" entry: a JSON object naming a texture and its sprites,
//
//   {"texture": "common.png",             entry beside this one (a path relative to its folder)
//    "pixelsPerUnit": 100,                optional, default 100
//    "sprites": [{"name": "btn_ok", "rect": [0, 0, 64, 32], "pivot": [0.5, 0.5]},   pivot optional
//                {"name": "icon", "rect": [64, 0, 32, 32]}]}
//
// Parsing checks the shape; the sprites themselves are made once the atlas is bound to its texture
// (Bind), which the loader does with the texture entry of the same bundle or folder. A sprite whose
// rectangle leaves the texture is logged and left out. The atlas owns its sprites: they go with it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AssetRef.h"
#include "engine/Bundle.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace velora {

// Scripts see these numbers.
enum class SpriteMeshType : int { FullRect = 0, Tight = 1 };

class Sprite final : public Object {
public:
    Sprite(AssetRef<Texture> texture, const Rect& rect, Vec2 pivot, float pixelsPerUnit, int extrude,
           SpriteMeshType meshType, std::string name);
    ~Sprite() override;

    // A loose sprite over `rect` of the texture (kept alive by the sprite when it is loose too). nullptr,
    // logged, when there is no texture or the rectangle leaves it.
    static std::shared_ptr<Sprite> Create(Texture* texture, const Rect& rect, Vec2 pivot, float pixelsPerUnit = 100,
                                          int extrude = 0, SpriteMeshType meshType = SpriteMeshType::Tight);
    static std::shared_ptr<Sprite> Create(const AssetRef<Texture>& texture, const Rect& rect, Vec2 pivot,
                                          float pixelsPerUnit = 100, int extrude = 0,
                                          SpriteMeshType meshType = SpriteMeshType::Tight);

    std::string TypeName() const override { return "Sprite"; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    Texture* GetTexture() const { return texture_.Get(); }  // nullptr once a bundle texture is unloaded
    const AssetRef<Texture>& TextureRef() const { return texture_; }
    const Rect& GetRect() const { return rect_; }
    Vec2 Pivot() const { return pivot_; }
    Vec2 PivotPixels() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    int Extrude() const { return extrude_; }
    SpriteMeshType MeshType() const { return meshType_; }
    // Size in world units: the rectangle divided by pixels per unit.
    Vec2 Size() const { return {rect_.width / pixelsPerUnit_, rect_.height / pixelsPerUnit_}; }

private:
    AssetRef<Texture> texture_;
    Rect rect_;
    Vec2 pivot_;
    float pixelsPerUnit_;
    int extrude_;
    SpriteMeshType meshType_;
    std::string name_;
};

class SpriteAtlas final : public BundleAsset {
public:
    struct Entry {
        std::string name;
        Rect rect;
        Vec2 pivot{0.5f, 0.5f};
    };

    // nullptr with *error naming the entry and what is wrong. The factory of ".spriteatlas" entries.
    static std::unique_ptr<SpriteAtlas> Parse(std::string entryName, std::string_view json, std::string* error);
    // The atlas entry `name` of the bundle (a full entry path, or a file name), bound to its texture
    // entry on first use. nullptr when the bundle has no such atlas; an atlas whose texture is missing
    // is logged and stays unbound (it finds no sprite).
    static SpriteAtlas* LoadFrom(Bundle& bundle, std::string_view name);

    std::string TypeName() const override { return "SpriteAtlas"; }
    const std::string& Name() const { return name_; }  // the entry's file name without extension
    // The texture's entry path: the "texture" value resolved against this entry's folder.
    const std::string& TexturePath() const { return texturePath_; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    const std::vector<Entry>& Entries() const { return entries_; }

    // Makes the sprites on this texture (again, if bound before). False when there is no texture. The
    // sprites of a loose atlas keep the atlas alive for whoever holds them.
    bool Bind(const AssetRef<Texture>& texture);
    bool IsBound() const { return bound_; }
    Texture* GetTexture() const { return texture_.Get(); }

    // By exact name; nullptr when the atlas has no such sprite or is not bound.
    Sprite* GetSprite(std::string_view name) const;
    std::vector<Sprite*> GetSprites() const;
    std::size_t SpriteCount() const { return sprites_.size(); }

private:
    explicit SpriteAtlas(std::string entryName) : BundleAsset(std::move(entryName)) {}

    std::string name_;
    std::string texturePath_;
    float pixelsPerUnit_ = 100;
    std::vector<Entry> entries_;
    AssetRef<Texture> texture_;
    std::vector<std::unique_ptr<Sprite>> sprites_;
    bool bound_ = false;
};

}  // namespace velora
