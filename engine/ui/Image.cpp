#include "engine/ui/Image.h"

#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/VertexHelper.h"

namespace velora {

void Image::SetSprite(Sprite* sprite) {
    sprite_ = AssetRef<Sprite>::Of(sprite);
    spritePath_.clear();
}

bool Image::SetSpritePath(const std::string& path) {
    sprite_.Reset();
    spritePath_ = path;
    if (path.empty()) return true;
    if (auto* sprite = Resources::Load<Sprite>(path)) {
        sprite_ = AssetRef<Sprite>::Of(sprite);
        return true;
    }
    if (auto* texture = Resources::Load<Texture>(path)) {
        const Rect whole{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
        if (auto sprite = Sprite::Create(texture, whole, {0.5f, 0.5f})) {
            sprite_ = AssetRef<Sprite>(std::move(sprite));
            return true;
        }
    }
    Log::Warning("Image" + (OwnerPtr() ? " of \"" + Owner().Path() + "\"" : std::string()) + ": sprite '" + path +
                 "' is not a sprite or texture of the built-in resources; the image is drawn as a plain colour");
    return false;
}

void Image::OnPopulateMesh(VertexHelper& vh) const {
    const Rect r = OwnerRect().GetRect();
    Rect uv{0, 0, 1, 1};
    if (const Sprite* sprite = GetSprite(); sprite && sprite->GetTexture()) {
        const Rect sr = sprite->GetRect();
        const float tw = static_cast<float>(sprite->GetTexture()->Width()), th = static_cast<float>(sprite->GetTexture()->Height());
        uv = {sr.x / tw, sr.y / th, sr.width / tw, sr.height / th};
    }
    vh.AddRect(r, color, uv);
}

void Image::Deserialize(const Fields& fields) {
    Graphic::Deserialize(fields);
    if (fields.Has("sprite")) SetSpritePath(fields.GetString("sprite"));
}

void Image::Serialize(FieldWriter& out) const {
    Graphic::Serialize(out);
    if (!spritePath_.empty()) out.SetString("sprite", spritePath_);
}

}  // namespace velora
