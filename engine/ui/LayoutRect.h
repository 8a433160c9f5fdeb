// The UI form of a Transform: the position in the parent comes from anchors, pivot and anchored
// position against the parent's rect; a parent without a rect counts as a zero-size rect at its origin.
#pragma once

#include "engine/Transform.h"

namespace velora {

class LayoutRect : public Transform {
public:
    std::string TypeName() const override { return "LayoutRect"; }

    Vec2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vec2 v) { anchorMin_ = v; }
    Vec2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vec2 v) { anchorMax_ = v; }
    Vec2 Pivot() const { return pivot_; }
    void SetPivot(Vec2 v) { pivot_ = v; }
    Vec2 AnchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vec2 v) { anchoredPosition_ = v; }
    Vec2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vec2 v) { sizeDelta_ = v; }

    Vec2 Size() const;            // anchor span in the parent plus size delta
    void SetSize(Vec2 size);      // keeps the anchors, adjusts the size delta
    Rect GetRect() const;         // in own space: origin at the pivot
    Rect RectInParent() const;    // the same rect in the parent's space
    // World corners in order bottom-left, top-left, top-right, bottom-right.
    void GetWorldCorners(Vec3 out[4]) const;

    Vec3 LocalPosition() const override;
    void SetLocalPosition(Vec3 p) override;  // moves the anchored position

    // Fields: "anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta" [x,y], plus the
    // Transform's "rotation" and "scale" and the z of "position".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

private:
    Rect ParentRect() const;
    Vec2 AnchorReference() const;  // where the anchored position is measured from, parent space

    Vec2 anchorMin_{0.5f, 0.5f};
    Vec2 anchorMax_{0.5f, 0.5f};
    Vec2 pivot_{0.5f, 0.5f};
    Vec2 anchoredPosition_{};
    Vec2 sizeDelta_{100, 100};
};

}  // namespace velora
