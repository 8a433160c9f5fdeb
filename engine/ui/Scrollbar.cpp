/*
 * Keeps a value and a size in 0..1 and mirrors both in the handle's vertical anchors. Pointer
 * events are turned into a value by FromPointer and go through SetValue, which notifies only when
 * the clamped value differs.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/UITree.h"

namespace velora {

void Scrollbar::SetValueWithoutNotify(float value) {
    value_ = std::clamp(value, 0.0f, 1.0f);
    UpdateHandle();
}

void Scrollbar::SetValue(float value) {
    const float before = value_;
    SetValueWithoutNotify(value);
    // Compared after clamping, so dragging on beyond either end stays silent.
    if (value_ == before) return;
    listeners_.Notify(Owner().Path(), value_);
}

void Scrollbar::SetSize(float size) {
    size_ = std::clamp(size, 0.0f, 1.0f);
    UpdateHandle();
}


void Scrollbar::FromPointer(const PointerEventData& e) {
    // At size 1 the handle fills the bar and has nowhere to go.
    if (!interactable || !IsActiveAndEnabled() || size_ >= 1) return;
    const Rect r = ScreenRectOf(Owner().EnsureLayoutRect());
    // A bar 100 high from y = 0 with size 0.2 has 80 of travel. A pointer at y = 50 gives 100 - 50
    // - 10 = 40 from the top, and 40 / 80 sets the value 0.5.
    const float travel = r.height * (1 - size_);
    if (travel <= 0) return;
    // The handle's centre follows the pointer.
    const float fromTop = r.y + r.height - e.position.y - r.height * size_ / 2;
    SetValue(fromTop / travel);
}

void Scrollbar::UpdateHandle() {
    LayoutRect* h = handleRect.Get();
    if (h == nullptr) return;
    // Value 0.5 and size 0.2 give a top of 1 - 0.5 * 0.8 = 0.6 and a bottom of 0.4. The horizontal
    // anchors are left alone.
    const float top = 1 - value_ * (1 - size_);
    h->SetAnchorMin({h->AnchorMin().x, top - size_});
    h->SetAnchorMax({h->AnchorMax().x, top});
}

void Scrollbar::Awake() {
    Owner().EnsureLayoutRect();
    UpdateHandle();
}

void Scrollbar::Deserialize(const Fields& fields) {
    // Written directly, so no listener runs and the handle does not move; Awake places it.
    value_ = std::clamp(static_cast<float>(fields.GetFloat("value", 0)), 0.0f, 1.0f);
    size_ = std::clamp(static_cast<float>(fields.GetFloat("size", 1)), 0.0f, 1.0f);
    interactable = fields.GetBool("interactable", true);
    if (SceneObject* handle = fields.GetRef("handleRect")) handleRect = &handle->EnsureLayoutRect();
}

}  // namespace velora
