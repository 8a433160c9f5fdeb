// The system prompt that goes away by itself and the network-error popup with its accumulated actions.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Scene.h"
#include "engine/ui/Button.h"
#include "ui/NetWorkError.h"
#include "ui/SysPrompt.h"
#include "ui/ui_fixture.h"

namespace velora {
namespace {

using test::UiTest;

class SystemPromptTest : public UiTest {
protected:
    // Children already marked destroyed are skipped, so an object that is on its way out but still
    // listed does not count as showing.
    int Count(const std::string& name) const {
        int n = 0;
        for (SceneObject* c : SysCanvas()->Children())
            if (!c->IsDestroyed() && c->Name() == name) ++n;
        return n;
    }
    // Adding 0.5 before the cast rounds to the nearest whole number of frames: 4.9 s gives 147
    // frames even if the product lands just under 147.
    void Seconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) Frame(1.0 / 30);
    }
};

TEST_F(SystemPromptTest, ThePromptStaysAboutFiveSecondsAfterTheLastShow) {
    SysPrompt::ShowSysPrompt("Saved");
    EXPECT_EQ(Count("SysPrompt"), 1);
    // The shows fall at 0, 3 and 6 s. Counted from the third one, the prompt must still be there
    // after 4.9 s and be gone by 5.1 s.
    Seconds(3);
    SysPrompt::ShowSysPrompt("Saved again");
    Seconds(3);
    SysPrompt::ShowSysPrompt("Saved a third time");
    EXPECT_EQ(Count("SysPrompt"), 1);
    EXPECT_EQ(TextOf(SysPrompt::sysObj.Get(), "Bg/Text"), "Saved a third time");
    Seconds(4.9);
    EXPECT_EQ(Count("SysPrompt"), 1);
    Seconds(0.2);
    EXPECT_EQ(Count("SysPrompt"), 0);
    EXPECT_FALSE(SysPrompt::sysObj);

    SysPrompt::ShowSysPrompt("Bye");
    Frame();
    SysPrompt::HideSysPrompt();
    EXPECT_EQ(Count("SysPrompt"), 0);
    SysPrompt::HideSysPrompt();  // nothing showing: nothing to do
}

TEST_F(SystemPromptTest, OnePressRunsEveryActionOfThePopupInOrderBeforeItGoes) {
    std::vector<std::string> ran;
    // Each action notes whether sysObj is still set while it runs, which proves that the popup is
    // taken down after the actions and not before.
    NetWorkError::ShowNetWorkError("Network error", [&] {
        ran.push_back(std::string("first") + (NetWorkError::sysObj ? " (up)" : " (gone)"));
    });
    Frame();  // the popup records itself as the one showing
    NetWorkError::ShowNetWorkError("Still no network", [&] {
        ran.push_back(std::string("second") + (NetWorkError::sysObj ? " (up)" : " (gone)"));
    });
    // A null action still replaces the message but adds nothing to run, so the click below runs
    // just the two earlier actions.
    NetWorkError::ShowNetWorkError("Still nothing", nullptr);
    ASSERT_EQ(Count("networkerror"), 1);
    EXPECT_EQ(TextOf(NetWorkError::sysObj.Get(), "Panel/Msg"), "Still nothing");

    EXPECT_TRUE(NetWorkError::sysObj->Find("Panel/Button")->GetComponent<Button>()->Click());
    EXPECT_EQ(ran, (std::vector<std::string>{"first (up)", "second (up)"}));
    EXPECT_EQ(Count("networkerror"), 0);
    EXPECT_FALSE(NetWorkError::sysObj);

    NetWorkError::ShowNetWorkError("again", nullptr);
    Frame();
    NetWorkError::HideNetWorkError();
    EXPECT_EQ(Count("networkerror"), 0);
}

TEST_F(SystemPromptTest, AMissingTemplateShowsNothing) {
    // Two different failures: one prefab file is gone, the other exists but lacks the component.
    // Neither may leave anything on the canvas, nor the second a stray object in the scene.
    std::filesystem::remove(dir / "app/builtin/Prefab/SysPrompt.prefab");
    test::WriteFile(dir / "app/builtin/prefab/networkerror.prefab", R"({"name": "networkerror"})");
    SysPrompt::ShowSysPrompt("x");
    NetWorkError::ShowNetWorkError("y", nullptr);
    Frame();
    EXPECT_TRUE(ChildNames(SysCanvas()).empty());
    EXPECT_EQ(Scene::FindObject("networkerror", true), nullptr);
    EXPECT_TRUE(Logged("has no NetWorkError"));
}

}  // namespace
}  // namespace velora
