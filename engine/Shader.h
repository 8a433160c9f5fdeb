// Shaders and materials as the host keeps them: there is no GPU, so a shader is a named asset with a
// "supported" flag, and a material is the set of named float and texture parameters that would feed
// it. Blit copies an image through a material without running the shader.
#pragma once

#include <map>
#include <string>

#include "engine/AssetRef.h"
#include "engine/Object.h"
#include "engine/Texture.h"

namespace velora {

class Shader : public Object {
public:
    explicit Shader(std::string name, bool supported = true) : isSupported(supported), name_(std::move(name)) {}
    std::string TypeName() const override { return "Shader"; }
    const std::string& Name() const { return name_; }

    bool isSupported;

private:
    std::string name_;
};

// Flags of an object that is made at run time: DontSave keeps it out of saved scenes.
enum class HideFlags : int { None = 0, DontSave = 52 };

class Material : public Object {
public:
    explicit Material(Shader* shader) : shader_(AssetRef<Shader>::Of(shader)) {}
    std::string TypeName() const override { return "Material"; }

    Shader* GetShader() const { return shader_.Get(); }
    HideFlags hideFlags = HideFlags::None;

    void SetFloat(const std::string& name, float value) { floats_[name] = value; }
    float GetFloat(const std::string& name) const;  // 0 when not set
    void SetTexture(const std::string& name, Texture* texture) { textures_[name] = AssetRef<Texture>::Of(texture); }
    Texture* GetTexture(const std::string& name) const;  // nullptr when not set
    bool HasProperty(const std::string& name) const { return floats_.count(name) || textures_.count(name); }

private:
    AssetRef<Shader> shader_;
    std::map<std::string, float> floats_;
    std::map<std::string, AssetRef<Texture>> textures_;
};

struct Graphics {
    // Whether the platform runs full-screen image effects (settable for tests).
    static bool SupportsImageEffects();
    static void SetSupportsImageEffects(bool supported);
    // Draws `source` into `destination` (stretched, nearest pixel) through `material`: without a GPU
    // the shader does not run, so this is a copy either way. False when either image is not readable.
    static bool Blit(const Texture& source, Texture& destination, const Material* material = nullptr);
    // Blits so far (tests see whether a material was used).
    static int BlitCount();
};

}  // namespace velora
