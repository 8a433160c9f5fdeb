// Lua exposure of the UI framework: the UI manager and the system dialogs, and the content components.
//
// The dialog openers take their trailing texts as optional, as scripts call them with fewer arguments
// (a missing key falls back to the built-in label). The manager's lists read as tables of UIInfo
// copies: scripts look at them, the manager owns them.
#include "ui/ui_lua.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "assets/AssetLua.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Shader.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Keyboard.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "lua/bind/LuaBind.h"
#include "shell/GameConfig.h"
#include "ui/CSUIManager.h"
#include "ui/ForcedUpdating.h"
#include "ui/FrameAnimation.h"
#include "ui/InputFieldEx.h"
#include "ui/LoopScrollPool.h"
#include "ui/LoopScrollView.h"
#include "ui/MessageDialog.h"
#include "ui/MsgData.h"
#include "ui/MsgData_M.h"
#include "ui/NetWorkError.h"
#include "ui/SafeAreaView.h"
#include "ui/SnapScrolling.h"
#include "ui/SysPrompt.h"
#include "ui/VisualEffects.h"
#include "ui/WeiHuDialog.h"

namespace velora {

// Pools live as long as the resource manager, which lives for the process once made.
template <>
struct HandleTraits<Pool> : UnownedHandle<Pool> {};

namespace {

using Action = std::function<void()>;
using OptText = std::optional<std::string>;

// Turns a missing script text into the empty string, which the C++ side then receives like any
// other text.
std::string Or(const OptText& t) { return t.value_or(std::string()); }

// A maintenance record as scripts have it: a Maintain, nil, or a plain table of its fields (as decoded
// from a server answer), which becomes a new record.
std::shared_ptr<Maintain> MaintainArg(lua_State* L, int idx) {
    // Anything but a plain table goes through the normal conversion, which covers nil and an
    // existing Maintain. An existing record is shared with the script, whereas a table is copied
    // into a new record, so later changes to that table have no effect.
    if (lua_type(L, idx) != LUA_TTABLE) return LuaGet<std::shared_ptr<Maintain>>(L, idx);
    auto m = std::make_shared<Maintain>();
    // Reads one named entry of the table into a member, taking the wanted type from the member
    // itself. idx also serves as the argument number in errors, so callers pass the positive stack
    // position of the argument.
    const auto field = [&](const char* name, auto& out) {
        // lua_getfield pushes one value; the guard takes it off again on every way out of the
        // lambda, including the early return and the throw.
        LuaStackGuard guard(L);
        lua_getfield(L, idx, name);
        // An absent entry keeps the default the new record was built with, so scripts may send a
        // partial table.
        if (lua_isnil(L, -1)) return;
        try {
            out = LuaGet<std::remove_reference_t<decltype(out)>>(L, lua_gettop(L));
        } catch (const LuaArgError& e) {
            // The inner error knows just the stack slot of the field's value. Rethrowing it names
            // the script's own argument and the field, for example "field 'maintainOpen': "
            // followed by the original text.
            throw LuaArgError(idx, std::string("field '") + name + "': " + e.what());
        }
    };
    // Other keys in the table are ignored. The first entry with a wrong type throws, and the
    // half-filled record is dropped with its shared pointer.
    field("maintainOpen", m->maintainOpen);
    field("maintainStartTime", m->maintainStartTime);
    field("maintainEndTime", m->maintainEndTime);
    field("maintainMsg", m->maintainMsg);
    return m;
}

// Binds the fields that both message records have in common. R selects the record class through
// which the member pointers are taken, so MsgData and MsgData_M get the same script names from one
// list; a field added here shows up on both.
template <class R, class B>
void BindRecordFields(B& builder) {
    builder.Field("titleKey", &R::titleKey)
        .Field("msgKey", &R::msgKey)
        .Field("OkKey", &R::OkKey)
        .Field("ConfireKey", &R::ConfireKey)
        .Field("CancleKey", &R::CancleKey)
        .Field("MsgType", &R::MsgType)
        .Field("action", &R::action)
        .Field("cancleAction", &R::cancleAction);
}

// Binds the widget references of a dialog class. SystemDialog, where they are declared, is not
// registered as a script class of its own, so the list is applied to MessageDialog and
// ForcedUpdating separately. WeiHuDialog gets no call, as it names MessageDialog as its base.
template <class D, class B>
void BindDialogWidgets(B& builder) {
    builder.Field("text_title", &D::text_title)
        .Field("text_msg", &D::text_msg)
        .Field("text_ok", &D::text_ok)
        .Field("text_confire", &D::text_confire)
        .Field("text_cancle", &D::text_cancle)
        .Field("btn_ok", &D::btn_ok)
        .Field("btn_confire", &D::btn_confire)
        .Field("btn_cancle", &D::btn_cancle);
}

// Registers the plain data records that scripts build or read: the manager's UI entries and the
// two message records. They have constructors without arguments, so a script makes an empty one
// and then fills in its fields.
void RegisterRecords(lua_State* L) {
    ClassBuilder<UIInfo> info(L, "UIInfo");
    info.Constructor<>()
        .Field("UIname", &UIInfo::UIname)
        .Field("Abname", &UIInfo::Abname)
        .Field("UIparams", &UIInfo::UIparams)
        .Field("UIobj", &UIInfo::UIobj);

    ClassBuilder<MsgData> msg(L, "MsgData");
    msg.Constructor<>();
    // The helper takes its builder by non-const reference, which is why the builder is a named
    // variable here and not a temporary.
    BindRecordFields<MsgData>(msg);

    ClassBuilder<MsgData_M> msgM(L, "MsgData_M");
    // Names MsgData as the base, registered just above, and still binds the shared fields again on
    // the derived class.
    msgM.Constructor<>().Base<MsgData>();
    BindRecordFields<MsgData_M>(msgM);
}

// Exposes the UI manager. Most methods go through lambdas that accept missing trailing arguments
// and fill in defaults before calling the C++ method, which has no optional parameters of this
// kind. RefreshWeiHu takes the raw state instead, because its record may be a table: argument 1 is
// the manager, 2 the record and 3 the callback.
void RegisterManager(lua_State* L) {
    ClassBuilder<CSUIManager>(L, "CSUIManager")
        .Base<Component>()
        .StaticProperty("Instance", [] { return CSUIManager::Instance(); })
        .Field("UI_Root", &CSUIManager::UI_Root)
        .Field("UI_RootUp", &CSUIManager::UI_RootUp)
        .Field("UI_RootKVT", &CSUIManager::UI_RootKVT)
        .Field("UI_Cam", &CSUIManager::UI_Cam)
        .Property("ls_AllOpenUI", [](const CSUIManager& m) { return m.ls_AllOpenUI; })
        .Property("ls_StackOpenUI", [](const CSUIManager& m) { return m.ls_StackOpenUI; })
        .Field("weihu", &CSUIManager::weihu)
        .Field("weihuObj", &CSUIManager::weihuObj)
        .Method("OpenUI",
                [](CSUIManager& m, const OptText& uiname, const OptText& abname, std::optional<ValueList> params) {
                    // Missing params become an empty list, so OpenUI receives a list whether or
                    // not the script passed one.
                    m.OpenUI(Or(uiname), Or(abname), params.value_or(ValueList{}));
                })
        .Method("CloseUI", [](CSUIManager& m, const OptText& uiname) { m.CloseUI(Or(uiname)); })
        .Method("AddChild",
                [](CSUIManager&, Transform* parent, Object* templateObject, std::optional<int> layer) {
                    // The manager argument is unused because AddChild is static; it is there so
                    // scripts can use the method-call form. A missing layer becomes 0, and the
                    // result goes back to the script.
                    return CSUIManager::AddChild(parent, templateObject, layer.value_or(0));
                })
        .Method("SetUIToMessageMask",
                [](CSUIManager&, SceneObject* go, float alpha, Action action) {
                    // Static as well, so the manager argument is ignored. The alpha has no default
                    // here and must be given.
                    CSUIManager::SetUIToMessageMask(go, alpha, std::move(action));
                })
        .Method("OpenConfirCancleDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle) {
                    // The script order is message, the two actions, then the texts, so a script
                    // can stop after the actions and get empty strings for title and labels.
                    // SystemDialog::LabelOf turns an empty key into the built-in label. The lambda
                    // returns nothing to the script.
                    m.OpenConfirCancleDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                             Or(cancle));
                })
        .Method("OpenOKDialog",
                [](CSUIManager& m, const OptText& msg, Action action, const OptText& title, const OptText& confire,
                   const OptText& cancle) {
                    // Takes a single action, unlike the confirm dialog, yet still accepts both
                    // button texts. A script switching from one opener to the other must therefore
                    // move its title from the fifth to the fourth place after the manager...
                    // counted without the manager, from 4 to 3.
                    m.OpenOKDialog(Or(msg), std::move(action), Or(title), Or(confire), Or(cancle));
                })
        .Method("OpenUpdataDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle, std::optional<int> msgType) {
                    // msgType comes last and defaults to 1, the value for which SystemDialog::Fill
                    // shows the single OK button. A script that wants the confirm and cancel pair
                    // has to pass another number, which also means giving or skipping with nil the
                    // three texts before it.
                    m.OpenUpdataDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                       Or(cancle), msgType.value_or(1));
                })
        .Method("OpenWeiHuDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle) {
                    // Has the same arguments as the confirm dialog and, unlike the update dialog,
                    // no msgType.
                    m.OpenWeiHuDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                      Or(cancle));
                })
        .Method("RefreshWeiHu",
                [](CSUIManager& m, lua_State* L) { m.RefreshWeiHu(MaintainArg(L, 2), LuaGet<Action>(L, 3)); })
        .Method("CloseWeiHu", &CSUIManager::CloseWeiHu);
}

