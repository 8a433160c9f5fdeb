// WebRequestManager on the manager host against the loopback fault server: what each operation puts on
// the wire, its log line, its time-out, and how callbacks arrive (once, in completion order, never after
// the component is gone).
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "engine/Texture.h"

#include "http_fixture.h"

namespace velora::test {
namespace {

using namespace std::chrono_literals;
using Req = std::shared_ptr<HttpRequest>;

// Each test issues its requests through manager and then waits with RunUntil on finished, on
// InFlight or on both, because no answer is ready when the call returns. Assertions on results
// belong after that wait.
class WebRequestManagerTest : public HttpFixture {
protected:
    // Collects each finished request in callback order.
    WebRequestManager::ActionResult Collect() {
        // The callback captures the fixture itself, so it must not run after the test object is
        // gone. Keeping the shared pointer lets a test read the result long after the callback has
        // returned.
        return [this](Req r) { finished.push_back(std::move(r)); };
    }
    // Filled in completion order, which need not be the order of the calls. Tests match entries by
    // Url unless only one order is possible.
    std::vector<Req> finished;
};

TEST_F(WebRequestManagerTest, AttachesInItsSlotOnceAndBecomesTheInstance) {
    SceneObject* host = GameManager::Instance().gameManager();
    ASSERT_NE(host, nullptr);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(host->GetComponent<WebRequestManager>(), manager);
    GameManager::Instance().Init();  // a second Init attaches nothing
    EXPECT_EQ(host->GetComponents<WebRequestManager>().size(), 1u);
    EXPECT_EQ(WebRequestManager::Instance(), manager);
}

TEST_F(WebRequestManagerTest, EachOperationSendsItsRequestWithItsLogLine) {
    // A fixed clock makes the time in the log lines exact, so they can be compared as whole
    // strings below.
    clock->Set(12.5);
    // X-B is placed before X-A on purpose: a container that sorted its keys would swap them and
    // fail the order check at the end.
    const WebRequestManager::Header header = {{"X-B", "2"}, {"X-A", "1"}, {"Content-Type", "application/json"}};
    manager->Get(server.Url("/echo/get"), Collect(), header, 5);
    manager->PostJson(server.Url("/echo/post"), "{\"a\":1}", Collect(), header, 5);
    manager->PutJson(server.Url("/echo/put"), "{\"b\":2}", Collect(), {}, 5);
    manager->DeleteJson(server.Url("/echo/delete"), "{\"c\":3}", Collect(), {}, 5);
    manager->PostForm(server.Url("/echo/fields"), FormFields{{"k", "v w"}}, Collect(), header);
    manager->PostForm(server.Url("/echo/multi"), std::vector<MultipartFormSection>{{"f", "data", "", ""}}, Collect(), {});
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 6; }));

    // One log line per Get and JSON operation, none for the forms; the time is the real time since start.
    EXPECT_EQ(infos, (std::vector<std::string>{server.Url("/echo/get") + "             12.5",
                                               server.Url("/echo/post") + "             12.5",
                                               server.Url("/echo/put") + "             12.5",
                                               server.Url("/echo/delete") + "             12.5"}));

    // Requests may reach the server in any order, so they are looked up by path. Six distinct keys
    // show that each operation arrived.
    std::map<std::string, HttpFaultServer::Request> byPath;
    for (const auto& r : server.Requests()) byPath[r.path] = r;
    ASSERT_EQ(byPath.size(), 6u);
    // An empty body means the body is not compared, as for the multipart form. An empty
    // contentTypePart is stricter: the header must be absent, as for the PUT and DELETE calls,
    // which pass no headers of their own.
    struct Case {
        std::string path, method, body, contentTypePart;
    };
    const std::vector<Case> cases = {
        {"/echo/get", "GET", "", "application/json"},
        {"/echo/post", "POST", "{\"a\":1}", "application/json"},
        {"/echo/put", "PUT", "{\"b\":2}", ""},
        {"/echo/delete", "DELETE", "{\"c\":3}", ""},
        {"/echo/fields", "POST", "k=v+w", "application/json"},  // the caller's header replaces the form's type
        {"/echo/multi", "POST", "", "multipart/form-data; boundary="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto& r = byPath.at(c.path);
        EXPECT_EQ(r.method, c.method);
        if (!c.body.empty()) {
            EXPECT_EQ(r.body, c.body);
        }
        EXPECT_FALSE(r.HasHeader("Expect")) << "100-continue is switched off";
        if (c.contentTypePart.empty()) {
            EXPECT_FALSE(r.HasHeader("Content-Type")) << r.Header("Content-Type");
        } else {
            // A substring is enough here because the multipart value carries a boundary after the
            // part that is checked.
            EXPECT_NE(r.Header("Content-Type").find(c.contentTypePart), std::string::npos) << r.Header("Content-Type");
        }
    }
    // Headers go out in the map's order.
    std::vector<std::string> order;
    for (const auto& h : byPath.at("/echo/post").headers)
        if (h.first.starts_with("X-")) order.push_back(h.first);
    EXPECT_EQ(order, (std::vector<std::string>{"X-B", "X-A"}));
    for (const auto& r : finished) {
        EXPECT_EQ(r->Result(), HttpResult::Success);
        EXPECT_EQ(r->ResponseCode(), 200);
    }
}

