// A loopback HTTP/1.1 server for downloader tests that misbehaves on request: it cuts a body after N
// bytes, stalls (headers and maybe a few bytes, then silence), corrupts a byte, serves a different
// length than the manifest expects, or answers an error status. Plain POSIX sockets so every byte on the
// wire is under the test's control. One connection at a time, "Connection: close" on every answer, and a
// record of each request's path and Range header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora {

class FaultServer {
public:
    enum class Fault {
        None,         // serve the file (with ranges and 416)
        CutAfter,     // full headers, then `bytes` body bytes, then close
        Stall,        // full headers, then `bytes` body bytes, then silence until the peer gives up
        Corrupt,      // serve it, with the body byte at file offset `bytes` flipped
        WrongLength,  // serve a consistent response for the file with `bytes` added (or removed, if negative)
        Status,       // answer `status` with a short text body
        IgnoreRange,  // answer 200 with the whole file whatever the Range header asks
        Silent,       // read the request, then never answer
    };
    struct Plan {
        Fault fault = Fault::None;
        std::int64_t bytes = 0;
        int status = 500;
    };
    struct Request {
        std::string path;
        std::string range;  // the Range header value, empty when none
        std::chrono::steady_clock::time_point at;
    };

    FaultServer();  // listens on 127.0.0.1 on a free port
    ~FaultServer();
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    int Port() const { return port_; }
    std::string Url() const;  // "http://127.0.0.1:PORT/"

    void SetFile(const std::string& path, std::string bytes);  // path as requested, e.g. "/Android/a.bundle"
    // Plans for the next requests, one each, in order; requests beyond them are served normally.
    void Queue(Plan plan);
    void QueueFor(std::size_t requests, Plan plan);

    std::vector<Request> Requests() const;
    // Waits (without a deadline past `timeout`) until at least `count` requests have arrived.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    void Run();
    void Serve(int fd);
    bool WaitReadable(int fd, int timeoutMs) const;  // false when stopping

    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, std::string> files_;
    std::deque<Plan> plans_;
    std::vector<Request> requests_;
};

}  // namespace velora
