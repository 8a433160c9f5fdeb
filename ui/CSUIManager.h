// The host's view of the screen: the canvases and cameras the first scene provides (kept across scene
// changes), the named screens the scripts open and close on "Canvas", and the system dialogs opened on
// "CanvasSys" above them (message, forced update, maintenance). One instance, on the manager host.
//
// Screens are asked for by name (the template's asset path) and bundle; a name counts as open from
// the moment it is requested until CloseUI, even when its template could not be loaded or its object
// was destroyed elsewhere. Requests wait on a stack and are created by the opening task inside the
// call; of several waiting, the last one asked for is created first.
//
// A missing canvas or camera in the first scene stops the set-up with an error line; what was found
// until then stays usable, and the openers then place their copies at the scene root. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Value.h"

namespace velora {

class Camera;
class Transform;
class WeiHuDialog;
struct Maintain;

struct UIInfo {
    std::string UIname;
    std::string Abname;    // empty: the built-in resources
    ValueList UIparams;    // as given to OpenUI, kept with the entry
    ObjectHandle UIobj;    // none while only requested, or when the template was missing
};

class CSUIManager : public Component {
public:
    static inline Handle<CSUIManager> instance;
    static CSUIManager* Instance() { return instance.Get(); }

    Handle<Transform> UI_Root;     // "Canvas": the screens
    Handle<Transform> UI_RootUp;   // "CanvasSys": system dialogs, prompt, network-error popup
    Handle<Transform> UI_RootKVT;  // "CanvasKVTUI": kept alive for the scripts
    Handle<Camera> UI_Cam;         // the camera of "UICamera"
    std::vector<UIInfo> ls_AllOpenUI;    // in opening order
    std::vector<UIInfo> ls_StackOpenUI;  // requests not yet created; the top is the back
    Handle<WeiHuDialog> weihu;
    ObjectHandle weihuObj;

    void OpenUI(const std::string& uiname, const std::string& abname, ValueList uiObjParams = {});
    void CloseUI(const std::string& uiname);

    // A copy of the template (an object template or a live object) named like it, placed under parent
    // at its origin and activated. nullptr when there is no template. `layer` is not used.
    static SceneObject* AddChild(Transform* parent, Object* templateObject, int layer = 0);
    // A full-screen black backdrop of opacity alpha behind the object's content: its own image, or a
    // first child "mask". The backdrop takes the clicks meant for what lies below it.
    static void SetUIToMessageMask(SceneObject* go, float alpha, std::function<void()> action);

    void OpenConfirCancleDialog(const std::string& msg, std::function<void()> action,
                                std::function<void()> canleAction, const std::string& title,
                                const std::string& confire, const std::string& cancle);
    void OpenOKDialog(const std::string& msg, std::function<void()> action, const std::string& title,
                      const std::string& confire, const std::string& cancle);
    void OpenUpdataDialog(const std::string& msg, std::function<void()> action, std::function<void()> canleAction,
                          const std::string& title, const std::string& confire, const std::string& cancle,
                          int msgType);
    void OpenWeiHuDialog(const std::string& msg, std::function<void()> action, std::function<void()> canleAction,
                         const std::string& title, const std::string& confire, const std::string& cancle);
    // Shows or updates the maintenance dialog for the record (none counts as no maintenance). A
    // maintenance message that does not take the three arguments throws, as Util::StringFormat does.
    void RefreshWeiHu(const std::shared_ptr<Maintain>& maintain, std::function<void()> action);
    void CloseWeiHu();

    // Puts a system object (prompt, popup) on "CanvasSys" at its origin; logged when there is none.
    static void AttachToSystemCanvas(SceneObject* go);

protected:
    void Awake() override;

private:
    Task Itor_OpenUI();
    template <class Dialog, class Record>
    Dialog* OpenDialog(const char* templatePath, const Record& record);
};

// Registers the component types of the UI framework and attaches CSUIManager in its slot of
// GameManager::Init (stored in GameManager::_uiMar). The application calls it once at start-up.
void RegisterUiFramework();

}  // namespace velora
