// The preview window of `--window`: an SDL2 window showing the screen buffer after every frame,
// scaled to fit with its aspect ratio kept, and turning the mouse and keyboard into the event system's
// injected input (window pixels mapped back to screen pixels, origin bottom-left). Closing the window
// asks the application to quit.
#pragma once

#include <memory>
#include <string>

namespace velora {

class PreviewWindow {
public:
    PreviewWindow();
    ~PreviewWindow();
    // False with `error` set when there is no display or SDL cannot make a window.
    bool Open(const std::string& title, std::string& error);
    // Renders the screen, shows it and delivers the window's input to the event system. False once
    // the window was closed.
    bool Present();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velora
