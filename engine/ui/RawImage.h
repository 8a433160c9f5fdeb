// A rect showing a texture (or the part of it the uv rect selects, in 0..1 texture coordinates),
// tinted by the colour.
#pragma once

#include <string>

#include "engine/AssetRef.h"
#include "engine/Texture.h"
#include "engine/ui/Graphic.h"

namespace velora {

class RawImage : public Graphic {
public:
    std::string TypeName() const override { return "RawImage"; }

    Texture* GetTexture() const { return texture_.Get(); }
    void SetTexture(Texture* texture) { texture_ = AssetRef<Texture>::Of(texture); texturePath_.clear(); }
    bool SetTexturePath(const std::string& path);  // a built-in texture; false (logged) when missing

    Rect uvRect{0, 0, 1, 1};

    // One quad over the rect with the uv rect's corners as texture coordinates.
    void OnPopulateMesh(VertexHelper& vh) const override;

    // Graphic fields plus "texture" (a resource path) and "uvRect" [x, y, w, h].
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

private:
    AssetRef<Texture> texture_;
    std::string texturePath_;
};

}  // namespace velora
