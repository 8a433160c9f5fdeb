// What the event system delivers, and the interfaces a component implements to receive it. A pointer
// event goes to the components of the first object, from the one hit upwards through its parents, that
// has a component implementing the event's interface.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/SceneObject.h"

namespace velora {

class SceneObject;

struct PointerEventData {
    Vec2 position;       // screen pixels, origin bottom-left
    Vec2 delta;          // since the previous pointer event
    Vec2 pressPosition;  // where the press began
    Vec2 scrollDelta;
    int button = 0;
    bool dragging = false;
    Handle<SceneObject> hit;    // the object under the pointer (raycast target)
    Handle<SceneObject> press;  // the object that received the press
};

class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
// Keys and text go to the selected object (the last one pressed).
class IKeyHandler {
public:
    virtual ~IKeyHandler() = default;
    virtual void OnKey(int keyCode, bool down) = 0;
};
class ITextHandler {
public:
    virtual ~ITextHandler() = default;
    virtual void OnTextInput(const std::string& utf8) = 0;
};

}  // namespace velora
