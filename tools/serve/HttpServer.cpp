#include "tools/serve/HttpServer.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace velora {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunkBytes = 64 * 1024;

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view TrimSpace(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

const char* Reason(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 505: return "HTTP Version Not Supported";
        default: return status < 400 ? "OK" : "Error";
    }
}

// Milliseconds left until `deadline`, rounded up (a wait must not end before it), at least 0.
int Remaining(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits for `events` on `fd` until the deadline; false on time-out, hang-up or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, Remaining(deadline));
        if (n > 0) return (p.revents & events) != 0;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// The request line and header lines of `head` (without the blank line); 0 when well formed, else the
// status that refuses it.
int Parse(std::string_view head, ServerRequest& request) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= head.size();) {
        std::size_t end = head.find('\n', start);
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!(lines.empty() && line.empty())) lines.push_back(line);  // blank lines before the request are allowed
        start = end + 1;
    }
    if (lines.empty()) return 400;
    const std::string_view first = lines[0];
    const std::size_t a = first.find(' '), b = a == std::string_view::npos ? a : first.find(' ', a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos || first.find(' ', b + 1) != std::string_view::npos)
        return 400;
    const std::string_view method = first.substr(0, a), target = first.substr(a + 1, b - a - 1),
                           version = first.substr(b + 1);
    if (method.empty() || target.empty()) return 400;
    for (char c : method)
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-' && c != '_') return 400;
    if (version.rfind("HTTP/", 0) != 0) return 400;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return 505;
    request.method = method;
    request.target = target;
    request.version = version;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == 0 || colon == std::string_view::npos) return 400;
        const std::string_view name = line.substr(0, colon);
        if (name.find_first_of(" \t") != std::string_view::npos) return 400;
        request.headers.emplace_back(name, TrimSpace(line.substr(colon + 1)));
    }
    return 0;
}

}  // namespace

const std::string* ServerRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (EqualsNoCase(n, name)) return &v;
    return nullptr;
}

HttpServer::HttpServer(Handler handler, Logger logger, Limits limits)
    : handler_(std::move(handler)), logger_(std::move(logger)), limits_(limits) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const std::string& address, int port, std::string& err) {
    Stop();
    const std::string shown = address + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found); rc != 0) {
        err = "cannot listen on " + shown + ": " + ::gai_strerror(rc);
        return false;
    }
    int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    // SO_REUSEADDR only: SO_REUSEPORT would let a second server share a busy port and take half its
    // requests; a fixed port that is taken must fail instead.
    const int yes = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const bool ok = fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 1024) == 0;
    const int error = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        if (fd >= 0) ::close(fd);
        err = "cannot listen on " + shown + ": " + std::strerror(error);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        ::close(fd);
        err = "cannot listen on " + shown + ": " + std::strerror(errno);
        return false;
    }
    listenFd_ = fd;
    stopping_ = false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    (void)!::write(wakeFds_[1], "x", 1);
    acceptThread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = wakeFds_[0] = wakeFds_[1] = -1;
    std::unique_lock lock(lock_);
    for (int fd : connections_) ::shutdown(fd, SHUT_RDWR);
    drained_.wait(lock, [this] { return connections_.empty(); });
    port_ = 0;
}

std::size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(lock_);
    return connections_.size();
}

void HttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents != 0) return;
        if ((p[0].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(lock_);
            if (connections_.size() >= limits_.maxConnections) {
                ::close(fd);
                continue;
            }
            connections_.insert(fd);
        }
        // Stop waits for the connection set to drain, so the thread may outlive nothing it uses.
        try {
            std::thread([this, fd] {
                Serve(fd);
                std::lock_guard lock(lock_);
                connections_.erase(fd);
                ::close(fd);
                drained_.notify_all();
            }).detach();
        } catch (const std::system_error&) {  // out of threads: this connection is refused
            std::lock_guard lock(lock_);
            connections_.erase(fd);
            ::close(fd);
        }
    }
}

