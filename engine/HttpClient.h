// The network thread behind HttpRequest: one thread, one libcurl multi handle, any number of requests
// in flight. It starts with the first request and runs until the process ends.
//
// Threads: the main loop hands transfers over (Start, Cancel) through a locked queue and wakes the
// thread with curl_multi_wakeup; the thread never touches an HttpRequest. It puts each finished
// answer, in the order transfers finish, into a locked completion queue that the engine's frame loop
// drains once per frame (DeliverCompleted, in the messages phase), where the requests complete. A
// request destroyed while in flight cancels its transfer; an answer for a request that is gone is
// dropped.
//
// File requests are read on the network thread too: they are local and short, and this keeps their
// completion in the same order and on the same path as HTTP answers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/HttpRequest.h"

namespace velora {

class HttpClient {
public:
    // What the network thread needs of a request: a copy taken at Send.
    struct Transfer {
        std::uint64_t id = 0;
        std::weak_ptr<HttpRequest> owner;
        bool isFile = false;
        std::string url;
        std::string method;
        HttpHeaders headers;
        std::string body;
        bool hasBody = false;
        int timeoutSeconds = 0;
        bool useHttpContinue = true;
        int redirectLimit = HttpRequest::kDefaultRedirectLimit;
        std::size_t maxResponseBytes = HttpRequest::kDefaultMaxResponseBytes;
        std::shared_ptr<HttpRequest::TransferProgress> progress;  // shared with the request
    };

    static HttpClient& Instance();  // starts the thread on first use
    // Main loop: completes every request whose answer has arrived, in arrival order. Costs one atomic
    // load when nothing arrived (or no request was ever sent).
    static void DeliverCompleted();
    // Drops a transfer nobody waits for any more; safe while the process ends, after the client.
    static void CancelQuietly(std::uint64_t id);

    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    std::uint64_t Start(Transfer transfer);  // any thread; returns the transfer id
    void Cancel(std::uint64_t id, bool reportAbort);

    // For tests and benchmarks: blocks until an answer is waiting for DeliverCompleted (true) or the
    // time has passed (false). Lets a test step the frame loop exactly when there is something to do.
    bool WaitForCompletion(std::chrono::milliseconds timeout);
    std::size_t InFlight() const;  // handed over and not yet delivered
    std::size_t AwaitingDelivery();  // finished, waiting for the frame loop

private:
    struct Active;
    HttpClient();
    void Run();
    void Publish(HttpRequest::Response&& response, std::uint64_t id, std::weak_ptr<HttpRequest> owner);
    void Deliver();

    struct Completion {
        std::uint64_t id;
        std::weak_ptr<HttpRequest> owner;
        HttpRequest::Response response;
    };

    void* multi_ = nullptr;  // CURLM*, created before the thread starts so wakeups always have a target
    std::thread thread_;

    mutable std::mutex mutex_;  // the hand-over lists
    std::vector<Transfer> starting_;
    std::vector<std::pair<std::uint64_t, bool>> cancelling_;
    bool stopping_ = false;
    std::uint64_t nextId_ = 1;
    std::size_t inFlight_ = 0;

    std::mutex doneMutex_;
    std::condition_variable doneChanged_;
    std::vector<Completion> done_;
    std::vector<Completion> delivering_;  // main loop only: reused between frames
};

}  // namespace velora
