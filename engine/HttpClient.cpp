#include "engine/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <exception>
#include <string_view>
#include <unordered_map>

#include "engine/Application.h"
#include "engine/CurlLibrary.h"
#include "engine/FileTarget.h"
#include "engine/Log.h"

namespace velora {
namespace {

std::atomic<HttpClient*> gClient{nullptr};
std::atomic<bool> gHasDone{false};

const CurlLibrary& Curl() { return CurlLibrary::Get(); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// Failures that are the answer's fault rather than the connection's.
bool IsProtocolFailure(CURLcode code) {
    switch (code) {
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP3: return true;
        default: return false;
    }
}

}  // namespace

// One transfer on the network thread: the easy handle and what the answer has brought so far.
struct HttpClient::Active {
    Transfer spec;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    std::string statusLine;
    HttpHeaders responseHeaders;
    std::string body;
    bool tooLarge = false;

    Active() = default;
    Active(const Active&) = delete;
    Active& operator=(const Active&) = delete;
    ~Active() {
        if (easy != nullptr) Curl().easy_cleanup(easy);
        Curl().slist_free_all(headers);
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Active*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            // Every answer (a 100 Continue, each redirect hop) starts afresh: the headers kept are the
            // final answer's.
            self->statusLine = std::string(Trim(line));
            self->responseHeaders.clear();
            self->body.clear();  // only the final answer's body counts
            if (self->spec.progress) self->spec.progress->expected.store(0);
            return n;
        }
        std::string_view trimmed = Trim(line);
        if (trimmed.empty()) return n;
        if ((line.front() == ' ' || line.front() == '\t') && !self->responseHeaders.empty()) {
            auto& last = self->responseHeaders.back().second;  // an obsolete folded continuation
            last.append(" ").append(trimmed);
            return n;
        }
        const std::size_t colon = trimmed.find(':');
        if (colon == std::string_view::npos || colon == 0) return n;
        self->responseHeaders.emplace_back(std::string(Trim(trimmed.substr(0, colon))),
                                           std::string(Trim(trimmed.substr(colon + 1))));
        return n;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Active*>(user);
        const std::size_t n = size * count;
        if (self->body.size() + n > self->spec.maxResponseBytes) {
            self->tooLarge = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
        self->body.append(data, n);
        if (self->spec.progress) {
            self->spec.progress->received.store(self->body.size(), std::memory_order_relaxed);
            if (self->spec.progress->expected.load(std::memory_order_relaxed) == 0) {
                curl_off_t length = -1;
                Curl().easy_getinfo(self->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (length > 0) self->spec.progress->expected.store(static_cast<std::uint64_t>(length));
            }
        }
        return n;
    }

    bool Configure() {
        easy = Curl().easy_init();
        if (easy == nullptr) return false;
        const Transfer& t = spec;
        Curl().easy_setopt(easy, CURLOPT_PRIVATE, this);
        Curl().easy_setopt(easy, CURLOPT_URL, t.url.c_str());
        Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, t.redirectLimit > 0 ? 1L : 0L);
        Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(t.redirectLimit));
        Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        Curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        Curl().easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(std::max(0, t.timeoutSeconds)));
        Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Active::OnHeader);
        Curl().easy_setopt(easy, CURLOPT_HEADERDATA, this);
        Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Active::OnBody);
        Curl().easy_setopt(easy, CURLOPT_WRITEDATA, this);

        if (t.hasBody) {
            Curl().easy_setopt(easy, CURLOPT_POST, 1L);
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size()));
            Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, t.body.data());
            if (t.method != "POST") Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
        } else if (t.method == "GET") {
            Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (t.method == "HEAD") {
            Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, t.method.c_str());
        }

        for (const auto& [name, value] : t.headers) {
            // "Name:" would remove a header in curl's syntax; "Name;" sends it with an empty value.
            const std::string line = value.empty() ? name + ";" : name + ": " + value;
            headers = Curl().slist_append(headers, line.c_str());
        }
        if (t.hasBody) {
            // curl would label a body form-urlencoded and ask for 100-continue only past 1 MiB; the
            // request says exactly what goes out.
            if (!HasHeader(t.headers, "Content-Type")) headers = Curl().slist_append(headers, "Content-Type:");
            if (!HasHeader(t.headers, "Expect"))
                headers = Curl().slist_append(headers, t.useHttpContinue ? "Expect: 100-continue" : "Expect:");
        }
        if (headers != nullptr) Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        return true;
    }

    HttpRequest::Response Finish(CURLcode code) {
        HttpRequest::Response r;
        Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &r.code);
        const char* effective = nullptr;
        Curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        r.finalUrl = effective != nullptr ? effective : spec.url;
        r.headers = std::move(responseHeaders);
        const std::string curlText = errorBuffer[0] != '\0' ? std::string(errorBuffer) : Curl().easy_strerror(code);
        if (tooLarge) {
            r.result = HttpResult::DataProcessingError;
            r.error = "response body larger than " + std::to_string(spec.maxResponseBytes) + " bytes";
            return r;  // the partial body is dropped
        }
        r.body = std::move(body);
        if (code == CURLE_OK) {
            if (r.code >= 400) {
                r.result = HttpResult::ProtocolError;
                r.error = statusLine.empty() ? "HTTP " + std::to_string(r.code) : statusLine;
            } else {
                r.result = HttpResult::Success;
            }
        } else if (code == CURLE_OPERATION_TIMEDOUT) {
            r.result = HttpResult::Timeout;
            r.error = curlText;
        } else {
            r.result = IsProtocolFailure(code) ? HttpResult::ProtocolError : HttpResult::ConnectionError;
            r.error = curlText;
        }
        return r;
    }
};

