/*
 * Moves scroll content so that one child comes to rest at a chosen place, and reports drags and
 * stops to callbacks. UICenterOnChild works from the children's world positions at release:
 * OnEndDrag picks a target and Update closes the gap frame by frame. TweenCenterOnChild needs Init
 * first, which fills _childrenPos; its drag handlers and CenterOn then look up an entry there and
 * leave the motion to tweens. ScrollRectExpansion limits movement by counting time inside its
 * position setter.
 */
#include "ui/SnapScrolling.h"

#include <algorithm>
#include <cmath>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Tween.h"

namespace velora {

namespace {

// Exceptions derived from std::exception end here in the log, so a callback that throws one does
// not cut short the drag or frame update that called it.
void Call(const ObjectAction& action, SceneObject* object, const char* what) {
    if (!action) return;
    try {
        action(object);
    } catch (const std::exception& e) {
        Log::Exception(std::string(what) + ": " + e.what());
    }
}

std::string Point(Vec3 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) + ")";
}

}  // namespace

// --- UICenterOnChild ------------------------------------------------------------------------------

Vec3 UICenterOnChild::PickingPoint() const {
    ScrollView* view = scroll.Get();
    const LayoutRect* rect = view ? view->Owner().GetLayoutRect() : Owner().GetLayoutRect();
    if (rect == nullptr) return GetTransform().Position();
    const Vec2 half = rect->Size() * 0.5f;
    const Vec3 corners[4] = {{-half.x, half.y, 0}, {half.x, half.y, 0}, {half.x, -half.y, 0}, {-half.x, -half.y, 0}};
    if (centerMode == CenterMode::centerOnChild) {
        return rect->TransformPoint((corners[0] + corners[2]) * 0.5f);
    }
    Vec3 point = rect->TransformPoint(corners[0]);
    LayoutRect* content = view ? view->content.Get() : nullptr;
    if (content != nullptr && content->ChildCount() > 0) {
        if (const LayoutRect* first = content->GetChild(0)->OwnerPtr()->GetLayoutRect()) {
            // The point is the view's top left corner moved in by half of the first child: a size
            // of 200 by 100 shifts it by (100, -50).
            const Vec2 size = first->Size();
            point = point + Vec3{size.x / 2, -size.y / 2, 0};
        }
    }
    Log::Info("UICenterOnChild picking point " + Point(point));
    return point;
}

// Squared distances are enough to compare, and the strict less-than keeps the earlier child on a
// tie. If no child is active, nothing changes and no callback runs.
void UICenterOnChild::reCenter() {
    ScrollView* view = scroll.Get();
    LayoutRect* content = view ? view->content.Get() : nullptr;
    if (content == nullptr) return;
    const Vec3 point = PickingPoint();
    Transform* nearest = nullptr;
    float best = 0;
    for (std::size_t i = 0; i < content->ChildCount(); ++i) {
        Transform* child = content->GetChild(i);
        if (!child->Owner().ActiveSelf()) continue;
        const Vec3 p = child->Position();
        const float d = (p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y);
        if (nearest == nullptr || d < best) {
            nearest = child;
            best = d;
        }
    }
    if (nearest != nullptr) CenterOn(nearest, point);
}

void UICenterOnChild::CenterOn(Transform* target) { CenterOn(target, PickingPoint()); }

// Sets the goal and leaves the movement to Update; onCenterCallBack therefore reports the chosen
// child at the start of the glide, not its arrival.
void UICenterOnChild::CenterOn(Transform* target, Vec3 point) {
    ScrollView* view = scroll.Get();
    LayoutRect* content = view ? view->content.Get() : nullptr;
    if (target == nullptr || content == nullptr) return;
    centeredObject_ = Handle<SceneObject>(target->OwnerPtr());
    Transform* parent = content->Parent();
    // Both points go into the space of the content's parent, where the content's local position is
    // measured, so their difference can be added to it. With the point at x = 0, the child at 300
    // and the content at -100, the goal is -400. An axis the view does not scroll keeps its value.
    const Vec3 a = parent ? parent->InverseTransformPoint(point) : point;
    const Vec3 b = parent ? parent->InverseTransformPoint(target->Position()) : target->Position();
    const Vec3 d = a - b;
    const Vec3 local = content->LocalPosition();
    targetPos = local + Vec3{view->horizontal ? d.x : 0, view->vertical ? d.y : 0, 0};
    centering = true;
    Call(onCenterCallBack, target->OwnerPtr(), "UICenterOnChild.onCenterCallBack");
}

