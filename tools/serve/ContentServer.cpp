// What the content server answers: a request target resolved inside the served folder, a file streamed
// as a whole or as one byte range, exactly the bytes asked for (no compression).
#include "tools/serve/ContentServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/LogText.h"
#include "tools/serve/HttpServer.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
};

// What a Range header asks of a file of `size` bytes.
struct RangeAnswer {
    enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
    ByteRange range;
};

std::optional<std::uint64_t> Number(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// A header naming several ranges, another unit or a range that is not valid syntax ("bytes=9-3") is
// ignored, as HTTP says: the whole file is sent. Only a valid range starting at or past the end is
// unsatisfiable.
RangeAnswer ParseRange(std::string_view header, std::uint64_t size) {
    RangeAnswer answer;
    if (!StartsWithNoCase(header, "bytes=")) return answer;
    std::string_view ranges = header.substr(6);
    if (ranges.find(',') != std::string_view::npos) return answer;
    const std::size_t dash = ranges.find('-');
    if (dash == std::string_view::npos) return answer;
    std::string_view firstText = ranges.substr(0, dash), lastText = ranges.substr(dash + 1);
    const bool suffix = firstText.find_first_not_of(" \t") == std::string_view::npos;
    if (suffix) {
        std::optional<std::uint64_t> n = Number(lastText);
        if (!n) return answer;
        if (*n == 0 || size == 0) return {RangeAnswer::Unsatisfiable, {}};
        return {RangeAnswer::Part, {*n >= size ? 0 : size - *n, size - 1}};
    }
    std::optional<std::uint64_t> first = Number(firstText);
    if (!first) return answer;
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (lastText.find_first_not_of(" \t") != std::string_view::npos) {
        std::optional<std::uint64_t> l = Number(lastText);
        if (!l || *l < *first) return answer;
        last = std::min(*l, last);
    }
    if (*first >= size) return {RangeAnswer::Unsatisfiable, {}};
    return {RangeAnswer::Part, {*first, last}};
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes %XX once; nullopt for a broken escape or an encoded NUL.
std::optional<std::string> PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        if (i + 2 >= s.size()) return std::nullopt;
        int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return std::nullopt;
        out += c;
        i += 2;
    }
    return out;
}

// The request target as a path relative to the served folder, or the status that refuses it.
struct Resolved {
    int status = 200;
    std::string relative;
};

Resolved ResolveTarget(std::string_view target) {
    target = target.substr(0, target.find_first_of("?#"));
    if (target.empty() || target.front() != '/') return {400, {}};
    std::optional<std::string> decoded = PercentDecode(target);
    if (!decoded) return {400, {}};
    std::string relative;
    std::size_t start = 0;
    const std::string& path = *decoded;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view part(path.data() + start, end - start);
        if (part == "..") return {400, {}};
        if (!part.empty() && part != ".") {
            if (!relative.empty()) relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    return {200, relative};
}

// The host looks for its content at <origin>/Hotfix/Android/ (and /TestHotFix/Android/ in the dev
// tree). A served content tree (one with files.txt at its root) answers there too, so the origin this
// server prints can be given to the host as it is.
std::string MapHostContentRoot(const std::string& root, std::string relative) {
    static const std::string prefixes[] = {"Hotfix/Android", "TestHotFix/Android"};
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(root) / "files.txt", ec)) return relative;
    for (const std::string& prefix : prefixes) {
        if (relative == prefix) return {};
        if (relative.size() > prefix.size() && relative.compare(0, prefix.size(), prefix) == 0 &&
            relative[prefix.size()] == '/')
            return relative.substr(prefix.size() + 1);
    }
    return relative;
}