HttpClient& HttpClient::Instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    // The thread reads the application's settings until this client is destroyed: they must be
    // constructed first, so they are destroyed after it at exit.
    (void)Application::HttpConnectionLimit();
    (void)CurlLibrary::Get();  // loads libcurl, or throws its one-line reason to the first Send
    multi_ = Curl().multi_init();
    thread_ = std::thread([this] { Run(); });
    gClient.store(this, std::memory_order_release);
}

HttpClient::~HttpClient() {
    gClient.store(nullptr, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    Curl().multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable()) thread_.join();
    Curl().multi_cleanup(static_cast<CURLM*>(multi_));
}

std::uint64_t HttpClient::Start(Transfer transfer) {
    std::uint64_t id = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        transfer.id = id;
        starting_.push_back(std::move(transfer));
        ++inFlight_;
    }
    Curl().multi_wakeup(static_cast<CURLM*>(multi_));
    return id;
}

void HttpClient::Cancel(std::uint64_t id, bool reportAbort) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find_if(starting_.begin(), starting_.end(), [id](const Transfer& t) { return t.id == id; });
        if (it != starting_.end() && !reportAbort) {
            starting_.erase(it);  // never started: nothing to undo
            --inFlight_;
            return;
        }
        cancelling_.emplace_back(id, reportAbort);
    }
    Curl().multi_wakeup(static_cast<CURLM*>(multi_));
}

std::size_t HttpClient::InFlight() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inFlight_;
}

std::size_t HttpClient::AwaitingDelivery() {
    std::lock_guard<std::mutex> lock(doneMutex_);
    return done_.size();
}

bool HttpClient::WaitForCompletion(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(doneMutex_);
    return doneChanged_.wait_for(lock, timeout, [this] { return !done_.empty(); });
}

void HttpClient::Publish(HttpRequest::Response&& response, std::uint64_t id, std::weak_ptr<HttpRequest> owner) {
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        done_.push_back(Completion{id, std::move(owner), std::move(response)});
        gHasDone.store(true, std::memory_order_release);
    }
    doneChanged_.notify_all();
}

