/*
 * Runs full-screen effects in sequence over a finished screen image. Add and Remove maintain a
 * shared list of handles; Apply picks those whose object has an active Camera and passes each
 * effect's output to the next as its input.
 */
#include "engine/ui/ImageEffect.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "engine/ui/Camera.h"

namespace velora {

namespace {
std::vector<Handle<Component>>& Live() {
    static std::vector<Handle<Component>> live;
    return live;
}
}  // namespace

void ImageEffects::Add(Component* effect) {
    if (effect != nullptr && dynamic_cast<IImageEffect*>(effect) != nullptr) Live().emplace_back(effect);
}

void ImageEffects::Remove(Component* effect) {
    // Handles whose component is already gone are dropped here as well.
    std::erase_if(Live(), [effect](const Handle<Component>& h) { return h.Get() == nullptr || h.Get() == effect; });
}

void ImageEffects::Apply(std::span<Color> screen, int width, int height) {
    // Collected before anything runs, so an effect that calls Add or Remove does not disturb the
    // loop over Live().
    std::vector<Component*> effects;
    for (const Handle<Component>& h : Live()) {
        Component* c = h.Get();
        if (c == nullptr || c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
        const Camera* camera = c->Owner().GetComponent<Camera>();
        if (camera != nullptr && camera->IsActiveAndEnabled()) effects.push_back(c);
    }
    if (effects.empty() || width <= 0 || height <= 0) return;
    Texture source(width, height), destination(width, height);
    source.SetPixels(std::span<const Color>(screen.data(), screen.size()));
    for (Component* c : effects) {
        try {
            dynamic_cast<IImageEffect*>(c)->OnRenderImage(source, destination);
        } catch (const std::exception& ex) {
            Log::Exception(ex.what(), "in the image effect of \"" + c->Owner().Path() + "\"");
            // Skips the copy below, so the next effect gets the last good image, not a
            // half-written one.
            continue;
        }
        source.SetPixels(destination.Pixels());
    }
    const auto out = source.Pixels();
    std::copy(out.begin(), out.end(), screen.begin());
}

}  // namespace velora
