/*
 * Keeps a maintenance notice up to date while its period runs. Refresh checks the record against
 * the UTC clock, stores the seconds left together with the current running time, and Update then
 * redraws the countdown and message each frame from those two numbers. Outside the period, or when
 * the countdown runs out, Finish stops the updates, closes the dialog through the manager and
 * raises Weihu_finish.
 */
#include "ui/WeiHuDialog.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Value.h"
#include "engine/ui/Text.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"
#include "shell/Multiple.h"
#include "ui/CSUIManager.h"
#include "util/DateTime.h"
#include "util/Util.h"

namespace velora {

namespace {

std::int64_t RunningSeconds() { return static_cast<std::int64_t>(Time::RealtimeSinceStartup()); }

// A record's time in microseconds, held a day inside the calendar's range (so that it still converts to
// local time in any zone) and a wild server value can neither overflow nor fail the refresh.
std::int64_t Micros(std::int64_t unixMillis) {
    constexpr std::int64_t kDayMillis = DateTime::kMicrosPerDay / 1000;
    // Clamping happens in milliseconds, before the multiplication, since multiplying first could
    // overflow.
    return std::clamp(unixMillis, DateTime::kMinMicros / 1000 + kDayMillis, DateTime::kMaxMicros / 1000 - kDayMillis) *
           1000;
}

}  // namespace

void WeiHuDialog::Deserialize(const Fields& fields) {
    MessageDialog::Deserialize(fields);
    text_cdTime = fields.GetComponentRef<Text>("text_cdTime");
}

std::string WeiHuDialog::FormatLocalTime(std::int64_t unixMillis) {
    const DateTime local = ToLocalTime(DateTime{Micros(unixMillis), DateTimeKind::Utc}, *TimeSource::Zone());
    // Hours 0 and 12 both print as 12, and 13 prints as 01.
    const int hour12 = local.Hour() % 12 == 0 ? 12 : local.Hour() % 12;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", local.Year(), local.Month(), local.Day(), hour12,
                       local.Minute(), local.Second());
}

std::shared_ptr<Maintain> WeiHuDialog::CurrentRecord() const {
    return GameConfig::maintain ? GameConfig::maintain : lastGiven_;
}

void WeiHuDialog::Refresh(const std::shared_ptr<Maintain>& maintain) {
    lastGiven_ = maintain;
    formatErrorLogged_ = false;
    const std::shared_ptr<Maintain> current = CurrentRecord();
    const std::int64_t nowMicros = TimeSource::NowUtcMicros();
    // The open flag is read from the record passed in, but the times come from CurrentRecord,
    // which prefers GameConfig::maintain. Both ends are exclusive.
    const bool running = maintain && maintain->maintainOpen == 1 && current &&
                         Micros(current->maintainStartTime) < nowMicros && nowMicros < Micros(current->maintainEndTime);
    if (!running) {
        Finish();
        return;
    }
    // Whole seconds, rounded down: 90.9 seconds left are stored as 90.
    totalSeconds = (Micros(current->maintainEndTime) - nowMicros) / DateTime::kMicrosPerSecond;
    appRunTime = RunningSeconds();
    isWeiHu = true;
    RefreshCountdown();
}

void WeiHuDialog::RefreshCountdown() {
    // With 90 seconds left at running time 100, a running time of 130 leaves 60.
    const std::int64_t remaining = totalSeconds + appRunTime - RunningSeconds();
    const std::string countdown = Util::GetCDTimeSeconds(remaining);
    // A countdown text containing "-1" is taken as the end of the period.
    if (countdown.find("-1") != std::string::npos) {
        Finish();
        return;
    }
    // Set before the message is formatted, so a bad format cannot hold up the countdown.
    if (text_cdTime) text_cdTime->SetText("Maintenance countdown: <color=green>" + countdown + "</color>");

    const std::shared_ptr<Maintain> current = CurrentRecord();
    if (!current) return;
    const std::string format =
        current->maintainMsg.empty() ? Multiple::GetTextByKey("weihu_defult") : current->maintainMsg;
    // The third argument is a constant 0, so a format may refer to three values.
    const std::vector<Value> args{Value(FormatLocalTime(current->maintainStartTime)),
                                  Value(FormatLocalTime(current->maintainEndTime)), Value(std::int64_t{0})};
    const std::string message = Util::StringFormat(format, args);  // throws on a bad format
    if (text_msg) text_msg->SetText(message);
}

void WeiHuDialog::Update() {
    if (!isWeiHu) return;
    try {
        RefreshCountdown();
    } catch (const std::exception& e) {
        // Once per refresh, not once per frame: the countdown line goes on, the message stays as it was.
        if (!formatErrorLogged_) Log::Error(std::string("WeiHuDialog: the maintenance message cannot be formatted: ") + e.what());
        formatErrorLogged_ = true;
    }
}

void WeiHuDialog::Finish() {
    // Cleared first so Update does nothing more, and no member is used after CloseWeiHu, which may
    // take this dialog away.
    isWeiHu = false;
    if (CSUIManager* manager = CSUIManager::Instance()) manager->CloseWeiHu();
    GameEvent::SendEvent(Weihu_finish, ValueList{});
}

void WeiHuDialog::ConfireBtnClick() { Run(data.action, "confirm"); }

void WeiHuDialog::CancleBtnClick() { Run(data.cancleAction, "cancel"); }

}  // namespace velora