TEST_F(WebRequestManagerTest, EmptyHeaderEmptyJsonAndNoCallback) {
    manager->Get(server.Url("/echo/plain"), Collect(), {}, 0);
    manager->PostJson(server.Url("/echo/empty"), "", Collect(), {}, 0);
    // With no callback this request never shows up in finished. The waits below therefore look for
    // three requests at the server, but only two collected results plus an in-flight count of
    // zero.
    manager->Get(server.Url("/echo/nobody-listens"), nullptr, {}, 0);
    ASSERT_TRUE(server.WaitForRequests(3, 10s));
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 2 && HttpClient::Instance().InFlight() == 0; }));
    std::map<std::string, HttpFaultServer::Request> byPath;
    for (const auto& r : server.Requests()) byPath[r.path] = r;
    std::vector<std::string> names;
    for (const auto& h : byPath.at("/echo/plain").headers) names.push_back(h.first);
    // The list is exact, so a header added by default to a plain Get would fail here.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Accept"}));
    // An empty JSON string is still sent as a POST with an explicit zero length.
    EXPECT_EQ(byPath.at("/echo/empty").Header("Content-Length"), "0");
    EXPECT_EQ(byPath.at("/echo/empty").body, "");
    EXPECT_EQ(byPath.count("/echo/nobody-listens"), 1u);
}

TEST_F(WebRequestManagerTest, FailuresReachTheCallbackLikeAnswersInCompletionOrder) {
    // Issued first but expected at index 2: its one-second time-out outlasts the other two, which
    // fail quickly. Those two may finish in either order, so the loop tells them apart by URL.
    manager->Get(server.Url("/silent"), Collect(), {}, 1);   // finishes last, by its time-out
    manager->Get(server.Url("/status/404"), Collect(), {}, 0);
    manager->PostJson(server.Url("/cut"), "{}", Collect(), {}, 0);
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 3; }));
    EXPECT_EQ(finished[2]->Url(), server.Url("/silent"));
    EXPECT_EQ(finished[2]->Result(), HttpResult::Timeout);
    for (const auto& r : finished) {
        SCOPED_TRACE(r->Url());
        if (r->Url().ends_with("/status/404")) {
            // The server did answer, so the status code and body stay readable and the error is
            // the status line. The cut transfer below is a connection error instead.
            EXPECT_EQ(r->Result(), HttpResult::ProtocolError);
            EXPECT_EQ(r->ResponseCode(), 404);
            EXPECT_EQ(r->Text(), "status 404");
            EXPECT_EQ(r->Error(), "HTTP/1.1 404 Not Found");
        } else if (r->Url().ends_with("/cut")) {
            EXPECT_EQ(r->Result(), HttpResult::ConnectionError);
            EXPECT_NE(r->Error().find("transfer closed"), std::string::npos) << r->Error();
        }
    }
    Frame();
    EXPECT_EQ(finished.size(), 3u) << "each callback runs once";
}

