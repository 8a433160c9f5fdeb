// The process-wide log stream. Any thread may write; main-loop subscribers only see entries written on
// the main loop thread (the thread that called Log::SetMainThread). Sinks: console (coloured on a
// terminal) and a size-rotated file. Messages are written exactly as given.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velora {

enum class LogLevel : int { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

struct LogEntry {
    LogLevel level;
    std::string message;
    std::string stackTrace;
};

class Log {
public:
    using Subscriber = std::function<void(const LogEntry&)>;

    static void Write(LogLevel level, std::string_view message, std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogLevel::Log, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(std::string_view message, std::string_view stackTrace = {}) {
        Write(LogLevel::Exception, message, stackTrace);
    }

    // Main-loop subscribers; a subscriber that throws is dropped from that one delivery, not removed.
    static int Subscribe(Subscriber subscriber);
    static void Unsubscribe(int id);

    static void SetMainThread();  // the calling thread becomes the main loop thread
    static bool IsMainThread();

    // Sinks. Console output is off until enabled (tests stay quiet); the file rotates to "<path>.1"
    // when it grows past maxBytes.
    static void SetConsole(bool enabled, bool json = false);
    static bool OpenFile(const std::string& path, std::size_t maxBytes = 4u << 20);
    static void CloseFile();
    static void Flush();
};

}  // namespace velora
