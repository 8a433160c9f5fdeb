// Shared by the net tests: collects what the code under test logs.
#pragma once

#include <string>
#include <vector>

#include "engine/Log.h"

namespace velora {

// Subscribes to the log for exactly its own lifetime and stores each entry delivered, so Lines and
// Levels return parallel lists in arrival order. The callback captures this, which is why copying
// is deleted and the destructor has to unsubscribe.
class LogCapture {
public:
    LogCapture() {
        Log::SetMainThread();
        id_ = Log::Subscribe([this](const LogEntry& e) { entries_.push_back(e); });
    }
    ~LogCapture() { Log::Unsubscribe(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const LogEntry& e : entries_) lines.push_back(e.message);
        return lines;
    }
    std::vector<LogLevel> Levels() const {
        std::vector<LogLevel> levels;
        for (const LogEntry& e : entries_) levels.push_back(e.level);
        return levels;
    }

private:
    int id_ = 0;
    std::vector<LogEntry> entries_;
};

}  // namespace velora
