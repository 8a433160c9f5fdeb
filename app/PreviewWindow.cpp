/*
 * Shows the software-rendered screen buffer in an SDL2 window and feeds that window's input back
 * to the event system. Open makes the window and renderer; after that each Present drains the
 * pending events first, then renders and draws one picture. Show leaves the texture size and the
 * view rectangle behind, and the next PumpInput maps the mouse through them, so a click is matched
 * to the picture last shown. Present relies on an Open that returned true, as it uses the SDL
 * table and renderer unchecked.
 */
#include "app/PreviewWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/Sdl2Library.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Keyboard.h"
#include "engine/ui/UIRenderer.h"

namespace velora {

// Owns the SDL objects. They are filled in the order sdl, window, renderer, texture, so an Open
// that fails part way leaves the later ones null and the destructor releases just what exists.
struct PreviewWindow::Impl {
    const Sdl2Library* sdl = nullptr;  // set when the window opens
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Size of the current texture, which is also the screen size ToScreen maps to.
    int texW = 0, texH = 0;
    SDL_Rect view{};  // where the screen sits in the window
    // Converted RGBA picture, kept between frames so its memory is reused.
    std::vector<std::uint8_t> bytes;
    bool closed = false;

    ~Impl() {
        if (texture) sdl->DestroyTexture(texture);
        if (renderer) sdl->DestroyRenderer(renderer);
        if (window) sdl->DestroyWindow(window);
        if (window) sdl->Quit();  // all of SDL: it also lets go of the system libraries it opened
    }

    // Window pixels to screen pixels (origin bottom-left).
    Vec2 ToScreen(int wx, int wy) const {
        // The scale falls back to 1 while view is still empty, before the first Show, to avoid
        // dividing by zero.
        const float sx = view.w > 0 ? static_cast<float>(texW) / static_cast<float>(view.w) : 1;
        const float sy = view.h > 0 ? static_cast<float>(texH) / static_cast<float>(view.h) : 1;
        // The half pixel aims at the centre of the window pixel. With a 1080x1920 texture in a
        // 540x960 view at (0,0), window pixel (0,0) becomes (1, 1919). Points on the bars beside
        // the picture land outside the screen and are not clamped.
        const float x = (static_cast<float>(wx - view.x) + 0.5f) * sx;
        const float y = (static_cast<float>(wy - view.y) + 0.5f) * sy;
        return {x, static_cast<float>(texH) - y};
    }

