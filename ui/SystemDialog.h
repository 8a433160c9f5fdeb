// What the message and forced-update dialogs share: the widgets their templates bind (title, message,
// three button labels, three buttons), the fill from a record, and closing after an action.
//
// The template names the widgets as references ("text_title": {"ref": "Panel/Title"}); a widget the
// template does not bind is simply left alone. The dimming backdrop is added when the dialog first
// runs, one frame after it was made, so a template copied and filled in one call gets it too.
#pragma once

#include <functional>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "ui/MsgData.h"

namespace velora {

class Button;
class Text;

class SystemDialog : public Component {
public:
    Handle<Text> text_title;
    Handle<Text> text_msg;
    Handle<Text> text_ok;
    Handle<Text> text_confire;
    Handle<Text> text_cancle;
    Handle<Button> btn_ok;
    Handle<Button> btn_confire;
    Handle<Button> btn_cancle;

    // The localized text of key, or of fallbackKey when key is empty or has no text.
    static std::string LabelOf(const std::string& key, const std::string& fallbackKey);

    void Deserialize(const Fields& fields) override;

protected:
    void Start() override;

    // Shows the buttons of d.MsgType wired to the handlers given, labels them, sets message and title.
    void Fill(const MsgData& d, std::function<void()> onOk, std::function<void()> onConfire,
              std::function<void()> onCancle);
    // Runs the action (a failing one is logged) and destroys the dialog's object at once.
    void RunAndClose(const std::function<void()>& action);
    // Runs the action; a failing one is logged, the dialog stays.
    void Run(const std::function<void()>& action, const char* what);

private:
    void Wire(const Handle<Button>& button, std::function<void()> handler, int& listenerId);
    int okListener_ = 0;
    int confireListener_ = 0;
    int cancleListener_ = 0;
};

}  // namespace velora
