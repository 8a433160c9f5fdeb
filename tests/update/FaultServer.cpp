/*
 * Runs a loopback server on one background thread: the constructor binds and starts it, Run
 * accepts a connection and Serve answers it before the next is accepted. Serve reads the request
 * head, logs it, takes the next queued plan and a copy of the file, then applies the plan's fault
 * while building or sending the reply. Tests share the files, plans and request log with that
 * thread under one mutex. A wake pipe watched by every wait lets the destructor interrupt even an
 * endless stall.
 */
#include "update/FaultServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velora {
namespace {

// A send may take only part of the buffer, so this loops over the rest. MSG_NOSIGNAL turns a write
// to a closed peer into a false return instead of a SIGPIPE that would end the test process.
bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

}  // namespace

FaultServer::FaultServer() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("FaultServer: socket failed");
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 16) != 0)
        throw std::runtime_error(std::string("FaultServer: bind/listen failed: ") + std::strerror(errno));
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // Port 0 in the bind let the kernel choose, so the real number is known only from getsockname.
    port_ = ntohs(addr.sin_port);
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("FaultServer: pipe failed");
    // Started last: the thread uses the listening socket and the wake pipe at once.
    thread_ = std::thread([this] { Run(); });
}

FaultServer::~FaultServer() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    // This byte is never read back, so the pipe stays readable and each later wait fails too. That
    // unwinds a stalled Serve first and then Run.
    char b = 1;
    (void)!::write(wakeFds_[1], &b, 1);
    // The descriptors are closed only after the join because the thread polls them until it
    // returns.
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
}

std::string FaultServer::Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void FaultServer::SetFile(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The key must equal the request target exactly, leading slash included; a second call for the
    // same path replaces the bytes.
    files_[path] = std::move(bytes);
}

void FaultServer::Queue(Plan plan) { QueueFor(1, plan); }

// Plans are used up in order of arrival whatever path is asked for, so a retry takes the next
// plan.
void FaultServer::QueueFor(std::size_t requests, Plan plan) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (std::size_t i = 0; i < requests; ++i) plans_.push_back(plan);
}

std::vector<FaultServer::Request> FaultServer::Requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

bool FaultServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool FaultServer::WaitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
    for (;;) {
        // A timeout of -1 waits without limit. An interrupted poll starts again with the full
        // timeout.
        int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // Checked before the socket, so stopping wins even when data is waiting.
        if (fds[1].revents) return false;
        return true;
    }
}

void FaultServer::Run() {
    for (;;) {
        if (!WaitReadable(listenFd_, -1)) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Serve(fd);
        ::close(fd);
    }
}

