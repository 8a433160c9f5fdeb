/*
 * Loads a texture by resource path, draws it as one tinted quad and reads and writes the path and
 * uv rect. The path is kept beside the loaded reference, so a name that failed to load is still
 * written out by Serialize.
 */
#include "engine/ui/RawImage.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/VertexHelper.h"

namespace velora {

bool RawImage::SetTexturePath(const std::string& path) {
    // Dropped first, so an empty or missing path leaves no earlier texture showing.
    texture_.Reset();
    texturePath_ = path;
    if (path.empty()) return true;
    if (auto* texture = Resources::Load<Texture>(path)) {
        texture_ = AssetRef<Texture>::Of(texture);
        return true;
    }
    Log::Warning("RawImage" + (OwnerPtr() ? " of \"" + Owner().Path() + "\"" : std::string()) + ": texture '" +
                 path + "' is not in the built-in resources; the image is drawn as a plain colour");
    return false;
}

void RawImage::OnPopulateMesh(VertexHelper& vh) const {
    vh.AddRect(OwnerRect().GetRect(), color, uvRect);
}

void RawImage::Deserialize(const Fields& fields) {
    Graphic::Deserialize(fields);
    if (fields.Has("texture")) SetTexturePath(fields.GetString("texture"));
    // Anything but an array of exactly four items leaves uvRect as it was. [0.5, 0, 0.5, 1]
    // selects the right half of the texture.
    if (const FieldValue* uv = fields.Raw("uvRect"); uv && uv->kind == FieldValue::Kind::Array && uv->items.size() == 4) {
        float v[4];
        for (int i = 0; i < 4; ++i) v[i] = static_cast<float>(uv->items[i].AsDouble());
        uvRect = {v[0], v[1], v[2], v[3]};
    }
}

void RawImage::Serialize(FieldWriter& out) const {
    Graphic::Serialize(out);
    // SetTexture clears the path, so a texture given by pointer writes no "texture" field.
    if (!texturePath_.empty()) out.SetString("texture", texturePath_);
    FieldValue a = FieldValue::MakeArray();
    for (float f : {uvRect.x, uvRect.y, uvRect.width, uvRect.height}) a.items.push_back(FieldValue::Float(f));
    out.Set("uvRect", std::move(a));
}

}  // namespace velora
