/*
 * Computes a rect's size and position on demand from its anchors, pivot, size delta and the
 * parent's rect. Nothing is cached: asking for a size walks up through the parents that have
 * rects, so a parent's change shows at once and the cost grows with depth.
 */
#include "engine/ui/LayoutRect.h"

#include "engine/SceneObject.h"

namespace velora {

Rect LayoutRect::ParentRect() const {
    SceneObject* parent = OwnerPtr() ? Owner().Parent() : nullptr;
    LayoutRect* rect = parent ? parent->GetLayoutRect() : nullptr;
    return rect ? rect->GetRect() : Rect{};
}

// Takes the point at the pivot's fraction between the two anchors. In a centred parent 200 wide,
// anchors 0.25 and 0.75 lie at -50 and 50, so a pivot of 0.5 gives 0.
Vec2 LayoutRect::AnchorReference() const {
    Rect p = ParentRect();
    Vec2 lo = p.Min() + Vec2::Scale(anchorMin_, p.Size());
    Vec2 hi = p.Min() + Vec2::Scale(anchorMax_, p.Size());
    return lo + Vec2::Scale(hi - lo, pivot_);
}

// Stretched from 0 to 1 in a parent 200 wide, a size delta of -20 gives 180; with equal anchors
// the size delta is the size.
Vec2 LayoutRect::Size() const { return Vec2::Scale(anchorMax_ - anchorMin_, ParentRect().Size()) + sizeDelta_; }

void LayoutRect::SetSize(Vec2 size) { sizeDelta_ = size - Vec2::Scale(anchorMax_ - anchorMin_, ParentRect().Size()); }

Rect LayoutRect::GetRect() const {
    Vec2 size = Size();
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// Shifts the rect by the local position only; rotation and scale are not applied.
Rect LayoutRect::RectInParent() const {
    Rect r = GetRect();
    Vec3 p = LocalPosition();
    return {r.x + p.x, r.y + p.y, r.width, r.height};
}

void LayoutRect::GetWorldCorners(Vec3 out[4]) const {
    Rect r = GetRect();
    out[0] = TransformPoint({r.x, r.y, 0});
    out[1] = TransformPoint({r.x, r.y + r.height, 0});
    out[2] = TransformPoint({r.x + r.width, r.y + r.height, 0});
    out[3] = TransformPoint({r.x + r.width, r.y, 0});
}

Vec3 LayoutRect::LocalPosition() const {
    Vec2 p = AnchorReference() + anchoredPosition_;
    return {p.x, p.y, localPosition_.z};
}

// The inverse of LocalPosition for the current parent rect, anchors and pivot; changing those
// later moves the rect.
void LayoutRect::SetLocalPosition(Vec3 p) {
    anchoredPosition_ = Vec2{p.x, p.y} - AnchorReference();
    localPosition_.z = p.z;
}

void LayoutRect::Deserialize(const Fields& fields) {
    anchorMin_ = fields.GetVec2("anchorMin", anchorMin_);
    anchorMax_ = fields.GetVec2("anchorMax", anchorMax_);
    pivot_ = fields.GetVec2("pivot", pivot_);
    anchoredPosition_ = fields.GetVec2("anchoredPosition", anchoredPosition_);
    sizeDelta_ = fields.GetVec2("sizeDelta", sizeDelta_);
    // Only z is taken, since x and y follow from the anchors; Serialize writes them as 0 for the
    // same reason.
    if (fields.Has("position")) localPosition_.z = fields.GetVec3("position").z;
    if (fields.Has("rotation")) SetLocalEulerAngles(fields.GetVec3("rotation"));
    localScale_ = fields.GetVec3("scale", localScale_);
}

void LayoutRect::Serialize(FieldWriter& out) const {
    out.SetVec2("anchorMin", anchorMin_);
    out.SetVec2("anchorMax", anchorMax_);
    out.SetVec2("pivot", pivot_);
    out.SetVec2("anchoredPosition", anchoredPosition_);
    out.SetVec2("sizeDelta", sizeDelta_);
    out.SetVec3("position", {0, 0, localPosition_.z});
    out.SetVec3("rotation", LocalEulerAngles());
    out.SetVec3("scale", localScale_);
}

}  // namespace velora

