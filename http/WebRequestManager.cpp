/*
 * Sends HTTP requests and hands each one back through a callback. Every public call follows the
 * same path: create the request, let Prepare set its options and headers, then Start runs
 * Itor_Send as a task that sends, waits and calls back. The calls return right after starting that
 * task, so results arrive only through the callback.
 */
#include "http/WebRequestManager.h"

#include <fmt/format.h>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "shell/GameManager.h"

namespace velora {
namespace {
Handle<WebRequestManager> instance;
}  // namespace

// The manager constructed last becomes the one Instance returns.
WebRequestManager::WebRequestManager() { instance = this; }

WebRequestManager* WebRequestManager::Instance() { return instance.Get(); }

void WebRequestManager::LogRequest(const std::string& url) const {
    Log::Info(fmt::format("{}             {}", url, static_cast<float>(Time::RealtimeSinceStartup())));
}

// Must run before Start, because the task sends the request with whatever options and headers it
// has by then.
void WebRequestManager::Prepare(HttpRequest& request, const Header& header, int timeout) {
    request.SetUseHttpContinue(false);
    request.SetTimeoutSeconds(timeout);
    for (const auto& [name, value] : header) request.SetRequestHeader(name, value);
}

void WebRequestManager::Get(std::string url, ActionResult actionResult, Header header, int timeout) {
    LogRequest(url);
    auto request = HttpRequest::Get(std::move(url));
    Prepare(*request, header, timeout);
    Start(std::move(request), std::move(actionResult));
}

void WebRequestManager::PostForm(std::string serverURL, const std::vector<MultipartFormSection>& lstformData,
                                 ActionResult actionResult, Header header) {
    auto request = HttpRequest::PostForm(std::move(serverURL), lstformData);
    // Form posts take no timeout from the caller; both overloads use this constant.
    Prepare(*request, header, kPostFormTimeoutSeconds);
    Start(std::move(request), std::move(actionResult));
}

void WebRequestManager::PostForm(std::string serverURL, const FormFields& formFields, ActionResult actionResult,
                                 Header header) {
    auto request = HttpRequest::PostForm(std::move(serverURL), formFields);
    Prepare(*request, header, kPostFormTimeoutSeconds);
    Start(std::move(request), std::move(actionResult));
}

void WebRequestManager::SendJson(const char* verb, std::string url, std::string jsonData, ActionResult actionResult,
                                 const Header& header, int timeout) {
    // Logged before the url is moved into the request, as the moved-from string can no longer be
    // relied on.
    LogRequest(url);
    auto request = std::make_shared<HttpRequest>(std::move(url), verb);
    request->SetUploadData(std::move(jsonData));
    Prepare(*request, header, timeout);
    Start(std::move(request), std::move(actionResult));
}

void WebRequestManager::PostJson(std::string serverURL, std::string jsonData, ActionResult actionResult,
                                 Header header, int timeout) {
    SendJson("POST", std::move(serverURL), std::move(jsonData), std::move(actionResult), header, timeout);
}

void WebRequestManager::PutJson(std::string serverURL, std::string jsonData, ActionResult actionResult,
                                Header header, int timeout) {
    SendJson("PUT", std::move(serverURL), std::move(jsonData), std::move(actionResult), header, timeout);
}

void WebRequestManager::DeleteJson(std::string serverURL, std::string jsonData, ActionResult actionResult,
                                   Header header, int timeout) {
    SendJson("DELETE", std::move(serverURL), std::move(jsonData), std::move(actionResult), header, timeout);
}

void WebRequestManager::GetTexture(std::string url, TextureResult actionResult, Header header, int timeout) {
    auto request = TextureRequest::GetTexture(std::move(url));
    Prepare(*request, header, timeout);
    ActionResult forward;
    // An empty callback has to stay empty: a wrapper around it would pass the check in Itor_Send
    // and then call nothing. The cast back inside is valid because this method created the request
    // as a TextureRequest.
    if (actionResult) {
        forward = [actionResult = std::move(actionResult)](std::shared_ptr<HttpRequest> r) {
            actionResult(std::static_pointer_cast<TextureRequest>(std::move(r)));
        };
    }
    Start(std::move(request), std::move(forward));
}

void WebRequestManager::Start(std::shared_ptr<HttpRequest> request, ActionResult actionResult) {
    StartTask(Itor_Send(std::move(request), std::move(actionResult)));
}

// Both parameters are taken by value so that the coroutine's frame keeps the request and callback
// alive while it is suspended; references could dangle once Start has returned.
Task WebRequestManager::Itor_Send(std::shared_ptr<HttpRequest> request, ActionResult actionResult) {
    request->Send();
    co_await request;
    // The outcome is not examined here, so the callback has to check the request for failure
    // itself.
    if (actionResult) actionResult(request);
}

// Makes the component known by name and tells GameManager how to add it for its slot.
void RegisterHttpComponents() {
    ComponentRegistry::Global().Register<WebRequestManager>("WebRequestManager");
    GameManager::RegisterManager(ManagerSlot::WebRequestManager,
                                 [](GameManager& gm, SceneObject&) { gm.AddOnecComponent<WebRequestManager>(); });
}

}  // namespace velora
