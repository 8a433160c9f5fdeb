#include "lua/GameLog.h"

#include "shell/GameEvent.h"
#include "shell/GameEventType.h"

namespace velora {

GameLog::~GameLog() { Unsubscribe(); }

void GameLog::Start() {
    if (subscription_ != 0) return;
    subscription_ = Log::Subscribe([this](const LogEntry& entry) { Capture(entry); });
}

void GameLog::Capture(const LogEntry& entry) {
    if (entry.level != LogLevel::Error && entry.level != LogLevel::Exception) return;
    errorLog.push_back(GameLogData{entry.message, entry.stackTrace, entry.level});
    GameEvent::SendEvent(G_GameLog);
}

void GameLog::Unsubscribe() {
    // The component's memory goes with its object; a subscription left behind would point into it.
    if (subscription_ == 0) return;
    Log::Unsubscribe(subscription_);
    subscription_ = 0;
}

}  // namespace velora
