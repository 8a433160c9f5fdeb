#include "app/Sdl2Library.h"

#include <dlfcn.h>

#include <string>

namespace velora {
namespace {

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

struct Loaded {
    Sdl2Library library{};
    std::string error;  // empty when loaded
};

Loaded Load() {
    Loaded l;
    // Kept loaded until the process ends, as when it was linked: SDL_Quit leaves it usable again.
    void* handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        l.error = std::string("cannot load ") + kLibraryName + ": " + (why != nullptr ? why : "unknown reason");
        return l;
    }
#define VELORA_SDL2_RESOLVE(name)                                                                   \
    if (l.error.empty()) {                                                                          \
        l.library.name = reinterpret_cast<decltype(l.library.name)>(dlsym(handle, "SDL_" #name));   \
        if (l.library.name == nullptr) l.error = std::string("cannot use ") + kLibraryName + ": it has no SDL_" #name; \
    }
    VELORA_SDL2_FUNCTIONS(VELORA_SDL2_RESOLVE)
#undef VELORA_SDL2_RESOLVE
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
