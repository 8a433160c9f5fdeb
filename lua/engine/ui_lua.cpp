// Lua exposure of the UI layer.
//
// Input injection for content tests: EventSystem.Click(pathOrObject), EventSystem.Pointer(kind, x, y
// [, button]), EventSystem.Drag(from, to [, frames]) (each end a Vec2, an object or a path),
// EventSystem.Scroll(x, y, dx, dy), EventSystem.Key(code, down) and EventSystem.Text(utf8). Input is
// delivered in the next frame's input phase, so a script yields a frame before it checks the effect.
#include "lua/engine/ui_lua.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/PointerListener.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UIRenderer.h"
#include "engine/ui/UITree.h"
#include "engine/Texture.h"
#include "lua/bind/LuaBind.h"
#include "lua/engine/NumText.h"

namespace velora {

namespace {

// An object given as itself, as one of its components, or as a scene path.
SceneObject* ObjectArg(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        const std::string path = lua_tostring(L, idx);
        SceneObject* o = Scene::FindObject(path);
        if (o == nullptr) throw LuaArgError(idx, "no active object at '" + path + "'");
        return o;
    }
    if (LuaStack<SceneObject*>::Match(L, idx) > 0) {
        if (SceneObject* o = LuaGet<SceneObject*>(L, idx)) return o;
    } else if (LuaStack<Component*>::Match(L, idx) > 0) {
        if (Component* c = LuaGet<Component*>(L, idx)) return c->OwnerPtr();
    }
    throw LuaArgError(idx, "object, component or path expected");
}

// A point given as a Vec2, or as the centre of an object's rect on the screen.
Vec2 PointArg(lua_State* L, int idx) {
    if (LuaStack<Vec2>::Match(L, idx) > 0) return LuaGet<Vec2>(L, idx);
    SceneObject* o = ObjectArg(L, idx);
    UITree tree;
    tree.Build(Screen::Width(), Screen::Height());
    const int i = tree.IndexOf(o);
    if (i < 0) throw LuaArgError(idx, "\"" + o->Path() + "\" is not on an active canvas");
    const Rect r = tree.Nodes()[static_cast<std::size_t>(i)].screen;
    return {r.x + r.width / 2, r.y + r.height / 2};
}

PointerKind KindArg(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        const std::string k = lua_tostring(L, idx);
        if (k == "Down" || k == "down") return PointerKind::Down;
        if (k == "Up" || k == "up") return PointerKind::Up;
        if (k == "Move" || k == "move") return PointerKind::Move;
        if (k == "Scroll" || k == "scroll") return PointerKind::Scroll;
        throw LuaArgError(idx, "pointer kind '" + k + "' is not Down, Up, Move or Scroll");
    }
    const auto n = LuaGet<std::int64_t>(L, idx);
    if (n < 0 || n > 3) throw LuaArgError(idx, "pointer kind " + std::to_string(n) + " is not 0..3");
    return static_cast<PointerKind>(n);
}

// A key as its code, or as a one-character string (its ASCII code).
int KeyArg(lua_State* L, int idx) {
    if (lua_type(L, idx) == LUA_TSTRING) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, idx, &n);
        if (n != 1) throw LuaArgError(idx, "a key is a code or a one-character string");
        return static_cast<unsigned char>(s[0]);
    }
    return static_cast<int>(LuaGet<std::int64_t>(L, idx));
}

Ease EaseArg(const std::string& name) {
    if (auto e = ParseEase(name)) return *e;
    throw LuaArgError(2, "unknown ease '" + name + "'");
}

std::shared_ptr<Tween> Self(Tween& t) { return t.shared_from_this(); }

void RegisterValueTypes(lua_State* L) {
    ClassBuilder<Color>(L, "Color")
        .Factory([](std::optional<float> r, std::optional<float> g, std::optional<float> b, std::optional<float> a) {
            return Color{r.value_or(0), g.value_or(0), b.value_or(0), a.value_or(1)};
        })
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a)
        .Static("LerpUnclamped", &Color::LerpUnclamped)
        .MetaMethod("__eq", [](const Color& x, const Color& y) { return x == y; })
        .MetaMethod("__tostring", [](const Color& c) {
            return "Color(" + NumText(c.r) + ", " + NumText(c.g) + ", " + NumText(c.b) + ", " + NumText(c.a) + ")";
        });

    ClassBuilder<UIVertex>(L, "UIVertex")
        .Field("position", &UIVertex::position)
        .Field("color", &UIVertex::color)
        .Field("uv", &UIVertex::uv);

    RegisterEnum<TextAnchor>(L, "TextAnchor",
                             {{"UpperLeft", TextAnchor::UpperLeft},
                              {"UpperCenter", TextAnchor::UpperCenter},
                              {"UpperRight", TextAnchor::UpperRight},
                              {"MiddleLeft", TextAnchor::MiddleLeft},
                              {"MiddleCenter", TextAnchor::MiddleCenter},
                              {"MiddleRight", TextAnchor::MiddleRight},
                              {"LowerLeft", TextAnchor::LowerLeft},
                              {"LowerCenter", TextAnchor::LowerCenter},
                              {"LowerRight", TextAnchor::LowerRight}});
    RegisterEnum<PointerKind>(L, "PointerKind",
                              {{"Down", PointerKind::Down},
                               {"Up", PointerKind::Up},
                               {"Move", PointerKind::Move},
                               {"Scroll", PointerKind::Scroll}});
}

