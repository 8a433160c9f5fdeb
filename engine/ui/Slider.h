// A value from 0 to 1 that the user sets by pressing or dragging along the slider's width. The fill
// rect's horizontal anchors follow the value (0 .. value), so it covers that share of its parent.
// Listeners hear every change of the value.
#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ListenerList.h"

namespace velora {

class LayoutRect;

class Slider : public Component, public IPointerDownHandler, public IBeginDragHandler, public IDragHandler {
public:
    using Listener = std::function<void(float)>;

    std::string TypeName() const override { return "Slider"; }

    float Value() const { return value_; }
    void SetValue(float value);  // clamped to 0..1; listeners run when it changes
    void SetValueWithoutNotify(float value);

    LayoutRect* FillRect() const { return fill_.Get(); }
    void SetFillRect(LayoutRect* rect);

    bool interactable = true;
    int AddListener(Listener listener) { return listeners_.Add(std::move(listener)); }
    void RemoveListener(int id) { listeners_.Remove(id); }
    void RemoveAllListeners() { listeners_.Clear(); }

    void OnPointerDown(PointerEventData& e) override { SetFromPointer(e); }
    void OnBeginDrag(PointerEventData& e) override { SetFromPointer(e); }
    void OnDrag(PointerEventData& e) override { SetFromPointer(e); }

    // "value" (0..1), "fillRect" (path of the fill object), "interactable".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;

private:
    void SetFromPointer(const PointerEventData& e);
    void UpdateFill();

    float value_ = 0;
    Handle<LayoutRect> fill_;
    ListenerList<float> listeners_;
};

}  // namespace velora
