// Lua exposure of the UI framework: every component under its own name, one line per member.
#include "ui/ui_lua.h"

#include "lua/bind/LuaBind.h"
#include "ui/SafeAreaView.h"

namespace velora {

namespace {

void RegisterSafeArea(lua_State* L) {
    ClassBuilder<SafeAreaView>(L, "SafeAreaView")
        .Base<Component>()
        .Field("areas", &SafeAreaView::areas)
        .Field("maskAreas", &SafeAreaView::maskAreas)
        .Field("matchWidth", &SafeAreaView::matchWidth)
        .Field("matchHeight", &SafeAreaView::matchHeight)
        .Field("minRatio", &SafeAreaView::minRatio)
        .Field("maxRatio", &SafeAreaView::maxRatio)
        .Field("maxShowWidthRatio", &SafeAreaView::maxShowWidthRatio)
        .Field("scale", &SafeAreaView::scale)
        .Field("lastWidth", &SafeAreaView::lastWidth)
        .Field("lastHeight", &SafeAreaView::lastHeight)
        .Method("Fit", &SafeAreaView::Fit);
    ClassBuilder<PinToSafeArea>(L, "PinToSafeArea")
        .Base<Component>()
        .Property("lastSafeArea",
                  [](const PinToSafeArea& p) {
                      const ScreenRect& a = p.lastSafeArea;
                      return Rect{a.x, a.y, a.width, a.height};
                  },
                  [](PinToSafeArea& p, const Rect& r) { p.lastSafeArea = ScreenRect{r.x, r.y, r.width, r.height}; })
        .Field("parentRectTransform", &PinToSafeArea::parentRectTransform)
        .Method("Apply", [](PinToSafeArea& p, const Rect& r) { p.Apply(ScreenRect{r.x, r.y, r.width, r.height}); });
    ClassBuilder<PinToScale>(L, "PinToScale")
        .Base<Component>()
        .Field("baseScale", &PinToScale::baseScale)
        .Field("curScale", &PinToScale::curScale)
        .Method("Apply", &PinToScale::Apply);
    ClassBuilder<ScaleToPin>(L, "ScaleToPin")
        .Base<Component>()
        .Field("baseScale", &ScaleToPin::baseScale)
        .Field("curScale", &ScaleToPin::curScale)
        .Method("Apply", &ScaleToPin::Apply);
}

}  // namespace

void RegisterUiFrameworkLua(lua_State* L) { RegisterSafeArea(L); }

}  // namespace velora
