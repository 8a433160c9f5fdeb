// Small rendering helpers of the content's screens:
// - ImageFlip, an image whose mesh is mirrored about its rect's centre (the renderer draws it so);
// - TextSpacing, a mesh effect adding space between the characters of a text, line by line;
// - UIParticleScale, which shrinks the particle effects below it on screens narrower than 9:16;
// - UIEffectRawImage, a raw image carrying an effect material;
// - ScreenPostEffectBase and SceneWaveEffect, full-screen passes over a camera's image. Their shaders
//   are content assets and do not run here: the pass keeps the material and its parameters exactly
//   and copies the image through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/AssetRef.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "engine/Transform.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImageEffect.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/VertexHelper.h"

namespace velora {

class ImageFlip : public Image {
public:
    std::string TypeName() const override { return "ImageFlip"; }

    bool FlipHorizontal() const { return horizontal_; }
    void SetFlipHorizontal(bool flip);
    bool FlipVertical() const { return vertical_; }
    void SetFlipVertical(bool flip);

    void OnPopulateMesh(VertexHelper& vh) const override;

    // Image fields plus "FlipHorizontal", "FlipVertical".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

private:
    bool horizontal_ = false;
    bool vertical_ = false;
};

class TextSpacing : public Component, public IMeshModifier {
public:
    std::string TypeName() const override { return "TextSpacing"; }

    float _textSpacing = 1;

    void ModifyMesh(VertexHelper& vh) override;

    void Deserialize(const Fields& fields) override;  // "_textSpacing"
    void Serialize(FieldWriter& out) const override;
};

struct ScaleData {
    Handle<Transform> transform;
    Vec3 beginScale{1, 1, 1};
};

class UIParticleScale : public Component {
public:
    std::string TypeName() const override { return "UIParticleScale"; }

    static constexpr float kReferenceAspect = 0.5625f;  // 9:16
    std::vector<ScaleData> scaleDatas;

    // Scales every recorded transform for the current screen.
    void Apply();

protected:
    void Awake() override;
    void Start() override { Apply(); }
};

class UIEffectRawImage : public RawImage {
public:
    std::string TypeName() const override { return "UIEffectRawImage"; }

    AssetRef<Material> material;

    // The maskable base's material for `baseMaterial`: masks here clip by rect, so it is that material.
    Material* GetModifiedMaterial(Material* baseMaterial) const { return baseMaterial; }
    Material* MaterialForRendering() const { return GetModifiedMaterial(material.Get()); }
};

// Runs after the screen is drawn when its object carries an active Camera.
class ScreenPostEffectBase : public Component, public IImageEffect {
public:
    AssetRef<Shader> shader;

    // Made on first use when the platform runs image effects and the shader is there and supported;
    // kept until the component is disabled. nullptr otherwise.
    Material* _Material();
    bool HasMaterial() const { return material_ != nullptr; }

    // The camera's image after it rendered: `source` into `destination`.
    void OnRenderImage(const Texture& source, Texture& destination) override;

protected:
    void OnEnable() override { ImageEffects::Add(this); }
    void OnDisable() override {
        ImageEffects::Remove(this);
        material_.reset();
    }
    void OnDestroy() override { material_.reset(); }

private:
    std::unique_ptr<Material> material_;
};

class SceneWaveEffect : public ScreenPostEffectBase {
public:
    std::string TypeName() const override { return "SceneWaveEffect"; }

    AssetRef<Texture> noiseTexure;
    float noiseTimeScale = 1;
    float uvScale = 0.15f;

    void OnRenderImage(const Texture& source, Texture& destination) override;

    // "noiseTexure" (a built-in texture path), "noiseTimeScale", "uvScale".
    void Deserialize(const Fields& fields) override;
};

void RegisterVisualEffectComponents();

}  // namespace velora
