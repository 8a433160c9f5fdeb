#include "ui/MessageDialog.h"

namespace velora {

void MessageDialog::InitDialog(const MsgData& d) {
    data = d;
    // The handlers dispatch at click time, so a maintenance dialog's own versions answer.
    Fill(
        data, [this] { OKBtnClick(); }, [this] { ConfireBtnClick(); }, [this] { CancleBtnClick(); });
}

void MessageDialog::OKBtnClick() { RunAndClose(data.action); }

void MessageDialog::ConfireBtnClick() { RunAndClose(data.action); }

void MessageDialog::CancleBtnClick() { RunAndClose(data.cancleAction); }

}  // namespace velora
