// The message dialog of the template "Prefab/MessageDialog": one OK button, or confirm and cancel.
// OK and confirm run the record's action, cancel its cancel action; then the dialog is gone.
#pragma once

#include "ui/MsgData.h"
#include "ui/SystemDialog.h"

namespace velora {

class MessageDialog : public SystemDialog {
public:
    MsgData data;

    void InitDialog(const MsgData& d);

    void OKBtnClick();
    virtual void ConfireBtnClick();
    virtual void CancleBtnClick();
};

}  // namespace velora
