#include "app/Sdl2Library.h"

#include <stdexcept>
#include <string>

#include "engine/DynamicLibrary.h"

namespace velora {
namespace {

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct Loaded {
    Sdl2Library library{};
    std::string error;  // empty when loaded
};

Loaded Load() {
    Loaded l;
    try {
        // Kept loaded until the process ends, as when it was linked: SDL_Quit leaves it usable again.
        void* handle = OpenDynamicLibrary(kLibraryName, "the window");
#define VELORA_SDL2_RESOLVE(name) ResolveInto(handle, kLibraryName, "SDL_" #name, l.library.name);
        VELORA_SDL2_FUNCTIONS(VELORA_SDL2_RESOLVE)
#undef VELORA_SDL2_RESOLVE
    } catch (const std::runtime_error& e) {
        l.error = e.what();
    }
    return l;
}

}  // namespace

const Sdl2Library* Sdl2Library::Get(std::string& error) {
    static const Loaded loaded = Load();  // once, even if two threads come at the same time
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace velora