void FaultServer::Serve(int fd) {
    std::string head;
    char buf[4096];
    // A request that times out, closes early or grows past the limit here is dropped before it is
    // logged, and uses up no plan. The 5 seconds apply to each wait, not to the whole head.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (!WaitReadable(fd, 5000)) return;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return;
        head.append(buf, static_cast<std::size_t>(n));
        if (head.size() > 65536) return;
    }

    Request request;
    request.at = std::chrono::steady_clock::now();
    std::size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    std::size_t sp1 = requestLine.find(' ');
    std::size_t sp2 = requestLine.find(' ', sp1 + 1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, giving "/a". With a space missing the path
    // stays empty.
    if (sp1 != std::string::npos && sp2 != std::string::npos) request.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    for (std::size_t pos = lineEnd + 2; pos < head.size();) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos || end == pos) break;
        std::string line = head.substr(pos, end - pos);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos && Lower(line.substr(0, colon)) == "range")
            request.range = Trim(line.substr(colon + 1));
        pos = end + 2;
    }

    Plan plan;
    std::string body;
    bool found = false;
    {
        // Logging the request, taking its plan and copying the file happen under one lock. The
        // copy lets faults alter the body without touching the stored file, and lets the reply be
        // sent unlocked.
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(request);
        if (!plans_.empty()) {
            plan = plans_.front();
            plans_.pop_front();
        }
        auto it = files_.find(request.path);
        if (it != files_.end()) {
            body = it->second;
            found = true;
        }
    }
    // Signalled before any answer, so a test can wait for a request that is going to stall.
    changed_.notify_all();

    if (plan.fault == Fault::Silent) {
        while (WaitReadable(fd, -1)) {
            if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
        return;
    }
    if (plan.fault == Fault::Status) {
        std::string text = "fault " + std::to_string(plan.status);
        std::string reply = "HTTP/1.1 " + std::to_string(plan.status) + " Fault\r\nContent-Type: text/plain\r\n"
                            "Content-Length: " + std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
        SendAll(fd, reply.data(), reply.size());
        return;
    }
    // Tested after the Silent and Status faults, which therefore work for paths with no file.
    if (!found) {
        std::string reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(fd, reply.data(), reply.size());
        return;
    }
    // Done before the range and lengths are worked out, so all headers agree with the altered
    // size. With 10 bytes, -3 leaves 7 and -20 leaves 0.
    if (plan.fault == Fault::WrongLength) {
        if (plan.bytes >= 0) body.append(static_cast<std::size_t>(plan.bytes), 'x');
        else body.resize(body.size() - std::min<std::size_t>(body.size(), static_cast<std::size_t>(-plan.bytes)));
    }
    // The offset counts from the start of the file, so a range starting beyond it doesn't contain
    // the changed byte.
    if (plan.fault == Fault::Corrupt && plan.bytes >= 0 && static_cast<std::size_t>(plan.bytes) < body.size())
        body[static_cast<std::size_t>(plan.bytes)] ^= 0x5a;

    // Only the open form "bytes=N-" is needed by the downloader.
    std::size_t start = 0;
    bool ranged = false;
    if (plan.fault != Fault::IgnoreRange && request.range.rfind("bytes=", 0) == 0 && request.range.back() == '-') {
        // "bytes=100-" gives 100, as parsing stops at the dash. A closed range such as "bytes=0-9"
        // never gets here and is answered with the whole file.
        start = std::stoull(request.range.substr(6));
        ranged = true;
    }
    std::string reply;
    // A start equal to the size is refused too, so the 206 branch has at least one byte to send
    // and size - 1 can't wrap.
    if (ranged && start >= body.size()) {
        reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(body.size()) +
                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SendAll(fd, reply.data(), reply.size());
        return;
    }
    std::string part = body.substr(start);
    if (ranged) {
        // For 10 bytes from 4 this reads "bytes 4-9/10", with a Content-Length of 6.
        reply = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(start) + "-" +
                std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
    } else {
        reply = "HTTP/1.1 200 OK\r\n";
    }
    reply += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(part.size()) +
             "\r\nConnection: close\r\n\r\n";
    if (!SendAll(fd, reply.data(), reply.size())) return;

    // Content-Length has already promised the whole part. The cut counts from the start of the
    // part: a range from 4 with `bytes` 2 sends file bytes 4 and 5. A negative value sends none, a
    // large one the whole part.
    std::size_t send = part.size();
    if (plan.fault == Fault::CutAfter || plan.fault == Fault::Stall)
        send = std::min<std::size_t>(send, static_cast<std::size_t>(std::max<std::int64_t>(plan.bytes, 0)));
    if (!SendAll(fd, part.data(), send)) return;
    if (plan.fault == Fault::Stall) {
        // Hold the connection open without a byte until the client gives up or the server stops.
        while (WaitReadable(fd, -1)) {
            if (::recv(fd, buf, sizeof buf, 0) <= 0) return;
        }
        return;
    }
    // Half-close so the client sees the end of what was sent (for a cut body: early EOF).
    ::shutdown(fd, SHUT_WR);
    // Drains until the client closes, since closing with unread input can reset the connection and
    // lose bytes still on their way. The 2 second wait keeps an idle client from blocking the next
    // connection.
    while (WaitReadable(fd, 2000)) {
        if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
}

}  // namespace velora
