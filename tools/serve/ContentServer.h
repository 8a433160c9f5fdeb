// The development content server behind `velora serve DIR`: serves a content tree (catalogue files at
// its root, bundles below Android/) over HTTP so the host's update pipeline and downloader can run
// against it locally, and so tests can watch what was asked for.
//
// GET and HEAD of regular files below DIR; single byte ranges ("bytes=a-", "bytes=a-b", "bytes=-n")
// answered with 206 and Content-Range, a range that starts at or past the end with 416 and
// "Content-Range: bytes */SIZE". A Range header naming several ranges, another unit or an invalid range
// ("bytes=9-3") is ignored: the whole file, 200. Files are streamed from disk in chunks, never loaded
// whole. Request paths are percent-decoded once, then refused with 400 when malformed or holding a ".."
// component, and with 403 when they resolve (through a link) outside DIR; folders and missing files are
// 404, other methods 405. Connections run under HttpServer's time-outs, so idle or slow clients cannot
// starve the others.
//
// A content tree (files.txt at DIR's root) is also served below "/Hotfix/Android/" and
// "/TestHotFix/Android/", where the host looks for it given this server's origin as its "hotfixCdn";
// "/check/ping.txt" answers "ok" unless DIR has such a file.
//
// One access log line per request: METHOD TARGET range="RANGE" STATUS BYTES_SENT (range=- without a
// Range header; outside text escaped and cut, see LogText.h), written to stdout (when echo is on) and
// kept in memory (the last kAccessLogLimit lines) for tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/serve/HttpServer.h"

namespace velora {

class ContentServer {
public:
    static constexpr std::size_t kAccessLogLimit = 10000;

    ContentServer();
    // Time-outs and the connection cap; set before Start (tests shorten them).
    explicit ContentServer(HttpServer::Limits limits) : limits_(limits) {}
    ~ContentServer();  // stops the server
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Serves `dir` on bindAddress:port (port 0 picks a free one) from a background thread. False with a
    // one-line reason in `err` when the folder is missing or the address cannot be bound.
    bool Start(const std::string& dir, int port, std::string& err, const std::string& bindAddress = "127.0.0.1");
    int Port() const;  // the port listened on, 0 when not running
    const std::string& BindAddress() const { return bindAddress_; }
    std::size_t OpenConnections() const;
    // Stops listening, waits for requests in progress to finish. Safe to call twice.
    void Stop();

    std::vector<std::string> AccessLog() const;
    void ClearAccessLog();
    // Access log lines on stdout; on by default. Switching it on with a first line prints that line, then
    // the lines kept so far, so a banner always comes first.
    void SetEcho(bool toStdout, const std::string& firstLine = {});

private:
    void Record(std::string line);

    HttpServer::Limits limits_;
    std::unique_ptr<HttpServer> server_;
    std::string root_;  // DIR, made canonical
    std::string bindAddress_;
    int port_ = 0;
    bool echo_ = true;
    mutable std::mutex logLock_;
    std::deque<std::string> log_;
};

// `velora serve DIR --port P [--bind ADDR]`: prints "serving DIR on http://ADDR:PORT/" on one line,
// flushes stdout, then serves until SIGINT or SIGTERM. Returns the process exit code (1 with a message on
// stderr when the server cannot start). Call it before other threads are started: it blocks the two
// signals for the process so the server's threads inherit the mask and only this thread takes them.
int RunServeCommand(const std::string& dir, int port, const std::string& bindAddress = "127.0.0.1");

}  // namespace velora
