// Screen metrics of the emulated device. Settable for tests and by `velora run --screen WxH`.
#pragma once

#include <functional>

namespace velora {

struct ScreenRect {
    float x = 0, y = 0, width = 0, height = 0;
};

class Screen {
public:
    static int Width();
    static int Height();
    // Listeners are called (on the calling thread) when the size actually changes; a listener may add or
    // remove listeners, itself included, while being called.
    static void SetResolution(int width, int height);
    static ScreenRect SafeArea();  // the whole screen, following its size, until a safe area is set
    static void SetSafeArea(ScreenRect area);
    static float Dpi();            // default 401, a 5.5" phone at 1080 x 1920
    static void SetDpi(float dpi);
    static int AddResolutionListener(std::function<void(int, int)> listener);
    static void RemoveResolutionListener(int id);
    static void ResetForTests();  // 1080 x 1920, safe area = whole screen, dpi 401, no listeners
};

}  // namespace velora
