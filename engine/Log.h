// The process-wide log stream. Any thread may write; main-loop subscribers only see entries written on
// the main loop thread (the thread that called Log::SetMainThread). Sinks: console (coloured on a
// terminal) and a size-rotated file. Messages are written exactly as given.
#pragma once

#include <cstddef>
#include <exception>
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

    // Cheap when no sink is enabled and nobody subscribed: one atomic load.
    static void Write(LogLevel level, std::string_view message, std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogLevel::Log, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }
    static void Exception(std::string_view message, std::string_view stackTrace = {}) {
        Write(LogLevel::Exception, message, stackTrace);
    }
    // A caught exception: its what() ("unknown exception" for one that is not a std::exception),
    // with `where` as the trace.
    static void Exception(std::exception_ptr error, std::string_view where);

    // Main-loop subscribers, called synchronously inside Write on the main thread, in subscription
    // order. A subscriber that throws is dropped from that one delivery, not removed. Subscribing or
    // unsubscribing (itself or another) during a delivery is allowed: the delivery goes on over the
    // list it started with, skipping those removed meanwhile. An entry written by a subscriber while
    // it is being called goes to the sinks but not back to the subscribers, so a subscriber that logs
    // cannot feed itself.
    static int Subscribe(Subscriber subscriber);
    static void Unsubscribe(int id);

    // The calling thread becomes the main loop thread. Until it is called no thread counts as the main
    // thread, so subscribers receive nothing.
    static void SetMainThread();
    static bool IsMainThread();

    // Sinks. Console output (stdout) is off until enabled (tests stay quiet): the message as given,
    // coloured by level on a terminal (unless NO_COLOR is set), plain otherwise; json mode writes one
    // object per line: {"level":"error","message":"...","stackTrace":"..."}. The file appends
    // plain lines and rotates to "<path>.1" before a write would take it past maxBytes (0: never).
    static void SetConsole(bool enabled, bool json = false);
    static void SetConsoleErrorsOnly(bool errorsOnly);  // console keeps Error, Assert and Exception
    static bool OpenFile(const std::string& path, std::size_t maxBytes = 4u << 20);
    static void CloseFile();
    static void Flush();
};

}  // namespace velora