void UICenterOnChild::Update() {
    if (!centering) return;
    ScrollView* view = scroll.Get();
    LayoutRect* content = view ? view->content.Get() : nullptr;
    if (content == nullptr) return;
    const Vec3 current = content->LocalPosition();
    // The step is a share of the remaining distance: speed 10 at 60 frames a second covers a sixth
    // of it per frame. The clamp to 1 keeps a long frame from overshooting.
    const float t = std::clamp(speed * static_cast<float>(Time::DeltaTime()), 0.0f, 1.0f);
    Vec3 next = current + (targetPos - current) * t;
    next.z = 0;
    const Vec3 rest = targetPos - next;
    // Shrinking by a share never quite reaches zero, so the last hundredth of a unit is jumped.
    // The flag is cleared before the callback, which can thus start another centering that lasts.
    if (std::sqrt(rest.x * rest.x + rest.y * rest.y + rest.z * rest.z) < 0.01f) {
        content->SetLocalPosition(targetPos);
        centering = false;
        Call(onCenterFinshed, centeredObject_.Get(), "UICenterOnChild.onCenterFinshed");
        return;
    }
    content->SetLocalPosition(next);
}

void UICenterOnChild::OnBeginDrag(PointerEventData&) {
    centering = false;
    targetPos = {};
}

void UICenterOnChild::OnEndDrag(PointerEventData&) {
    // Leftover scroll movement would compete with the glide for the content's position, so it is
    // stopped before the target is chosen.
    if (ScrollView* view = scroll.Get()) view->StopMovement();
    reCenter();
}

void UICenterOnChild::Deserialize(const Fields& fields) {
    centerMode = static_cast<CenterMode>(std::clamp(static_cast<int>(fields.GetInt("centerMode", 0)), 0, 1));
    speed = static_cast<float>(fields.GetFloat("speed", speed));
    if (auto* s = fields.GetComponentRef<ScrollView>("scroll")) scroll = Handle<ScrollView>(s);
}

// --- TweenCenterOnChild ---------------------------------------------------------------------------

LayoutRect* TweenCenterOnChild::Content() const {
    ScrollView* view = scroll_.Get();
    return view ? view->content.Get() : nullptr;
}

float TweenCenterOnChild::ContentCoordinate() const {
    LayoutRect* content = Content();
    if (content == nullptr) return 0;
    const Vec3 p = content->LocalPosition();
    return Dir == ScrollDir::Horizontal ? p.x : p.y;
}

void TweenCenterOnChild::SetContentCoordinate(float value) {
    LayoutRect* content = Content();
    if (content == nullptr) return;
    Vec3 p = content->LocalPosition();
    (Dir == ScrollDir::Horizontal ? p.x : p.y) = value;
    content->SetLocalPosition(p);
}

