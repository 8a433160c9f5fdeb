// A rect filled with a colour, or with a sprite tinted by that colour. The sprite field names a built-in
// resource (a sprite, or a texture used whole) or refers to a sprite asset set from code.
#pragma once

#include <string>

#include "engine/AssetRef.h"
#include "engine/Sprite.h"
#include "engine/ui/Graphic.h"

namespace velora {

class Image : public Graphic {
public:
    std::string TypeName() const override { return "Image"; }

    Sprite* GetSprite() const { return sprite_.Get(); }
    void SetSprite(Sprite* sprite);
    // Loads a built-in resource: a sprite, or a texture that becomes a sprite over all of it. False
    // (logged, sprite cleared) when nothing usable is there.
    bool SetSpritePath(const std::string& path);
    const std::string& SpritePath() const { return spritePath_; }

    // One quad over the rect, with the sprite's texture coordinates (0..1 over its texture).
    void OnPopulateMesh(VertexHelper& vh) const override;

    // Graphic fields plus "sprite" (a resource path).
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

private:
    AssetRef<Sprite> sprite_;
    std::string spritePath_;
};

}  // namespace velora