// Registers the dialogs and the two static notices. Dialog instances expose their record, widgets
// and button handlers, so a script can fill a dialog or trigger a button as if it had been
// pressed. The notices are driven through static functions and a handle to the object currently
// shown.
void RegisterDialogs(lua_State* L) {
    ClassBuilder<MessageDialog> message(L, "MessageDialog");
    // ConfireBtnClick and CancleBtnClick are virtual. Called through this reference on a
    // WeiHuDialog they reach its overrides, which run the action and leave the dialog open.
    message.Base<Component>()
        .Field("data", &MessageDialog::data)
        .Method("InitDialog", [](MessageDialog& d, const MsgData& record) { d.InitDialog(record); })
        .Method("OKBtnClick", &MessageDialog::OKBtnClick)
        .Method("ConfireBtnClick", [](MessageDialog& d) { d.ConfireBtnClick(); })
        .Method("CancleBtnClick", [](MessageDialog& d) { d.CancleBtnClick(); });
    BindDialogWidgets<MessageDialog>(message);

    ClassBuilder<ForcedUpdating> forced(L, "ForcedUpdating");
    // Takes a MsgData_M where MessageDialog takes a MsgData, and adds the keFu field.
    // MessageDialog is not named as a base, so the button methods are bound again here.
    forced.Base<Component>()
        .Field("data", &ForcedUpdating::data)
        .Field("keFu", &ForcedUpdating::keFu)
        .Method("InitDialog", [](ForcedUpdating& d, const MsgData_M& record) { d.InitDialog(record); })
        .Method("OKBtnClick", &ForcedUpdating::OKBtnClick)
        .Method("ConfireBtnClick", [](ForcedUpdating& d) { d.ConfireBtnClick(); })
        .Method("CancleBtnClick", [](ForcedUpdating& d) { d.CancleBtnClick(); });
    BindDialogWidgets<ForcedUpdating>(forced);

    // Refresh reads its record from position 2, after the dialog itself, and accepts the same
    // forms as RefreshWeiHu. A message format that does not fit throws out of this call, since the
    // catch sits in Update. The countdown fields are writable: setting isWeiHu to false stops the
    // per-frame refresh, and changing totalSeconds moves the end by the same number of seconds.
    ClassBuilder<WeiHuDialog>(L, "WeiHuDialog")
        .Base<MessageDialog>()
        .Base<Component>()
        .Field("text_cdTime", &WeiHuDialog::text_cdTime)
        .Field("isWeiHu", &WeiHuDialog::isWeiHu)
        .Field("totalSeconds", &WeiHuDialog::totalSeconds)
        .Field("appRunTime", &WeiHuDialog::appRunTime)
        .Method("Refresh", [](WeiHuDialog& d, lua_State* L) { d.Refresh(MaintainArg(L, 2)); });

    // sysObj is resolved from the handle on each read, so a script sees no object once the prompt
    // has gone. destroyCounter is writable: setting it back to 0 gives the prompt another full
    // timeout, and a value above 5 ends it at the next Update. ShowSysPrompt without a text shows
    // an empty one.
    ClassBuilder<SysPrompt>(L, "SysPrompt")
        .Base<Component>()
        .Constant("timeout", SysPrompt::timeout)
        .StaticProperty("sysObj", [] { return SysPrompt::sysObj.Get(); })
        .Field("text", &SysPrompt::text)
        .Field("destroyCounter", &SysPrompt::destroyCounter)
        .Static("ShowSysPrompt", [](const OptText& text) { SysPrompt::ShowSysPrompt(Or(text)); })
        .Static("HideSysPrompt", &SysPrompt::HideSysPrompt);

    // Follows the pattern of SysPrompt, with a button reference and an action passed along with
    // the text. sysObj has a getter and no setter, so scripts can look at the tracked object but
    // not replace it.
    ClassBuilder<NetWorkError>(L, "NetWorkError")
        .Base<Component>()
        .StaticProperty("sysObj", [] { return NetWorkError::sysObj.Get(); })
        .Field("text", &NetWorkError::text)
        .Field("button", &NetWorkError::button)
        .Static("ShowNetWorkError",
                [](const OptText& text, Action action) { NetWorkError::ShowNetWorkError(Or(text), std::move(action)); })
        .Static("HideNetWorkError", &NetWorkError::HideNetWorkError);
}


