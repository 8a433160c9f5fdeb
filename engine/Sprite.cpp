#include "engine/Sprite.h"

#include <rapidjson/document.h>

#include <cmath>
#include <unordered_set>

#include "engine/JsonError.h"
#include "engine/JsonInput.h"
#include "engine/Log.h"
#include "engine/LogText.h"
#include "engine/SceneLoader.h"

namespace velora {

namespace {

bool Inside(const Rect& r, const Texture& t) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= static_cast<float>(t.Width()) &&
           r.y + r.height <= static_cast<float>(t.Height());
}

std::string RectText(const Rect& r) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g, %g, %g, %g)", static_cast<double>(r.x), static_cast<double>(r.y),
                  static_cast<double>(r.width), static_cast<double>(r.height));
    return buf;
}

bool ReadNumbers(const rapidjson::Value& v, float* out, std::size_t count) {
    if (!v.IsArray() || v.Size() != count) return false;
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        if (!v[i].IsNumber()) return false;
        out[i] = static_cast<float>(v[i].GetDouble());
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

std::string FolderOf(const std::string& entry) {
    const auto slash = entry.rfind('/');
    return slash == std::string::npos ? std::string() : entry.substr(0, slash + 1);
}

}  // namespace

Sprite::Sprite(AssetRef<Texture> texture, const Rect& rect, Vec2 pivot, float pixelsPerUnit, int extrude,
               SpriteMeshType meshType, std::string name)
    : texture_(std::move(texture)),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit > 0 ? pixelsPerUnit : 100),
      extrude_(extrude < 0 ? 0 : extrude),
      meshType_(meshType),
      name_(std::move(name)) {}

Sprite::~Sprite() { AssetOwnership::ForgetPart(this); }

std::shared_ptr<Sprite> Sprite::Create(Texture* texture, const Rect& rect, Vec2 pivot, float pixelsPerUnit,
                                       int extrude, SpriteMeshType meshType) {
    return Create(AssetRef<Texture>::Of(texture), rect, pivot, pixelsPerUnit, extrude, meshType);
}

std::shared_ptr<Sprite> Sprite::Create(const AssetRef<Texture>& texture, const Rect& rect, Vec2 pivot,
                                       float pixelsPerUnit, int extrude, SpriteMeshType meshType) {
    Texture* t = texture.Get();
    if (t == nullptr) {
        Log::Error("Sprite.Create: no texture");
        return nullptr;
    }
    if (!Inside(rect, *t)) {
        Log::Error("Sprite.Create: rectangle " + RectText(rect) + " leaves texture '" + t->Name() + "' of " +
                   std::to_string(t->Width()) + "x" + std::to_string(t->Height()));
        return nullptr;
    }
    return AssetOwnership::Make<Sprite>(texture, rect, pivot, pixelsPerUnit, extrude, meshType, t->Name());
}

