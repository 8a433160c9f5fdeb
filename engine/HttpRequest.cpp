#include "engine/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <stdexcept>

#include "engine/HttpClient.h"

namespace velora {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// RFC 9110 token characters.
bool IsTokenChar(unsigned char c) {
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\0') out += "\\0";
        else out += c;
    }
    return out;
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
}

// A quoted parameter of Content-Disposition: quotes and line breaks are escaped the way browsers do,
// so a field name cannot end the header or add one.
void AppendQuoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char c : text) {
        if (c == '"') out += "%22";
        else if (c == '\r') out += "%0D";
        else if (c == '\n') out += "%0A";
        else out.push_back(c);
    }
    out.push_back('"');
}

}  // namespace

const char* HttpResultName(HttpResult result) {
    switch (result) {
        case HttpResult::InProgress: return "InProgress";
        case HttpResult::Success: return "Success";
        case HttpResult::ConnectionError: return "ConnectionError";
        case HttpResult::ProtocolError: return "ProtocolError";
        case HttpResult::Timeout: return "Timeout";
        case HttpResult::DataProcessingError: return "DataProcessingError";
    }
    return "Unknown";
}

bool IsFileRequestTarget(std::string_view url) {
    if (StartsWithNoCase(url, "file:") || StartsWithNoCase(url, "jar:")) return true;
    return url.find("://") == std::string_view::npos;
}

HttpRequest::HttpRequest(std::string url, std::string method) : url_(std::move(url)) {
    SetMethod(std::move(method));
}

HttpRequest::~HttpRequest() {
    if (sent_ && result_ == HttpResult::InProgress) {
        HttpClient::CancelQuietly(transferId_);
    }
}

std::shared_ptr<HttpRequest> HttpRequest::Get(std::string url) { return std::make_shared<HttpRequest>(std::move(url)); }

std::shared_ptr<HttpRequest> HttpRequest::Post(std::string url, std::string body, std::string contentType) {
    auto request = std::make_shared<HttpRequest>(std::move(url), "POST");
    request->SetUploadData(std::move(body));
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", std::move(contentType));
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::Put(std::string url, std::string body, std::string contentType) {
    auto request = std::make_shared<HttpRequest>(std::move(url), "PUT");
    request->SetUploadData(std::move(body));
    if (!contentType.empty()) request->SetRequestHeader("Content-Type", std::move(contentType));
    return request;
}

std::shared_ptr<HttpRequest> HttpRequest::Delete(std::string url) {
    return std::make_shared<HttpRequest>(std::move(url), "DELETE");
}

std::shared_ptr<HttpRequest> HttpRequest::PostForm(std::string url, const FormFields& fields) {
    return Post(std::move(url), EncodeForm(fields), "application/x-www-form-urlencoded");
}

std::shared_ptr<HttpRequest> HttpRequest::PostForm(std::string url, const std::vector<MultipartFormSection>& sections) {
    const std::string boundary = MakeBoundary();
    return Post(std::move(url), EncodeMultipart(sections, boundary), "multipart/form-data; boundary=" + boundary);
}

std::shared_ptr<HttpRequest> HttpRequest::File(std::string pathOrUrl) {
    auto request = std::make_shared<HttpRequest>(std::move(pathOrUrl));
    request->TreatAsFileRequest();
    return request;
}

std::string HttpRequest::EncodeForm(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out.push_back('&');
        AppendPercentEncoded(out, name);
        out.push_back('=');
        AppendPercentEncoded(out, value);
    }
    return out;
}

std::string HttpRequest::EncodeMultipart(const std::vector<MultipartFormSection>& sections, std::string_view boundary) {
    std::string out;
    for (const MultipartFormSection& s : sections) {
        out.append("--").append(boundary).append("\r\n");
        out.append("Content-Disposition: form-data; name=");
        AppendQuoted(out, s.name);
        if (!s.fileName.empty()) {
            out.append("; filename=");
            AppendQuoted(out, s.fileName);
        }
        out.append("\r\n");
        std::string type = s.contentType;
        if (type.empty()) type = s.fileName.empty() ? "text/plain; charset=utf-8" : "application/octet-stream";
        if (HasLineBreakOrNul(type)) throw std::invalid_argument("form section content type holds CR, LF or NUL: " + Printable(type));
        out.append("Content-Type: ").append(type).append("\r\n\r\n");
        out.append(s.data).append("\r\n");
    }
    out.append("--").append(boundary).append("--\r\n");
    return out;
}

std::string HttpRequest::MakeBoundary() {
    static constexpr char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string boundary(40, '0');
    for (char& c : boundary) c = kChars[pick(rng)];
    return boundary;
}

void HttpRequest::RequireNotSent() const {
    if (sent_) throw std::logic_error("the HTTP request to " + url_ + " was already sent");
}

