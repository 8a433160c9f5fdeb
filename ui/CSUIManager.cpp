/*
 * Finds the first scene's canvases and camera, keeps them across scene changes, and hangs copies
 * of templates on them. A screen request goes onto a stack, the opening coroutine drains that
 * stack, and each result moves to the open list, whose names block a second opening until CloseUI.
 * System dialogs take another path: texts and callbacks are packed into a record, the template is
 * loaded and copied, and the dialog component on the copy is filled from the record. Awake has to
 * run before the openers, because it publishes the instance and fills the canvas handles they
 * read.
 */
#include "ui/CSUIManager.h"

#include <exception>

#include "assets/ResouseManager.h"
#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Config.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/TemplateAsset.h"
#include "engine/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "shell/ConfigKeys.h"
#include "shell/GameConfig.h"
#include "shell/GameManager.h"
#include "shell/Multiple.h"
#include "ui/ForcedUpdating.h"
#include "ui/MessageDialog.h"
#include "ui/MsgData_M.h"
#include "ui/NetWorkError.h"
#include "ui/SysPrompt.h"
#include "ui/WeiHuDialog.h"
#include "util/GameHelpUtil.h"
#include "util/Util.h"

namespace velora {

namespace {

// The first scene's objects are looked up while that scene is still waking (the manager host wakes
// inside the boot component's Awake), when the roots after the boot object are placed but not yet
// active; so inactive objects count.
SceneObject* FindSceneObject(const char* name) { return Scene::FindObject(name, true); }

// The values are relative to the parent, so callers set the parent first and then reset.
void ResetLocalPlacement(SceneObject& go) {
    Transform& t = go.GetTransform();
    t.SetLocalPosition({0, 0, 0});
    t.SetLocalRotation(Quat{});
    t.SetLocalScale({1, 1, 1});
}

// Shared by the openers with two buttons. MsgType 2 goes with the confirm and cancel keys, while
// OpenOKDialog uses 1 and OkKey; OpenUpdataDialog replaces the 2 with its caller's value.
MsgData ConfirmCancelRecord(const std::string& msg, std::function<void()> action, std::function<void()> canleAction,
                            const std::string& title, const std::string& confire, const std::string& cancle) {
    MsgData d;
    d.titleKey = title;
    d.msgKey = msg;
    d.ConfireKey = confire;
    d.CancleKey = cancle;
    d.action = std::move(action);
    d.cancleAction = std::move(canleAction);
    d.MsgType = 2;
    return d;
}

}  // namespace

void CSUIManager::Awake() {
    // Published before the lookups, so Instance() works even when a missing object ends the set-up
    // early.
    instance = this;
    ls_AllOpenUI.clear();
    ls_StackOpenUI.clear();

    // The event system is optional here: its absence is not reported and does not stop the set-up.
    if (SceneObject* eventSystem = FindSceneObject("EventSystem")) eventSystem->MarkPersistent();

    const auto missing = [](const char* name) {
        Log::Error(std::string("CSUIManager: the first scene has no \"") + name +
                   "\"; the UI manager's set-up stops here");
    };
    struct Slot {
        // A reference to the member handle, so assigning through the const Slot in the loop below
        // still fills UI_Root and the others.
        Handle<Transform>& slot;
        const char* name;
    };
    for (const Slot& s : {Slot{UI_Root, "Canvas"}, Slot{UI_RootUp, "CanvasSys"}, Slot{UI_RootKVT, "CanvasKVTUI"}}) {
        // A handle that is already set is kept, and its object is neither searched for nor marked
        // persistent here.
        if (s.slot) continue;
        SceneObject* found = FindSceneObject(s.name);
        // Order matters on failure: without "CanvasSys", UI_Root is already filled, but UI_RootUp,
        // UI_RootKVT and UI_Cam stay as they were.
        if (!found) return missing(s.name);
        s.slot = &found->GetTransform();
        found->MarkPersistent();
    }
    if (!UI_Cam) {
        SceneObject* found = FindSceneObject("UICamera");
        if (!found) return missing("UICamera");
        UI_Cam = found->GetComponent<Camera>();
        if (!UI_Cam) {
            Log::Error("CSUIManager: \"UICamera\" has no Camera; the UI manager's set-up stops here");
            return;
        }
        found->MarkPersistent();
    }
    // No handle is kept for these two; they only have to survive scene changes.
    for (const char* name : {"SSCamera", "CanvasSS"}) {
        SceneObject* found = FindSceneObject(name);
        if (!found) return missing(name);
        found->MarkPersistent();
    }
}

// --- screens ----------------------------------------------------------------------------------------

void CSUIManager::OpenUI(const std::string& uiname, const std::string& abname, ValueList uiObjParams) {
    if (uiname.empty()) return;
    // Only the name is compared. Asking for an open name with another bundle or other parameters
    // changes nothing, and the new parameters are dropped.
    for (const UIInfo& open : ls_AllOpenUI)
        if (open.UIname == uiname) return;
    ls_StackOpenUI.push_back(UIInfo{uiname, abname, std::move(uiObjParams), {}});
    // The task does its work before its first suspension, so the screen is in ls_AllOpenUI when
    // this call returns.
    StartTask(Itor_OpenUI());
}

Task CSUIManager::Itor_OpenUI() {
    while (!ls_StackOpenUI.empty()) {
        // The entry is moved out and popped before anything is created, so a request pushed while
        // the screen is being built cannot invalidate it. With A and then B waiting, B is created
        // first.
        UIInfo request = std::move(ls_StackOpenUI.back());
        ls_StackOpenUI.pop_back();
        Object* templateObject = ResouseManager::LoadPrefab(request.UIname, request.Abname);
        if (!templateObject)
            Log::Warning("CSUIManager.OpenUI: the template \"" + request.UIname + "\" (bundle \"" + request.Abname +
                         "\") cannot be loaded; the screen counts as open without an object");
        // A null template makes AddChild return null, and the entry below is still recorded with
        // an empty object, which keeps the name taken until CloseUI.
        SceneObject* created = AddChild(UI_Root.Get(), templateObject, 0);
        ls_AllOpenUI.push_back(UIInfo{request.UIname, request.Abname, std::move(request.UIparams), created});
    }
    // The stack is already empty here, and nothing is left to do after the wait.
    co_await NextFrame();
}

void CSUIManager::CloseUI(const std::string& uiname) {
    for (auto it = ls_AllOpenUI.begin(); it != ls_AllOpenUI.end(); ++it) {
        if (it->UIname != uiname) continue;
        // The handle is empty when the screen never got an object or lost it elsewhere; the entry
        // is erased all the same, so the name can be opened again.
        if (SceneObject* obj = it->UIobj.Get()) Object::Destroy(obj);
        ls_AllOpenUI.erase(it);
        // Leaving at once matters, because erase has invalidated the iterator. OpenUI keeps names
        // unique, so there is no second match to look for.
        return;
    }
}

SceneObject* CSUIManager::AddChild(Transform* parent, Object* templateObject, int /*layer*/) {
    if (!templateObject) return nullptr;
    SceneObject* parentObject = parent ? parent->OwnerPtr() : nullptr;
    SceneObject* copy = nullptr;
    std::string name;
    // Two kinds of template are accepted, a loaded asset or a live object; any other type is
    // logged and gives nullptr.
    if (auto* asset = dynamic_cast<TemplateAsset*>(templateObject)) {
        copy = asset->Instantiate(parentObject);
        name = asset->Name();
    } else if (auto* original = dynamic_cast<SceneObject*>(templateObject)) {
        copy = Instantiate(*original, parentObject);
        name = original->Name();
    } else {
        Log::Error("CSUIManager.AddChild: a " + templateObject->TypeName() + " is not an object template");
        return nullptr;
    }
    if (!copy) return nullptr;
    // The name comes from the template rather than from the copy, so whatever name the copying
    // gave is overwritten.
    copy->SetName(GameHelpUtil::RemoveCloneStr(name));
    // Without a parent the copy stays at the scene root and keeps the placement it was copied
    // with.
    if (parentObject) {
        copy->SetParent(parentObject, false);
        ResetLocalPlacement(*copy);
    }
    // Activation comes last, so a copy of an inactive template is named, parented and placed
    // before it becomes active.
    copy->SetActive(true);
    return copy;
}

void CSUIManager::SetUIToMessageMask(SceneObject* go, float alpha, std::function<void()> action) {
    if (!go) return;
    // An image already on the object becomes the backdrop itself: its size and colour are
    // overwritten below.
    Image* image = go->GetComponent<Image>();
    if (!image) {
        SceneObject* mask = SceneObject::Create("mask", go);
        mask->EnsureLayoutRect();
        image = mask->AddComponent<Image>();
        mask->SetAsFirstSibling();  // drawn behind the dialog's content
    }
    SceneObject& backdrop = image->Owner();
    // A fixed size in layout units, whatever the size of the parent.
    backdrop.EnsureLayoutRect().SetSize({1080, 1920});
    image->color = Color{0, 0, 0, alpha};
    // The button makes the backdrop a click target, so clicks stop here instead of reaching what is below.
    auto* button = backdrop.AddComponent<Button>();
    // Without an action the button is still added, so the backdrop takes clicks and does nothing
    // with them.
    if (button && action) button->AddListener(std::move(action));
}

// --- system dialogs ---------------------------------------------------------------------------------

template <class Dialog, class Record>
Dialog* CSUIManager::OpenDialog(const char* templatePath, const Record& record) {
    // Loads, copies, finds the dialog component, then fills it. When a step fails the result is
    // nullptr, and the record's callbacks are not run.
    Object* templateObject = ResouseManager::LoadFromRes(templatePath);
    if (!templateObject) {
        Log::Error(std::string("CSUIManager: the dialog template \"") + templatePath + "\" cannot be loaded; no dialog shown");
        return nullptr;
    }
    // The published instance's canvas is preferred; this object's own is used only when there is
    // no instance.
    CSUIManager* owner = Instance() ? Instance() : this;
    SceneObject* copy = AddChild(owner->UI_RootUp.Get(), templateObject, 0);
    if (!copy) return nullptr;
    auto* dialog = copy->GetComponent<Dialog>();
    if (!dialog) {
        Log::Error(std::string("CSUIManager: the dialog template \"") + templatePath + "\" has no " +
                   DemangledTypeName(typeid(Dialog)) + "; no dialog shown");
        // The copy is already active on the canvas, so it must be removed or an unfilled dialog
        // would stay on screen.
        Object::DestroyImmediate(copy);
        return nullptr;
    }
    dialog->InitDialog(record);
    return dialog;
}

void CSUIManager::OpenConfirCancleDialog(const std::string& msg, std::function<void()> action,
                                         std::function<void()> canleAction, const std::string& title,
                                         const std::string& confire, const std::string& cancle) {
    OpenDialog<MessageDialog>(
        "Prefab/MessageDialog",
        ConfirmCancelRecord(msg, std::move(action), std::move(canleAction), title, confire, cancle));
}

void CSUIManager::OpenOKDialog(const std::string& msg, std::function<void()> action, const std::string& title,
                               const std::string& confire, const std::string& cancle) {
    // The single button takes its text from `confire` through OkKey, and no cancel action is set
    // although a cancel text is stored.
    MsgData d;
    d.titleKey = title;
    d.msgKey = msg;
    d.OkKey = confire;
    d.CancleKey = cancle;
    d.action = std::move(action);
    d.MsgType = 1;
    OpenDialog<MessageDialog>("Prefab/MessageDialog", d);
}

void CSUIManager::OpenUpdataDialog(const std::string& msg, std::function<void()> action,
                                   std::function<void()> canleAction, const std::string& title,
                                   const std::string& confire, const std::string& cancle, int msgType) {
    MsgData_M d;
    // Assigns only the MsgData part; what MsgData_M adds keeps its defaults. MsgType is 2 after
    // this line, so the caller's type has to be set afterwards.
    static_cast<MsgData&>(d) = ConfirmCancelRecord(msg, std::move(action), std::move(canleAction), title, confire, cancle);
    d.MsgType = msgType;
    OpenDialog<ForcedUpdating>("Prefab/ForcedUpdating", d);
}

void CSUIManager::OpenWeiHuDialog(const std::string& msg, std::function<void()> action,
                                  std::function<void()> canleAction, const std::string& title,
                                  const std::string& confire, const std::string& cancle) {
    const MsgData d = ConfirmCancelRecord(msg, std::move(action), std::move(canleAction), title, confire, cancle);
    // The handles change only when a dialog really opened. RefreshWeiHu reads `weihu` to update
    // it, and CloseWeiHu reads `weihuObj` to remove it.
    if (WeiHuDialog* dialog = OpenDialog<WeiHuDialog>("Prefab/WeihuDialog", d)) {
        weihuObj = &dialog->Owner();
        weihu = dialog;
    }
}

void CSUIManager::RefreshWeiHu(const std::shared_ptr<Maintain>& maintain, std::function<void()> action) {
    // A dialog that is already showing is updated in place, and the `action` passed with this call
    // is not used.
    if (WeiHuDialog* showing = weihu.Get()) {
        showing->Refresh(maintain);
        return;
    }
    // A null record becomes a default one, so the text below can be built without further null
    // checks.
    const Maintain record = maintain ? *maintain : Maintain{};
    std::string msg;
    if (record.maintainMsg.empty()) {
        msg = Multiple::GetTextByKey("weihu_defult");
    } else {
        const std::vector<Value> args{Value(record.maintainStartTime), Value(record.maintainEndTime), Value("")};
        msg = Util::StringFormat(record.maintainMsg, args);
    }
    // Passed as the cancel action. The address is read when the button is clicked, not when the
    // dialog opens; with none configured, only the log line is written.
    const auto openSocialPage = [] {
        const std::string url = Config::Get(ConfigKey::SocialUrl);
        if (!url.empty()) Application::OpenURL(url);
        Log::Info("open facebook");
    };
    OpenWeiHuDialog(msg, std::move(action), openSocialPage, "weihu_title", "weihu_confire", "weihu_cancle");
    // Read back through the handle because the opener returns nothing; it is empty when the dialog
    // could not be created.
    if (WeiHuDialog* opened = weihu.Get()) opened->Refresh(maintain);
}

void CSUIManager::CloseWeiHu() {
    SceneObject* obj = weihuObj.Get();
    if (!obj) return;
    // Both handles are cleared before the object goes, so code running during its destruction
    // finds no maintenance dialog. A second call returns above.
    weihu.Reset();
    weihuObj.Reset();
    Object::DestroyImmediate(obj);
}

void CSUIManager::AttachToSystemCanvas(SceneObject* go) {
    CSUIManager* manager = Instance();
    // `go` itself must not be null. Without a canvas it keeps its present parent, but its local
    // placement is still reset below.
    Transform* canvas = manager ? manager->UI_RootUp.Get() : nullptr;
    if (!canvas) {
        Log::Warning("CSUIManager: no system canvas \"CanvasSys\" to show \"" + go->Name() + "\" on");
    } else {
        go->SetParent(canvas->OwnerPtr(), false);
    }
    ResetLocalPlacement(*go);
}

// --- registration -----------------------------------------------------------------------------------

void RegisterUiFramework() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<CSUIManager>("CSUIManager");
    registry.Register<MessageDialog>("MessageDialog");
    registry.Register<ForcedUpdating>("ForcedUpdating");
    registry.Register<WeiHuDialog>("WeiHuDialog");
    registry.Register<SysPrompt>("SysPrompt");
    registry.Register<NetWorkError>("NetWorkError");
    // Only stores the function; the component is attached when GameManager runs it for this slot.
    GameManager::RegisterManager(ManagerSlot::UIManager, [](GameManager& gm, SceneObject& host) {
        // A second Init attaches nothing: the field keeps the component that is there.
        CSUIManager* added = gm.AddOnecComponent<CSUIManager>();
        gm._uiMar = added != nullptr ? added : host.GetComponent<CSUIManager>();
    });
}

}  // namespace velora
