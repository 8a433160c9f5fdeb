/*
 * Adjusts how parts of a screen are drawn: mirrored image meshes, wider character spacing,
 * particle scale on narrow screens and full-screen passes. The mesh code edits vertices in the
 * VertexHelper it is given, after the base mesh exists. The particle code records starting scales
 * in Awake and multiplies those in Apply. The passes share a lazily made material, and
 * SceneWaveEffect sets its parameters before copying the image.
 */
#include "ui/VisualEffects.h"

#include <cmath>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Text.h"

namespace velora {

void ImageFlip::SetFlipHorizontal(bool flip) {
    horizontal_ = flip;
    SetVerticesDirty();
}

void ImageFlip::SetFlipVertical(bool flip) {
    vertical_ = flip;
    SetVerticesDirty();
}

void ImageFlip::OnPopulateMesh(VertexHelper& vh) const {
    // Vertices already in the helper belong to someone else; mirroring starts after them.
    const int first = vh.currentVertCount();
    Image::OnPopulateMesh(vh);
    if (!horizontal_ && !vertical_) return;
    const Rect r = OwnerRect().GetRect();
    const float cx = r.x + r.width / 2, cy = r.y + r.height / 2;
    UIVertex v;
    for (int i = first; i < vh.currentVertCount(); ++i) {
        vh.PopulateUIVertex(v, i);
        // Reflection about the centre: with x = 0 and width 100, cx is 50 and a vertex at 10 moves
        // to 90. Applying it twice would restore the original.
        if (horizontal_) v.position.x = 2 * cx - v.position.x;
        if (vertical_) v.position.y = 2 * cy - v.position.y;
        vh.SetUIVertex(v, i);
    }
}

void ImageFlip::Deserialize(const Fields& fields) {
    Image::Deserialize(fields);
    horizontal_ = fields.GetBool("FlipHorizontal", false);
    vertical_ = fields.GetBool("FlipVertical", false);
}

void ImageFlip::Serialize(FieldWriter& out) const {
    Image::Serialize(out);
    out.SetBool("FlipHorizontal", horizontal_);
    out.SetBool("FlipVertical", vertical_);
}

namespace {

int CodePoints(const std::string& s) {
    int n = 0;
    // Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. A
    // two-byte letter such as "é" therefore adds one.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

void TextSpacing::ModifyMesh(VertexHelper& vh) {
    if (!IsActiveAndEnabled() || vh.currentVertCount() == 0) return;
    const Text* text = Owner().GetComponent<Text>();
    if (text == nullptr) {
        Log::Error("Missing Text component");
        return;
    }
    // The mesh holds the characters without rich-text tags, so the lines are counted in those.
    const std::string shown = text->richText ? StripRichText(text->GetText()) : text->GetText();
    std::vector<int> lengths;
    // Splits at newlines and keeps empty lines: "ab\n" gives the lengths 2 and 0.
    for (std::size_t from = 0;;) {
        const std::size_t nl = shown.find('\n', from);
        lengths.push_back(CodePoints(shown.substr(from, nl == std::string::npos ? std::string::npos : nl - from)));
        if (nl == std::string::npos) break;
        from = nl + 1;
    }
    std::vector<UIVertex> stream;
    vh.GetUIVertexStream(stream);
    const long count = static_cast<long>(stream.size());
    long start = 0, end = -1;
    for (std::size_t line = 0; line < lengths.size(); ++line) {
        const long chars = line == 0 ? lengths[0] + 1 : lengths[line] + (line + 1 < lengths.size() ? 1 : 0);
        start = line == 0 ? 0 : end + 1;
        end = start + 6 * chars - 1;
        // Starts at the second character, as the first one of a line stays where it is.
        for (long v = start + 6; v <= end; ++v) {
            if (v < 0 || v >= count) continue;
            UIVertex vertex = stream[static_cast<std::size_t>(v)];
            // The shift grows with the position in the line: with a spacing of 2 the third
            // character moves by 4.
            vertex.position.x += _textSpacing * static_cast<float>((v - start) / 6);
            stream[static_cast<std::size_t>(v)] = vertex;
            // Maps six stream entries back to the four vertices of a quad: entries 0, 1, 2 and 4
            // become vertices 0, 1, 2 and 3, while 3 and 5 are skipped. Entry 10 has quad 4 and k
            // 4, so it writes vertex 7.
            const int quad = static_cast<int>(v / 6) * 4, k = static_cast<int>(v % 6);
            if (k <= 2) vh.SetUIVertex(vertex, quad + k);
            else if (k == 4) vh.SetUIVertex(vertex, quad + 3);
        }
    }
}

void TextSpacing::Deserialize(const Fields& fields) { _textSpacing = static_cast<float>(fields.GetFloat("_textSpacing", 1)); }

void TextSpacing::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    out.SetFloat("_textSpacing", _textSpacing);
}

void UIParticleScale::Awake() {
    scaleDatas.clear();
    for (ParticleSystem* ps : Owner().GetComponentsInChildren<ParticleSystem>(true)) {
        Transform& t = ps->Owner().GetTransform();
        scaleDatas.push_back({Handle<Transform>(&t), t.LocalScale()});
    }
}

void UIParticleScale::Apply() {
    const int h = Screen::Height();
    const float aspect = h > 0 ? static_cast<float>(Screen::Width()) / static_cast<float>(h) : kReferenceAspect;
    // Shrinks but does not enlarge: 1080 by 2400 has aspect 0.45 and gives 0.8, wider screens give
    // 1. A height of 0 counts as the reference aspect.
    const float factor = aspect < kReferenceAspect ? aspect / kReferenceAspect : 1.0f;
    for (const ScaleData& d : scaleDatas) {
        Transform* t = d.transform.Get();
        if (t == nullptr) continue;  // destroyed since it was recorded
        // Multiplies the recorded scale, not the current one, so repeated calls do not compound.
        t->SetLocalScale(d.beginScale * factor);
    }
}

Material* ScreenPostEffectBase::_Material() {
    // An existing material is returned before the platform and shader are checked again.
    if (material_) return material_.get();
    Shader* s = shader.Get();
    if (!Graphics::SupportsImageEffects() || s == nullptr || !s->isSupported) return nullptr;
    material_ = std::make_unique<Material>(s);
    material_->hideFlags = HideFlags::DontSave;
    return material_.get();
}

void ScreenPostEffectBase::OnRenderImage(const Texture& source, Texture& destination) {
    Graphics::Blit(source, destination, _Material());
}

void SceneWaveEffect::OnRenderImage(const Texture& source, Texture& destination) {
    Material* m = _Material();
    if (m == nullptr) {
        Graphics::Blit(source, destination);
        return;
    }
    m->SetFloat("_UVScale", uvScale);
    m->SetFloat("_NoiseTimeScale", noiseTimeScale);
    m->SetTexture("_NoiseTex", noiseTexure.Get());
    Graphics::Blit(source, destination, m);
}

void SceneWaveEffect::Deserialize(const Fields& fields) {
    noiseTimeScale = static_cast<float>(fields.GetFloat("noiseTimeScale", 1));
    uvScale = static_cast<float>(fields.GetFloat("uvScale", 0.15));
    if (fields.Has("noiseTexure")) {
        const std::string path = fields.GetString("noiseTexure");
        // A path that fails to load leaves the previous texture in place.
        if (auto* t = Resources::Load<Texture>(path)) noiseTexure = AssetRef<Texture>::Of(t);
        else Log::Warning("SceneWaveEffect: noise texture '" + path + "' is not in the built-in resources");
    }
}

void RegisterVisualEffectComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<ImageFlip>("ImageFlip");
    registry.Register<TextSpacing>("TextSpacing");
    registry.Register<UIParticleScale>("UIParticleScale");
    registry.Register<UIEffectRawImage>("UIEffectRawImage");
    registry.Register<ScreenPostEffectBase>("ScreenPostEffectBase");
    registry.Register<SceneWaveEffect>("SceneWaveEffect");
}

}  // namespace velora
