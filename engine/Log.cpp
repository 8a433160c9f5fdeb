// The log stream. Write is called from every thread and very often, so the state that decides whether
// anything happens at all is one atomic mask; sinks are serialised by one mutex and subscribers are
// called with no lock held (they log, subscribe and unsubscribe freely).
#include "engine/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora {

namespace {

enum : unsigned { kConsole = 1, kFile = 2, kSubscribers = 4 };

struct Slot {
    int id;
    Log::Subscriber fn;
    std::atomic<bool> live{true};
};
using SlotList = std::vector<std::shared_ptr<Slot>>;

struct State {
    std::atomic<unsigned> active{0};
    std::atomic<std::thread::id> mainThread{};

    std::mutex subscriberMutex;
    std::shared_ptr<const SlotList> subscribers = std::make_shared<SlotList>();
    int nextId = 1;

    std::mutex sinkMutex;
    bool json = false;
    bool colour = false;
    bool errorsOnly = false;
    int fd = -1;
    std::string path;
    std::size_t maxBytes = 0;
    std::size_t size = 0;
};

// Never destroyed: threads and static destructors may still log while the process exits.
State& S() {
    static State* state = new State;
    return *state;
}

thread_local int tDelivering = 0;

void SetBit(State& s, unsigned bit, bool on) {
    if (on)
        s.active.fetch_or(bit, std::memory_order_release);
    else
        s.active.fetch_and(~bit, std::memory_order_release);
}

const char* LevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Error: return "error";
        case LogLevel::Assert: return "assert";
        case LogLevel::Warning: return "warning";
        case LogLevel::Log: return "log";
        case LogLevel::Exception: return "exception";
    }
    return "log";
}

bool IsErrorLevel(LogLevel level) {
    return level == LogLevel::Error || level == LogLevel::Assert || level == LogLevel::Exception;
}

// Length of the valid UTF-8 sequence at s[i], 0 when the bytes there are not one.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
    unsigned char c = b(i);
    if (c >= 0xC2 && c <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(i + 1) || !cont(i + 2)) return 0;
        if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
        if (c == 0xF0 && b(i + 1) < 0x90) return 0;
        if (c == 0xF4 && b(i + 1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// Non-ASCII text is copied as is; bytes that are not UTF-8 (a script may log binary data) become
// U+FFFD so that every line stays parseable JSON.
void AppendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            std::size_t n = Utf8Length(s, i);
            if (n == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(s.data() + i, n);
                i += n;
            }
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

void AppendPlain(std::string& out, std::string_view message, std::string_view stackTrace) {
    out.append(message);
    if (!stackTrace.empty()) {
        out += '\n';
        out.append(stackTrace);
        if (stackTrace.back() == '\n') out.pop_back();
    }
    out += '\n';
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

int OpenForAppend(const std::string& path, bool truncate) {
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    return ::open(path.c_str(), flags, 0644);
}

void WriteConsole(State& s, LogLevel level, std::string_view message, std::string_view stackTrace) {
    if (s.errorsOnly && !IsErrorLevel(level)) return;
    std::string line;
    line.reserve(message.size() + stackTrace.size() + 48);
    if (s.json) {
        line += "{\"level\":\"";
        line += LevelName(level);
        line += "\",\"message\":";
        AppendJsonString(line, message);
        if (!stackTrace.empty()) {
            line += ",\"stackTrace\":";
            AppendJsonString(line, stackTrace);
        }
        line += "}\n";
    } else if (s.colour && level != LogLevel::Log) {
        line += level == LogLevel::Warning ? "\x1b[33m" : "\x1b[31m";
        AppendPlain(line, message, stackTrace);
        line.insert(line.size() - 1, "\x1b[0m");
    } else {
        AppendPlain(line, message, stackTrace);
    }
    // Flushed per entry: a crash must not swallow the lines that explain it.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void WriteFile(State& s, std::string_view message, std::string_view stackTrace) {
    std::string line;
    line.reserve(message.size() + stackTrace.size() + 2);
    AppendPlain(line, message, stackTrace);
    if (s.maxBytes > 0 && s.size > 0 && s.size + line.size() > s.maxBytes) {
        ::close(s.fd);
        std::string rotated = s.path + ".1";
        ::rename(s.path.c_str(), rotated.c_str());
        // Truncating also covers a failed rename: the file stays bounded either way.
        s.fd = OpenForAppend(s.path, true);
        s.size = 0;
        if (s.fd < 0) {
            SetBit(s, kFile, false);
            return;
        }
    }
    if (WriteAll(s.fd, line)) s.size += line.size();
}

void Deliver(State& s, LogLevel level, std::string_view message, std::string_view stackTrace) {
    std::shared_ptr<const SlotList> list;
    {
        std::lock_guard lock(s.subscriberMutex);
        list = s.subscribers;
    }
    if (list->empty()) return;
    const LogEntry entry{level, std::string(message), std::string(stackTrace)};
    ++tDelivering;
    for (const auto& slot : *list) {
        if (!slot->live.load(std::memory_order_acquire)) continue;
        try {
            slot->fn(entry);
        } catch (...) {
            // One failing subscriber must not cost the others their entry.
        }
    }
    --tDelivering;
}

}  // namespace

void Log::Write(LogLevel level, std::string_view message, std::string_view stackTrace) {
    State& s = S();
    const unsigned active = s.active.load(std::memory_order_acquire);
    if (active == 0) return;
    if (active & (kConsole | kFile)) {
        std::lock_guard lock(s.sinkMutex);
        const unsigned now = s.active.load(std::memory_order_relaxed);
        if (now & kConsole) WriteConsole(s, level, message, stackTrace);
        if ((now & kFile) && s.fd >= 0) WriteFile(s, message, stackTrace);
    }
    if ((active & kSubscribers) && tDelivering == 0 && IsMainThread()) Deliver(s, level, message, stackTrace);
}

int Log::Subscribe(Subscriber subscriber) {
    State& s = S();
    std::lock_guard lock(s.subscriberMutex);
    auto slot = std::make_shared<Slot>();
    slot->id = s.nextId++;
    slot->fn = std::move(subscriber);
    auto list = std::make_shared<SlotList>(*s.subscribers);
    list->push_back(slot);
    s.subscribers = std::move(list);
    SetBit(s, kSubscribers, true);
    return slot->id;
}

void Log::Exception(std::exception_ptr error, std::string_view where) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Exception(e.what(), where);
    } catch (...) {
        Exception("unknown exception", where);
    }
}

