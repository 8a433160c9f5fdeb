// Collects the main-loop log lines written while it lives.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/Log.h"

namespace velora {

// Lines logged before construction are not seen.
class LogCapture {
public:
    LogCapture() {
        Log::SetMainThread();
        id_ = Log::Subscribe([this](const LogEntry& e) { lines.push_back(e.message); });
    }
    ~LogCapture() { Log::Unsubscribe(id_); }
    // The subscription holds this object's address and a copy would unsubscribe the same id, so
    // copying is barred.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Empties the buffer, so each call returns only the lines since the last one.
    std::vector<std::string> Take() { return std::exchange(lines, {}); }

    std::vector<std::string> lines;

private:
    int id_ = 0;
};

}  // namespace velora