void TweenCenterOnChild::Init() {
    scroll_ = Handle<ScrollView>(Owner().GetComponent<ScrollView>());
    ScrollView* view = scroll_.Get();
    if (view == nullptr) {
        Log::Error("ScrollRect is null");
        return;
    }
    LayoutRect* content = view->content.Get();
    LayoutGroup* group = content ? content->Owner().GetComponent<LayoutGroup>() : nullptr;
    if (group == nullptr) {
        Log::Error("LayoutGroup component is null");
        return;
    }
    view->movementType = ScrollView::MovementType::Unrestricted;
    // Init again (the content was refilled) starts the list over instead of appending to it.
    _childrenPos.clear();
    const LayoutRect* own = Owner().GetLayoutRect();
    const bool vertical = Dir == ScrollDir::Vertical;
    const float V = own ? (vertical ? own->Size().y : own->Size().x) : 0;
    std::vector<float> sizes;
    for (std::size_t i = 0; i < content->ChildCount(); ++i) {
        const LayoutRect* child = content->GetChild(i)->OwnerPtr()->GetLayoutRect();
        const Vec2 s = child ? child->SizeDelta() : Vec2{};
        sizes.push_back(vertical ? s.y : s.x);
    }
    auto* linear = dynamic_cast<LinearLayoutGroup*>(group);
    auto* grid = dynamic_cast<GridLayoutGroup*>(group);
    const bool matches = grid != nullptr || (vertical ? dynamic_cast<VerticalLayoutGroup*>(group) != nullptr
                                                      : dynamic_cast<HorizontalLayoutGroup*>(group) != nullptr);
    // A layout group of the wrong direction leaves _childrenPos empty, so CenterOn then ignores
    // every index. A grid fits both directions.
    if (!matches) {
        Log::Error(vertical ? "Vertical ScrollView is using HorizontalLayoutGroup"
                            : "Horizontal ScrollView is using VerticalLayoutGroup");
        return;
    }
    // Each entry is the content coordinate that puts a child in the middle of the view. For a
    // horizontal view 600 wide, children 200 wide and spacing 20, the first is 300 - 100 = 200,
    // and steps of 20 + 100 + 100 = 220 give -20 and -240. Vertical lists run the other way: -200,
    // 20, 240.
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        float p = 0;
        if (grid != nullptr) {
            const float c = vertical ? grid->cellSize.y : grid->cellSize.x;
            const float g = vertical ? grid->spacing.y : grid->spacing.x;
            p = i == 0 ? (vertical ? c / 2 - V / 2 : V / 2 - c / 2)
                       : _childrenPos.back() + (vertical ? c + g : -(c + g));
        } else {
            const float g = linear->spacing;
            const float step = i == 0 ? 0 : g + sizes[i] / 2 + sizes[i - 1] / 2;
            p = i == 0 ? (vertical ? sizes[0] / 2 - V / 2 : V / 2 - sizes[0] / 2)
                       : _childrenPos.back() + (vertical ? step : -step);
        }
        _childrenPos.push_back(p);
    }
}

std::pair<float, int> TweenCenterOnChild::FindNearest(float x) const {
    // With no positions the caller's own x comes back, so a release aims at where the content
    // already is.
    if (_childrenPos.empty()) return {x, -1};
    float best = _childrenPos[0];
    int index = 0;
    // The positions are ordered, so distances fall and then rise: stop at the first that is not nearer.
    for (std::size_t i = 1; i < _childrenPos.size(); ++i) {
        // For the entries 200, -20 and -240 and x = -100 the distances are 300, 80 and 140: the
        // scan takes -20, index 1, and ends at the third.
        if (std::fabs(_childrenPos[i] - x) < std::fabs(best - x)) {
            best = _childrenPos[i];
            index = static_cast<int>(i);
        } else {
            break;
        }
    }
    return {best, index};
}

void TweenCenterOnChild::AimAtNearest(float x) {
    const auto [position, index] = FindNearest(x);
    _curCenterChildIndex = index;
    _targetPos = position;
}

void TweenCenterOnChild::MoveContentTo(float value) {
    LayoutRect* content = Content();
    if (content == nullptr) return;
    auto tween = Tweens::Float(ContentCoordinate(), value, ToCenterTime, [this](const float& v) { SetContentCoordinate(v); },
                               content);
    (void)tween;
}

// The first accepted call places the content at once, later ones glide. Index 1 stands for
// _childrenPos[0]. Init does not set isInit again, so a refilled list glides too.
void TweenCenterOnChild::CenterOn(int index) {
    if (index < 1 || index > static_cast<int>(_childrenPos.size())) return;
    AimAtNearest(_childrenPos[static_cast<std::size_t>(index - 1)]);
    if (isInit) {
        SetContentCoordinate(_targetPos);
        isInit = false;
    } else {
        MoveContentTo(_targetPos);
    }
    Rescale();
}

void TweenCenterOnChild::Rescale() {
    LayoutRect* content = Content();
    if (content == nullptr) return;
    for (std::size_t i = 0; i < content->ChildCount(); ++i) {
        Transform* child = content->GetChild(i);
        // An index of -1 matches no child, so all of them go to UnCenterScale.
        const float s = static_cast<int>(i) == _curCenterChildIndex ? CenterScale : UnCenterScale;
        Tweens::Scale(child, Vec3{s, s, s}, ToScaleTime);
    }
}