TEST_F(WebRequestManagerTest, ThrowingCallbackEndsOnlyItsOwnTask) {
    manager->Get(server.Url("/echo/1"), [](Req) { throw std::runtime_error("callback broke"); }, {}, 0);
    manager->Get(server.Url("/echo/2"), Collect(), {}, 0);
    // The throwing callback adds nothing to finished, so one entry is the full count. The
    // in-flight check makes the wait cover the first transfer as well.
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 1 && HttpClient::Instance().InFlight() == 0; }));
    Frame();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("callback broke"), std::string::npos) << errors[0];
    EXPECT_EQ(finished[0]->Url(), server.Url("/echo/2"));
}

TEST_F(WebRequestManagerTest, BadHeaderIsRefusedToTheCallerAndNothingIsSent) {
    try {
        // Sent as it stands, the line break in the value would start a second header line,
        // X-Injected. The refusal is thrown from the call itself, not delivered to the callback,
        // and its message names the header.
        manager->Get(server.Url("/echo"), Collect(), {{"X-Bad", "a\r\nX-Injected: 1"}}, 0);
        FAIL() << "accepted a header with a line break";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("X-Bad"), std::string::npos) << e.what();
    }
    // This request acts as a marker. Once it has finished, a server list holding it alone shows
    // that the refused one was not sent; checking straight after the exception would prove little.
    manager->Get(server.Url("/echo/after"), Collect(), {}, 0);
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 1; }));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].path, "/echo/after");
}

TEST_F(WebRequestManagerTest, DestroyedComponentEndsItsTasksWithoutCallbacks) {
    manager->Get(server.Url("/silent"), Collect(), {}, 0);
    manager->PostForm(server.Url("/silent"), FormFields{{"a", "b"}}, Collect(), {});
    // Both requests must have reached the server before the component goes, so that running
    // transfers are what gets cancelled.
    ASSERT_TRUE(server.WaitForRequests(2, 10s));
    EXPECT_EQ(HttpClient::Instance().InFlight(), 2u);
    engine->DestroyImmediate(manager);
    Frame();
    EXPECT_EQ(WebRequestManager::Instance(), nullptr);
    // The transfers are cancelled, not left to hang until the server gives up.
    ASSERT_TRUE(RunUntil([] { return HttpClient::Instance().InFlight() == 0; }, 10s));
    // One more frame after the cancellation gives a late callback the chance to show itself in
    // finished.
    Frame();
    EXPECT_TRUE(finished.empty());
}

TEST_F(WebRequestManagerTest, TextureDownloadGivesTheTexture) {
    Texture source(2, 2);
    source.Fill(Color{0, 1, 0, 1});
    const Bytes png = source.EncodeToPNG();
    server.SetPicture(std::string(png.begin(), png.end()));
    std::shared_ptr<TextureRequest> got;
    // The pointer doubles as the done flag: it stays null until the callback has run.
    manager->GetTexture(server.Url("/picture"), [&](std::shared_ptr<TextureRequest> r) { got = std::move(r); });
    ASSERT_TRUE(RunUntil([&] { return got != nullptr; }));
    ASSERT_EQ(got->Result(), HttpResult::Success) << got->Error();
    ASSERT_NE(got->Texture(), nullptr);
    // PNG is lossless, so the pure green must come back exactly.
    EXPECT_EQ(got->Texture()->GetPixel(1, 1), (Color{0, 1, 0, 1}));
}

// The one test that waits for the real 10 s: PostForm ignores any time-out a caller would like.
TEST_F(WebRequestManagerTest, PostFormTimesOutAfterItsFixedTenSeconds) {
    const auto start = std::chrono::steady_clock::now();
    manager->PostForm(server.Url("/silent"), std::vector<MultipartFormSection>{{"a", "b", "", ""}}, Collect(), {});
    // The limit lies well above the fixed ten seconds, so the request's own time-out ends the
    // wait.
    ASSERT_TRUE(RunUntil([&] { return !finished.empty(); }, 30s));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(finished[0]->Result(), HttpResult::Timeout);
    EXPECT_NE(finished[0]->Error().find("timed out"), std::string::npos) << finished[0]->Error();
    // The bound is a second below ten to tolerate timer slack, yet it still rules out an early
    // failure.
    EXPECT_GE(waited, 9s);
    EXPECT_EQ(finished[0]->TimeoutSeconds(), WebRequestManager::kPostFormTimeoutSeconds);
}

}  // namespace
}  // namespace velora::test
