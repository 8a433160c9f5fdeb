// Asynchronous HTTP requests. A request is built on the main loop, sent with Send(), carried by the one
// network thread (HttpClient.h) and completed on the main loop, where tasks awaiting it resume and its
// completion callbacks run. Nothing on the main loop waits for the network.
//
// The same request object reads local files. A request for a plain path (File), a "file://" URL or
// "jar:file://<archive>!/<entry>" (an entry of a zip archive, the way packaged content is addressed)
// completes like an HTTP GET with status 200, or with a connection error naming what could not be read.
//
// Results: Success for any answer below 400 (redirects are followed, up to RedirectLimit);
// ProtocolError for an HTTP error status (400 and above, Error() is the status line) or an answer that
// breaks the protocol (too many redirects, a malformed reply); Timeout when TimeoutSeconds ran out;
// ConnectionError for everything that stopped the exchange itself (no route, refused, reset, closed
// mid-body, TLS verification failed, file not found); DataProcessingError when the answer arrived but
// could not be used (larger than MaxResponseBytes, a texture that is not an image). TLS peers are
// verified against the system's CA store. Application::HttpConnectionLimit caps the connections to
// one host (applied to connections opened after it changes).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/AsyncOperation.h"

namespace velora {

// Scripts see these numbers (HttpResult.Success ...).
enum class HttpResult : int { InProgress = 0, Success, ConnectionError, ProtocolError, Timeout, DataProcessingError };
const char* HttpResultName(HttpResult result);

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// Fields of a URL-encoded form, sent in this order.
using FormFields = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body. A section with a file name is a file upload
// (application/octet-stream unless contentType says otherwise); without one it is a plain field
// (text/plain; charset=utf-8 unless contentType says otherwise).
struct MultipartFormSection {
    std::string name;
    std::string data;
    std::string fileName;
    std::string contentType;
};

// True for the URLs and paths a file request reads: a path, "file://..." or "jar:file://...!/...".
bool IsFileRequestTarget(std::string_view url);

class HttpRequest : public AsyncOperation {
public:
    static constexpr int kDefaultRedirectLimit = 32;
    static constexpr std::size_t kDefaultMaxResponseBytes = std::size_t{1} << 30;

    explicit HttpRequest(std::string url, std::string method = "GET");
    ~HttpRequest() override;  // a request still in flight is cancelled

    // --- builders (not yet sent) ---------------------------------------------------------------
    static std::shared_ptr<HttpRequest> Get(std::string url);
    // An empty contentType sends no Content-Type header.
    static std::shared_ptr<HttpRequest> Post(std::string url, std::string body, std::string contentType);
    static std::shared_ptr<HttpRequest> Put(std::string url, std::string body, std::string contentType = {});
    static std::shared_ptr<HttpRequest> Delete(std::string url);
    // POST of URL-encoded fields (application/x-www-form-urlencoded).
    static std::shared_ptr<HttpRequest> PostForm(std::string url, const FormFields& fields);
    // POST of multipart/form-data with a fresh random boundary.
    static std::shared_ptr<HttpRequest> PostForm(std::string url, const std::vector<MultipartFormSection>& sections);
    // A local file: a path, a file:// URL or jar:file://<archive>!/<entry>.
    static std::shared_ptr<HttpRequest> File(std::string pathOrUrl);

    // Form encodings, for callers that build their own request.
    static std::string EncodeForm(const FormFields& fields);
    static std::string EncodeMultipart(const std::vector<MultipartFormSection>& sections, std::string_view boundary);
    static std::string MakeBoundary();  // 40 random characters that are safe in a header

    // --- the request (main loop, before Send; a setter after Send throws std::logic_error) ---------
    const std::string& Url() const { return url_; }
    void SetUrl(std::string url);
    const std::string& Method() const { return method_; }
    // An HTTP token ("GET", "PATCH"...); throws std::invalid_argument for anything else.
    void SetMethod(std::string method);

