/*
 * Holds a value in 0..1 and stretches the fill rect to match it. Pointer events become a value in
 * SetFromPointer and pass through SetValue, the one path that notifies listeners.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UITree.h"

namespace velora {

void Slider::SetValueWithoutNotify(float value) {
    value_ = std::clamp(value, 0.0f, 1.0f);
    UpdateFill();
}

void Slider::SetValue(float value) {
    const float before = value_;
    SetValueWithoutNotify(value);
    // Compared after clamping: pressing beyond the right end at value 1 reports nothing.
    if (value_ == before) return;
    listeners_.Notify(Owner().Path(), value_);
}

void Slider::SetFillRect(LayoutRect* rect) {
    fill_ = rect;
    UpdateFill();
}


void Slider::SetFromPointer(const PointerEventData& e) {
    if (!interactable || !IsActiveAndEnabled()) return;
    const Rect r = ScreenRectOf(Owner().EnsureLayoutRect());
    // Guards the division below for a slider without width on screen.
    if (r.width <= 0) return;
    // A slider 200 wide at x = 100 pressed at x = 150 gives 50 / 200 = 0.25.
    SetValue((e.position.x - r.x) / r.width);
}

void Slider::UpdateFill() {
    LayoutRect* fill = fill_.Get();
    if (fill == nullptr) return;
    // Only the horizontal anchors follow the value; the vertical ones are kept.
    fill->SetAnchorMin({0, fill->AnchorMin().y});
    fill->SetAnchorMax({value_, fill->AnchorMax().y});
}

void Slider::Awake() {
    Owner().EnsureLayoutRect();
    UpdateFill();
}

void Slider::Deserialize(const Fields& fields) {
    // Sets the value without notifying or touching the fill; Awake brings the fill into line.
    value_ = std::clamp(static_cast<float>(fields.GetFloat("value", 0)), 0.0f, 1.0f);
    interactable = fields.GetBool("interactable", true);
    if (SceneObject* fill = fields.GetRef("fillRect")) fill_ = &fill->EnsureLayoutRect();
}

void Slider::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    out.SetFloat("value", value_);
    out.SetBool("interactable", interactable);
    // Without a fill rect the field is left out.
    if (LayoutRect* fill = fill_.Get()) out.SetRef("fillRect", fill->OwnerPtr());
}

}  // namespace velora
