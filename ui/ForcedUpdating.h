// The forced-update dialog of the template "Prefab/ForcedUpdating": the message dialog's widgets and
// buttons over a MsgData_M, plus a customer-service button that has nothing to open yet.
#pragma once

#include "ui/MsgData_M.h"
#include "ui/SystemDialog.h"

namespace velora {

class ForcedUpdating : public SystemDialog {
public:
    MsgData_M data;
    Handle<Button> keFu;

    void InitDialog(const MsgData_M& d);

    void OKBtnClick();
    virtual void ConfireBtnClick();
    virtual void CancleBtnClick();

    void Deserialize(const Fields& fields) override;

private:
    int keFuListener_ = 0;
};

}  // namespace velora
