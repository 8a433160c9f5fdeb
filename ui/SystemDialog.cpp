/*
 * Carries a message record into the widgets a dialog template binds and runs the actions behind
 * its buttons. Deserialize binds the widgets, Fill picks the one-button or two-button layout and
 * passes the handlers to Wire, and Run executes an action with its exceptions logged. RunAndClose
 * then destroys the object, which it follows through a handle because the action may already have
 * removed it.
 */
#include "ui/SystemDialog.h"

#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "shell/Multiple.h"
#include "ui/CSUIManager.h"

namespace velora {

namespace {

void SetShown(const Handle<Button>& button, bool shown) {
    if (button) button->Owner().SetActive(shown);
}

void SetLabel(const Handle<Text>& text, const std::string& value) {
    if (text) text->SetText(value);
}

}  // namespace

std::string SystemDialog::LabelOf(const std::string& key, const std::string& fallbackKey) {
    std::string text = key.empty() ? std::string() : Multiple::GetTextByKey(key);
    return text.empty() ? Multiple::GetTextByKey(fallbackKey) : text;
}

void SystemDialog::Deserialize(const Fields& fields) {
    text_title = fields.GetComponentRef<Text>("text_title");
    text_msg = fields.GetComponentRef<Text>("text_msg");
    text_ok = fields.GetComponentRef<Text>("text_ok");
    text_confire = fields.GetComponentRef<Text>("text_confire");
    text_cancle = fields.GetComponentRef<Text>("text_cancle");
    btn_ok = fields.GetComponentRef<Button>("btn_ok");
    btn_confire = fields.GetComponentRef<Button>("btn_confire");
    btn_cancle = fields.GetComponentRef<Button>("btn_cancle");
}

void SystemDialog::Start() { CSUIManager::SetUIToMessageMask(&Owner(), 0.5f, nullptr); }

void SystemDialog::Wire(const Handle<Button>& button, std::function<void()> handler, int& listenerId) {
    // listenerId is the caller's slot for this button: 0 means nothing was added yet, afterwards
    // it holds the id that the next fill removes.
    if (!button) return;
    // A second fill replaces the dialog's own handler instead of stacking another one.
    if (listenerId != 0) button->RemoveListener(listenerId);
    listenerId = button->AddListener(std::move(handler));
}

void SystemDialog::Fill(const MsgData& d, std::function<void()> onOk, std::function<void()> onConfire,
                        std::function<void()> onCancle) {
    // MsgType 1 shows btn_ok alone; any other value, 0 included, shows the confirm and cancel
    // pair. Hidden buttons keep the handler of an earlier fill.
    if (d.MsgType == 1) {
        SetShown(btn_cancle, false);
        SetShown(btn_confire, false);
        SetShown(btn_ok, true);
        Wire(btn_ok, std::move(onOk), okListener_);
        SetLabel(text_ok, LabelOf(d.OkKey, "confirm"));
    } else {
        SetShown(btn_ok, false);
        SetShown(btn_confire, true);
        SetShown(btn_cancle, true);
        Wire(btn_confire, std::move(onConfire), confireListener_);
        Wire(btn_cancle, std::move(onCancle), cancleListener_);
        SetLabel(text_confire, LabelOf(d.ConfireKey, "confirm"));
        SetLabel(text_cancle, LabelOf(d.CancleKey, "Cancel"));
    }
    // msgKey is shown as it stands, without the lookup that the title and button labels go
    // through.
    SetLabel(text_msg, d.msgKey);
    SetLabel(text_title, LabelOf(d.titleKey, "notice"));
}

void SystemDialog::Run(const std::function<void()>& action, const char* what) {
    if (!action) return;
    // Copies: the action may fill the dialog again (replacing the record that holds it) or destroy it,
    // and outside a frame a destroyed dialog's memory goes at once.
    const std::function<void()> run = action;
    const std::string path = Owner().Path();
    try {
        run();
    } catch (const std::exception& e) {
        Log::Exception(e.what(), std::string("in the ") + what + " action of the dialog \"" + path + "\"");
    }
}

void SystemDialog::RunAndClose(const std::function<void()>& action) {
    const ObjectHandle owner = &Owner();
    // The action goes first: it may read the dialog, or open the next one.
    Run(action, "button");
    // An action that destroyed the dialog leaves the handle empty. Nothing here touches a member
    // once Run has returned.
    if (SceneObject* o = owner.Get()) Object::DestroyImmediate(o);
}

}  // namespace velora
