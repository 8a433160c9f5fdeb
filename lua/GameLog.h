// The log forwarder: keeps every error and exception the main loop logs, for the scripts to show or
// upload, and tells them through the event bus (G_GameLog, once per entry, no arguments).
//
// Loops: G_GameLog handlers run inside the log stream's delivery, and the stream never hands an entry
// written during a delivery back to its subscribers. So a handler that logs an error (or fails and
// has its failure logged) reaches the console and the log file but is not captured again, and cannot
// make the forwarder feed itself.
#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"

namespace velora {

struct GameLogData {
    std::string condition;   // the message
    std::string stacktrace;
    LogLevel type = LogLevel::Error;
};

class GameLog : public Component {
public:
    GameLog() = default;
    ~GameLog() override;

    // In the order logged; grows until the scripts clear it.
    std::vector<GameLogData> errorLog;

    void ClearLog() { errorLog.clear(); }
    // Whether the component has subscribed to the log stream (from its Start on).
    bool IsSubscribed() const { return subscription_ != 0; }

protected:
    // Subscribes on the first frame; the subscription lasts as long as the component.
    void Start() override;
    void OnDestroy() override { Unsubscribe(); }

private:
    void Capture(const LogEntry& entry);
    void Unsubscribe();
    int subscription_ = 0;
};

}  // namespace velora
