/*
 * Derives world placement by recursing through the parents, and stores world values by first
 * converting them into the parent's space. Points go through scale, then rotation, then
 * translation at each level, and the inverse undoes these in reverse. Hierarchy calls go to the
 * owning SceneObject, whose results are turned back into transforms, with null passed through.
 */
#include "engine/Transform.h"

#include "engine/SceneObject.h"

namespace velora {

namespace {
// An axis scaled to zero has no inverse; giving 0 keeps infinities and NaN out of the result.
float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }
}  // namespace

Transform* Transform::Parent() const {
    SceneObject* p = Owner().Parent();
    return p ? &p->GetTransform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool keepWorld) {
    Owner().SetParent(parent ? parent->OwnerPtr() : nullptr, keepWorld);
}

std::size_t Transform::ChildCount() const { return Owner().ChildCount(); }

Transform* Transform::GetChild(std::size_t index) const {
    SceneObject* child = Owner().GetChild(index);
    return child ? &child->GetTransform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    SceneObject* found = Owner().Find(path);
    return found ? &found->GetTransform() : nullptr;
}

int Transform::GetSiblingIndex() const { return Owner().GetSiblingIndex(); }
void Transform::SetSiblingIndex(int index) { Owner().SetSiblingIndex(index); }

Vec3 Transform::TransformPoint(Vec3 local) const {
    // With scale 2, no rotation and position (5,0,0), local (1,0,0) becomes (7,0,0).
    // LocalPosition() is virtual, so it is called here instead of reading the field.
    Vec3 inParent = localRotation_.Rotate(Vec3::Scale(localScale_, local)) + LocalPosition();
    // Parent() goes through Owner(), so a transform with no owner yet is treated as a root.
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    return parent ? parent->TransformPoint(inParent) : inParent;
}

Vec3 Transform::InverseTransformPoint(Vec3 world) const {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    // The ancestors must be undone first, as they were applied last.
    Vec3 inParent = parent ? parent->InverseTransformPoint(world) : world;
    Vec3 p = localRotation_.Inverse().Rotate(inParent - LocalPosition());
    return {SafeDiv(p.x, localScale_.x), SafeDiv(p.y, localScale_.y), SafeDiv(p.z, localScale_.z)};
}

Vec3 Transform::Position() const {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    // An object's own rotation and scale do not move its origin, so only the parent's mapping
    // applies.
    return parent ? parent->TransformPoint(LocalPosition()) : LocalPosition();
}

void Transform::SetPosition(Vec3 world) {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    SetLocalPosition(parent ? parent->InverseTransformPoint(world) : world);
}

Quat Transform::Rotation() const {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    return parent ? parent->Rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(Quat world) {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    // Rotation() is parent * local, so the parent's inverse has to multiply from the left.
    localRotation_ = parent ? parent->Rotation().Inverse() * world : world;
}

Vec3 Transform::LossyScale() const {
    const Transform* parent = OwnerPtr() ? Parent() : nullptr;
    return parent ? Vec3::Scale(parent->LossyScale(), localScale_) : localScale_;
}

void Transform::Deserialize(const Fields& fields) {
    SetLocalPosition(fields.GetVec3("position", LocalPosition()));
    // An absent rotation leaves the quaternion untouched, sparing it a round trip through Euler
    // angles.
    if (fields.Has("rotation")) SetLocalEulerAngles(fields.GetVec3("rotation"));
    localScale_ = fields.GetVec3("scale", localScale_);
}

void Transform::Serialize(FieldWriter& out) const {
    out.SetVec3("position", LocalPosition());
    out.SetVec3("rotation", LocalEulerAngles());
    out.SetVec3("scale", localScale_);
}

}  // namespace velora