const char* ContentType(const std::string& path) {
    const std::string ext = fs::path(path).extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool Within(const std::string& path, const std::string& root) {
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

void Refuse(ServerResponse& res, int status, const char* text) {
    res.status = status;
    res.body = std::string(text) + "\n";
    res.SetHeader("Content-Type", "text/plain; charset=utf-8");
}

void Answer(const ServerRequest& req, ServerResponse& res, const std::string& root) {
    if (req.method != "GET" && req.method != "HEAD") {
        res.SetHeader("Allow", "GET, HEAD");
        return Refuse(res, 405, "method not allowed");
    }
    res.SetHeader("Accept-Ranges", "bytes");

    Resolved target = ResolveTarget(req.target);
    if (target.status != 200) return Refuse(res, target.status, "bad request path");
    target.relative = MapHostContentRoot(root, target.relative);
    // The reachability probe of the host's network check.
    if (target.relative == "check/ping.txt" && !fs::exists(fs::path(root) / target.relative)) {
        res.status = 200;
        res.body = "ok\n";
        res.SetHeader("Content-Type", "text/plain; charset=utf-8");
        return;
    }

    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(root) / target.relative, ec);
    if (ec) return Refuse(res, 404, "not found");
    if (!Within(canonical.string(), root)) return Refuse(res, 403, "outside the served folder");

    const int fd = ::open(canonical.c_str(), O_RDONLY | O_CLOEXEC);
    const int openError = errno;
    if (fd < 0) return Refuse(res, openError == EACCES ? 403 : 404, "not found");
    auto file = std::shared_ptr<const int>(new int(fd), [](const int* f) {
        ::close(*f);
        delete f;
    });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(res, 404, "not found");
    const auto size = static_cast<std::uint64_t>(st.st_size);

    RangeAnswer range;
    if (const std::string* header = req.Header("Range")) range = ParseRange(*header, size);
    if (range.kind == RangeAnswer::Unsatisfiable) {
        res.status = 416;
        res.SetHeader("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    res.SetHeader("Content-Type", ContentType(canonical.string()));
    res.file = std::move(file);
    res.length = size;
    if (range.kind == RangeAnswer::Part) {
        res.offset = range.range.first;
        res.length = range.range.last - range.range.first + 1;
        res.status = 206;
        res.SetHeader("Content-Range", "bytes " + std::to_string(range.range.first) + "-" +
                                           std::to_string(range.range.last) + "/" + std::to_string(size));
    }
}

}  // namespace

ContentServer::ContentServer() = default;

ContentServer::~ContentServer() { Stop(); }

bool ContentServer::Start(const std::string& dir, int port, std::string& err, const std::string& bindAddress) {
    Stop();
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        err = "cannot serve " + dir + ": not a folder";
        return false;
    }
    root_ = fs::canonical(dir, ec).string();
    if (ec) {
        err = "cannot serve " + dir + ": " + ec.message();
        return false;
    }
    bindAddress_ = bindAddress;
    const std::string root = root_;
    auto handler = [root](const ServerRequest& req, ServerResponse& res) { Answer(req, res, root); };
    auto logger = [this](const ServerRequest& req, const ServerResponse& res, std::uint64_t sent) {
        const std::string* range = req.Header("Range");
        Record((req.method.empty() ? std::string("-") : EscapeForLog(req.method)) + " " +
               (req.target.empty() ? std::string("-") : EscapeForLog(req.target)) +
               " range=" + (range ? QuoteForLog(*range) : std::string("-")) + " " + std::to_string(res.status) +
               " " + std::to_string(sent));
    };
    auto server = std::make_unique<HttpServer>(handler, logger, limits_);
    if (!server->Start(bindAddress, port, err)) return false;
    server_ = std::move(server);
    port_ = server_->Port();
    return true;
}

int ContentServer::Port() const { return port_; }

void ContentServer::Stop() {
    if (!server_) return;
    server_->Stop();
    server_.reset();
    port_ = 0;
}

std::size_t ContentServer::OpenConnections() const { return server_ ? server_->OpenConnections() : 0; }

std::vector<std::string> ContentServer::AccessLog() const {
    std::lock_guard lock(logLock_);
    return {log_.begin(), log_.end()};
}

void ContentServer::ClearAccessLog() {
    std::lock_guard lock(logLock_);
    log_.clear();
}

void ContentServer::SetEcho(bool toStdout, const std::string& firstLine) {
    std::lock_guard lock(logLock_);
    if (toStdout && !echo_ && !firstLine.empty()) {
        // Lines of requests that came in before go after the first line, in order.
        std::fwrite(firstLine.data(), 1, firstLine.size(), stdout);
        std::fputc('\n', stdout);
        for (const std::string& line : log_) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        }
        std::fflush(stdout);
    }
    echo_ = toStdout;
}

void ContentServer::Record(std::string line) {
    std::lock_guard lock(logLock_);
    if (echo_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    log_.push_back(std::move(line));
    if (log_.size() > kAccessLogLimit) log_.pop_front();
}

int RunServeCommand(const std::string& dir, int port, const std::string& bindAddress) {
    sigset_t signals, previous;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &previous);

    int code = 0;
    {
        ContentServer server;
        server.SetEcho(false);  // the address line comes first
        std::string err;
        if (!server.Start(dir, port, err, bindAddress)) {
            std::fprintf(stderr, "velora serve: %s\n", err.c_str());
            code = 1;
        } else {
            const bool v6 = bindAddress.find(':') != std::string::npos;
            server.SetEcho(true, "serving " + dir + " on http://" + (v6 ? "[" + bindAddress + "]" : bindAddress) +
                                     ":" + std::to_string(server.Port()) + "/");
            int received = 0;
            sigwait(&signals, &received);
            server.Stop();
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return code;
}

}  // namespace velora
