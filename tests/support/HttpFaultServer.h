// A loopback HTTP/1.1 server for HTTP client tests, on plain POSIX sockets so every byte on the wire is
// the test's: it echoes requests and misbehaves on request, chosen by path.
//
//   /echo...        200, the body is the request exactly as received (request line, headers, body)
//   /status/N       answers status N with the body "status N"
//   /headers        200 with a fixed set of headers, repeats and odd spacing included
//   /slow           200 with Content-Length 100, then one byte every 200 ms
//   /silent         reads the request and never answers
//   /cut            Content-Length 1000, 100 bytes, then the connection closes
//   /empty          reads the request, closes without a byte
//   /huge/N         200 with N body bytes ('a'..'z' repeating)
//   /redirect/N     302 to /redirect/N-1; /redirect/0 answers 200 "landed"
//   /loop           302 to itself
//   /picture        200 with the bytes given to SetPicture (image/png)
//   anything else   404
//
// Each connection is served on its own thread, one request per connection ("Connection: close"). A
// request with "Expect: 100-continue" gets "100 Continue" before its body is read. Header-only so any
// test binary can use it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velora::test {

// Accepts connections on one thread and serves each on a thread of its own, so a stalled answer
// does not hold up another client. A connection runs through Accept, Serve and ReadRequest, which
// records the complete request before Serve picks the answer by path. Recorded requests, the
// picture and the list of worker threads are shared under mutex_. Waits for input and timed pauses
// also watch the wake pipe, so the destructor can end them early and join the threads.
class HttpFaultServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
        std::string body;
        std::string raw;  // head and body as received
        // Names compare without case and the first match wins. An absent header and one with an
        // empty value both give an empty string; HasHeader tells them apart.
        std::string Header(const std::string& name) const {
            for (const auto& [n, v] : headers)
                if (Lower(n) == Lower(name)) return v;
            return {};
        }
        bool HasHeader(const std::string& name) const {
            for (const auto& h : headers)
                if (Lower(h.first) == Lower(name)) return true;
            return false;
        }
    };

    HttpFaultServer() {
        listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays 0, so the kernel picks a free port and test binaries running side by side
        // do not collide; getsockname below reads back which one it was.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 64) != 0)
            throw std::runtime_error("HttpFaultServer: cannot listen on loopback");
        socklen_t len = sizeof addr;
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        if (::pipe(wake_) != 0) throw std::runtime_error("HttpFaultServer: pipe failed");
        // Started last, because Accept uses the listening socket and the wake pipe from its first
        // pass.
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~HttpFaultServer() {
        stopping_.store(true);
        // Nothing reads this byte, so wake_[0] stays readable and the one write wakes the acceptor
        // and every worker waiting in poll. The flag is set first, so whoever wakes sees it.
        [[maybe_unused]] auto n = ::write(wake_[1], "x", 1);
        // Once the acceptor is gone no further worker can be added, so the list taken below is
        // final.
        acceptor_.join();
        std::vector<std::thread> workers;
        {
            // The threads are moved out so that the joins run without mutex_, which a worker may
            // still need to record a request or copy the picture.
            std::lock_guard<std::mutex> lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
        ::close(listenFd_);
        ::close(wake_[0]);
        ::close(wake_[1]);
    }
    HttpFaultServer(const HttpFaultServer&) = delete;
    HttpFaultServer& operator=(const HttpFaultServer&) = delete;

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    void SetPicture(std::string bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        picture_ = std::move(bytes);
    }

    std::vector<Request> Requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    // True once `count` requests have been read in full, false on time-out. A request counts
    // before its answer goes out, so the client may still be waiting for it.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
    }

    static std::string Lower(std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

private:
    void Accept() {
        for (;;) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            // Checked before the results of poll, so a connection that arrives together with the
            // stop is not accepted.
            if (stopping_.load()) return;
            if (!(fds[0].revents & POLLIN)) continue;
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // A finished worker stays in the list until the destructor joins it. Serve returns
            // from many places without closing fd; this lambda closes it for all of them.
            workers_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    // Waits for the socket to be readable; false when the server stops first.
    bool WaitReadable(int fd, int timeoutMs) const {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        const int n = ::poll(fds, 2, timeoutMs);
        if (stopping_.load()) return false;
        // A hang-up or error counts as readable, so the recv that follows reports it at once.
        return n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }
    // Sleeps, or returns false at once when the server stops.
    bool Pause(int ms) const {
        pollfd fds[1] = {{wake_[0], POLLIN, 0}};
        ::poll(fds, 1, ms);
        return !stopping_.load();
    }

    static bool SendAll(int fd, const std::string& data) {
        std::size_t sent = 0;
        while (sent < data.size()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
            // SIGPIPE would by default end the test process. send may also take only part of the
            // data, hence the loop.
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    bool ReadRequest(int fd, Request& r) {
        std::string data;
        std::size_t headEnd = std::string::npos;
        char buf[16384];
        // The whole buffer is searched after each read, so a blank line split between two reads is
        // still found.
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            if (!WaitReadable(fd, 5000)) return false;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            data.append(buf, static_cast<std::size_t>(n));
        }
        const std::string head = data.substr(0, headEnd);
        std::string body = data.substr(headEnd + 4);
        std::size_t lineEnd = head.find("\r\n");
        const std::string requestLine = head.substr(0, lineEnd);
        const std::size_t sp1 = requestLine.find(' ');
        const std::size_t sp2 = requestLine.find(' ', sp1 + 1);
        r.method = requestLine.substr(0, sp1);
        // For "GET /echo HTTP/1.1" the spaces are at 3 and 9, so the path is the 5 characters from
        // index 4.
        r.path = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            std::size_t end = head.find("\r\n", pos);
            // The last header line has no line end of its own, since head stops before the blank
            // line.
            if (end == std::string::npos) end = head.size();
            const std::string line = head.substr(pos, end - pos);
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.erase(0, 1);
                r.headers.emplace_back(line.substr(0, colon), value);
            }
            pos = end + 2;
        }
        const std::size_t length = r.HasHeader("Content-Length") ? std::stoul(r.Header("Content-Length")) : 0;
        // A client that sent its whole body without waiting gets no interim answer.
        if (Lower(r.Header("Expect")) == "100-continue" && body.size() < length)
            SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        while (body.size() < length) {
            if (!WaitReadable(fd, 5000)) return false;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return false;
            body.append(buf, static_cast<std::size_t>(n));
        }
        r.body = body;
        r.raw = head + "\r\n\r\n" + body;
        {
            // Recorded before Serve answers, so a test that has its response also finds the
            // request in Requests().
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(r);
        }
        changed_.notify_all();
        return true;
    }

    // extraHeaders must be whole lines, each ending in CRLF, because the blank line that closes
    // the head follows directly.
    static std::string Answer(int status, const std::string& reason, const std::string& body,
                              const std::string& extraHeaders = {}) {
        return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    void Serve(int fd) {
        Request r;
        if (!ReadRequest(fd, r)) return;
        const std::string& p = r.path;
        if (p.starts_with("/echo")) {
            SendAll(fd, Answer(200, "OK", r.raw, "Content-Type: text/plain\r\n"));
        } else if (p.starts_with("/status/")) {
            // Skips the 8 characters of "/status/"; text that is not a number gives status 0.
            const int status = std::atoi(p.c_str() + 8);
            SendAll(fd, Answer(status, status == 404 ? "Not Found" : "Status", "status " + std::to_string(status)));
        } else if (p == "/headers") {
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-One:   first  \r\nSet-Cookie: a=1\r\n"
                        "Set-Cookie: b=2\r\nx-lower: v\r\nConnection: close\r\n\r\nok");
        } else if (p == "/slow") {
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n")) return;
            // The 100 bytes at 200 ms each take about 20 s, so a client's total time-out can
            // strike while data still trickles in.
            for (int i = 0; i < 100; ++i)
                if (!Pause(200) || !SendAll(fd, "s")) return;
        } else if (p == "/silent") {
            // Until the peer gives up (or the server stops), without a byte in answer.
            char b;
            // A peek of 0 bytes means the peer has closed; -1 means nothing has arrived, so the
            // wait goes on.
            while (Pause(50))
                if (::recv(fd, &b, 1, MSG_DONTWAIT | MSG_PEEK) == 0) return;
        } else if (p == "/cut") {
            SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" + std::string(100, 'c'));
        } else if (p == "/empty") {
            return;
        } else if (p.starts_with("/huge/")) {
            const std::size_t size = std::stoull(p.substr(6));
            if (!SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\nConnection: close\r\n\r\n"))
                return;
            std::string chunk(1 << 16, ' ');
            std::size_t sent = 0;
            while (sent < size) {
                const std::size_t n = std::min(chunk.size(), size - sent);
                // The letter follows from the offset in the whole body, so the pattern runs on
                // across chunks: the second chunk starts at 65536, and 65536 % 26 = 16 gives 'q'.
                for (std::size_t i = 0; i < n; ++i) chunk[i] = static_cast<char>('a' + (sent + i) % 26);
                if (!SendAll(fd, chunk.substr(0, n))) return;
                sent += n;
            }
        } else if (p.starts_with("/redirect/")) {
            const int n = std::atoi(p.c_str() + 10);
            // /redirect/3 thus costs three 302 answers, to 2, 1 and 0, before the 200.
            if (n <= 0) {
                SendAll(fd, Answer(200, "OK", "landed"));
            } else {
                SendAll(fd, Answer(302, "Found", "", "Location: /redirect/" + std::to_string(n - 1) + "\r\n"));
            }
        } else if (p == "/loop") {
            SendAll(fd, Answer(302, "Found", "", "Location: /loop\r\n"));
        } else if (p == "/picture") {
            std::string picture;
            {
                // Copied out so that a slow client does not hold mutex_ during the send.
                std::lock_guard<std::mutex> lock(mutex_);
                picture = picture_;
            }
            SendAll(fd, Answer(200, "OK", picture, "Content-Type: image/png\r\n"));
        } else {
            SendAll(fd, Answer(404, "Not Found", "no such path"));
        }
    }

    int listenFd_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Guards workers_, requests_ and picture_; mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::thread> workers_;
    std::vector<Request> requests_;
    std::string picture_;
};

}  // namespace velora::test
