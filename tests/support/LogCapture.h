// Collects the main-loop log entries written while it lives (the test thread is the main loop).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace velora::test {

class LogCapture {
public:
    LogCapture() {
        Log::SetMainThread();
        id_ = Log::Subscribe([this](const LogEntry& e) { entries.push_back(e); });
    }
    ~LogCapture() { Log::Unsubscribe(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages so far, oldest first.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const LogEntry& e : entries) lines.push_back(e.message);
        return lines;
    }
    std::vector<LogLevel> Levels() const {
        std::vector<LogLevel> levels;
        for (const LogEntry& e : entries) levels.push_back(e.level);
        return levels;
    }
    // The messages so far; the capture starts empty again.
    std::vector<std::string> Take() {
        std::vector<std::string> lines = Lines();
        entries.clear();
        return lines;
    }

    std::vector<LogEntry> entries;

private:
    int id_ = 0;
};

}  // namespace velora::test
