#include "engine/Shader.h"

#include <algorithm>
#include <atomic>

namespace velora {

namespace {
bool gImageEffects = true;
int gBlits = 0;
}  // namespace

float Material::GetFloat(const std::string& name) const {
    const auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

Texture* Material::GetTexture(const std::string& name) const {
    const auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second.Get();
}

bool Graphics::SupportsImageEffects() { return gImageEffects; }
void Graphics::SetSupportsImageEffects(bool supported) { gImageEffects = supported; }
int Graphics::BlitCount() { return gBlits; }

bool Graphics::Blit(const Texture& source, Texture& destination, const Material*) {
    if (!source.IsReadable() || !destination.IsReadable()) return false;
    ++gBlits;
    const int sw = source.Width(), sh = source.Height(), dw = destination.Width(), dh = destination.Height();
    const auto src = source.Pixels();
    if (sw == dw && sh == dh) {
        destination.SetPixels(src);
        return true;
    }
    std::vector<Color> out(static_cast<std::size_t>(dw) * dh);
    for (int y = 0; y < dh; ++y) {
        const int sy = std::min(sh - 1, y * sh / dh);
        for (int x = 0; x < dw; ++x) out[static_cast<std::size_t>(y) * dw + x] = src[static_cast<std::size_t>(sy) * sw + std::min(sw - 1, x * sw / dw)];
    }
    destination.SetPixels(std::move(out));
    return true;
}

}  // namespace velora