void HttpServer::Serve(int fd) {
    std::string buffer;  // received bytes not used yet (a pipelined request may follow)
    while (!stopping_) {
        ServerRequest request;
        int refusal = 0;
        if (!ReadRequest(fd, buffer, request, refusal)) {
            if (refusal != 0) {
                ServerResponse response;
                response.status = refusal;
                response.body = std::string(Reason(refusal)) + "\n";
                response.SetHeader("Content-Type", "text/plain; charset=utf-8");
                std::uint64_t sent = 0;
                SendResponse(fd, request, response, false, sent);
                logger_(request, response, sent);
                LingeringClose(fd);
            }
            return;
        }
        const std::string* connection = request.Header("Connection");
        bool keepAlive = request.version == "HTTP/1.1" ? !(connection && EqualsNoCase(*connection, "close"))
                                                       : (connection && EqualsNoCase(*connection, "keep-alive"));
        // A body is never read; what follows it could not be told from the next request.
        const std::string* bodyLength = request.Header("Content-Length");
        if ((bodyLength && *bodyLength != "0") || request.Header("Transfer-Encoding")) keepAlive = false;
        ServerResponse response;
        handler_(request, response);
        std::uint64_t sent = 0;
        const bool ok = SendResponse(fd, request, response, keepAlive, sent);
        logger_(request, response, sent);
        if (!ok) return;
        if (!keepAlive) {
            LingeringClose(fd);  // an unread request body must not turn the close into a reset
            return;
        }
    }
}

bool HttpServer::ReadRequest(int fd, std::string& buffer, ServerRequest& request, int& refusal) {
    Clock::time_point deadline = Clock::now() + limits_.idle;
    bool started = !buffer.empty();
    if (started) deadline = Clock::now() + limits_.header;
    char chunk[4096];
    for (;;) {
        std::size_t end = buffer.find("\r\n\r\n"), skip = 4;
        if (const std::size_t lf = buffer.find("\n\n"); lf != std::string::npos && (end == std::string::npos || lf < end)) {
            end = lf;
            skip = 2;
        }
        if (end != std::string::npos) {
            const std::string head = buffer.substr(0, end);
            buffer.erase(0, end + skip);
            refusal = Parse(head, request);
            return refusal == 0;
        }
        if (buffer.size() > limits_.maxHeaderBytes) {
            refusal = 431;
            return false;
        }
        if (!WaitFor(fd, POLLIN, deadline)) {
            // A request begun and not finished in time is told so; an idle connection just closes.
            refusal = started && !stopping_ ? 408 : 0;
            return false;
        }
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        if (!started) {
            started = true;
            deadline = Clock::now() + limits_.header;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Closing with unread bytes makes the kernel send a reset, which can destroy the refusal before the
// client reads it; so stop sending, then read and drop what the client still sends for a short while.
void HttpServer::LingeringClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    const Clock::time_point deadline = Clock::now() + std::min<Clock::duration>(limits_.idle, std::chrono::seconds(2));
    char sink[4096];
    while (!stopping_ && WaitFor(fd, POLLIN, deadline))
        if (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) == 0) return;
}

bool HttpServer::Send(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        if (!WaitFor(fd, POLLOUT, Clock::now() + limits_.write)) return false;
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool HttpServer::SendResponse(int fd, const ServerRequest& request, ServerResponse& response, bool keepAlive,
                              std::uint64_t& bodySent) {
    const std::uint64_t length = response.file ? response.length : response.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (!keepAlive) head += "Connection: close\r\n";
    head += "\r\n";
    if (!Send(fd, head.data(), head.size())) return false;
    if (request.method == "HEAD") return true;
    if (!response.file) {
        if (!Send(fd, response.body.data(), response.body.size())) return false;
        bodySent = response.body.size();
        return true;
    }
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(length, kChunkBytes)));
    while (bodySent < length) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length - bodySent, chunk.size()));
        const ssize_t n = ::pread(*response.file, chunk.data(), want, static_cast<off_t>(response.offset + bodySent));
        if (n <= 0) return false;  // the file shrank under us: cut the connection
        if (!Send(fd, chunk.data(), static_cast<std::size_t>(n))) return false;
        bodySent += static_cast<std::uint64_t>(n);
    }
    return true;
}

}  // namespace velora
