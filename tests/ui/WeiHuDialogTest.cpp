// The maintenance dialog: opening from a maintenance record, the live countdown on the application's
// running time, closing at the end of the period with one Weihu_finish, and its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/WeiHuDialog.h"
#include "ui/ui_fixture.h"

namespace velora {
namespace {

using test::kNowMillis;
using test::UiTest;

class WeiHuDialogTest : public UiTest {
protected:
    // A period that began a minute ago and ends `secondsLeft` from now, as the scripts set it.
    std::shared_ptr<Maintain> Period(std::int64_t secondsLeft, std::string msg = {}) {
        auto m = std::make_shared<Maintain>();
        m->maintainOpen = 1;
        m->maintainStartTime = kNowMillis - 60'000;
        m->maintainEndTime = kNowMillis + secondsLeft * 1000;
        m->maintainMsg = std::move(msg);
        GameConfig::maintain = m;
        return m;
    }
    int DialogCount() const {
        int n = 0;
        for (SceneObject* c : SysCanvas()->Children())
            if (!c->IsDestroyed() && c->GetComponent<WeiHuDialog>()) ++n;
        return n;
    }
    std::string Countdown() const { return TextOf(manager->weihuObj.Get(), "Panel/CdTime"); }
    std::string Message() const { return TextOf(manager->weihuObj.Get(), "Panel/Msg"); }
    // Real running time passes in frames of a quarter second, a step binary fractions hold exactly (the
    // wall clock stands still: only running time counts).
    void Seconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 4 + 0.5); ++i) Frame(0.25);
    }
};

TEST_F(WeiHuDialogTest, APeriodEndingIn90sCountsDownAndClosesWithOneFinishEvent) {
    int refreshes = 0;
    manager->RefreshWeiHu(Period(90), [&] { ++refreshes; });
    ASSERT_TRUE(manager->weihu);
    WeiHuDialog* dialog = manager->weihu.Get();
    EXPECT_TRUE(dialog->isWeiHu);
    EXPECT_EQ(dialog->totalSeconds, 90);
    EXPECT_EQ(Countdown(), "Maintenance countdown: <color=green>1m30s</color>");
    EXPECT_EQ(StripRichText(Countdown()), "Maintenance countdown: 1m30s");  // the colour tag is markup
    EXPECT_EQ(TextOf(manager->weihuObj.Get(), "Panel/TitleBar/Title"), "Notification");
    EXPECT_EQ(TextOf(manager->weihuObj.Get(), "Panel/BtnConfire/Text"), "Refresh");
    EXPECT_EQ(TextOf(manager->weihuObj.Get(), "Panel/BtnCancle/Text"), "FaceBook");
    EXPECT_EQ(Message(), Multiple::GetTextByKey("weihu_defult"));

    Seconds(45);
    EXPECT_EQ(Countdown(), "Maintenance countdown: <color=green>45s</color>");
    // A refresh while it is showing updates the one dialog.
    wallMillis += 45'000;
    manager->RefreshWeiHu(GameConfig::maintain, nullptr);
    EXPECT_EQ(DialogCount(), 1);
    EXPECT_EQ(manager->weihu.Get(), dialog);
    EXPECT_EQ(dialog->totalSeconds, 45);

    Seconds(44);
    EXPECT_EQ(Countdown(), "Maintenance countdown: <color=green>1s</color>");
    EXPECT_EQ(weihuFinished, 0);
    Seconds(1);
    EXPECT_EQ(weihuFinished, 1);
    EXPECT_EQ(finishArgs, 0u);
    EXPECT_FALSE(manager->weihu);
    EXPECT_FALSE(manager->weihuObj);
    EXPECT_EQ(DialogCount(), 0);
    Seconds(2);
    EXPECT_EQ(weihuFinished, 1);
    EXPECT_EQ(refreshes, 0);
}

