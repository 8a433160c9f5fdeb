// The component through which scripts make HTTP requests. It lives on the persistent manager host;
// each operation builds an HttpRequest at once (so bad input, such as a header holding a line break,
// is refused to the caller), then starts a task on this component that sends it, waits without
// holding up the frame loop, and hands the finished request to the caller's callback. The host never
// judges the answer: status, headers, body and error text all reach the callback as they are.
//
// Callbacks run on the main loop in the order the requests finish. Tasks belong to this component:
// destroying it (at shutdown) ends them without their callbacks, and cancels what is still in flight.
// A callback that throws ends only its own task; the task runner logs it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/HttpRequest.h"
#include "engine/Task.h"
#include "engine/TextureRequest.h"

namespace velora {

class WebRequestManager : public Component {
public:
    using ActionResult = std::function<void(std::shared_ptr<HttpRequest>)>;
    using TextureResult = std::function<void(std::shared_ptr<TextureRequest>)>;
    // Request headers in the caller's enumeration order; empty sets none.
    using Header = HttpHeaders;

    static constexpr int kPostFormTimeoutSeconds = 10;

    WebRequestManager();
    static WebRequestManager* Instance();  // the component once created; nullptr before and after

    // Time-outs are whole seconds; 0 waits as long as the server keeps the connection.
    void Get(std::string url, ActionResult actionResult, Header header = {}, int timeout = 0);
    // Multipart form data, with the engine's boundary; always a 10 s time-out.
    void PostForm(std::string serverURL, const std::vector<MultipartFormSection>& lstformData,
                  ActionResult actionResult, Header header = {});
    // URL-encoded fields; always a 10 s time-out.
    void PostForm(std::string serverURL, const FormFields& formFields, ActionResult actionResult, Header header = {});
    // The JSON text as the raw body; no Content-Type unless the header map brings one.
    void PostJson(std::string serverURL, std::string jsonData, ActionResult actionResult, Header header = {},
                  int timeout = 0);
    void PutJson(std::string serverURL, std::string jsonData, ActionResult actionResult, Header header = {},
                 int timeout = 0);
    void DeleteJson(std::string serverURL, std::string jsonData, ActionResult actionResult, Header header = {},
                    int timeout = 0);

    // A picture (URL, local path, file:// or jar:file:// URL) into a texture, for the picture chooser
    // and the texture utilities; the callback reads the request's Texture().
    void GetTexture(std::string url, TextureResult actionResult, Header header = {}, int timeout = 0);

private:
    void LogRequest(const std::string& url) const;
    void SendJson(const char* verb, std::string url, std::string jsonData, ActionResult actionResult,
                  const Header& header, int timeout);
    // Steps 3-5 of every request: no 100-continue hand-shake, the time-out, the caller's headers.
    static void Prepare(HttpRequest& request, const Header& header, int timeout);
    void Start(std::shared_ptr<HttpRequest> request, ActionResult actionResult);
    Task Itor_Send(std::shared_ptr<HttpRequest> request, ActionResult actionResult);
};

// Registers the component type "WebRequestManager" and attaches it in its slot of GameManager::Init.
// The application calls it once at start-up.
void RegisterHttpComponents();

}  // namespace velora