SceneObject* TweenCenterOnChild::CurCenterChildItem() const {
    LayoutRect* content = Content();
    if (content == nullptr || _curCenterChildIndex < 0 ||
        _curCenterChildIndex >= static_cast<int>(content->ChildCount())) {
        return nullptr;
    }
    return content->GetChild(static_cast<std::size_t>(_curCenterChildIndex))->OwnerPtr();
}

void TweenCenterOnChild::OnBeginDrag(PointerEventData&) {
    // A tween still running would pull the content against the drag.
    if (LayoutRect* content = Content()) TweenRunner::Kill(content);
    _curCenterChildIndex = -1;
}

void TweenCenterOnChild::OnDrag(PointerEventData&) {
    // Only the index matters here, for the scaling; the snap waits for the release. With
    // IsHanderChange off the index stays -1 and no child is shown as centred during the drag.
    if (IsHanderChange) AimAtNearest(ContentCoordinate());
    Rescale();
}

void TweenCenterOnChild::OnEndDrag(PointerEventData&) {
    if (ScrollView* view = scroll_.Get()) view->StopMovement();
    AimAtNearest(ContentCoordinate());
    MoveContentTo(_targetPos);
    Rescale();
}

void TweenCenterOnChild::Deserialize(const Fields& fields) {
    Dir = static_cast<ScrollDir>(std::clamp(static_cast<int>(fields.GetInt("Dir", 0)), 0, 1));
    ToCenterTime = static_cast<float>(fields.GetFloat("ToCenterTime", ToCenterTime));
    ToScaleTime = static_cast<float>(fields.GetFloat("ToScaleTime", ToScaleTime));
    CenterScale = static_cast<float>(fields.GetFloat("CenterScale", CenterScale));
    UnCenterScale = static_cast<float>(fields.GetFloat("UnCenterScale", UnCenterScale));
    IsHanderChange = fields.GetBool("IsHanderChange", IsHanderChange);
}

// --- ScrollRectExpansion --------------------------------------------------------------------------

void ScrollRectExpansion::SetContentAnchoredPosition(Vec2 position) {
    // Time is added with each position set: at 1/60 second a call, about thirty calls use up the
    // default 0.5. Later positions are dropped until a drag event resets the clock, and the first
    // of them fires the armed callback.
    if (elapsed_ < inertiaMaxTime) {
        ScrollView::SetContentAnchoredPosition(position);
        elapsed_ += static_cast<float>(Time::UnscaledDeltaTime());
        return;
    }
    if (armed_) {
        // Moved out and emptied before the call, so a callback that sets the position again does
        // not run itself a second time.
        ObjectAction callback = std::move(armed_);
        armed_ = nullptr;
        Call(callback, &Owner(), "ScrollRectExpansion.stopScrollCallback");
    }
}

void ScrollRectExpansion::OnDrag(PointerEventData& e) {
    ScrollView::OnDrag(e);
    // Every drag event restarts the clock, so the cut-off counts from the last drag or the
    // release.
    elapsed_ = 0;
}

void ScrollRectExpansion::OnEndDrag(PointerEventData& e) {
    ScrollView::OnEndDrag(e);
    elapsed_ = 0;
    // Arms a copy, so replacing stopScrollCallback afterwards takes effect with the next release.
    armed_ = stopScrollCallback;
}

void ScrollRectExpansion::Deserialize(const Fields& fields) {
    ScrollView::Deserialize(fields);
    inertiaMaxTime = static_cast<float>(fields.GetFloat("inertiaMaxTime", inertiaMaxTime));
}

// --- UIDragHelper ---------------------------------------------------------------------------------

void UIDragHelper::OnBeginDrag(PointerEventData&) { Call(onDragStart, &Owner(), "UIDragHelper.onDragStart"); }
// The owner is passed along, so one function can serve several dragged objects.
void UIDragHelper::OnDrag(PointerEventData&) { Call(onDrag, &Owner(), "UIDragHelper.onDrag"); }
void UIDragHelper::OnEndDrag(PointerEventData&) { Call(onDragEnd, &Owner(), "UIDragHelper.onDragEnd"); }

void RegisterSnapScrollingComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<UICenterOnChild>("UICenterOnChild");
    registry.Register<TweenCenterOnChild>("TweenCenterOnChild");
    registry.Register<ScrollRectExpansion>("ScrollRectExpansion");
    registry.Register<UIDragHelper>("UIDragHelper");
}

}  // namespace velora