TEST_F(WeiHuDialogTest, ARefreshOutsideAPeriodClosesTheDialogAndRaisesFinish) {
    manager->RefreshWeiHu(Period(600), nullptr);
    ASSERT_EQ(DialogCount(), 1);
    auto closed = std::make_shared<Maintain>(*GameConfig::maintain);
    closed->maintainOpen = 0;
    manager->RefreshWeiHu(closed, nullptr);
    EXPECT_EQ(DialogCount(), 0);
    EXPECT_EQ(weihuFinished, 1);

    // A record whose period is over: the dialog opens and closes again at once.
    Period(600);
    GameConfig::maintain->maintainEndTime = kNowMillis - 1000;
    manager->RefreshWeiHu(GameConfig::maintain, nullptr);
    EXPECT_EQ(DialogCount(), 0);
    EXPECT_EQ(weihuFinished, 2);

    // No record at all counts as no maintenance, never as a crash.
    GameConfig::maintain.reset();
    manager->RefreshWeiHu(nullptr, nullptr);
    EXPECT_EQ(DialogCount(), 0);
    EXPECT_EQ(weihuFinished, 3);
}

TEST_F(WeiHuDialogTest, TheMessageFormatGetsTheTimesOfThePeriod) {
    // 04:04:00 and 13:15:00 at UTC+8: the dialog writes 12-hour hours without a marker.
    auto m = Period(600, "From {0} to {1}.{2}");
    m->maintainStartTime = kNowMillis - (9 * 3600 + 60) * 1000LL;
    ASSERT_EQ(WeiHuDialog::FormatLocalTime(m->maintainStartTime), "2026-03-01 04:04:00");
    ASSERT_EQ(WeiHuDialog::FormatLocalTime(m->maintainEndTime), "2026-03-01 01:15:00");
    manager->RefreshWeiHu(m, nullptr);
    EXPECT_EQ(Message(), "From 2026-03-01 04:04:00 to 2026-03-01 01:15:00.0");
    EXPECT_EQ(Countdown(), "Maintenance countdown: <color=green>10m</color>");

    // A format the three arguments do not fit: one error line, the countdown goes on.
    GameConfig::maintain->maintainMsg = "Back at {3}";
    Seconds(3);
    EXPECT_EQ(Countdown(), "Maintenance countdown: <color=green>9m57s</color>");
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                            [](const std::string& e) { return e.find("cannot be formatted") != std::string::npos; }),
              1);
    manager->CloseWeiHu();

    // Opening, the format is tried with the raw times; one that does not fit fails the call, and nothing opens.
    m->maintainMsg = "{5}";
    EXPECT_THROW(manager->RefreshWeiHu(m, nullptr), std::out_of_range);
    EXPECT_TRUE(ChildNames(SysCanvas()).empty());
}

TEST_F(WeiHuDialogTest, AWildEndTimeCountsDownWithoutOverflow) {
    auto m = Period(0);
    m->maintainEndTime = std::numeric_limits<std::int64_t>::max();
    manager->RefreshWeiHu(m, nullptr);
    ASSERT_TRUE(manager->weihu);
    EXPECT_TRUE(manager->weihu->isWeiHu);
    EXPECT_GT(manager->weihu->totalSeconds, 0);
    Seconds(1);
    EXPECT_TRUE(manager->weihu);
}

TEST_F(WeiHuDialogTest, ConfirmRefreshesAndCancelOpensTheSocialPageWhileTheDialogStays) {
    Config::SetOverride("socialUrl", "https://social.example/page");
    std::vector<std::string> opened;
    Application::SetOpenURLHandler([&](const std::string& url) { opened.push_back(url); });
    std::vector<std::string> infos;
    const int id = Log::Subscribe([&](const LogEntry& e) {
        if (e.level == LogLevel::Log) infos.push_back(e.message);
    });
    int refreshes = 0;
    manager->RefreshWeiHu(Period(600), [&] { ++refreshes; });
    SceneObject* d = manager->weihuObj.Get();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Find("Panel/BtnConfire")->GetComponent<Button>()->Click());
    EXPECT_TRUE(d->Find("Panel/BtnCancle")->GetComponent<Button>()->Click());
    Log::Unsubscribe(id);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(opened, std::vector<std::string>{"https://social.example/page"});
    EXPECT_NE(std::find(infos.begin(), infos.end(), "open facebook"), infos.end());
    EXPECT_EQ(manager->weihuObj.Get(), d);

    manager->CloseWeiHu();
    EXPECT_FALSE(manager->weihuObj);
    EXPECT_EQ(weihuFinished, 0);  // closing by hand is not the end of the period
}

}  // namespace
}  // namespace velora
