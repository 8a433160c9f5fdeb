// The maintenance dialog of the template "Prefab/WeihuDialog": a message dialog that stays open while
// a maintenance period runs, with a live countdown to its end. Confirm and cancel run their actions
// and leave the dialog up; it goes through CSUIManager::CloseWeiHu when the period is over (raising
// Weihu_finish), on a refresh outside the period, or when the scripts close it.
//
// Two clocks meet here: the period's start and end are wall-clock times (milliseconds since 1970 UTC,
// read against TimeSource), while the countdown runs on the application's real running time, so a
// change of the device clock during the countdown does not move its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/MessageDialog.h"

namespace velora {

struct Maintain;

class WeiHuDialog : public MessageDialog {
public:
    Handle<Text> text_cdTime;
    bool isWeiHu = false;
    std::int64_t totalSeconds = 0;  // from the last refresh to the end of the period
    std::int64_t appRunTime = 0;    // real running time in whole seconds at the last refresh

    // Re-evaluates the period. A message format that does not take the three arguments throws
    // std::invalid_argument or std::out_of_range (the countdown keeps running).
    void Refresh(const std::shared_ptr<Maintain>& maintain);

    void ConfireBtnClick() override;
    void CancleBtnClick() override;

    void Deserialize(const Fields& fields) override;

    // "yyyy-MM-dd hh:mm:ss" in local time, 12-hour hours without a marker.
    static std::string FormatLocalTime(std::int64_t unixMillis);

protected:
    void Update() override;

private:
    // The record the times and the message come from: GameConfig.maintain, else the last one given.
    std::shared_ptr<Maintain> CurrentRecord() const;
    void RefreshCountdown();
    void Finish();

    std::shared_ptr<Maintain> lastGiven_;
    bool formatErrorLogged_ = false;
};

}  // namespace velora
