// Lua exposure of the UI framework.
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

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Text.h"
#include "lua/bind/LuaBind.h"
#include "shell/GameConfig.h"
#include "ui/CSUIManager.h"
#include "ui/ForcedUpdating.h"
#include "ui/MessageDialog.h"
#include "ui/MsgData.h"
#include "ui/MsgData_M.h"
#include "ui/NetWorkError.h"
#include "ui/SysPrompt.h"
#include "ui/WeiHuDialog.h"

namespace velora {

namespace {

using Action = std::function<void()>;
using OptText = std::optional<std::string>;

std::string Or(const OptText& t) { return t.value_or(std::string()); }

// A maintenance record as scripts have it: a Maintain, nil, or a plain table of its fields (as decoded
// from a server answer), which becomes a new record.
std::shared_ptr<Maintain> MaintainArg(lua_State* L, int idx) {
    if (lua_type(L, idx) != LUA_TTABLE) return LuaGet<std::shared_ptr<Maintain>>(L, idx);
    auto m = std::make_shared<Maintain>();
    const auto field = [&](const char* name, auto& out) {
        LuaStackGuard guard(L);
        lua_getfield(L, idx, name);
        if (lua_isnil(L, -1)) return;
        try {
            out = LuaGet<std::remove_reference_t<decltype(out)>>(L, lua_gettop(L));
        } catch (const LuaArgError& e) {
            throw LuaArgError(idx, std::string("field '") + name + "': " + e.what());
        }
    };
    field("maintainOpen", m->maintainOpen);
    field("maintainStartTime", m->maintainStartTime);
    field("maintainEndTime", m->maintainEndTime);
    field("maintainMsg", m->maintainMsg);
    return m;
}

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

void RegisterRecords(lua_State* L) {
    ClassBuilder<UIInfo> info(L, "UIInfo");
    info.Constructor<>()
        .Field("UIname", &UIInfo::UIname)
        .Field("Abname", &UIInfo::Abname)
        .Field("UIparams", &UIInfo::UIparams)
        .Field("UIobj", &UIInfo::UIobj);

    ClassBuilder<MsgData> msg(L, "MsgData");
    msg.Constructor<>();
    BindRecordFields<MsgData>(msg);

    ClassBuilder<MsgData_M> msgM(L, "MsgData_M");
    msgM.Constructor<>().Base<MsgData>();
    BindRecordFields<MsgData_M>(msgM);
}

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
                    m.OpenUI(Or(uiname), Or(abname), params.value_or(ValueList{}));
                })
        .Method("CloseUI", [](CSUIManager& m, const OptText& uiname) { m.CloseUI(Or(uiname)); })
        .Method("AddChild",
                [](CSUIManager&, Transform* parent, Object* templateObject, std::optional<int> layer) {
                    return CSUIManager::AddChild(parent, templateObject, layer.value_or(0));
                })
        .Method("SetUIToMessageMask",
                [](CSUIManager&, SceneObject* go, float alpha, Action action) {
                    CSUIManager::SetUIToMessageMask(go, alpha, std::move(action));
                })
        .Method("OpenConfirCancleDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle) {
                    m.OpenConfirCancleDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                             Or(cancle));
                })
        .Method("OpenOKDialog",
                [](CSUIManager& m, const OptText& msg, Action action, const OptText& title, const OptText& confire,
                   const OptText& cancle) {
                    m.OpenOKDialog(Or(msg), std::move(action), Or(title), Or(confire), Or(cancle));
                })
        .Method("OpenUpdataDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle, std::optional<int> msgType) {
                    m.OpenUpdataDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                       Or(cancle), msgType.value_or(1));
                })
        .Method("OpenWeiHuDialog",
                [](CSUIManager& m, const OptText& msg, Action action, Action canleAction, const OptText& title,
                   const OptText& confire, const OptText& cancle) {
                    m.OpenWeiHuDialog(Or(msg), std::move(action), std::move(canleAction), Or(title), Or(confire),
                                      Or(cancle));
                })
        .Method("RefreshWeiHu",
                [](CSUIManager& m, lua_State* L) { m.RefreshWeiHu(MaintainArg(L, 2), LuaGet<Action>(L, 3)); })
        .Method("CloseWeiHu", &CSUIManager::CloseWeiHu);
}

void RegisterDialogs(lua_State* L) {
    ClassBuilder<MessageDialog> message(L, "MessageDialog");
    message.Base<Component>()
        .Field("data", &MessageDialog::data)
        .Method("InitDialog", [](MessageDialog& d, const MsgData& record) { d.InitDialog(record); })
        .Method("OKBtnClick", &MessageDialog::OKBtnClick)
        .Method("ConfireBtnClick", [](MessageDialog& d) { d.ConfireBtnClick(); })
        .Method("CancleBtnClick", [](MessageDialog& d) { d.CancleBtnClick(); });
    BindDialogWidgets<MessageDialog>(message);

    ClassBuilder<ForcedUpdating> forced(L, "ForcedUpdating");
    forced.Base<Component>()
        .Field("data", &ForcedUpdating::data)
        .Field("keFu", &ForcedUpdating::keFu)
        .Method("InitDialog", [](ForcedUpdating& d, const MsgData_M& record) { d.InitDialog(record); })
        .Method("OKBtnClick", &ForcedUpdating::OKBtnClick)
        .Method("ConfireBtnClick", [](ForcedUpdating& d) { d.ConfireBtnClick(); })
        .Method("CancleBtnClick", [](ForcedUpdating& d) { d.CancleBtnClick(); });
    BindDialogWidgets<ForcedUpdating>(forced);

    ClassBuilder<WeiHuDialog>(L, "WeiHuDialog")
        .Base<MessageDialog>()
        .Base<Component>()
        .Field("text_cdTime", &WeiHuDialog::text_cdTime)
        .Field("isWeiHu", &WeiHuDialog::isWeiHu)
        .Field("totalSeconds", &WeiHuDialog::totalSeconds)
        .Field("appRunTime", &WeiHuDialog::appRunTime)
        .Method("Refresh", [](WeiHuDialog& d, lua_State* L) { d.Refresh(MaintainArg(L, 2)); });

    ClassBuilder<SysPrompt>(L, "SysPrompt")
        .Base<Component>()
        .Constant("timeout", SysPrompt::timeout)
        .StaticProperty("sysObj", [] { return SysPrompt::sysObj.Get(); })
        .Field("text", &SysPrompt::text)
        .Field("destroyCounter", &SysPrompt::destroyCounter)
        .Static("ShowSysPrompt", [](const OptText& text) { SysPrompt::ShowSysPrompt(Or(text)); })
        .Static("HideSysPrompt", &SysPrompt::HideSysPrompt);

    ClassBuilder<NetWorkError>(L, "NetWorkError")
        .Base<Component>()
        .StaticProperty("sysObj", [] { return NetWorkError::sysObj.Get(); })
        .Field("text", &NetWorkError::text)
        .Field("button", &NetWorkError::button)
        .Static("ShowNetWorkError",
                [](const OptText& text, Action action) { NetWorkError::ShowNetWorkError(Or(text), std::move(action)); })
        .Static("HideNetWorkError", &NetWorkError::HideNetWorkError);
}

}  // namespace

void RegisterUiFrameworkLua(lua_State* L) {
    RegisterRecords(L);
    RegisterManager(L);
    RegisterDialogs(L);
}

}  // namespace velora
