// A vertical scroll bar: value 0 shows the top of the content, 1 its end; size is the share of the
// content in view, which is also the handle's share of the bar. The handle rect's vertical anchors
// follow both. Pressing or dragging on the bar moves the value; listeners hear every change.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ListenerList.h"

namespace velora {

class LayoutRect;

class Scrollbar : public Component, public IPointerDownHandler, public IBeginDragHandler, public IDragHandler {
public:
    using Listener = std::function<void(float)>;
    std::string TypeName() const override { return "Scrollbar"; }

    Handle<LayoutRect> handleRect;
    bool interactable = true;

    float Value() const { return value_; }
    void SetValue(float value);  // clamped to 0..1
    void SetValueWithoutNotify(float value);
    float Size() const { return size_; }
    void SetSize(float size);  // clamped to 0..1

    int AddListener(Listener listener) { return listeners_.Add(std::move(listener)); }
    void RemoveListener(int id) { listeners_.Remove(id); }

    void OnPointerDown(PointerEventData& e) override { FromPointer(e); }
    void OnBeginDrag(PointerEventData& e) override { FromPointer(e); }
    void OnDrag(PointerEventData& e) override { FromPointer(e); }

    // "value", "size", "handleRect" (object path), "interactable".
    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;

private:
    void FromPointer(const PointerEventData& e);
    void UpdateHandle();
    float value_ = 0, size_ = 1;
    ListenerList<float> listeners_;
};

}  // namespace velora
