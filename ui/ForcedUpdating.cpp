/*
 * Fills the forced-update dialog from its record and hands the matching callback to RunAndClose on
 * a click; OK and confirm share one action.
 */
#include "ui/ForcedUpdating.h"

#include "engine/ui/Button.h"

namespace velora {

void ForcedUpdating::Deserialize(const Fields& fields) {
    SystemDialog::Deserialize(fields);
    keFu = fields.GetComponentRef<Button>("keFu");
}

void ForcedUpdating::InitDialog(const MsgData_M& d) {
    data = d;
    Fill(
        data, [this] { OKBtnClick(); }, [this] { ConfireBtnClick(); }, [this] { CancleBtnClick(); });
    // Zero means no listener yet, so a repeated InitDialog does not add another.
    if (keFu && keFuListener_ == 0) keFuListener_ = keFu->AddListener([] {});
}

void ForcedUpdating::OKBtnClick() { RunAndClose(data.action); }

void ForcedUpdating::ConfireBtnClick() { RunAndClose(data.action); }

void ForcedUpdating::CancleBtnClick() { RunAndClose(data.cancleAction); }

}  // namespace velora