// Registers the scroll view and its movement enum. Settings are bound as direct fields, while
// velocity and the normalized positions go through getters and setters. isDragging has no setter
// and is read-only for scripts.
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
                    // A nil listener arrives as an empty std::function. Refusing it here reports
                    // the error at the script's own call; stored, it would throw
                    // std::bad_function_call when invoked. The number 2 counts the scroll view as
                    // argument 1.
                    if (!listener) throw LuaArgError(2, "function expected, got nil");
                    return s.AddValueChangedListener(std::move(listener));
                })
        .Method("RemoveValueChangedListener", &ScrollView::RemoveValueChangedListener)
        .Method("RemoveAllValueChangedListeners", &ScrollView::RemoveAllValueChangedListeners);
}

// Registers the looping list, its items and the object pools. The list's working state is bound
// next to its settings, so scripts can read and replace things such as itemList directly, without
// any method of the list running.
void RegisterLoopScroll(lua_State* L) {
    // Both the rectangle and the index are required, as neither parameter of the factory is
    // optional.
    ClassBuilder<DynamicRect>(L, "DynamicRect")
        .Factory([](const Rect& r, int index) { return DynamicRect{r, index}; })
        .Field("mRect", &DynamicRect::mRect)
        .Field("Index", &DynamicRect::Index)
        .Method("Overlaps", &DynamicRect::Overlaps);
    // The rectangle is reachable in two ways: assigning DRect calls SetDRect, while assigning
    // mDRect writes the member and runs no setter.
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
    // m_MoveTask is returned by value and has no setter, so a script gets a copy of its present
    // state and cannot assign it.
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
            // Without a callback the list gets an empty std::function, so the count alone is
            // enough for a call.
            v.InitScrollView(count, done.value_or(nullptr));
        })
        .Method("FreshData", &LoopScrollView::FreshData)
        .Method("GetOverlapDraw", &LoopScrollView::GetOverlapDraw)
        .Method("GetItemList", &LoopScrollView::GetItemList)
        .Method("LocateRenderItemAtIndex", &LoopScrollView::LocateRenderItemAtIndex)
        .Method("UpdateRender", &LoopScrollView::UpdateRender);

    RegisterEnum<PoolInflationType>(L, "PoolInflationType",
                                    {{"INCREMENT", PoolInflationType::INCREMENT}, {"DOUBLE", PoolInflationType::DOUBLE}});
    // poolName and isPooled are writable fields, whereas the pool's own poolName and counts below
    // are read-only properties.
    ClassBuilder<PoolObject>(L, "PoolObject")
        .Base<Component>()
        .Field("poolName", &PoolObject::poolName)
        .Field("isPooled", &PoolObject::isPooled);
    // Scripts hold a Pool without owning it, as its HandleTraits above declare: dropping the last
    // script reference does not destroy the pool. There is no constructor either, so pools come
    // from the resource manager.
    ClassBuilder<Pool>(L, "Pool")
        .Property("poolName", &Pool::PoolName)
        .Property("idleCount", &Pool::IdleCount)
        .Property("inUseCount", &Pool::InUseCount)
        .Method("NextAvailableObject", &Pool::NextAvailableObject)
        .Method("ReturnObjectToPool", &Pool::ReturnObjectToPool);
    // Scripts get the manager through the static Instance property. The methods that have optional
    // arguments are wrapped in lambdas, the remaining ones are bound as they are.
    ClassBuilder<LoopScrollResourceManager>(L, "LoopScrollResourceManager")
        .Base<Component>()
        .StaticProperty("Instance", &LoopScrollResourceManager::Instance)
        .Method("InitPool", [](LoopScrollResourceManager& m, SceneObject* prefab, int size,
                               std::optional<PoolInflationType> type) {
            // An omitted inflation type means DOUBLE; size has no default and must be passed.
            m.InitPool(prefab, size, type.value_or(PoolInflationType::DOUBLE));
        })
        .Method("GetObjectFromPool", [](LoopScrollResourceManager& m, SceneObject* prefab, std::optional<bool> autoActive,
                                        std::optional<int> autoCreate) {
            // Defaults to autoActive true and autoCreate 0. An explicit false is kept, because
            // value_or replaces a missing value and not a false one. The object is returned to the
            // script.
            return m.GetObjectFromPool(prefab, autoActive.value_or(true), autoCreate.value_or(0));
        })
        .Method("ReturnObjectToPool", &LoopScrollResourceManager::ReturnObjectToPool)
        .Method("ReturnTransformToPool", &LoopScrollResourceManager::ReturnTransformToPool)
        .Method("FindPool", &LoopScrollResourceManager::FindPool);
}