    void PumpInput() {
        SDL_Event e;
        while (sdl->PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    // Stays set for good; events still queued behind this one are delivered before
                    // Present reports the close.
                    closed = true;
                    Application::Quit();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    // Left is button 0, right is 1 and any other button is 2.
                    EventSystem::InjectPointer(e.type == SDL_MOUSEBUTTONDOWN ? PointerKind::Down : PointerKind::Up,
                                               ToScreen(e.button.x, e.button.y),
                                               e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2);
                    break;
                case SDL_MOUSEMOTION:
                    EventSystem::InjectPointer(PointerKind::Move, ToScreen(e.motion.x, e.motion.y));
                    break;
                case SDL_MOUSEWHEEL: {
                    int mx = 0, my = 0;
                    sdl->GetMouseState(&mx, &my);
                    EventSystem::InjectPointer(PointerKind::Scroll, ToScreen(mx, my), 0,
                                               {static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)});
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // Auto-repeat is dropped, so a held key gives one down and one up.
                    if (!e.key.repeat) EventSystem::InjectKey(static_cast<int>(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                    break;
                case SDL_TEXTINPUT:
                    Keyboard::SetCompositionString("");  // committed
                    EventSystem::InjectText(e.text.text);
                    break;
                case SDL_TEXTEDITING: Keyboard::SetCompositionString(e.edit.text); break;
                default: break;
            }
        }
    }

    void Show() {
        RenderScreen();
        const int w = ScreenBuffer::Width(), h = ScreenBuffer::Height();
        if (w <= 0 || h <= 0) return;
        // The texture is reused until the screen size changes. After a failed creation it stays
        // null, so the next frame tries again.
        if (texture == nullptr || w != texW || h != texH) {
            if (texture) sdl->DestroyTexture(texture);
            texture = sdl->CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
            texW = w, texH = h;
            if (texture == nullptr) return;
        }
        const auto px = ScreenBuffer::Pixels();
        bytes.resize(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            // Rows are flipped: the buffer starts at the bottom, the texture at the top. With h =
            // 4, y = 0 reads row 3.
            const Color* src = &px[static_cast<std::size_t>(h - 1 - y) * w];
            std::uint8_t* dst = &bytes[static_cast<std::size_t>(y) * w * 4];
            for (int x = 0; x < w; ++x) {
                // Clamping keeps the result within a byte, and adding 0.5 rounds to nearest: 0.5
                // gives 128, 1.0 gives 255.
                dst[4 * x] = static_cast<std::uint8_t>(std::clamp(src[x].r, 0.0f, 1.0f) * 255.0f + 0.5f);
                dst[4 * x + 1] = static_cast<std::uint8_t>(std::clamp(src[x].g, 0.0f, 1.0f) * 255.0f + 0.5f);
                dst[4 * x + 2] = static_cast<std::uint8_t>(std::clamp(src[x].b, 0.0f, 1.0f) * 255.0f + 0.5f);
                dst[4 * x + 3] = 255;
            }
        }
        sdl->UpdateTexture(texture, nullptr, bytes.data(), w * 4);
        int ww = 0, wh = 0;
        sdl->GetRendererOutputSize(renderer, &ww, &wh);
        // The smaller ratio fits both sides. A 1080x1920 screen in a 960x960 window gets scale
        // 0.5, so a 540x960 view at x = 210, y = 0.
        const float scale = std::min(static_cast<float>(ww) / w, static_cast<float>(wh) / h);
        view.w = std::max(1, static_cast<int>(std::lround(w * scale)));
        view.h = std::max(1, static_cast<int>(std::lround(h * scale)));
        view.x = (ww - view.w) / 2;
        view.y = (wh - view.h) / 2;
        sdl->SetRenderDrawColor(renderer, 24, 24, 24, 255);
        // Clearing before the copy paints the bars around the picture.
        sdl->RenderClear(renderer);
        sdl->RenderCopy(renderer, texture, nullptr, &view);
        sdl->RenderPresent(renderer);
    }
};

PreviewWindow::PreviewWindow() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
PreviewWindow::~PreviewWindow() = default;

bool PreviewWindow::Open(const std::string& title, std::string& error) {
    // A variable that is set but empty counts as not set.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        error = "cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is not set)";
        return false;
    }
    const Sdl2Library* sdl = Sdl2Library::Get(error);
    if (sdl == nullptr) {
        error = "cannot open a window: " + error;
        return false;
    }
    impl_->sdl = sdl;
    // The picture is made in software already: a software renderer needs no GPU driver, and the
    // screensaver may run (no session-bus inhibition).
    sdl->SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // The hints have to be in place before the video subsystem and the window are created, which
    // is when SDL reads them.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = std::string("cannot open a window: ") + sdl->GetError();
        return false;
    }
    // Without a display SDL falls back to drivers that show nothing; unless asked for by name
    // (SDL_VIDEODRIVER), that is no window.
    const std::string driver = sdl->GetCurrentVideoDriver() ? sdl->GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || driver != asked)) {
        sdl->QuitSubSystem(SDL_INIT_VIDEO);
        error = "cannot open a window: no display (DISPLAY or WAYLAND_DISPLAY is not set)";
        return false;
    }
    // Half size for phone-sized screens, so the window fits on a desktop.
    const int w = std::max(Screen::Width(), 1), h = std::max(Screen::Height(), 1);
    // Shrinks but never enlarges: 1080x1920 gives 0.5, while 800x600 would give 1.2 and is held at
    // 1.
    const float fit = std::min(1.0f, 960.0f / static_cast<float>(std::max(w, h)));
    impl_->window = sdl->CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      std::max(1, static_cast<int>(w * fit)), std::max(1, static_cast<int>(h * fit)),
                                      SDL_WINDOW_RESIZABLE);
    if (impl_->window == nullptr) {
        error = std::string("cannot open a window: ") + sdl->GetError();
        // Undone by hand because the destructor shuts SDL down only when a window exists.
        sdl->QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    impl_->renderer = sdl->CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (impl_->renderer == nullptr) {
        error = std::string("cannot draw into the window: ") + sdl->GetError();
        // No cleanup here: the window is set, so the destructor destroys it and quits SDL.
        return false;
    }
    sdl->StartTextInput();
    return true;
}

bool PreviewWindow::Present() {
    if (impl_->closed) return false;
    impl_->PumpInput();
    // Checked again because the pump may just have seen the close; no further frame is rendered
    // then.
    if (impl_->closed) return false;
    impl_->Show();
    return true;
}

}  // namespace velora
