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
    static void SetResolution(int width, int height);  // notifies resolution listeners
    static ScreenRect SafeArea();                       // defaults to the whole screen
    static void SetSafeArea(ScreenRect area);
    static float Dpi();
    static int AddResolutionListener(std::function<void(int, int)> listener);
    static void RemoveResolutionListener(int id);
    static void ResetForTests();  // 1080 x 1920, safe area = whole screen
};

}  // namespace velora