std::unique_ptr<SpriteAtlas> SpriteAtlas::Parse(std::string entryName, std::string_view json, std::string* error) {
    const auto fail = [&](const std::string& why) -> std::unique_ptr<SpriteAtlas> {
        *error = "sprite atlas '" + entryName + "': " + why;
        return nullptr;
    };
    rapidjson::Document doc;
    if (const JsonParseResult parsed = ParseOutsideJson<rapidjson::kParseStopWhenDoneFlag>(doc, json); !parsed)
        return fail(JsonErrorText(json, parsed.offset, parsed.message));
    if (!doc.IsObject()) return fail("the file must hold a JSON object");
    auto texture = doc.FindMember("texture");
    if (texture == doc.MemberEnd() || !texture->value.IsString()) return fail("\"texture\" must be a string");
    const std::string texturePath(texture->value.GetString(), texture->value.GetStringLength());
    if (!SceneLoader::IsValidSceneName(texturePath))
        return fail("texture \"" + texturePath + "\" is not a relative path inside the atlas's folder");

    std::unique_ptr<SpriteAtlas> atlas(new SpriteAtlas(entryName));
    atlas->name_ = BundleAsset::StemOf(entryName);
    atlas->texturePath_ = FolderOf(entryName) + texturePath;
    if (auto ppu = doc.FindMember("pixelsPerUnit"); ppu != doc.MemberEnd()) {
        if (!ppu->value.IsNumber() || !(ppu->value.GetDouble() > 0)) return fail("\"pixelsPerUnit\" must be a number above 0");
        atlas->pixelsPerUnit_ = static_cast<float>(ppu->value.GetDouble());
    }
    auto sprites = doc.FindMember("sprites");
    if (sprites == doc.MemberEnd() || !sprites->value.IsArray()) return fail("\"sprites\" must be an array");
    std::unordered_set<std::string> seen;
    int index = 0;
    for (const auto& s : sprites->value.GetArray()) {
        const std::string at = "sprite " + std::to_string(index++);
        if (!s.IsObject()) return fail(at + " must be a JSON object");
        auto name = s.FindMember("name");
        if (name == s.MemberEnd() || !name->value.IsString() || name->value.GetStringLength() == 0)
            return fail(at + " needs a non-empty \"name\" string");
        Entry entry;
        entry.name.assign(name->value.GetString(), name->value.GetStringLength());
        auto rect = s.FindMember("rect");
        float r[4];
        if (rect == s.MemberEnd() || !ReadNumbers(rect->value, r, 4) || r[2] <= 0 || r[3] <= 0)
            return fail(at + " (\"" + entry.name + "\") needs \"rect\": [x, y, width, height] with a positive size");
        entry.rect = {r[0], r[1], r[2], r[3]};
        if (auto pivot = s.FindMember("pivot"); pivot != s.MemberEnd()) {
            float p[2];
            if (!ReadNumbers(pivot->value, p, 2)) return fail(at + " (\"" + entry.name + "\"): \"pivot\" must be [x, y]");
            entry.pivot = {p[0], p[1]};
        }
        if (!seen.insert(entry.name).second) {
            Log::Warning("sprite atlas " + QuoteForLog(entryName) + ": sprite " + QuoteForLog(entry.name) +
                         " is named twice; the first one is kept");
            continue;
        }
        atlas->entries_.push_back(std::move(entry));
    }
    return atlas;
}

SpriteAtlas* SpriteAtlas::LoadFrom(Bundle& bundle, std::string_view name) {
    auto* atlas = bundle.LoadAsset<SpriteAtlas>(name);
    if (atlas == nullptr || atlas->IsBound()) return atlas;
    auto* texture = bundle.LoadAsset<Texture>(atlas->TexturePath());
    if (texture == nullptr) {
        Log::Error("sprite atlas '" + atlas->EntryName() + "': texture '" + atlas->TexturePath() +
                   "' is not in bundle " + bundle.Name());
        return atlas;
    }
    atlas->Bind(AssetRef<Texture>::Of(texture));
    return atlas;
}

bool SpriteAtlas::Bind(const AssetRef<Texture>& texture) {
    sprites_.clear();
    bound_ = false;
    texture_ = texture;
    Texture* t = texture.Get();
    if (t == nullptr) return false;
    for (const Entry& e : entries_) {
        if (!Inside(e.rect, *t)) {
            Log::Error("sprite atlas " + QuoteForLog(EntryName()) + ": sprite " + QuoteForLog(e.name) + " rectangle " +
                       RectText(e.rect) +
                       " leaves texture '" + TexturePath() + "' of " + std::to_string(t->Width()) + "x" +
                       std::to_string(t->Height()) + "; skipped");
            continue;
        }
        sprites_.push_back(std::make_unique<Sprite>(texture, e.rect, e.pivot, pixelsPerUnit_, 0,
                                                    SpriteMeshType::Tight, e.name));
    }
    if (std::shared_ptr<Object> owner = AssetOwnership::OwnerOf(this))
        for (const auto& s : sprites_) AssetOwnership::SharePart(s.get(), owner);
    bound_ = true;
    return true;
}

Sprite* SpriteAtlas::GetSprite(std::string_view name) const {
    for (const auto& s : sprites_)
        if (s->Name() == name) return s.get();
    return nullptr;
}

std::vector<Sprite*> SpriteAtlas::GetSprites() const {
    std::vector<Sprite*> out;
    out.reserve(sprites_.size());
    for (const auto& s : sprites_) out.push_back(s.get());
    return out;
}

}  // namespace velora
