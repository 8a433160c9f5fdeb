// Carousels and pickers that settle on one child after the user lets go, on top of the scroll view:
// - UICenterOnChild glides the content with its own per-frame interpolation until the nearest child
//   sits at the view's picking point;
// - TweenCenterOnChild precomputes the content position of every child from the content's layout
//   group and tweens to the nearest one, scaling the centred child up and the others down;
// - ScrollRectExpansion is a scroll view whose inertia is cut off after a time, with a callback;
// - UIDragHelper hands drag events to script callbacks.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/ScrollView.h"

namespace velora {

using ObjectAction = std::function<void(SceneObject*)>;

enum class CenterMode : int { centerOnChild = 0, centerOnItem = 1 };

class UICenterOnChild : public Component, public IBeginDragHandler, public IEndDragHandler {
public:
    std::string TypeName() const override { return "UICenterOnChild"; }

    ObjectAction onCenterCallBack;
    ObjectAction onCenterFinshed;
    CenterMode centerMode = CenterMode::centerOnChild;
    float speed = 10;
    Handle<ScrollView> scroll;
    Vec3 targetPos{};
    bool centering = false;

    SceneObject* centeredObject() const { return centeredObject_.Get(); }

    // The picking point in world space.
    Vec3 PickingPoint() const;
    void reCenter();
    void CenterOn(Transform* target);
    void CenterOn(Transform* target, Vec3 point);

    void OnBeginDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

    // Fields: "centerMode" (0/1), "speed", "scroll" (object path of the scroll view).
    void Deserialize(const Fields& fields) override;

protected:
    void Update() override;

private:
    Handle<SceneObject> centeredObject_;
};

enum class ScrollDir : int { Horizontal = 0, Vertical = 1 };

class TweenCenterOnChild : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    std::string TypeName() const override { return "TweenCenterOnChild"; }

    ScrollDir Dir = ScrollDir::Horizontal;
    float ToCenterTime = 0.5f;
    float ToScaleTime = 0.11f;
    float CenterScale = 1;
    float UnCenterScale = 0.9f;
    bool IsHanderChange = true;
    std::vector<float> _childrenPos;
    float _targetPos = 0;
    bool isInit = true;
    int _curCenterChildIndex = -1;

    void Init();
    // Counts from 1; below 1 (or past the last child) nothing happens.
    void CenterOn(int index);
    SceneObject* CurCenterChildItem() const;
    // The entry of _childrenPos nearest to x and its index (see the scan in the source).
    std::pair<float, int> FindNearest(float x) const;

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

    // Fields: "Dir" (0/1), "ToCenterTime", "ToScaleTime", "CenterScale", "UnCenterScale", "IsHanderChange".
    void Deserialize(const Fields& fields) override;

private:
    LayoutRect* Content() const;
    float ContentCoordinate() const;
    void SetContentCoordinate(float value);
    void AimAtNearest(float x);
    void MoveContentTo(float value);
    void Rescale();

    Handle<ScrollView> scroll_;
};

class ScrollRectExpansion : public ScrollView {
public:
    std::string TypeName() const override { return "ScrollRectExpansion"; }

    float inertiaMaxTime = 0.5f;
    ObjectAction stopScrollCallback;

    void SetHNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    void SetVNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }
    // Moves the content while the movement is younger than inertiaMaxTime; after that the position
    // stays and the armed stop callback runs once.
    void SetContentAnchoredPosition(Vec2 position) override;

    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;

    // Plus "inertiaMaxTime".
    void Deserialize(const Fields& fields) override;

protected:
    // The scroll view's late-frame work runs in the frame update instead.
    void Update() override { UpdateMovement(); }
    void LateUpdate() override {}

private:
    float elapsed_ = 0;
    ObjectAction armed_;
};

class UIDragHelper : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
public:
    std::string TypeName() const override { return "UIDragHelper"; }

    ObjectAction onDragStart;
    ObjectAction onDrag;
    ObjectAction onDragEnd;

    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override;
};

void RegisterSnapScrollingComponents();

}  // namespace velora
