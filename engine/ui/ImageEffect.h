// Full-screen passes over the camera's image: components implementing IImageEffect on an object with
// an active Camera run, in the order they were enabled, after the screen has been drawn. Each gets the
// image so far and writes the next one; the last one's is what the screen shows.
#pragma once

#include <span>

#include "engine/Color.h"

namespace velora {

class Component;
class Texture;

class IImageEffect {
public:
    virtual ~IImageEffect() = default;
    virtual void OnRenderImage(const Texture& source, Texture& destination) = 0;
};

class ImageEffects {
public:
    // Called by the effect components as they are enabled and disabled.
    static void Add(Component* effect);
    static void Remove(Component* effect);
    // Runs the live effects over the drawn screen (width * height colours, row 0 at the bottom).
    static void Apply(std::span<Color> screen, int width, int height);
};

}  // namespace velora