void RegisterWidgets(lua_State* L) {
    ClassBuilder<Canvas>(L, "Canvas")
        .Base<Component>()
        .Field("sortOrder", &Canvas::sortOrder)
        .Property("isRootCanvas", &Canvas::IsRootCanvas)
        .Static("RootCanvases", &Canvas::RootCanvases);

    ClassBuilder<Camera>(L, "Camera")
        .Base<Component>()
        .Field("orthographic", &Camera::orthographic)
        .Field("depth", &Camera::depth);

    ClassBuilder<Graphic>(L, "Graphic")
        .Base<Component>()
        .Field("color", &Graphic::color)
        .Field("raycastTarget", &Graphic::raycastTarget)
        .Property("rectTransform", [](const Graphic& g) { return &g.OwnerRect(); });

    ClassBuilder<Image>(L, "Image")
        .Base<Graphic>()
        .Property("sprite", &Image::GetSprite, [](Image& i, Sprite* s) { i.SetSprite(s); })
        .Property("spritePath", &Image::SpritePath, [](Image& i, const std::string& p) { i.SetSpritePath(p); })
        .Method("SetSpritePath", &Image::SetSpritePath);

    ClassBuilder<RawImage>(L, "RawImage")
        .Base<Graphic>()
        .Property("texture", &RawImage::GetTexture, [](RawImage& i, Texture* t) { i.SetTexture(t); })
        .Method("SetTexturePath", &RawImage::SetTexturePath)
        .Field("uvRect", &RawImage::uvRect);

    ClassBuilder<Text>(L, "Text")
        .Base<Graphic>()
        .Property("text", &Text::GetText, [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Method("SetText", [](Text& t, std::string s) { t.SetText(std::move(s)); })
        .Method("GetText", &Text::GetText)
        .Field("fontSize", &Text::fontSize)
        .Property("alignment", [](const Text& t) { return static_cast<int>(t.alignment); },
                  [](Text& t, int a) {
                      if (a < 0 || a > 8) throw LuaArgError(2, "alignment " + std::to_string(a) + " is not 0..8");
                      t.alignment = static_cast<TextAnchor>(a);
                  })
        .Field("richText", &Text::richText)
        .Field("lineSpacing", &Text::lineSpacing)
        .Property("lineCount", &Text::LineCount)
        .Property("preferredWidth", &Text::PreferredWidth)
        .Property("preferredHeight", &Text::PreferredHeight)
        .Property("visibleCharacterCount", [](const Text& t) { return t.Layout().VisibleCount(); })
        .Method("GetVertices", &Text::GetVertices)
        .Static("StripRichText", &StripRichText);

    ClassBuilder<Button>(L, "Button")
        .Base<Component>()
        .Method("AddListener",
                [](Button& b, Button::Listener listener) {
                    if (!listener) throw LuaArgError(2, "function expected, got nil");
                    return b.AddListener(std::move(listener));
                })
        .Method("RemoveListener", &Button::RemoveListener)
        .Method("RemoveAllListeners", &Button::RemoveAllListeners)
        .Method("Click", &Button::Click)
        .Field("interactable", &Button::interactable)
        .ReadOnlyField("pressed", &Button::pressed)
        .Property("listenerCount", &Button::ListenerCount);

    ClassBuilder<Slider>(L, "Slider")
        .Base<Component>()
        .Property("value", &Slider::Value, &Slider::SetValue)
        .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
        .Property("fillRect", &Slider::FillRect, &Slider::SetFillRect)
        .Field("interactable", &Slider::interactable)
        .Method("AddListener",
                [](Slider& s, Slider::Listener listener) {
                    if (!listener) throw LuaArgError(2, "function expected, got nil");
                    return s.AddListener(std::move(listener));
                })
        .Method("RemoveListener", &Slider::RemoveListener)
        .Method("RemoveAllListeners", &Slider::RemoveAllListeners);

    ClassBuilder<Mask>(L, "Mask").Base<Component>().Field("showMaskGraphic", &Mask::showMaskGraphic);

    ClassBuilder<LayoutGroup>(L, "LayoutGroup")
        .Base<Component>()
        .Property("padding", [](const LayoutGroup& g) { return std::vector<float>{g.padding.left, g.padding.right, g.padding.top, g.padding.bottom}; },
                  [](LayoutGroup& g, const std::vector<float>& p) {
                      if (p.size() != 4) throw LuaArgError(2, "padding is {left, right, top, bottom}");
                      g.padding = {p[0], p[1], p[2], p[3]};
                  })
        .Property("childAlignment", [](const LayoutGroup& g) { return static_cast<int>(g.childAlignment); },
                  [](LayoutGroup& g, int a) {
                      if (a < 0 || a > 8) throw LuaArgError(2, "alignment " + std::to_string(a) + " is not 0..8");
                      g.childAlignment = static_cast<TextAnchor>(a);
                  })
        .Method("SetLayout", &LayoutGroup::SetLayout);

    ClassBuilder<LinearLayoutGroup>(L, "LinearLayoutGroup")
        .Base<LayoutGroup>()
        .Field("spacing", &LinearLayoutGroup::spacing)
        .Field("childControlWidth", &LinearLayoutGroup::childControlWidth)
        .Field("childControlHeight", &LinearLayoutGroup::childControlHeight)
        .Field("childForceExpandWidth", &LinearLayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &LinearLayoutGroup::childForceExpandHeight);
    ClassBuilder<HorizontalLayoutGroup>(L, "HorizontalLayoutGroup").Base<LinearLayoutGroup>();
    ClassBuilder<VerticalLayoutGroup>(L, "VerticalLayoutGroup").Base<LinearLayoutGroup>();
    ClassBuilder<GridLayoutGroup>(L, "GridLayoutGroup")
        .Base<LayoutGroup>()
        .Field("cellSize", &GridLayoutGroup::cellSize)
        .Field("spacing", &GridLayoutGroup::spacing)
        .Property("constraint", [](const GridLayoutGroup& g) { return static_cast<int>(g.constraint); },
                  [](GridLayoutGroup& g, int c) {
                      if (c < 0 || c > 2) throw LuaArgError(2, "constraint " + std::to_string(c) + " is not 0..2");
                      g.constraint = static_cast<GridLayoutGroup::Constraint>(c);
                  })
        .Field("constraintCount", &GridLayoutGroup::constraintCount)
        .Enum<GridLayoutGroup::Constraint>("Constraint", {{"Flexible", GridLayoutGroup::Constraint::Flexible},
                                                          {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                                                          {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount}});
}

void RegisterEvents(lua_State* L) {
    ClassBuilder<PointerEventData>(L, "PointerEventData")
        .Field("position", &PointerEventData::position)
        .Field("delta", &PointerEventData::delta)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Field("scrollDelta", &PointerEventData::scrollDelta)
        .Field("button", &PointerEventData::button)
        .Field("dragging", &PointerEventData::dragging)
        .Property("hit", [](const PointerEventData& e) { return e.hit.Get(); })
        .Property("press", [](const PointerEventData& e) { return e.press.Get(); });

    ClassBuilder<PointerListener>(L, "PointerListener")
        .Base<Component>()
        .Field("onDown", &PointerListener::onDown)
        .Field("onUp", &PointerListener::onUp)
        .Field("onClick", &PointerListener::onClick)
        .Field("onBeginDrag", &PointerListener::onBeginDrag)
        .Field("onDrag", &PointerListener::onDrag)
        .Field("onEndDrag", &PointerListener::onEndDrag)
        .Field("onScroll", &PointerListener::onScroll)
        .Field("onKey", &PointerListener::onKey)
        .Field("onText", &PointerListener::onText);

    ClassBuilder<EventSystem>(L, "EventSystem")
        .Base<Component>()
        .Field("dragThreshold", &EventSystem::dragThreshold)
        .Property("selected", &EventSystem::Selected, &EventSystem::SetSelected)
        .Property("pressedObject", &EventSystem::PressedObject)
        .Property("isDragging", &EventSystem::IsDragging)
        .Property("pointerPosition", &EventSystem::PointerPosition)
        .StaticProperty("current", &EventSystem::Current)
        .StaticProperty("pendingFrames", &EventSystem::PendingFrames)
        .Static("InjectPointer",
                [](lua_State* L) {
                    const PointerKind kind = KindArg(L, 1);
                    const Vec2 pos = LuaGet<Vec2>(L, 2);
                    const int button = lua_isnoneornil(L, 3) ? 0 : static_cast<int>(LuaGet<std::int64_t>(L, 3));
                    const Vec2 scroll = lua_isnoneornil(L, 4) ? Vec2{} : LuaGet<Vec2>(L, 4);
                    EventSystem::InjectPointer(kind, pos, button, scroll);
                })
        .Static("Pointer",
                [](lua_State* L) {
                    const PointerKind kind = KindArg(L, 1);
                    const Vec2 pos{LuaGet<float>(L, 2), LuaGet<float>(L, 3)};
                    const int button = lua_isnoneornil(L, 4) ? 0 : static_cast<int>(LuaGet<std::int64_t>(L, 4));
                    EventSystem::InjectPointer(kind, pos, button);
                })
        .Static("Scroll",
                [](float x, float y, float dx, float dy) {
                    EventSystem::InjectPointer(PointerKind::Scroll, {x, y}, 0, {dx, dy});
                })
        .Static("Click",
                [](lua_State* L) {
                    SceneObject* o = ObjectArg(L, 1);
                    std::string error;
                    if (!EventSystem::InjectClick(o, &error)) throw LuaArgError(1, error);
                })
        .Static("Drag",
                [](lua_State* L) {
                    const Vec2 from = PointArg(L, 1);
                    const Vec2 to = PointArg(L, 2);
                    const int frames = lua_isnoneornil(L, 3) ? 5 : static_cast<int>(LuaGet<std::int64_t>(L, 3));
                    if (frames < 0 || frames > 100000) throw LuaArgError(3, "frames must be 0..100000");
                    EventSystem::InjectDrag(from, to, frames);
                })
        .Static("Key",
                [](lua_State* L) {
                    const int code = KeyArg(L, 1);
                    const bool down = lua_isnoneornil(L, 2) ? true : LuaGet<bool>(L, 2);
                    EventSystem::InjectKey(code, down);
                })
        .Static("InjectKey", [](lua_State* L) { EventSystem::InjectKey(KeyArg(L, 1), LuaGet<bool>(L, 2)); })
        .Static("Text", &EventSystem::InjectText)
        .Static("InjectText", &EventSystem::InjectText)
        .Static("ClearQueue", &EventSystem::ClearQueue)
        .Static("RaycastAt", [](lua_State* L) { return EventSystem::RaycastAt(PointArg(L, 1)); })
        .Static("ScreenRectOf", [](lua_State* L) {
            SceneObject* o = ObjectArg(L, 1);
            UITree tree;
            tree.Build(Screen::Width(), Screen::Height());
            const int i = tree.IndexOf(o);
            if (i < 0) throw LuaArgError(1, "\"" + o->Path() + "\" is not on an active canvas");
            return tree.Nodes()[static_cast<std::size_t>(i)].screen;
        })
        .Static("AddKeyListener",
                [](std::function<void(int, bool)> fn) {
                    if (!fn) throw LuaArgError(1, "function expected, got nil");
                    return EventSystem::AddKeyListener(std::move(fn));
                })
        .Static("AddTextListener",
                [](std::function<void(const std::string&)> fn) {
                    if (!fn) throw LuaArgError(1, "function expected, got nil");
                    return EventSystem::AddTextListener(std::move(fn));
                })
        .Static("RemoveListener", &EventSystem::RemoveListener);
}

void RegisterTweens(lua_State* L) {
    std::initializer_list<std::pair<std::string_view, Ease>> eases = {
        {"Linear", Ease::Linear},       {"InQuad", Ease::InQuad},         {"OutQuad", Ease::OutQuad},
        {"InOutQuad", Ease::InOutQuad}, {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
        {"InOutCubic", Ease::InOutCubic}, {"InSine", Ease::InSine},       {"OutSine", Ease::OutSine},
        {"InOutSine", Ease::InOutSine}, {"InBack", Ease::InBack},         {"OutBack", Ease::OutBack},
        {"InOutBack", Ease::InOutBack}, {"InBounce", Ease::InBounce},     {"OutBounce", Ease::OutBounce},
        {"InElastic", Ease::InElastic}, {"OutElastic", Ease::OutElastic}, {"InExpo", Ease::InExpo},
        {"OutExpo", Ease::OutExpo}};
    RegisterEnum<Ease>(L, "Ease", eases);

    ClassBuilder<Tween>(L, "Tween")
        .Method("SetEase",
                [](Tween& t, lua_State* L) {
                    if (lua_type(L, 2) == LUA_TSTRING) {
                        t.SetEase(EaseArg(lua_tostring(L, 2)));
                    } else {
                        const auto n = LuaGet<std::int64_t>(L, 2);
                        if (n < 0 || n > static_cast<std::int64_t>(Ease::OutExpo)) throw LuaArgError(2, "unknown ease " + std::to_string(n));
                        t.SetEase(static_cast<Ease>(n));
                    }
                    return Self(t);
                })
        .Method("SetDelay", [](Tween& t, double s) { t.SetDelay(s); return Self(t); })
        .Method("SetUnscaled", [](Tween& t, bool u) { t.SetUnscaled(u); return Self(t); })
        .Method("SetTarget", [](Tween& t, Object* o) { t.SetTarget(o); return Self(t); })
        .Method("OnComplete", [](Tween& t, std::function<void()> fn) { t.OnComplete(std::move(fn)); return Self(t); })
        .Method("Kill", [](Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
        .Property("isComplete", &Tween::IsComplete)
        .Property("isPlaying", &Tween::IsPlaying)
        .Property("duration", &Tween::TotalDuration)
        .Property("elapsed", &Tween::Elapsed)
        .Static("Float",
                [](float from, float to, double duration, std::function<void(const float&)> setter, Object* target) {
                    return std::shared_ptr<Tween>(Tweens::Float(from, to, duration, std::move(setter), target));
                })
        .Static("Vector2",
                [](Vec2 from, Vec2 to, double duration, std::function<void(const Vec2&)> setter, Object* target) {
                    return std::shared_ptr<Tween>(Tweens::Vector2(from, to, duration, std::move(setter), target));
                })
        .Static("Vector3",
                [](Vec3 from, Vec3 to, double duration, std::function<void(const Vec3&)> setter, Object* target) {
                    return std::shared_ptr<Tween>(Tweens::Vector3(from, to, duration, std::move(setter), target));
                })
        .Static("Color",
                [](Color from, Color to, double duration, std::function<void(const Color&)> setter, Object* target) {
                    return std::shared_ptr<Tween>(Tweens::ColorValue(from, to, duration, std::move(setter), target));
                })
        .Static("AnchoredPosition", &Tweens::AnchoredPosition)
        .Static("Scale", &Tweens::Scale)
        .Static("ColorOf", &Tweens::ColorOf)
        .Static("AlphaOf", &Tweens::AlphaOf)
        .Static("Sequence", &Tweens::Sequence)
        .Static("Kill", [](Object* target, std::optional<bool> complete) { return TweenRunner::Kill(target, complete.value_or(false)); })
        .Static("KillAll", &TweenRunner::KillAll)
        .StaticProperty("playingCount", &TweenRunner::PlayingCount);

    ClassBuilder<TweenSequence>(L, "TweenSequence")
        .Base<Tween>()
        .Method("Append", [](TweenSequence& s, std::shared_ptr<Tween> t) { s.Append(t); return s.shared_from_this(); })
        .Method("Join", [](TweenSequence& s, std::shared_ptr<Tween> t) { s.Join(t); return s.shared_from_this(); })
        .Method("Insert", [](TweenSequence& s, double at, std::shared_ptr<Tween> t) { s.Insert(at, t); return s.shared_from_this(); })
        .Method("AppendInterval", [](TweenSequence& s, double sec) { s.AppendInterval(sec); return s.shared_from_this(); })
        .Method("AppendCallback", [](TweenSequence& s, std::function<void()> fn) { s.AppendCallback(std::move(fn)); return s.shared_from_this(); })
        .Property("count", &TweenSequence::Count);
}

void RegisterScreenPictures(lua_State* L) {
    // Screen.Capture(path): renders the screen now and writes it as PNG; a Lua error when it cannot.
    ClassBuilder<Screen>(L, "Screen").Static("Capture", [](const std::string& path) {
        RenderScreen();
        std::string error;
        if (!WriteScreenPng(path, &error)) throw std::runtime_error("Screen.Capture: " + error);
    });
    ClassBuilder<ScreenBuffer>(L, "ScreenBuffer")
        .StaticProperty("width", &ScreenBuffer::Width)
        .StaticProperty("height", &ScreenBuffer::Height)
        .Static("GetPixel", &ScreenBuffer::GetPixel)
        .Static("Render", &RenderScreen);
}

}  // namespace

void RegisterUiLua(lua_State* L) {
    RegisterScreenPictures(L);
    RegisterValueTypes(L);
    RegisterWidgets(L);
    RegisterEvents(L);
    RegisterTweens(L);
}

}  // namespace velora
