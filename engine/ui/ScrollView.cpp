/*
 * Keeps a content rect positioned over its view while the user drags, scrolls or lets it glide.
 * The drag and wheel handlers and UpdateMovement each work out a wanted anchored position, correct
 * it with CalculateOffset as the movement type asks, and hand it to SetContentAnchoredPosition,
 * which holds locked axes still and notifies. The drag handlers never set a speed from the
 * pointer: UpdateMovement measures it from the content while dragging_ is set, and the same
 * velocity_ then drives the glide after release.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/UITree.h"

namespace velora {

namespace {

float Axis(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vec2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// How far a drag past the edge actually moves the content: less and less the further it is pulled.
float RubberDelta(float overStretching, float viewSize) {
    // A view without extent would make the division below meaningless.
    if (viewSize <= 0) return 0;
    // The result keeps the sign of the pull and stays below viewSize however far the pull goes.
    // With a view of 200 and a pull of 100: 100 * 0.55 / 200 + 1 = 1.275, and (1 - 1 / 1.275) *
    // 200 is about 43.
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards target, as animation code does it (smoothTime > 0).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    // An elasticity of 0 would otherwise divide by zero; with this floor it simply returns almost
    // at once.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2 / smoothTime;
    const float x = omega * dt;
    const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float result = target + (change + temp) * e;
    // True when the step went past the target, from either side. Stopping there keeps the content
    // from swinging around its edge.
    if ((target - current > 0) == (result > target)) {
        result = target;
        velocity = 0;
    }
    return result;
}

}  // namespace

LayoutRect* ScrollView::View() const {
    if (LayoutRect* v = viewport.Get()) return v;
    return Owner().GetLayoutRect();
}

Rect ScrollView::ViewBounds() const {
    LayoutRect* v = View();
    return v ? v->GetRect() : Rect{};
}

Rect ScrollView::ContentBounds() const {
    LayoutRect* c = content.Get();
    if (c == nullptr) return {};
    Rect r = c->RectInParent();
    // A content smaller than the view is treated as the view's size, grown around its pivot, so that
    // it rests against the side its pivot names instead of floating.
    const Rect view = ViewBounds();
    for (int axis = 0; axis < 2; ++axis) {
        const float size = axis == 0 ? r.width : r.height;
        const float viewSize = axis == 0 ? view.width : view.height;
        // An axis on which the content fills the view needs no growing.
        if (size >= viewSize) continue;
        const float grow = viewSize - size;
        const float pivot = Axis(c->Pivot(), axis);
        // With a height of 100, a view of 300 and a pivot of 1, grow is 200 and y drops by 200:
        // the top edge stays where it was and all the added space lies below it.
        if (axis == 0) {
            r.x -= grow * pivot;
            r.width = viewSize;
        } else {
            r.y -= grow * pivot;
            r.height = viewSize;
        }
    }
    return r;
}

// Tests the bounds as they would be after the move, without moving anything. A zero result on an
// axis means it is within its limits, locked, or unrestricted.
Vec2 ScrollView::CalculateOffset(Vec2 delta) const {
    Vec2 offset{};
    if (movementType == MovementType::Unrestricted) return offset;
    const Rect view = ViewBounds();
    Rect c = ContentBounds();
    c.x += delta.x;
    c.y += delta.y;
    if (horizontal) {
        // With a view from 0 to 200 and a content 300 wide, x = 10 leaves a gap at the left and
        // gives -10, while x = -120 puts the right edge at 180 and gives 20. ContentBounds is
        // never narrower than the view, so closing one gap cannot open the other.
        if (c.x > view.x) offset.x = view.x - c.x;
        else if (c.x + c.width < view.x + view.width) offset.x = view.x + view.width - (c.x + c.width);
    }
    if (vertical) {
        if (c.y > view.y) offset.y = view.y - c.y;
        else if (c.y + c.height < view.y + view.height) offset.y = view.y + view.height - (c.y + c.height);
    }
    return offset;
}

Vec2 ScrollView::ScreenToView(Vec2 screen) const {
    LayoutRect* v = View();
    if (v == nullptr) return screen;
    const Rect local = v->GetRect();
    const Rect onScreen = ScreenRectOf(*v);
    // A view 400 units wide that covers 800 pixels gives 0.5, so a drag of 10 pixels moves the
    // content 5 units. A rect without extent on screen falls back to a scale of 1.
    const float sx = onScreen.width > 0 ? local.width / onScreen.width : 1;
    const float sy = onScreen.height > 0 ? local.height / onScreen.height : 1;
    return {local.x + (screen.x - onScreen.x) * sx, local.y + (screen.y - onScreen.y) * sy};
}

Vec2 ScrollView::NormalizedPosition() const {
    const Rect view = ViewBounds();
    const Rect c = ContentBounds();
    Vec2 out{};
    for (int axis = 0; axis < 2; ++axis) {
        const float viewMin = axis == 0 ? view.x : view.y;
        const float contentMin = axis == 0 ? c.x : c.y;
        const float range = (axis == 0 ? c.width - view.width : c.height - view.height);
        // A content 300 wide at x = -50 in a view of 200 at x = 0 has a range of 100 and gives 50
        // / 100 = 0.5. Without any range the answer is 0 or 1, depending on which side the content
        // lies.
        const float value = range > 0 ? (viewMin - contentMin) / range : (viewMin > contentMin ? 1.0f : 0.0f);
        SetAxis(out, axis, value);
    }
    return out;
}

void ScrollView::SetNormalizedPosition(Vec2 value) {
    // The axes are set one after the other, so listeners can hear two changes for one call.
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}

void ScrollView::SetNormalizedPosition(float value, int axis) {
    LayoutRect* c = content.Get();
    if (c == nullptr || axis < 0 || axis > 1) return;
    const Rect view = ViewBounds();
    const Rect bounds = ContentBounds();
    const float range = axis == 0 ? bounds.width - view.width : bounds.height - view.height;
    const float viewMin = axis == 0 ? view.x : view.y;
    const float contentMin = axis == 0 ? bounds.x : bounds.y;
    // The reverse of NormalizedPosition: 0.5 with a range of 100 wants the content's edge 50
    // before the view's. The value is not clamped, so 1.2 goes past the end.
    const float wantedMin = viewMin - value * std::max(0.0f, range);
    Vec2 position = c->AnchoredPosition();
    // Bounds and anchored position have different origins, so only the distance between the two
    // edges is carried over.
    SetAxis(position, axis, Axis(position, axis) + wantedMin - contentMin);
    SetContentAnchoredPosition(position);
    velocity_ = {};
}

void ScrollView::Notify() { listeners_.Notify(Owner().Path(), NormalizedPosition()); }

void ScrollView::SetContentAnchoredPosition(Vec2 position) {
    LayoutRect* c = content.Get();
    if (c == nullptr) return;
    const Vec2 current = c->AnchoredPosition();
    if (!horizontal) position.x = current.x;
    if (!vertical) position.y = current.y;
    // UpdateMovement may ask for the position the content already has; returning here keeps
    // listeners quiet unless something moved.
    if (position == current) return;
    c->SetAnchoredPosition(position);
    Notify();
}

void ScrollView::OnBeginDrag(PointerEventData& e) {
    if (e.button != 0 || !IsActiveAndEnabled() || content.Get() == nullptr) return;
    velocity_ = {};
    pointerStart_ = ScreenToView(e.position);
    contentStart_ = content.Get()->AnchoredPosition();
    dragging_ = true;
}

void ScrollView::OnDrag(PointerEventData& e) {
    if (!dragging_ || e.button != 0 || !IsActiveAndEnabled()) return;
    LayoutRect* c = content.Get();
    if (c == nullptr) return;
    // Measured from the start of the drag rather than added up per event, so the content comes
    // back under the same pointer position after being held at an edge.
    Vec2 position = contentStart_ + (ScreenToView(e.position) - pointerStart_);
    // CalculateOffset wants a move relative to where the content is now, not to where the drag
    // began. Adding its result puts the content exactly on the edge.
    const Vec2 offset = CalculateOffset(position - c->AnchoredPosition());
    position = position + offset;
    if (movementType == MovementType::Elastic) {
        const Rect view = ViewBounds();
        // From the edge, the content is let back out by the damped part of the pull. The offset
        // points inwards, hence the minus.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollView::OnEndDrag(PointerEventData& e) {
    if (e.button != 0) return;
    dragging_ = false;
}

void ScrollView::OnScroll(PointerEventData& e) {
    LayoutRect* c = content.Get();
    if (c == nullptr || !IsActiveAndEnabled()) return;
    Vec2 delta = e.scrollDelta;
    delta.y = -delta.y;  // wheel up shows what is above
    if (vertical && !horizontal) {
        // A view that scrolls along one axis takes whichever wheel direction is stronger, so a
        // sideways wheel also works on a vertical list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vec2 position = c->AnchoredPosition() + delta * scrollSensitivity;
    // Only Clamped stops at the edge here. In Elastic the wheel may go past it, and UpdateMovement
    // then pulls the content back.
    if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - c->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollView::UpdateMovement() {
    LayoutRect* c = content.Get();
    if (c == nullptr) return;
    const float dt = static_cast<float>(Time::UnscaledDeltaTime());
    const Vec2 offset = CalculateOffset({});
    // A content at rest inside its bounds skips all of this. While dragging, the pointer alone
    // decides the position.
    if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        Vec2 position = c->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float v = Axis(velocity_, axis);
            const float off = Axis(offset, axis);
            if (movementType == MovementType::Elastic && off != 0) {
                float ev = Axis(elasticVelocity_, axis);
                const float p = Axis(position, axis);
                // The spring aims at p + off, the position at which this axis is back on its edge.
                SetAxis(position, axis, SmoothDamp(p, p + off, ev, elasticity, dt));
                SetAxis(elasticVelocity_, axis, ev);
                // Only the reported velocity is cut to zero here. The spring's own speed was
                // stored above, so the return goes on until the offset is gone.
                if (std::fabs(ev) < 1) ev = 0;
                v = ev;
            } else if (inertia) {
                // Raising the rate to dt makes the slowdown independent of the frame rate: at
                // 0.135, a speed of 1000 is about 367 after half a second and 135 after a whole
                // one.
                v *= std::pow(decelerationRate, dt);
                // Exponential decay never reaches zero by itself; below one unit per second the
                // glide ends.
                if (std::fabs(v) < 1) v = 0;
                SetAxis(position, axis, Axis(position, axis) + v * dt);
            } else {
                v = 0;
            }
            SetAxis(velocity_, axis, v);
        }
        if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - c->AnchoredPosition());
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia && dt > 0) {
        const Vec2 now = c->AnchoredPosition();
        const Vec2 measured = (now - prevPosition_) * (1 / dt);
        // The speed is smoothed over several frames, so one uneven frame does not decide the
        // glide: with dt = 0.02 a fifth of the difference is taken, and from 0.1 on the measured
        // speed replaces the old one.
        const float t = std::min(1.0f, dt * 10);
        velocity_ = velocity_ + (measured - velocity_) * t;
    }
    // Stored after any movement and also when idle, so the first frame of a drag measures from the
    // last frame's position.
    prevPosition_ = c->AnchoredPosition();
}

void ScrollView::Deserialize(const Fields& fields) {
    if (SceneObject* o = fields.GetRef("content")) content = Handle<LayoutRect>(&o->EnsureLayoutRect());
    if (SceneObject* o = fields.GetRef("viewport")) viewport = Handle<LayoutRect>(&o->EnsureLayoutRect());
    // The present value serves as the default here and below, so a field that is absent changes
    // nothing.
    horizontal = fields.GetBool("horizontal", horizontal);
    vertical = fields.GetBool("vertical", vertical);
    if (const FieldValue* m = fields.Raw("movementType")) {
        if (m->IsNumber()) {
            // Numbers outside the enum are pulled to its ends: 7 becomes Clamped. An unknown name
            // becomes Elastic.
            movementType = static_cast<MovementType>(std::clamp(static_cast<int>(m->AsDouble()), 0, 2));
        } else {
            const std::string name = fields.GetString("movementType");
            movementType = name == "Unrestricted" ? MovementType::Unrestricted
                           : name == "Clamped"    ? MovementType::Clamped
                                                  : MovementType::Elastic;
        }
    }
    elasticity = static_cast<float>(fields.GetFloat("elasticity", elasticity));
    inertia = fields.GetBool("inertia", inertia);
    decelerationRate = static_cast<float>(fields.GetFloat("decelerationRate", decelerationRate));
    scrollSensitivity = static_cast<float>(fields.GetFloat("scrollSensitivity", scrollSensitivity));
}

}  // namespace velora
