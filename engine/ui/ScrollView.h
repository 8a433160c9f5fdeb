// A scroll view: a content rect moved inside a viewport rect by drags, the scroll wheel and code, with
// inertia after a drag and an elastic (or clamped) return when the content is pulled past its edges.
//
// The content is a child of the viewport; positions are the content's anchored position, in the
// viewport's units. Every change of the content's position goes through SetContentAnchoredPosition (so
// a subclass can veto or limit it) and is reported to the value-changed listeners with the normalised
// position. The movement after a drag runs in LateUpdate, once per frame, on unscaled time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ListenerList.h"

namespace velora {

class ScrollView : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType : int { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    using ValueChanged = std::function<void(Vec2 normalizedPosition)>;

    std::string TypeName() const override { return "ScrollView"; }

    Handle<LayoutRect> content;
    Handle<LayoutRect> viewport;  // the object's own rect when not set
    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;        // seconds the elastic return takes, roughly
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 1;

    Vec2 Velocity() const { return velocity_; }
    void SetVelocity(Vec2 v) { velocity_ = v; }
    bool IsDragging() const { return dragging_; }
    void StopMovement() { velocity_ = {}; }

    // 0..1 per axis: 0 shows the content's left / bottom edge, 1 its right / top edge.
    Vec2 NormalizedPosition() const;
    void SetNormalizedPosition(Vec2 value);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    void SetNormalizedPosition(float value, int axis);

    int AddValueChangedListener(ValueChanged listener) { return listeners_.Add(std::move(listener)); }
    void RemoveValueChangedListener(int id) { listeners_.Remove(id); }
    void RemoveAllValueChangedListeners() { listeners_.Clear(); }

    // Moves the content (anchored position); reports the change when it moved.
    virtual void SetContentAnchoredPosition(Vec2 position);

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
    void OnScroll(PointerEventData& e) override;

    // Fields: "content", "viewport" (object paths), "horizontal", "vertical", "movementType" (0..2 or
    // "Unrestricted"/"Elastic"/"Clamped"), "elasticity", "inertia", "decelerationRate", "scrollSensitivity".
    void Deserialize(const Fields& fields) override;

protected:
    void LateUpdate() override { UpdateMovement(); }
    // The movement after a drag: inertia, elastic return, velocity while dragging.
    void UpdateMovement();

private:
    LayoutRect* View() const;
    Rect ViewBounds() const;
    Rect ContentBounds() const;  // in the viewport's space
    // How far the content must move to be back inside its bounds (after moving it by delta).
    Vec2 CalculateOffset(Vec2 delta) const;
    Vec2 ScreenToView(Vec2 screen) const;
    void Notify();

    ListenerList<Vec2> listeners_;
    Vec2 velocity_{};
    Vec2 elasticVelocity_{};
    Vec2 pointerStart_{};
    Vec2 contentStart_{};
    Vec2 prevPosition_{};
    bool dragging_ = false;
};

}  // namespace velora