void Log::Unsubscribe(int id) {
    State& s = S();
    std::lock_guard lock(s.subscriberMutex);
    auto list = std::make_shared<SlotList>();
    for (const auto& slot : *s.subscribers) {
        if (slot->id == id)
            slot->live.store(false, std::memory_order_release);
        else
            list->push_back(slot);
    }
    SetBit(s, kSubscribers, !list->empty());
    s.subscribers = std::move(list);
}

void Log::SetMainThread() { S().mainThread.store(std::this_thread::get_id()); }

bool Log::IsMainThread() { return S().mainThread.load() == std::this_thread::get_id(); }

void Log::SetConsole(bool enabled, bool json) {
    State& s = S();
    std::lock_guard lock(s.sinkMutex);
    s.json = json;
    const char* noColour = std::getenv("NO_COLOR");
    s.colour = !json && ::isatty(STDOUT_FILENO) == 1 && !(noColour && *noColour);
    SetBit(s, kConsole, enabled);
}

void Log::SetConsoleErrorsOnly(bool errorsOnly) {
    State& s = S();
    std::lock_guard lock(s.sinkMutex);
    s.errorsOnly = errorsOnly;
}

bool Log::OpenFile(const std::string& path, std::size_t maxBytes) {
    State& s = S();
    std::string problem;
    {
        std::lock_guard lock(s.sinkMutex);
        if (s.fd >= 0) ::close(s.fd);
        s.fd = -1;
        SetBit(s, kFile, false);

        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        int fd = OpenForAppend(path, false);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            s.fd = fd;
            s.path = path;
            s.maxBytes = maxBytes;
            s.size = static_cast<std::size_t>(st.st_size);
            SetBit(s, kFile, true);
            return true;
        }
        problem = std::strerror(errno);
        if (fd >= 0) ::close(fd);
    }
    Error("Cannot open the log file " + path + ": " + problem);
    return false;
}

void Log::CloseFile() {
    State& s = S();
    std::lock_guard lock(s.sinkMutex);
    SetBit(s, kFile, false);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

void Log::Flush() {
    State& s = S();
    std::lock_guard lock(s.sinkMutex);
    std::fflush(stdout);
}

}  // namespace velora
