// A small HTTP/1.1 server for the development content server: one thread per connection (up to a cap),
// keep-alive, and deadlines at every step, so slow or idle clients cannot hold the others up:
//   - idle: a connection waiting for the first byte of a request is closed after `idle`;
//   - header: the request line and headers must be complete within `header` of their first byte (a
//     client sending one byte at a time cannot keep a connection forever);
//   - write: a client that takes nothing for `write` is cut.
// Request bodies are never read: a request announcing one is answered and the connection closed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velora {

struct ServerRequest {
    std::string method;   // empty when the request line could not be read
    std::string target;
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (any case), or null.
    const std::string* Header(std::string_view name) const;
};

struct ServerResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // A body read from a file instead: `length` bytes from `offset` (the file stays open while shared).
    std::shared_ptr<const int> file;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    void SetHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

class HttpServer {
public:
    struct Limits {
        std::chrono::milliseconds idle{5000};
        std::chrono::milliseconds header{10000};
        std::chrono::milliseconds write{10000};
        std::size_t maxHeaderBytes = 16 * 1024;
        std::size_t maxConnections = 1024;  // past it a new connection is closed at once
    };
    using Handler = std::function<void(const ServerRequest&, ServerResponse&)>;
    // Called once per answered request, after the response went out (or failed), with the body bytes sent.
    using Logger = std::function<void(const ServerRequest&, const ServerResponse&, std::uint64_t bodyBytes)>;

    HttpServer(Handler handler, Logger logger, Limits limits);
    ~HttpServer();  // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds address:port (0 picks a free port) and starts accepting on a background thread. False with
    // a one-line reason in `err`.
    bool Start(const std::string& address, int port, std::string& err);
    int Port() const { return port_; }
    // Stops accepting, cuts open connections and waits for their threads. Safe to call twice.
    void Stop();
    std::size_t OpenConnections() const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, std::string& buffer, ServerRequest& request, int& refusal);
    bool Send(int fd, const char* data, std::size_t size);
    void LingeringClose(int fd);
    bool SendResponse(int fd, const ServerRequest& request, ServerResponse& response, bool keepAlive,
                      std::uint64_t& bodySent);

    Handler handler_;
    Logger logger_;
    Limits limits_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;
    std::condition_variable drained_;
    std::set<int> connections_;
};

}  // namespace velora