void HttpClient::DeliverCompleted() {
    if (!gHasDone.load(std::memory_order_acquire)) return;
    HttpClient* client = gClient.load(std::memory_order_acquire);
    if (client != nullptr) client->Deliver();
}

void HttpClient::CancelQuietly(std::uint64_t id) {
    HttpClient* client = gClient.load(std::memory_order_acquire);
    if (client != nullptr) client->Cancel(id, false);
}

void HttpClient::Deliver() {
    std::vector<Completion> batch;
    {
        std::lock_guard<std::mutex> lock(doneMutex_);
        batch.swap(done_);
        gHasDone.store(false, std::memory_order_release);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        inFlight_ -= std::min(inFlight_, batch.size());
    }
    // A completion callback may send requests or step into here again; the batch is ours alone.
    for (Completion& c : batch) {
        std::shared_ptr<HttpRequest> request = c.owner.lock();
        if (!request || request->transferId_ != c.id) continue;
        try {
            request->Deliver(std::move(c.response));
        } catch (const std::exception& e) {
            Log::Exception(e.what(), "while completing the HTTP request " + request->Url());
        }
    }
}

void HttpClient::Run() {
    CURLM* multi = static_cast<CURLM*>(multi_);
    std::unordered_map<std::uint64_t, std::unique_ptr<Active>> active;
    std::vector<Transfer> starting;
    std::vector<std::pair<std::uint64_t, bool>> cancelling;

    int appliedLimit = -1;

    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            starting.swap(starting_);
            cancelling.swap(cancelling_);
        }
        if (const int limit = Application::HttpConnectionLimit(); limit != appliedLimit) {
            Curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(limit));
            appliedLimit = limit;
        }

        for (Transfer& t : starting) {
            if (t.isFile) {
                HttpRequest::Response r;
                r.finalUrl = t.url;
                if (ReadFileTarget(t.url, t.maxResponseBytes, &r.body, &r.error)) {
                    r.result = HttpResult::Success;
                    r.code = 200;
                } else {
                    r.result = HttpResult::ConnectionError;
                }
                Publish(std::move(r), t.id, std::move(t.owner));
                continue;
            }
            auto a = std::make_unique<Active>();
            a->spec = std::move(t);
            if (!a->Configure() || Curl().multi_add_handle(multi, a->easy) != CURLM_OK) {
                HttpRequest::Response r;
                r.error = "cannot start a transfer for " + a->spec.url;
                Publish(std::move(r), a->spec.id, a->spec.owner);
                continue;
            }
            const std::uint64_t id = a->spec.id;
            active.emplace(id, std::move(a));
        }
        starting.clear();

        for (const auto& [id, report] : cancelling) {
            auto it = active.find(id);
            if (it == active.end()) continue;  // already finished
            Curl().multi_remove_handle(multi, it->second->easy);
            HttpRequest::Response r;
            r.error = "Request aborted";
            r.finalUrl = it->second->spec.url;
            // A silent cancellation still publishes, so the in-flight count stays exact; nobody is
            // there to receive it.
            Publish(std::move(r), id, report ? it->second->spec.owner : std::weak_ptr<HttpRequest>());
            active.erase(it);
        }
        cancelling.clear();

        int running = 0;
        Curl().multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = Curl().multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Active* a = nullptr;
            Curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&a));
            const CURLcode code = msg->data.result;
            Curl().multi_remove_handle(multi, msg->easy_handle);
            HttpRequest::Response r = a->Finish(code);
            const std::uint64_t id = a->spec.id;
            std::weak_ptr<HttpRequest> owner = a->spec.owner;
            active.erase(id);
            Publish(std::move(r), id, std::move(owner));
        }

        Curl().multi_poll(multi, nullptr, 0, 1000, nullptr);
    }

    for (auto& [id, a] : active) Curl().multi_remove_handle(multi, a->easy);
}

}  // namespace velora
