// Placement of a scene object. World values are derived from the parent chain on every read (trees
// are shallow and headless code reads them rarely), so nothing is cached and nothing goes stale.
// LayoutRect is the UI form: the position in the parent comes from anchors, pivot and anchored
// position against the parent's rect; a parent without a rect counts as a zero-size rect at its origin.
#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace velora {

class Transform : public Component {
public:
    Transform() { takesHooks_ = false; }
    std::string TypeName() const override { return "Transform"; }

    virtual Vec3 LocalPosition() const { return localPosition_; }
    virtual void SetLocalPosition(Vec3 p) { localPosition_ = p; }
    Quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quat q) { localRotation_ = q; }
    Vec3 LocalEulerAngles() const { return localRotation_.ToEuler(); }
    void SetLocalEulerAngles(Vec3 degrees) { localRotation_ = Quat::FromEuler(degrees); }
    Vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vec3 s) { localScale_ = s; }

    Vec3 Position() const;
    void SetPosition(Vec3 world);
    Quat Rotation() const;
    void SetRotation(Quat world);
    Vec3 EulerAngles() const { return Rotation().ToEuler(); }
    void SetEulerAngles(Vec3 degrees) { SetRotation(Quat::FromEuler(degrees)); }
    Vec3 LossyScale() const;  // exact without rotated non-uniform parents
    Vec3 TransformPoint(Vec3 local) const;
    Vec3 InverseTransformPoint(Vec3 world) const;

    // Hierarchy, forwarded to the object.
    Transform* Parent() const;
    void SetParent(Transform* parent, bool keepWorld = true);
    std::size_t ChildCount() const;
    Transform* GetChild(std::size_t index) const;
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);

    // Fields: "position" [x,y,z], "rotation" Euler degrees [x,y,z], "scale" [x,y,z].
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1, 1, 1};
};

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
