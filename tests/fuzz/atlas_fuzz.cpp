// libFuzzer target: a bundle's sprite atlas (JSON naming a texture and sprite rectangles). Nothing may
// crash or run away, and a refusal must say why.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Sprite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<SpriteAtlas> atlas = SpriteAtlas::Parse("fuzz.spriteatlas", text, &error);
    if (!atlas && error.empty()) std::abort();
    return 0;
}
