/*
 * Turns download events from the bus into a single redrawn terminal line. Attach routes three
 * events to Begin, Progress and End, which keep the counters of one module at a time; Line formats
 * those counters and Draw decides whether to print them. Progress for another module id restarts
 * the counters. The bus callbacks capture this, so the destructor detaches them.
 */
#include "app/ConsoleProgress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "engine/Value.h"
#include "shell/GameEvent.h"
#include "shell/GameEventType.h"

namespace velora {

namespace {
constexpr const char* kModule = "velora.console";
constexpr int kBarWidth = 28;

// Gives 0 for a missing or non-numeric argument, so a short event never indexes past the list.
std::int64_t IntArg(const ValueList& args, std::size_t i) {
    return i < args.size() && args[i].IsNumber() ? args[i].AsInt() : 0;
}
}  // namespace

ConsoleProgress::ConsoleProgress(std::FILE* out, bool force)
    : out_(out), live_(force || (out != nullptr && ::isatty(::fileno(out)) == 1)) {}

ConsoleProgress::~ConsoleProgress() { Detach(); }

void ConsoleProgress::Attach() {
    if (attached_) return;
    attached_ = true;
    GameEvent::RegisterEvent(kModule, Res_BeginUpdate, [this](const ValueList& a) {
        Begin(static_cast<std::int32_t>(IntArg(a, 0)));
    });
    GameEvent::RegisterEvent(kModule, Res_UpdateProgress, [this](const ValueList& a) {
        Progress(static_cast<std::int32_t>(IntArg(a, 1)), IntArg(a, 2), IntArg(a, 3));
    });
    GameEvent::RegisterEvent(kModule, Res_EndUpdate, [this](const ValueList& a) {
        End(static_cast<std::int32_t>(IntArg(a, 0)));
    });
}

void ConsoleProgress::Detach() {
    if (!attached_) return;
    attached_ = false;
    GameEvent::RemoveEvent(kModule);
}

void ConsoleProgress::Begin(std::int32_t moduleId) {
    module_ = moduleId;
    received_ = total_ = startBytes_ = 0;
    start_ = std::chrono::steady_clock::now();
    drawn_ = false;
}

void ConsoleProgress::Progress(std::int32_t moduleId, std::int64_t received, std::int64_t total) {
    // received_ is still 0 at a module's first report, so that report sets the baseline. A
    // download resumed at 600 bytes gets startBytes_ 600, and a later 700 counts as 100 new bytes.
    if (moduleId != module_ || received_ == 0) {
        if (moduleId != module_) Begin(moduleId);
        startBytes_ = received;  // a resumed download: only new bytes count for the rate
    }
    received_ = received;
    total_ = total;
    Draw(false);
}

void ConsoleProgress::End(std::int32_t moduleId) {
    if (moduleId != module_) return;
    // Fills the bar even if the last progress report fell short; with an unknown total the count
    // stays as it was.
    if (total_ > 0) received_ = total_;
    Draw(true);
    if (live_ && drawn_) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    drawn_ = false;
}

std::string ConsoleProgress::Bytes(double bytes) {
    static const char* units[] = {"B", "KiB", "MiB", "GiB"};
    int u = 0;
    while (bytes >= 1024 && u < 3) {
        bytes /= 1024;
        ++u;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, u == 0 ? "%.0f %s" : "%.1f %s", bytes, units[u]);
    return buf;
}

std::string ConsoleProgress::Line(std::chrono::steady_clock::time_point now) const {
    const double fraction = total_ > 0 ? std::clamp(static_cast<double>(received_) / total_, 0.0, 1.0) : 0.0;
    // Half the total fills 14 of 28 cells. The clamp keeps filled within 0 to kBarWidth, so the
    // subtraction below cannot go negative.
    const int filled = static_cast<int>(std::lround(fraction * kBarWidth));
    std::string bar = "module " + std::to_string(module_) + " [";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Under a millisecond the rate stays 0, which avoids a meaningless huge figure and also leaves
    // out the ETA.
    const double rate = seconds > 0.001 ? (received_ - startBytes_) / seconds : 0.0;
    char tail[128];
    std::snprintf(tail, sizeof tail, "] %3.0f%%  %s / %s  %s/s", fraction * 100, Bytes(received_).c_str(),
                  Bytes(total_).c_str(), Bytes(rate).c_str());
    bar += tail;
    if (rate > 0 && received_ < total_) {
        const long eta = std::lround((total_ - received_) / rate);
        bar += "  ETA " + std::to_string(eta) + "s";
    }
    return bar;
}

void ConsoleProgress::Draw(bool force) {
    if (!live_) return;
    const auto now = std::chrono::steady_clock::now();
    // End forces its draw past this throttle, so the final state is shown.
    if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    drawn_ = true;
    std::fprintf(out_, "\r\033[K%s", Line(now).c_str());
    std::fflush(out_);
}

}  // namespace velora