void HttpRequest::SetUrl(std::string url) {
    RequireNotSent();
    url_ = std::move(url);
}

void HttpRequest::SetMethod(std::string method) {
    RequireNotSent();
    if (!IsToken(method)) throw std::invalid_argument("not an HTTP method: \"" + Printable(method) + "\"");
    method_ = std::move(method);
}

void HttpRequest::SetRequestHeader(std::string name, std::string value) {
    RequireNotSent();
    if (HasLineBreakOrNul(name) || HasLineBreakOrNul(value))
        throw std::invalid_argument("HTTP header \"" + Printable(name) + "\" refused: its name or value holds CR, LF or NUL");
    if (!IsToken(name)) throw std::invalid_argument("not an HTTP header name: \"" + Printable(name) + "\"");
    // Leading and trailing blanks are not part of a field value.
    const auto first = value.find_first_not_of(" \t");
    value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t") - first + 1);
    auto it = std::find_if(requestHeaders_.begin(), requestHeaders_.end(),
                           [&](const auto& h) { return EqualsNoCase(h.first, name); });
    if (it != requestHeaders_.end()) {
        it->second = std::move(value);
    } else {
        requestHeaders_.emplace_back(std::move(name), std::move(value));
    }
}

std::optional<std::string> HttpRequest::GetRequestHeader(std::string_view name) const {
    for (const auto& [n, v] : requestHeaders_)
        if (EqualsNoCase(n, name)) return v;
    return std::nullopt;
}

void HttpRequest::SetUploadData(std::string body) {
    RequireNotSent();
    upload_ = std::move(body);
    hasUpload_ = true;
}

void HttpRequest::SetTimeoutSeconds(int seconds) {
    RequireNotSent();
    timeoutSeconds_ = std::max(0, seconds);
}

void HttpRequest::SetUseHttpContinue(bool use) {
    RequireNotSent();
    useHttpContinue_ = use;
}

void HttpRequest::SetRedirectLimit(int limit) {
    RequireNotSent();
    redirectLimit_ = std::max(0, limit);
}

void HttpRequest::SetMaxResponseBytes(std::size_t bytes) {
    RequireNotSent();
    maxResponseBytes_ = bytes;
}

void HttpRequest::Send() {
    RequireNotSent();
    std::shared_ptr<AsyncOperation> self = weak_from_this().lock();
    if (!self) throw std::logic_error("an HttpRequest is sent only while a std::shared_ptr owns it");
    sent_ = true;
    HttpClient::Transfer t;
    t.owner = std::static_pointer_cast<HttpRequest>(self);
    t.isFile = isFile_ || StartsWithNoCase(url_, "file:") || StartsWithNoCase(url_, "jar:");
    t.url = url_;
    t.method = method_;
    t.headers = requestHeaders_;
    t.body = upload_;
    t.hasBody = hasUpload_ || method_ == "POST" || method_ == "PUT";
    t.timeoutSeconds = timeoutSeconds_;
    t.useHttpContinue = useHttpContinue_;
    t.redirectLimit = redirectLimit_;
    t.maxResponseBytes = maxResponseBytes_;
    t.progress = progress_;
    transferId_ = HttpClient::Instance().Start(std::move(t));
}

void HttpRequest::Abort() {
    if (!sent_ || result_ != HttpResult::InProgress) return;
    HttpClient::Instance().Cancel(transferId_, true);
}

std::optional<std::string> HttpRequest::GetResponseHeader(std::string_view name) const {
    for (const auto& [n, v] : responseHeaders_)
        if (EqualsNoCase(n, name)) return v;
    return std::nullopt;
}

std::uint64_t HttpRequest::DownloadedBytes() const { return progress_->received.load(std::memory_order_relaxed); }

float HttpRequest::DownloadProgress() const {
    if (IsDone()) return 1.0f;
    const std::uint64_t expected = progress_->expected.load(std::memory_order_relaxed);
    if (expected == 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(DownloadedBytes()) / static_cast<float>(expected));
}

void HttpRequest::Fail(HttpResult result, std::string error) {
    result_ = result;
    pendingError_ = std::move(error);
}

void HttpRequest::Deliver(Response&& response) {
    if (result_ != HttpResult::InProgress) return;
    result_ = response.result;
    responseCode_ = response.code;
    responseHeaders_ = std::move(response.headers);
    body_ = std::move(response.body);
    progress_->received.store(body_.size(), std::memory_order_relaxed);
    finalUrl_ = std::move(response.finalUrl);
    pendingError_ = std::move(response.error);
    try {
        OnResponse();
    } catch (const std::exception& e) {
        Fail(HttpResult::DataProcessingError, e.what());
    }
    if (result_ == HttpResult::InProgress) result_ = HttpResult::ConnectionError;
    Complete(std::move(pendingError_));
}

}  // namespace velora
