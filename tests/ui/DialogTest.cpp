// The system dialogs opened by the UI manager: how a record fills them, what their buttons run, the
// backdrop they give themselves, and what happens when their template is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Scene.h"
#include "ui/WeiHuDialog.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "ui/ForcedUpdating.h"
#include "ui/MessageDialog.h"
#include "ui/ui_fixture.h"

namespace velora {
namespace {

using test::UiTest;

class DialogTest : public UiTest {
protected:
    // Searches the direct children of the system canvas. Destroyed children are passed over, so a
    // closed dialog counts as gone as soon as it is marked, without a frame in between.
    SceneObject* Dialog(const std::string& name) const {
        SceneObject* canvas = SysCanvas();
        for (SceneObject* c : canvas->Children())
            if (!c->IsDestroyed() && c->Name() == name) return c;
        return nullptr;
    }
    // False means that the path was not found or that the click was not taken. The dialog must not
    // be null, and an object found at the path must carry a Button.
    static bool Press(SceneObject* dialog, const std::string& button) {
        SceneObject* o = dialog->Find(button);
        return o && o->GetComponent<Button>()->Click();
    }
};

// One dialog to open and what it must show. A null expected label means the button must be hidden,
// not that its text is empty.
struct FillCase {
    const char* name;
    int msgType;
    const char* title;
    const char* confire;  // also the OK key of an OK dialog
    const char* cancle;
    const char* expectTitle;
    const char* expectOk;
    const char* expectConfire;
    const char* expectCancle;
};

TEST_F(DialogTest, TheRecordFillsTitleMessageAndTheButtonsOfItsType) {
    // Titles and button labels are keys: "weihu_title" gives "Notification". An empty key and a
    // key without text both fall back to the defaults "Infomation", "Confirm" and "Cancel", as the
    // first, third and fourth rows show.
    const FillCase cases[] = {
        {"ok, empty keys", 1, "", "", "", "Infomation", "Confirm", nullptr, nullptr},
        {"ok, keys", 1, "weihu_title", "continue", "quit", "Notification", "Continue", nullptr, nullptr},
        {"ok, keys without text", 1, "no_such_key", "no_such_key", "", "Infomation", "Confirm", nullptr, nullptr},
        {"confirm/cancel, empty keys", 2, "", "", "", "Infomation", nullptr, "Confirm", "Cancel"},
        {"confirm/cancel, keys", 2, "UpdateNotice", "try", "quit", "Update Notice", nullptr, "Try again", "Quit"},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The opener is chosen by type, and each opener sets MsgType itself; the record is
        // compared with the row further down.
        if (c.msgType == 1)
            manager->OpenOKDialog("weihu_defult", nullptr, c.title, c.confire, c.cancle);
        else
            manager->OpenConfirCancleDialog("weihu_defult", nullptr, nullptr, c.title, c.confire, c.cancle);
        SceneObject* d = Dialog("MessageDialog");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(TextOf(d, "Panel/Msg"), "weihu_defult");  // the message is never looked up
        EXPECT_EQ(TextOf(d, "Panel/TitleBar/Title"), c.expectTitle);
        // Which buttons show depends on the type alone: BtnOk for type 1, BtnConfire and BtnCancle
        // for type 2.
        EXPECT_EQ(Shown(d, "Panel/BtnOk"), c.expectOk != nullptr);
        EXPECT_EQ(Shown(d, "Panel/BtnConfire"), c.expectConfire != nullptr);
        EXPECT_EQ(Shown(d, "Panel/BtnCancle"), c.expectCancle != nullptr);
        // The label is compared just when one is expected, because a string cannot be compared
        // with a null pointer.
        if (c.expectOk) {
            EXPECT_EQ(TextOf(d, "Panel/BtnOk/Text"), c.expectOk);
        }
        if (c.expectConfire) {
            EXPECT_EQ(TextOf(d, "Panel/BtnConfire/Text"), c.expectConfire);
        }
        if (c.expectCancle) {
            EXPECT_EQ(TextOf(d, "Panel/BtnCancle/Text"), c.expectCancle);
        }
        const MsgData& data = d->GetComponent<MessageDialog>()->data;
        EXPECT_EQ(data.MsgType, c.msgType);
        EXPECT_EQ(data.titleKey, c.title);
        // The same opener argument lands in OkKey for an OK dialog and in ConfireKey for a
        // confirm/cancel dialog.
        EXPECT_EQ(c.msgType == 1 ? data.OkKey : data.ConfireKey, c.confire);
        // The cancel key is kept even when its button is hidden: the second row stores "quit" in
        // an OK dialog.
        EXPECT_EQ(data.CancleKey, c.cancle);
        // Destroyed at once, since the next row looks its dialog up by the same name.
        Object::DestroyImmediate(d);
    }
}

TEST_F(DialogTest, TheDialogDimsTheScreenFromItsFirstFrame) {
    manager->OpenOKDialog("Saved", nullptr, "", "", "");
    SceneObject* d = Dialog("MessageDialog");
    ASSERT_NE(d, nullptr);
    // The opener leaves the dialog without a mask; the dialog adds one itself when its first frame
    // runs.
    EXPECT_EQ(d->Find("mask"), nullptr);
    Frame();
    ASSERT_FALSE(ChildNames(d).empty());
    // The mask goes in front of the template's own children, which is why it can be fetched as
    // child 0 below.
    EXPECT_EQ(ChildNames(d).front(), "mask");
    EXPECT_EQ(d->GetChild(0)->GetComponent<Image>()->color, (Color{0, 0, 0, 0.5f}));
    // The backdrop has no action of its own: a click on it leaves the dialog up.
    EXPECT_TRUE(d->GetChild(0)->GetComponent<Button>()->Click());
    EXPECT_NE(Dialog("MessageDialog"), nullptr);
}

TEST_F(DialogTest, ButtonsRunTheirActionWhileTheDialogIsUpThenCloseIt) {
    std::vector<std::string> ran;
    // The action looks for the dialog while it runs, so the recorded suffix proves the order:
    // "(up)" means that it ran before the dialog closed.
    const auto opener = [&](const char* tag) {
        // The tag is captured by value because it is a parameter of the outer lambda and no longer
        // exists when the button is pressed.
        return [&, tag] { ran.push_back(std::string(tag) + (Dialog("MessageDialog") ? " (up)" : " (gone)")); };
    };
    struct Case {
        int msgType;
        const char* button;
        const char* expect;
    };
    for (const Case& c : {Case{1, "Panel/BtnOk", "ok (up)"}, Case{2, "Panel/BtnConfire", "confirm (up)"},
                          Case{2, "Panel/BtnCancle", "cancel (up)"}}) {
        // Emptied for each row, so the comparison below also catches an action that ran twice or
        // the action of the other button.
        ran.clear();
        if (c.msgType == 1)
            manager->OpenOKDialog("m", opener("ok"), "", "", "");
        else
            manager->OpenConfirCancleDialog("m", opener("confirm"), opener("cancel"), "", "", "");
        Frame();
        EXPECT_TRUE(Press(Dialog("MessageDialog"), c.button)) << c.button;
        EXPECT_EQ(ran, std::vector<std::string>{c.expect});
        // The dialog counts as closed directly after the click, with no frame run.
        EXPECT_EQ(Dialog("MessageDialog"), nullptr) << c.button;
    }

    // No action at all, and an action that fails: both still close the dialog.
    manager->OpenConfirCancleDialog("m", [] { throw std::runtime_error("boom"); }, nullptr, "", "", "");
    // No frame has run since the opener returned, so the buttons must be wired by then and not in
    // the first frame.
    EXPECT_TRUE(Press(Dialog("MessageDialog"), "Panel/BtnConfire"));
    EXPECT_EQ(Dialog("MessageDialog"), nullptr);
    // The exception is caught on the way out of the button and its text is logged; the close still
    // follows.
    EXPECT_TRUE(Logged("boom"));
    manager->OpenConfirCancleDialog("m", nullptr, nullptr, "", "", "");
    EXPECT_TRUE(Press(Dialog("MessageDialog"), "Panel/BtnCancle"));
    EXPECT_EQ(Dialog("MessageDialog"), nullptr);
}

TEST_F(DialogTest, TheForcedUpdateDialogKeepsItsTypeAndCancelRunsThenCloses) {
    int cancels = 0, confirms = 0;
    // The confirm action comes before the cancel action in the argument list. The final 3 is
    // stored as MsgType, which this opener takes from its caller, unlike the two above.
    manager->OpenUpdataDialog("Please update", [&] { ++confirms; }, [&] { ++cancels; }, "UpdateNotice", "", "",
                              3);
    SceneObject* d = Dialog("ForcedUpdating");
    ASSERT_NE(d, nullptr);
    ForcedUpdating* dialog = d->GetComponent<ForcedUpdating>();
    EXPECT_EQ(dialog->data.MsgType, 3);
    EXPECT_EQ(TextOf(d, "Panel/TitleBar/Title"), "Update Notice");
    // The empty cancel key falls back to the default label here too.
    EXPECT_EQ(TextOf(d, "Panel/BtnCancle/Text"), "Cancel");
    EXPECT_FALSE(Shown(d, "Panel/BtnOk"));
    // The customer-service button has a handler that does nothing yet.
    ASSERT_TRUE(dialog->keFu);
    EXPECT_TRUE(dialog->keFu->Click());
    // Both counters can only go up, so a sum of 0 means that neither action ran.
    EXPECT_EQ(cancels + confirms, 0);
    EXPECT_NE(Dialog("ForcedUpdating"), nullptr);

    EXPECT_TRUE(Press(d, "Panel/BtnCancle"));
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(Dialog("ForcedUpdating"), nullptr);
}

TEST_F(DialogTest, ADialogTemplateThatCannotBeUsedShowsNothing) {
    // Three different failures follow: a file that is gone, a template that parses but lacks its
    // dialog component, and a file that is not valid JSON.
    std::filesystem::remove(dir / "app/builtin/Prefab/MessageDialog.prefab");
    test::WriteFile(dir / "app/builtin/Prefab/ForcedUpdating.prefab", R"({"name": "ForcedUpdating"})");
    test::WriteFile(dir / "app/builtin/Prefab/WeihuDialog.prefab", "{not json");
    manager->OpenOKDialog("m", nullptr, "", "", "");
    manager->OpenUpdataDialog("m", nullptr, nullptr, "", "", "", 2);
    manager->OpenWeiHuDialog("m", nullptr, nullptr, "", "", "");
    Frame();
    // The ForcedUpdating template does load, so this also shows that no half-made copy is left
    // under the canvas.
    EXPECT_TRUE(ChildNames(SysCanvas()).empty()) << ::testing::PrintToString(ChildNames(SysCanvas()));
    // A failed open leaves this handle empty, so users of it must test it first.
    EXPECT_FALSE(manager->weihu);
    // A missing file and a broken one are logged in the same words, while a missing component has
    // a message of its own.
    EXPECT_TRUE(Logged("\"Prefab/MessageDialog\" cannot be loaded"));
    EXPECT_TRUE(Logged("\"Prefab/ForcedUpdating\" has no ForcedUpdating"));
    EXPECT_TRUE(Logged("\"Prefab/WeihuDialog\" cannot be loaded"));
}

}  // namespace
}  // namespace velora
