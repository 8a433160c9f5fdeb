// Late-bound sprite atlases: a sprite that names an atlas nobody has loaded asks for it here at the
// moment it needs it, and whoever knows where atlases live (the update pipeline) answers through the
// delivery callback, now or on a later frame. One answerer at a time; without one a request gets
// nothing. Main loop only.
#pragma once

#include <functional>
#include <string>

namespace velora {

class SpriteAtlas;

class SpriteAtlasManager {
public:
    using Deliver = std::function<void(SpriteAtlas* atlas)>;
    using Requested = std::function<void(const std::string& atlasName, Deliver deliver)>;

    // Returns an id for RemoveAtlasRequested; a new answerer replaces the previous one.
    static int SetAtlasRequested(Requested handler);
    static void RemoveAtlasRequested(int id);  // only when it is still the current answerer
    // False when nobody answers (the callback is not called then).
    static bool RequestAtlas(const std::string& atlasName, Deliver deliver);
};

}  // namespace velora
