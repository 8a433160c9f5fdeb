// The download progress the executable shows while the host runs: one live bar on a terminal
// (bytes, rate, estimated time left), redrawn at most ten times a second and ended with a newline
// when the module is complete; nothing on a pipe or a file (the log lines say enough there). Fed from
// the event bus (module start, progress, end), so it sees exactly what the scripts see.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velora {

class ConsoleProgress {
public:
    // `out` is where the bar goes; live only when it is a terminal (or when forced, for tests).
    explicit ConsoleProgress(std::FILE* out = stderr, bool force = false);
    ~ConsoleProgress();
    ConsoleProgress(const ConsoleProgress&) = delete;
    ConsoleProgress& operator=(const ConsoleProgress&) = delete;

    // Subscribes to the bus (module "velora.console"); Detach removes the subscriptions.
    void Attach();
    void Detach();

    void Begin(std::int32_t moduleId);
    void Progress(std::int32_t moduleId, std::int64_t received, std::int64_t total);
    void End(std::int32_t moduleId);

    bool Live() const { return live_; }
    std::int64_t BytesSeen() const { return received_; }
    // "12.3 MiB", "512 B"...
    static std::string Bytes(double bytes);
    // The bar line as drawn (without the carriage return), for tests.
    std::string Line(std::chrono::steady_clock::time_point now) const;

private:
    void Draw(bool force);

    std::FILE* out_;
    bool live_;
    bool attached_ = false;
    bool drawn_ = false;
    std::int32_t module_ = 0;
    std::int64_t received_ = 0, total_ = 0, startBytes_ = 0;
    std::chrono::steady_clock::time_point start_, lastDraw_;
};

}  // namespace velora