// Registers the components that fit the interface to the screen. Their settings and last measured
// values are writable fields, and Fit or Apply can be called by a script to redo the layout
// without waiting for the component.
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
    // Scripts work with Rect while the component stores a ScreenRect, so the getter, the setter
    // and Apply convert between the two member by member, in the order x, y, width, height.
    ClassBuilder<PinToSafeArea>(L, "PinToSafeArea")
        .Base<Component>()
        .Property("lastSafeArea",
                  [](const PinToSafeArea& p) {
                      const ScreenRect& a = p.lastSafeArea;
                      // Returns a new Rect. Changing a member of the returned value leaves the
                      // component as it was; a script has to assign a whole Rect to lastSafeArea.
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
    // Binds the same three names as PinToScale, yet the two are separate classes with no script
    // base in common beyond Component.
    ClassBuilder<ScaleToPin>(L, "ScaleToPin")
        .Base<Component>()
        .Field("baseScale", &ScaleToPin::baseScale)
        .Field("curScale", &ScaleToPin::curScale)
        .Method("Apply", &ScaleToPin::Apply);
}

// Registers the components that bring a scrolled child to the centre, the extended scroll view and
// the drag callbacks. The enums for the centre mode and the direction come first, ahead of the
// classes.
void RegisterSnapScrolling(lua_State* L) {
    RegisterEnum<CenterMode>(L, "CenterMode",
                             {{"centerOnChild", CenterMode::centerOnChild}, {"centerOnItem", CenterMode::centerOnItem}});
    RegisterEnum<ScrollDir>(L, "ScrollDir", {{"Horizontal", ScrollDir::Horizontal}, {"Vertical", ScrollDir::Vertical}});
    // centeredObject has no setter; a script changes the centred child by calling CenterOn with a
    // target. The callbacks are fields, so assigning one replaces the function that was there
    // before.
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
    // The underscore members and isInit are bound as writable fields beside the settings. A write
    // to them changes the component's working state directly and starts nothing by itself, whereas
    // Init and CenterOn run its code. CurCenterChildItem is read-only.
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
    // Names ScrollView as its base, so the scroll view's registration has to stay ahead of this
    // one in RegisterUiFrameworkLua.
    ClassBuilder<ScrollRectExpansion>(L, "ScrollRectExpansion")
        .Base<ScrollView>()
        .Field("inertiaMaxTime", &ScrollRectExpansion::inertiaMaxTime)
        .Field("stopScrollCallback", &ScrollRectExpansion::stopScrollCallback)
        .Method("SetHNormalizedPosition", &ScrollRectExpansion::SetHNormalizedPosition)
        .Method("SetVNormalizedPosition", &ScrollRectExpansion::SetVNormalizedPosition);
    // One function per drag phase. As these are fields and not listener lists, two scripts that
    // assign the same one do not share it: the later assignment wins.
    ClassBuilder<UIDragHelper>(L, "UIDragHelper")
        .Base<Component>()
        .Field("onDragStart", &UIDragHelper::onDragStart)
        .Field("onDrag", &UIDragHelper::onDrag)
        .Field("onDragEnd", &UIDragHelper::onDragEnd);
}

// Registers two frame animations, one playing a list of sprites and one drawing its frames from an
// atlas. They share no script base but Component, and their reset methods are spelled differently:
// ResetToBegining on the first, ResetToBeginning on the second.
void RegisterFrameAnimations(lua_State* L) {
    // Besides the settings, the running state such as played_time, is_playing and the current
    // delays is writable. Assigning is_playing sets the flag alone; Play and Stop run the
    // component's own code.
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
    // Offers raw fields and accessor properties side by side. Assigning framesPerSecond,
    // namePrefix, loop or waitFrame calls the setter, while assigning a field such as mFPS or
    // mPrefix writes the member with no setter run. frames and isPlaying are read-only.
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

// Registers the rendering types and the visual components that use them. Shaders and materials can
// be made from a script, which lets a script assemble an effect: make a shader, assign it to the
// component and read back the material with its parameters.
void RegisterVisualEffects(lua_State* L) {
    RegisterEnum<HideFlags>(L, "HideFlags", {{"None", HideFlags::None}, {"DontSave", HideFlags::DontSave}});
    ClassBuilder<Shader>(L, "Shader")
        .Base<Object>()
        .Factory([](const std::string& name, std::optional<bool> supported) {
            // A shader counts as supported unless the script says otherwise. Passing false gives
            // one for which ScreenPostEffectBase::_Material makes no material and returns nullptr.
            return AssetOwnership::Make<Shader>(name, supported.value_or(true));
        })
        .Property("name", &Shader::Name)
        .Field("isSupported", &Shader::isSupported);
    ClassBuilder<Material>(L, "Material")
        .Base<Object>()
        .Factory([](Shader* shader) { return AssetOwnership::Make<Material>(shader); })
        .Property("shader", &Material::GetShader)
        .Field("hideFlags", &Material::hideFlags)
        .Method("SetFloat", &Material::SetFloat)
        .Method("GetFloat", &Material::GetFloat)
        .Method("SetTexture", &Material::SetTexture)
        .Method("GetTexture", &Material::GetTexture)
        .Method("HasProperty", &Material::HasProperty);
    // supportsImageEffects can be set by scripts. Turning it off keeps _Material from making a
    // material, but a component that already holds one goes on using it until it is disabled.
    // blitCount is read-only.
    ClassBuilder<Graphics>(L, "Graphics")
        .StaticProperty("supportsImageEffects", &Graphics::SupportsImageEffects, &Graphics::SetSupportsImageEffects)
        .StaticProperty("blitCount", &Graphics::BlitCount)
        .Static("Blit", [](const Texture& source, Texture& destination, std::optional<Material*> material) {
            // With no material given, Blit receives nullptr, the same value ScreenPostEffectBase
            // passes on when it has no material.
            return Graphics::Blit(source, destination, material.value_or(nullptr));
        });
    ClassBuilder<ParticleSystem>(L, "ParticleSystem").Base<Component>().Field("playOnAwake", &ParticleSystem::playOnAwake);

    // The flip flags are bound through their setters, which mark the vertices dirty so that the
    // mesh is rebuilt. Binding the members as fields would change a flag without that.
    ClassBuilder<ImageFlip>(L, "ImageFlip")
        .Base<Image>()
        .Property("FlipHorizontal", &ImageFlip::FlipHorizontal, &ImageFlip::SetFlipHorizontal)
        .Property("FlipVertical", &ImageFlip::FlipVertical, &ImageFlip::SetFlipVertical)
        .Property("verticesGeneration", &ImageFlip::VerticesGeneration);
    // A plain field: a new value takes effect the next time ModifyMesh runs.
    ClassBuilder<TextSpacing>(L, "TextSpacing").Base<Component>().Field("_textSpacing", &TextSpacing::_textSpacing);
    // The starting scale defaults to 1 on each axis. The transform is held by handle, so an entry
    // whose transform has been destroyed is skipped by Apply.
    ClassBuilder<ScaleData>(L, "ScaleData")
        .Factory([](Transform* t, std::optional<Vec3> begin) { return ScaleData{Handle<Transform>(t), begin.value_or(Vec3{1, 1, 1})}; })
        .Field("transform", &ScaleData::transform)
        .Field("beginScale", &ScaleData::beginScale);
    // Awake records the scales and Start applies them once, so a script calls Apply after the
    // screen size changes. Entries a script adds to scaleDatas are scaled from their beginScale,
    // not from the scale the transform has at that moment.
    ClassBuilder<UIParticleScale>(L, "UIParticleScale")
        .Base<Component>()
        .Field("scaleDatas", &UIParticleScale::scaleDatas)
        .Method("Apply", &UIParticleScale::Apply);
    // GetModifiedMaterial hands back the material it is given, so materialForRendering is the
    // assigned material itself, not a copy.
    ClassBuilder<UIEffectRawImage>(L, "UIEffectRawImage")
        .Base<RawImage>()
        .Field("material", &UIEffectRawImage::material)
        .Property("materialForRendering", &UIEffectRawImage::MaterialForRendering)
        .Method("GetModifiedMaterial", &UIEffectRawImage::GetModifiedMaterial);
    // Reading _Material has a side effect: it makes the material if that is possible and there is
    // none yet. hasMaterial answers without making one, so a script that merely wants to check
    // should read that.
    ClassBuilder<ScreenPostEffectBase>(L, "ScreenPostEffectBase")
        .Base<Component>()
        .Field("shader", &ScreenPostEffectBase::shader)
        .Property("_Material", [](ScreenPostEffectBase& e) { return e._Material(); })
        .Property("hasMaterial", &ScreenPostEffectBase::HasMaterial)
        .Method("OnRenderImage", &ScreenPostEffectBase::OnRenderImage);
    // OnRenderImage is inherited from the base binding and is virtual, so calling it on this class
    // runs the wave version. That version copies the fields into the material on each call, hence
    // a changed uvScale shows from the next pass.
    ClassBuilder<SceneWaveEffect>(L, "SceneWaveEffect")
        .Base<ScreenPostEffectBase>()
        .Field("noiseTexure", &SceneWaveEffect::noiseTexure)
        .Field("noiseTimeScale", &SceneWaveEffect::noiseTimeScale)
        .Field("uvScale", &SceneWaveEffect::uvScale);
}

// Encodes one character as UTF-8, choosing one, two or three bytes by its value. The three-byte
// form covers values up to 0xFFFF, which is the range the callers must keep to.
std::string Utf8Of(char32_t c) {
    std::string out;
    // For example 0x2A stays one byte, 0xE9 becomes C3 A9 and 0x25CF becomes E2 97 8F. Later bytes
    // carry six bits each under the 0x80 marker.
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if (c < 0x800) out += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    else out += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    return out;
}

// Registers keyboard state, the scrollbar, the dropdown, the input fields and the factory that
// builds such controls. InputField is registered before InputFieldEx, which names it as its base.
// The enums of the input field are attached to its own builder, while KeyCode and RectAdaptType
// are registered on the state directly.
void RegisterInputFields(lua_State* L) {
    RegisterEnum<KeyCode>(L, "KeyCode",
                          {{"Backspace", KeyCode::Backspace}, {"Tab", KeyCode::Tab}, {"Return", KeyCode::Return},
                           {"Escape", KeyCode::Escape}, {"Space", KeyCode::Space}, {"Delete", KeyCode::Delete},
                           {"Home", KeyCode::Home}, {"PageUp", KeyCode::PageUp}, {"End", KeyCode::End},
                           {"PageDown", KeyCode::PageDown}, {"RightArrow", KeyCode::RightArrow},
                           {"LeftArrow", KeyCode::LeftArrow}, {"DownArrow", KeyCode::DownArrow},
                           {"UpArrow", KeyCode::UpArrow}, {"KeypadEnter", KeyCode::KeypadEnter},
                           {"LeftControl", KeyCode::LeftControl}, {"LeftShift", KeyCode::LeftShift},
                           {"LeftAlt", KeyCode::LeftAlt}, {"LeftCommand", KeyCode::LeftCommand},
                           {"RightControl", KeyCode::RightControl}, {"RightShift", KeyCode::RightShift},
                           {"RightAlt", KeyCode::RightAlt}, {"RightCommand", KeyCode::RightCommand}});
    // Key state is static, so scripts query it without an instance. shift and control have no
    // setters; compositionString has one, through a lambda that passes the script's string on.
    ClassBuilder<Keyboard>(L, "Keyboard")
        .Static("IsDown", &Keyboard::IsDown)
        .StaticProperty("shift", &Keyboard::Shift)
        .StaticProperty("control", &Keyboard::Control)
        .Static("ReleaseAll", &Keyboard::ReleaseAll)
        .StaticProperty("compositionString", &Keyboard::CompositionString,
                        [](const std::string& s) { Keyboard::SetCompositionString(s); });

    // Two ways to move the bar: assigning value calls SetValue, and SetValueWithoutNotify is there
    // for a script that updates the bar from within its own listener and does not want to be
    // called again.
    ClassBuilder<Scrollbar>(L, "Scrollbar")
        .Base<Component>()
        .Field("handleRect", &Scrollbar::handleRect)
        .Field("interactable", &Scrollbar::interactable)
        .Property("value", &Scrollbar::Value, &Scrollbar::SetValue)
        .Property("size", &Scrollbar::Size, &Scrollbar::SetSize)
        .Method("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify)
        .Method("AddListener",
                [](Scrollbar& s, Scrollbar::Listener listener) {
                    // Same rule as for the scroll view: an empty listener is refused at the call,
                    // reported as argument 2 because the scrollbar is argument 1.
                    if (!listener) throw LuaArgError(2, "function expected, got nil");
                    return s.AddListener(std::move(listener));
                })
        .Method("RemoveListener", &Scrollbar::RemoveListener);

    // The member is called template_ because template is a reserved word in C++. Lua has no such
    // restriction, so scripts use the plain name. Unlike the scrollbar with its listeners,
    // onValueChanged is a field, and assigning it replaces the earlier value.
    ClassBuilder<Dropdown>(L, "Dropdown")
        .Base<Component>()
        .Field("captionText", &Dropdown::captionText)
        .Field("template", &Dropdown::template_)
        .Field("itemText", &Dropdown::itemText)
        .Field("itemCheckmark", &Dropdown::itemCheckmark)
        .Field("options", &Dropdown::options)
        .Field("interactable", &Dropdown::interactable)
        .Field("onValueChanged", &Dropdown::onValueChanged)
        .Property("value", &Dropdown::Value, &Dropdown::SetValue)
        .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
        .Method("RefreshShownValue", &Dropdown::RefreshShownValue)
        .Method("Show", &Dropdown::Show)
        .Method("Hide", &Dropdown::Hide)
        .Property("isExpanded", &Dropdown::IsExpanded)
        .Method("GetItems", &Dropdown::Items);

    using IF = InputField;
    // Assigning text, contentType, lineType or a caret position runs the matching setter;
    // characterValidation, inputType and the limits are written straight into the component.
    // Values derived from the current state, such as displayText, lineCount and caretRect, have no
    // setter.
    ClassBuilder<InputField>(L, "InputField")
        .Base<Component>()
        .Enum<IF::ContentType>("ContentType", {{"Standard", IF::ContentType::Standard},
                                               {"Autocorrected", IF::ContentType::Autocorrected},
                                               {"IntegerNumber", IF::ContentType::IntegerNumber},
                                               {"DecimalNumber", IF::ContentType::DecimalNumber},
                                               {"Alphanumeric", IF::ContentType::Alphanumeric},
                                               {"Name", IF::ContentType::Name},
                                               {"EmailAddress", IF::ContentType::EmailAddress},
                                               {"Password", IF::ContentType::Password},
                                               {"Pin", IF::ContentType::Pin},
                                               {"Custom", IF::ContentType::Custom}})
        .Enum<IF::LineType>("LineType", {{"SingleLine", IF::LineType::SingleLine},
                                         {"MultiLineSubmit", IF::LineType::MultiLineSubmit},
                                         {"MultiLineNewline", IF::LineType::MultiLineNewline}})
        .Enum<IF::CharacterValidation>("CharacterValidation", {{"None", IF::CharacterValidation::None},
                                                               {"Integer", IF::CharacterValidation::Integer},
                                                               {"Decimal", IF::CharacterValidation::Decimal},
                                                               {"Alphanumeric", IF::CharacterValidation::Alphanumeric},
                                                               {"Name", IF::CharacterValidation::Name},
                                                               {"EmailAddress", IF::CharacterValidation::EmailAddress}})
        .Enum<IF::InputType>("InputType", {{"Standard", IF::InputType::Standard},
                                           {"AutoCorrect", IF::InputType::AutoCorrect},
                                           {"Password", IF::InputType::Password}})
        .Field("textComponent", &IF::textComponent)
        .Field("placeholder", &IF::placeholder)
        .Field("verticalScrollbar", &IF::verticalScrollbar)
        .Field("textViewport", &IF::textViewport)
        .Property("text", &IF::GetText, &IF::SetText)
        .Method("SetTextWithoutNotify", &IF::SetTextWithoutNotify)
        .Property("contentType", &IF::GetContentType, &IF::SetContentType)
        .Property("lineType", &IF::GetLineType, &IF::SetLineType)
        .Property("multiLine", &IF::MultiLine)
        .Field("characterValidation", &IF::characterValidation)
        .Field("inputType", &IF::inputType)
        .Field("characterLimit", &IF::characterLimit)
        .Field("lineLimit", &IF::lineLimit)
        .Property("asteriskChar", [](const IF& f) { return Utf8Of(f.asteriskChar); },
                  [](IF& f, std::string_view s) {
                      // A string that is not exactly one byte long is replaced by 0x80, which the
                      // next check rejects. This way the empty string, "ab" and a two-byte "é" all
                      // end in the same error, and front() is not called on an empty string.
                      const unsigned char c = s.size() == 1 ? static_cast<unsigned char>(s.front()) : 0x80;
                      // Rejects control characters below 0x20 and bytes from 0x80 up, which are
                      // not characters by themselves in UTF-8. The field keeps its previous
                      // character when this throws.
                      if (c >= 0x80 || c < 0x20) throw LuaArgError(2, "one printable ASCII character expected");
                      f.asteriskChar = c;
                  })
        .Field("readOnly", &IF::readOnly)
        .Field("interactable", &IF::interactable)
        .Field("caretBlinkRate", &IF::caretBlinkRate)
        .Field("caretWidth", &IF::caretWidth)
        .Field("caretColor", &IF::caretColor)
        .Field("selectionColor", &IF::selectionColor)
        .Field("doubleClickTime", &IF::doubleClickTime)
        .Field("onValueChanged", &IF::onValueChanged)
        .Field("onEndEdit", &IF::onEndEdit)
        .Field("onSubmit", &IF::onSubmit)
        .Field("onSelect", &IF::onSelect)
        .Field("onDeselect", &IF::onDeselect)
        .Property("isFocused", &IF::IsFocused)
        .Property("wasCanceled", &IF::WasCanceled)
        .Method("ActivateInputField", &IF::ActivateInputField)
        .Method("DeactivateInputField", &IF::DeactivateInputField)
        .Property("caretPosition", &IF::CaretPosition, &IF::SetCaretPosition)
        .Property("selectionAnchorPosition", &IF::SelectionAnchorPosition, &IF::SetSelectionAnchorPosition)
        .Property("selectionFocusPosition", &IF::SelectionFocusPosition, &IF::SetSelectionFocusPosition)
        .Property("selectedText", &IF::SelectedText)
        .Method("SelectAll", &IF::SelectAll)
        .Method("SelectWordAt", &IF::SelectWordAt)
        .Property("compositionString", &IF::CompositionString)
        .Property("displayText", &IF::DisplayText)
        .Property("lineCount", &IF::LineCount)
        .Property("preferredHeight", &IF::PreferredHeight)
        .Property("scrollOffset", &IF::ScrollOffset)
        .Property("caretVisible", &IF::CaretVisible)
        .Property("caretRect", &IF::CaretRect)
        .Method("GetSelectionRects", &IF::SelectionRects)
        .Method("PositionAtScreenPoint", &IF::PositionAtScreenPoint)
        .Method("UpdateLabel", &IF::UpdateLabel);

    RegisterEnum<RectAdaptType>(L, "RectAdaptType",
                                {{"Scroll", RectAdaptType::Scroll}, {"AdaptHeight", RectAdaptType::AdaptHeight}});
    // Adds AdaptType to what InputField offers; the text, caret and selection members come from
    // the base binding.
    ClassBuilder<InputFieldEx>(L, "InputFieldEx").Base<InputField>().Field("AdaptType", &InputFieldEx::AdaptType);
    // A missing parent becomes nullptr, so the factory functions can be called with no argument at
    // all.
    auto parentOf = [](std::optional<SceneObject*> p) { return p.value_or(nullptr); };
    // The lambdas capture parentOf by value, because they outlive this function: a reference to
    // the local would dangle by the time a script calls one.
    ClassBuilder<InputControlsFactory>(L, "InputControlsFactory")
        .Static("CreateInputField", [parentOf](std::optional<SceneObject*> p) { return InputControlsFactory::CreateInputField(parentOf(p)); })
        .Static("CreateInputFieldEx", [parentOf](std::optional<SceneObject*> p) { return InputControlsFactory::CreateInputFieldEx(parentOf(p)); })
        .Static("CreateDropdown", [parentOf](std::optional<SceneObject*> p) { return InputControlsFactory::CreateDropdown(parentOf(p)); })
        .Static("CreateScrollbar", [parentOf](std::optional<SceneObject*> p) { return InputControlsFactory::CreateScrollbar(parentOf(p)); })
        .Static("CreateButton", [parentOf](std::optional<SceneObject*> p) { return InputControlsFactory::CreateButton(parentOf(p)); });
}

}  // namespace

// Registers the UI classes in the given state, one group at a time. The order matters where one
// group builds on another: RegisterScrollView has to run before RegisterSnapScrolling, whose
// ScrollRectExpansion names ScrollView as its base. A new group belongs after the groups whose
// classes it uses as bases.
void RegisterUiFrameworkLua(lua_State* L) {
    RegisterRecords(L);
    RegisterManager(L);
    RegisterDialogs(L);
    RegisterSafeArea(L);
    RegisterScrollView(L);
    RegisterLoopScroll(L);
    RegisterSnapScrolling(L);
    RegisterFrameAnimations(L);
    RegisterVisualEffects(L);
    RegisterInputFields(L);
}

}  // namespace velora
