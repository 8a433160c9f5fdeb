// Lua exposure of the UI framework: every component under its own name, one line per member.
#include "ui/ui_lua.h"

#include "lua/bind/LuaBind.h"
#include "engine/ui/ScrollView.h"
#include "assets/AssetLua.h"
#include "ui/FrameAnimation.h"
#include "ui/LoopScrollPool.h"
#include "ui/LoopScrollView.h"
#include "ui/SafeAreaView.h"
#include "ui/SnapScrolling.h"

namespace velora {

// Pools live as long as the resource manager, which lives for the process once made.
template <>
struct HandleTraits<Pool> : UnownedHandle<Pool> {};

namespace {

void RegisterScrollView(lua_State* L) {
    RegisterEnum<ScrollView::MovementType>(L, "MovementType",
                                           {{"Unrestricted", ScrollView::MovementType::Unrestricted},
                                            {"Elastic", ScrollView::MovementType::Elastic},
                                            {"Clamped", ScrollView::MovementType::Clamped}});
    ClassBuilder<ScrollView>(L, "ScrollView")
        .Base<Component>()
        .Field("content", &ScrollView::content)
        .Field("viewport", &ScrollView::viewport)
        .Field("horizontal", &ScrollView::horizontal)
        .Field("vertical", &ScrollView::vertical)
        .Field("movementType", &ScrollView::movementType)
        .Field("elasticity", &ScrollView::elasticity)
        .Field("inertia", &ScrollView::inertia)
        .Field("decelerationRate", &ScrollView::decelerationRate)
        .Field("scrollSensitivity", &ScrollView::scrollSensitivity)
        .Property("velocity", &ScrollView::Velocity, &ScrollView::SetVelocity)
        .Property("isDragging", &ScrollView::IsDragging)
        .Property("normalizedPosition", &ScrollView::NormalizedPosition,
                  [](ScrollView& s, Vec2 v) { s.SetNormalizedPosition(v); })
        .Property("horizontalNormalizedPosition", &ScrollView::HorizontalNormalizedPosition,
                  &ScrollView::SetHorizontalNormalizedPosition)
        .Property("verticalNormalizedPosition", &ScrollView::VerticalNormalizedPosition,
                  &ScrollView::SetVerticalNormalizedPosition)
        .Method("StopMovement", &ScrollView::StopMovement)
        .Method("SetContentAnchoredPosition", &ScrollView::SetContentAnchoredPosition)
        .Method("AddValueChangedListener",
                [](ScrollView& s, ScrollView::ValueChanged listener) {
                    if (!listener) throw LuaArgError(2, "function expected, got nil");
                    return s.AddValueChangedListener(std::move(listener));
                })
        .Method("RemoveValueChangedListener", &ScrollView::RemoveValueChangedListener)
        .Method("RemoveAllValueChangedListeners", &ScrollView::RemoveAllValueChangedListeners);
}

void RegisterLoopScroll(lua_State* L) {
    ClassBuilder<DynamicRect>(L, "DynamicRect")
        .Factory([](const Rect& r, int index) { return DynamicRect{r, index}; })
        .Field("mRect", &DynamicRect::mRect)
        .Field("Index", &DynamicRect::Index)
        .Method("Overlaps", &DynamicRect::Overlaps);
    ClassBuilder<ListItemBase>(L, "ListItemBase")
        .Base<Component>()
        .Field("OnSelectHandler", &ListItemBase::OnSelectHandler)
        .Field("OnUpdateDataHandler", &ListItemBase::OnUpdateDataHandler)
        .Field("mDRect", &ListItemBase::mDRect)
        .Field("mData", &ListItemBase::mData)
        .Property("DRect", &ListItemBase::DRect, &ListItemBase::SetDRect)
        .Method("SetData", &ListItemBase::SetData)
        .Method("GetData", &ListItemBase::GetData)
        .Method("OnRenderer", &ListItemBase::OnRenderer);
    ClassBuilder<LoopScrollView>(L, "LoopScrollView")
        .Base<Component>()
        .Field("CellSize", &LoopScrollView::CellSize)
        .Field("SpacingSize", &LoopScrollView::SpacingSize)
        .Field("axis", &LoopScrollView::axis)
        .Field("rowcolCount", &LoopScrollView::rowcolCount)
        .Field("scrollRect", &LoopScrollView::scrollRect)
        .Field("initPos", &LoopScrollView::initPos)
        .Field("itemForRowAtIndexPath", &LoopScrollView::itemForRowAtIndexPath)
        .Field("itemDataList", &LoopScrollView::itemDataList)
        .Field("itemList", &LoopScrollView::itemList)
        .Field("mDict_dRect", &LoopScrollView::mDict_dRect)
        .Field("mRectMask", &LoopScrollView::mRectMask)
        .Field("mRendererCount", &LoopScrollView::mRendererCount)
        .Field("mMaskSize", &LoopScrollView::mMaskSize)
        .Field("mMaskPos", &LoopScrollView::mMaskPos)
        .Field("mRectTransformContainer", &LoopScrollView::mRectTransformContainer)
        .Field("mMaskTransformContainer", &LoopScrollView::mMaskTransformContainer)
        .Field("initHeight", &LoopScrollView::initHeight)
        .Property("m_MoveTask", [](const LoopScrollView& v) { return v.m_MoveTask; })
        .Method("GetBlockSizeX", &LoopScrollView::GetBlockSizeX)
        .Method("GetBlockSizeY", &LoopScrollView::GetBlockSizeY)
        .Method("InitScrollView", [](LoopScrollView& v, int count, std::optional<std::function<void()>> done) {
            v.InitScrollView(count, done.value_or(nullptr));
        })
        .Method("FreshData", &LoopScrollView::FreshData)
        .Method("GetOverlapDraw", &LoopScrollView::GetOverlapDraw)
        .Method("GetItemList", &LoopScrollView::GetItemList)
        .Method("LocateRenderItemAtIndex", &LoopScrollView::LocateRenderItemAtIndex)
        .Method("UpdateRender", &LoopScrollView::UpdateRender);

    RegisterEnum<PoolInflationType>(L, "PoolInflationType",
                                    {{"INCREMENT", PoolInflationType::INCREMENT}, {"DOUBLE", PoolInflationType::DOUBLE}});
    ClassBuilder<PoolObject>(L, "PoolObject")
        .Base<Component>()
        .Field("poolName", &PoolObject::poolName)
        .Field("isPooled", &PoolObject::isPooled);
    ClassBuilder<Pool>(L, "Pool")
        .Property("poolName", &Pool::PoolName)
        .Property("idleCount", &Pool::IdleCount)
        .Property("inUseCount", &Pool::InUseCount)
        .Method("NextAvailableObject", &Pool::NextAvailableObject)
        .Method("ReturnObjectToPool", &Pool::ReturnObjectToPool);
    ClassBuilder<LoopScrollResourceManager>(L, "LoopScrollResourceManager")
        .Base<Component>()
        .StaticProperty("Instance", &LoopScrollResourceManager::Instance)
        .Method("InitPool", [](LoopScrollResourceManager& m, SceneObject* prefab, int size,
                               std::optional<PoolInflationType> type) {
            m.InitPool(prefab, size, type.value_or(PoolInflationType::DOUBLE));
        })
        .Method("GetObjectFromPool", [](LoopScrollResourceManager& m, SceneObject* prefab, std::optional<bool> autoActive,
                                        std::optional<int> autoCreate) {
            return m.GetObjectFromPool(prefab, autoActive.value_or(true), autoCreate.value_or(0));
        })
        .Method("ReturnObjectToPool", &LoopScrollResourceManager::ReturnObjectToPool)
        .Method("ReturnTransformToPool", &LoopScrollResourceManager::ReturnTransformToPool)
        .Method("FindPool", &LoopScrollResourceManager::FindPool);
}

void RegisterSafeArea(lua_State* L) {
    ClassBuilder<SafeAreaView>(L, "SafeAreaView")
        .Base<Component>()
        .Field("areas", &SafeAreaView::areas)
        .Field("maskAreas", &SafeAreaView::maskAreas)
        .Field("matchWidth", &SafeAreaView::matchWidth)
        .Field("matchHeight", &SafeAreaView::matchHeight)
        .Field("minRatio", &SafeAreaView::minRatio)
        .Field("maxRatio", &SafeAreaView::maxRatio)
        .Field("maxShowWidthRatio", &SafeAreaView::maxShowWidthRatio)
        .Field("scale", &SafeAreaView::scale)
        .Field("lastWidth", &SafeAreaView::lastWidth)
        .Field("lastHeight", &SafeAreaView::lastHeight)
        .Method("Fit", &SafeAreaView::Fit);
    ClassBuilder<PinToSafeArea>(L, "PinToSafeArea")
        .Base<Component>()
        .Property("lastSafeArea",
                  [](const PinToSafeArea& p) {
                      const ScreenRect& a = p.lastSafeArea;
                      return Rect{a.x, a.y, a.width, a.height};
                  },
                  [](PinToSafeArea& p, const Rect& r) { p.lastSafeArea = ScreenRect{r.x, r.y, r.width, r.height}; })
        .Field("parentRectTransform", &PinToSafeArea::parentRectTransform)
        .Method("Apply", [](PinToSafeArea& p, const Rect& r) { p.Apply(ScreenRect{r.x, r.y, r.width, r.height}); });
    ClassBuilder<PinToScale>(L, "PinToScale")
        .Base<Component>()
        .Field("baseScale", &PinToScale::baseScale)
        .Field("curScale", &PinToScale::curScale)
        .Method("Apply", &PinToScale::Apply);
    ClassBuilder<ScaleToPin>(L, "ScaleToPin")
        .Base<Component>()
        .Field("baseScale", &ScaleToPin::baseScale)
        .Field("curScale", &ScaleToPin::curScale)
        .Method("Apply", &ScaleToPin::Apply);
}

void RegisterSnapScrolling(lua_State* L) {
    RegisterEnum<CenterMode>(L, "CenterMode",
                             {{"centerOnChild", CenterMode::centerOnChild}, {"centerOnItem", CenterMode::centerOnItem}});
    RegisterEnum<ScrollDir>(L, "ScrollDir", {{"Horizontal", ScrollDir::Horizontal}, {"Vertical", ScrollDir::Vertical}});
    ClassBuilder<UICenterOnChild>(L, "UICenterOnChild")
        .Base<Component>()
        .Field("onCenterCallBack", &UICenterOnChild::onCenterCallBack)
        .Field("onCenterFinshed", &UICenterOnChild::onCenterFinshed)
        .Property("centeredObject", &UICenterOnChild::centeredObject)
        .Field("centerMode", &UICenterOnChild::centerMode)
        .Field("speed", &UICenterOnChild::speed)
        .Field("scroll", &UICenterOnChild::scroll)
        .Field("targetPos", &UICenterOnChild::targetPos)
        .Field("centering", &UICenterOnChild::centering)
        .Method("reCenter", &UICenterOnChild::reCenter)
        .Method("CenterOn", [](UICenterOnChild& c, Transform* target) { c.CenterOn(target); });
    ClassBuilder<TweenCenterOnChild>(L, "TweenCenterOnChild")
        .Base<Component>()
        .Field("Dir", &TweenCenterOnChild::Dir)
        .Field("ToCenterTime", &TweenCenterOnChild::ToCenterTime)
        .Field("ToScaleTime", &TweenCenterOnChild::ToScaleTime)
        .Field("CenterScale", &TweenCenterOnChild::CenterScale)
        .Field("UnCenterScale", &TweenCenterOnChild::UnCenterScale)
        .Field("IsHanderChange", &TweenCenterOnChild::IsHanderChange)
        .Field("_childrenPos", &TweenCenterOnChild::_childrenPos)
        .Field("_targetPos", &TweenCenterOnChild::_targetPos)
        .Field("isInit", &TweenCenterOnChild::isInit)
        .Field("_curCenterChildIndex", &TweenCenterOnChild::_curCenterChildIndex)
        .Property("CurCenterChildItem", &TweenCenterOnChild::CurCenterChildItem)
        .Method("Init", &TweenCenterOnChild::Init)
        .Method("CenterOn", &TweenCenterOnChild::CenterOn);
    ClassBuilder<ScrollRectExpansion>(L, "ScrollRectExpansion")
        .Base<ScrollView>()
        .Field("inertiaMaxTime", &ScrollRectExpansion::inertiaMaxTime)
        .Field("stopScrollCallback", &ScrollRectExpansion::stopScrollCallback)
        .Method("SetHNormalizedPosition", &ScrollRectExpansion::SetHNormalizedPosition)
        .Method("SetVNormalizedPosition", &ScrollRectExpansion::SetVNormalizedPosition);
    ClassBuilder<UIDragHelper>(L, "UIDragHelper")
        .Base<Component>()
        .Field("onDragStart", &UIDragHelper::onDragStart)
        .Field("onDrag", &UIDragHelper::onDrag)
        .Field("onDragEnd", &UIDragHelper::onDragEnd);
}

void RegisterFrameAnimations(lua_State* L) {
    ClassBuilder<FrameAnimation>(L, "FrameAnimation")
        .Base<Component>()
        .Field("sprite_frame", &FrameAnimation::sprite_frame)
        .Field("duration", &FrameAnimation::duration)
        .Field("is_loop", &FrameAnimation::is_loop)
        .Field("play_onload", &FrameAnimation::play_onload)
        .Field("isDestroy", &FrameAnimation::isDestroy)
        .Field("timeDelay", &FrameAnimation::timeDelay)
        .Field("playTimeEndDelay", &FrameAnimation::playTimeEndDelay)
        .Field("isNativeSize", &FrameAnimation::isNativeSize)
        .Field("played_time", &FrameAnimation::played_time)
        .Field("is_playing", &FrameAnimation::is_playing)
        .Field("currentDelay", &FrameAnimation::currentDelay)
        .Field("currentPlayDelay", &FrameAnimation::currentPlayDelay)
        .Method("Play", &FrameAnimation::Play)
        .Method("Stop", &FrameAnimation::Stop)
        .Method("ResetToBegining", &FrameAnimation::ResetToBegining);
    ClassBuilder<AtlasFrameAnimation>(L, "AtlasFrameAnimation")
        .Base<Component>()
        .Field("atlas", &AtlasFrameAnimation::atlas)
        .Field("frameIndex", &AtlasFrameAnimation::frameIndex)
        .Field("mFPS", &AtlasFrameAnimation::mFPS)
        .Field("mPrefix", &AtlasFrameAnimation::mPrefix)
        .Field("mLoop", &AtlasFrameAnimation::mLoop)
        .Field("mSnap", &AtlasFrameAnimation::mSnap)
        .Field("waittime", &AtlasFrameAnimation::waittime)
        .Field("mSprites", &AtlasFrameAnimation::mSprites)
        .Field("mActive", &AtlasFrameAnimation::mActive)
        .Field("mDelta", &AtlasFrameAnimation::mDelta)
        .Field("delta", &AtlasFrameAnimation::delta)
        .Property("framesPerSecond", &AtlasFrameAnimation::framesPerSecond, &AtlasFrameAnimation::SetFramesPerSecond)
        .Property("namePrefix", &AtlasFrameAnimation::namePrefix, &AtlasFrameAnimation::SetNamePrefix)
        .Property("loop", &AtlasFrameAnimation::loop, &AtlasFrameAnimation::SetLoop)
        .Property("waitFrame", &AtlasFrameAnimation::waitFrame, &AtlasFrameAnimation::SetWaitFrame)
        .Property("frames", &AtlasFrameAnimation::frames)
        .Property("isPlaying", &AtlasFrameAnimation::isPlaying)
        .Method("Play", &AtlasFrameAnimation::Play)
        .Method("Pause", &AtlasFrameAnimation::Pause)
        .Method("ResetToBeginning", &AtlasFrameAnimation::ResetToBeginning)
        .Method("RebuildSpriteList", &AtlasFrameAnimation::RebuildSpriteList);
}

}  // namespace

void RegisterUiFrameworkLua(lua_State* L) {
    RegisterSafeArea(L);
    RegisterScrollView(L);
    RegisterLoopScroll(L);
    RegisterSnapScrolling(L);
    RegisterFrameAnimations(L);
}

}  // namespace velora