    // Replaces a header of the same name (ignoring case) in place, else appends: headers go out in
    // the order they were first set. Throws std::invalid_argument for an empty name, a name that is
    // not an HTTP token, or a name or value holding CR, LF or NUL (they would split the header).
    void SetRequestHeader(std::string name, std::string value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    const HttpHeaders& RequestHeaders() const { return requestHeaders_; }

    // The body to send, as raw bytes. Setting one (even empty) sends it with a Content-Length,
    // whatever the verb; POST and PUT always send one.
    void SetUploadData(std::string body);
    const std::string& UploadData() const { return upload_; }
    bool HasUploadData() const { return hasUpload_; }

    // Whole seconds for the entire exchange; 0 (the default) waits as long as the server keeps the
    // connection open. Negative counts as 0.
    void SetTimeoutSeconds(int seconds);
    int TimeoutSeconds() const { return timeoutSeconds_; }
    // With a body: true sends "Expect: 100-continue" and waits for the server's go-ahead (briefly)
    // before the body; false sends the body at once. Default true.
    void SetUseHttpContinue(bool use);
    bool UseHttpContinue() const { return useHttpContinue_; }
    void SetRedirectLimit(int limit);  // 0: redirects are answers, not followed
    int RedirectLimit() const { return redirectLimit_; }
    void SetMaxResponseBytes(std::size_t bytes);
    std::size_t MaxResponseBytes() const { return maxResponseBytes_; }

    // Hands the request to the network thread and returns at once. Throws std::logic_error the second
    // time. Needs an engine whose frame loop delivers the completion (or HttpClient::DeliverCompleted).
    void Send();
    bool IsSent() const { return sent_; }
    // Ends a request in flight: it completes (on a later frame) as a ConnectionError "Request aborted".
    void Abort();

    // --- the answer (main loop, once done) ----------------------------------------------------
    HttpResult Result() const { return result_; }
    long ResponseCode() const { return responseCode_; }  // 0 when no answer arrived
    // In the order received, names as sent by the server; those of the final answer after redirects.
    const HttpHeaders& ResponseHeaders() const { return responseHeaders_; }
    std::optional<std::string> GetResponseHeader(std::string_view name) const;  // ignoring case; first one
    const std::string& Body() const { return body_; }  // bytes
    const std::string& Text() const { return body_; }  // the same bytes, as text
    std::span<const std::uint8_t> Data() const {
        return {reinterpret_cast<const std::uint8_t*>(body_.data()), body_.size()};
    }
    const std::string& FinalUrl() const { return finalUrl_; }  // after redirects

    // Live while the answer arrives (any thread may read): body bytes so far, and the share of the
    // announced length (0 while the server has not said how long the body is; 1 once done).
    std::uint64_t DownloadedBytes() const;
    float DownloadProgress() const;

    // What the network thread counts for a request in flight.
    struct TransferProgress {
        std::atomic<std::uint64_t> received{0};
        std::atomic<std::uint64_t> expected{0};
    };

    struct Response {
        HttpResult result = HttpResult::ConnectionError;
        long code = 0;
        std::string error;
        HttpHeaders headers;
        std::string body;
        std::string finalUrl;
    };

protected:
    // Main loop, after the answer is stored and before completion callbacks run: a subclass turns the
    // body into what it delivers, and may Fail.
    virtual void OnResponse() {}
    void Fail(HttpResult result, std::string error);
    // Reads the URL as File() does: a plain path counts as a local file.
    void TreatAsFileRequest() { isFile_ = IsFileRequestTarget(url_); }

private:
    friend class HttpClient;
    void RequireNotSent() const;
    void Deliver(Response&& response);  // from HttpClient, main loop

    std::string url_;
    std::string method_;
    HttpHeaders requestHeaders_;
    std::string upload_;
    bool hasUpload_ = false;
    int timeoutSeconds_ = 0;
    bool useHttpContinue_ = true;
    int redirectLimit_ = kDefaultRedirectLimit;
    std::size_t maxResponseBytes_ = kDefaultMaxResponseBytes;
    bool isFile_ = false;

    bool sent_ = false;
    std::uint64_t transferId_ = 0;
    HttpResult result_ = HttpResult::InProgress;
    long responseCode_ = 0;
    HttpHeaders responseHeaders_;
    std::string body_;
    std::string finalUrl_;
    std::string pendingError_;
    std::shared_ptr<TransferProgress> progress_ = std::make_shared<TransferProgress>();
};

}  // namespace velora
