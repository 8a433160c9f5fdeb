// SDL2, loaded when the preview window first opens rather than when the process starts: linked in, it
// and the sound, X11 and Wayland libraries it needs cost more start-up time than the rest of the host,
// and only a run with a window uses it. The headers still give the types and constants.
#pragma once

#include <SDL2/SDL.h>

#include <string>

namespace velora {

#define VELORA_SDL2_FUNCTIONS(X)                                                                     \
    X(GetError) X(SetHint) X(InitSubSystem) X(QuitSubSystem) X(Quit) X(GetCurrentVideoDriver)      \
    X(CreateWindow) X(DestroyWindow) X(CreateRenderer) X(DestroyRenderer) X(CreateTexture)          \
    X(DestroyTexture) X(UpdateTexture) X(GetRendererOutputSize) X(SetRenderDrawColor) X(RenderClear) \
    X(RenderCopy) X(RenderPresent) X(PollEvent) X(GetMouseState) X(StartTextInput)

// The SDL2 functions the preview window calls, resolved once from "libSDL2-2.0.so.0"; each member is
// named after its function without the SDL_ prefix.
struct Sdl2Library {
#define VELORA_SDL2_MEMBER(name) decltype(&SDL_##name) name;
    VELORA_SDL2_FUNCTIONS(VELORA_SDL2_MEMBER)
#undef VELORA_SDL2_MEMBER

    // Loads the library on the first call; every later call returns the same table. Null, with a
    // one-line reason in `error`, when the library or one of its functions cannot be loaded.
    static const Sdl2Library* Get(std::string& error);
};

}  // namespace velora
