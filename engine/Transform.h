// Placement of a scene object. World values are derived from the parent chain on every read (trees
// are shallow and headless code reads them rarely), so nothing is cached and nothing goes stale.
// The UI form, LayoutRect, lives in engine/ui/LayoutRect.h.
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

}  // namespace velora
