// HttpRequest against a loopback server of our own that misbehaves on request: every request completes
// exactly once, on the frame loop, with the result kind and error text its fault calls for.
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "engine/HttpClient.h"
#include "engine/HttpRequest.h"
#include "engine/Task.h"
#include "engine/Texture.h"
#include "engine/TextureRequest.h"
#include "engine_fixture.h"
#include "support/HttpFaultServer.h"

namespace velora::test {
namespace {

using namespace std::chrono_literals;

// Adds a loopback server and the means to drive a request to its end. Completion is delivered by
// engine frames, so a test that merely waited would never see a request finish; it has to step
// frames as well.
class HttpRequestTest : public EngineTest {
protected:
    // Steps frames whenever an answer is waiting, until the request is done (or 20 s have passed).
    void Finish(const std::shared_ptr<HttpRequest>& request) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            // The wait is capped at 50 ms and its outcome is not looked at: a frame runs in each
            // round, and the loop then checks the request and the deadline again.
            HttpClient::Instance().WaitForCompletion(50ms);
            Frame();
        }
        // A fatal assertion needs a function returning void and leaves only that function, which
        // is why the request is handed back by a separate helper.
        ASSERT_TRUE(request->IsDone()) << request->Url();
    }
    std::shared_ptr<HttpRequest> SendAndFinish(std::shared_ptr<HttpRequest> request, int* callbacks = nullptr) {
        // Added before sending, so no completion can slip past the counter. The counter is held by
        // pointer and must outlive the request.
        if (callbacks) request->AddCompletionCallback([callbacks](AsyncOperation&) { ++*callbacks; });
        request->Send();
        Finish(request);
        return request;
    }
    static std::string TempDir() {
        // Process id and test name keep parallel runs out of each other's folder. The folder stays
        // until the test removes it.
        auto dir = std::filesystem::temp_directory_path() /
                   ("velora-http-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        return dir.string();
    }

    HttpFaultServer server;
};

TEST_F(HttpRequestTest, EachFaultCompletesOnceWithItsResultKindAndError) {
    // A timeout of 0 sets no short limit. The code is the last status received, even if the
    // transfer failed afterwards: /cut breaks off in the body and keeps 200, while /empty never
    // got a status and reports 0.
    struct Case {
        std::string path;
        int timeout;
        HttpResult result;
        long code;
        std::string errorPart;  // empty: no error
        std::string body;
    };
    // The body of /slow takes about 20 s, one byte every 200 ms, and still fails after 1 s: the
    // limit covers the whole transfer, not just silence. /loop ends as a protocol error with the
    // 302 of the last redirect it was given.
    const std::vector<Case> cases = {
        {"/echo", 0, HttpResult::Success, 200, "", ""},
        {"/status/404", 0, HttpResult::ProtocolError, 404, "HTTP/1.1 404 Not Found", "status 404"},
        {"/status/500", 0, HttpResult::ProtocolError, 500, "500", "status 500"},
        {"/status/204", 0, HttpResult::Success, 204, "", ""},
        {"/cut", 0, HttpResult::ConnectionError, 200, "transfer closed", ""},
        {"/empty", 0, HttpResult::ConnectionError, 0, "Empty reply", ""},
        {"/redirect/3", 0, HttpResult::Success, 200, "", "landed"},
        {"/loop", 0, HttpResult::ProtocolError, 302, "redirects", ""},
        {"/slow", 1, HttpResult::Timeout, 200, "timed out", ""},
        {"/silent", 1, HttpResult::Timeout, 0, "timed out", ""},
    };
    std::vector<std::shared_ptr<HttpRequest>> requests;
    // Sized up front, one counter per case; the callbacks keep a reference to the vector and their
    // own copy of the index.
    std::vector<int> callbacks(cases.size(), 0);
    // All at once: a stalled one must not hold up the others.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto r = HttpRequest::Get(server.Url(cases[i].path));
        r->SetTimeoutSeconds(cases[i].timeout);
        r->AddCompletionCallback([&callbacks, i](AsyncOperation&) { ++callbacks[i]; });
        r->Send();
        requests.push_back(r);
    }
    // Waiting in list order does not impose an order on completion: frames stepped for one request
    // serve the others too, and a request already done returns at once.
    for (auto& r : requests) Finish(r);
    // A few extra frames give a second, unwanted callback the chance to show up in the counters.
    Frames(3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const auto& r = *requests[i];
        SCOPED_TRACE(c.path);
        EXPECT_EQ(callbacks[i], 1);
        EXPECT_EQ(r.Result(), c.result) << HttpResultName(r.Result()) << " " << r.Error();
        EXPECT_EQ(r.ResponseCode(), c.code);
        if (c.errorPart.empty()) {
            EXPECT_EQ(r.Error(), "");
            EXPECT_TRUE(r.Succeeded());
        } else {
            EXPECT_NE(r.Error().find(c.errorPart), std::string::npos) << r.Error();
            EXPECT_FALSE(r.Succeeded());
        }
        // An empty body in the table means "not compared", not that the response must be empty.
        if (!c.body.empty()) {
            EXPECT_EQ(r.Text(), c.body);
        }
    }
    // Index 6 is the /redirect/3 row, so rows put in front of it shift this number. The path
    // counts down with each hop, and the final URL is where the chain landed.
    EXPECT_TRUE(requests[6]->FinalUrl().ends_with("/redirect/0"));
    EXPECT_EQ(HttpClient::Instance().InFlight(), 0u);
}

TEST_F(HttpRequestTest, RefusedConnectionIsAConnectionError) {
    std::string url;
    {
        // This server lives only inside the block. Once it is destroyed, the URL names a port that
        // was free a moment ago and has no listener of ours.
        HttpFaultServer gone;
        url = gone.Url("/echo");
    }
    auto r = SendAndFinish(HttpRequest::Get(url));
    EXPECT_EQ(r->Result(), HttpResult::ConnectionError);
    // The first letter is left out so that both "Connect" and "connect" match.
    EXPECT_NE(r->Error().find("onnect"), std::string::npos) << r->Error();
    EXPECT_EQ(r->ResponseCode(), 0);
}

TEST_F(HttpRequestTest, HugeBodyArrivesWholeOrIsRefusedPastTheLimit) {
    // 64 MiB, that is 67,108,864 bytes.
    constexpr std::size_t kSize = 64u << 20;
    int callbacks = 0;
    auto whole = SendAndFinish(HttpRequest::Get(server.Url("/huge/" + std::to_string(kSize))), &callbacks);
    EXPECT_EQ(whole->Result(), HttpResult::Success);
    ASSERT_EQ(whole->Body().size(), kSize);
    // The body repeats the alphabet, so the last byte depends on its position: 67,108,863 leaves 3
    // when divided by 26, which gives 'd'. Lost or shifted data would most likely end on another
    // letter.
    EXPECT_EQ(whole->Body()[kSize - 1], static_cast<char>('a' + (kSize - 1) % 26));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(whole->DownloadedBytes(), kSize);
    EXPECT_EQ(whole->DownloadProgress(), 1.0f);

    auto limited = HttpRequest::Get(server.Url("/huge/100000"));
    // Once the limit is passed the body is dropped entirely; the first 1000 bytes are not kept as
    // a partial result.
    limited->SetMaxResponseBytes(1000);
    SendAndFinish(limited);
    EXPECT_EQ(limited->Result(), HttpResult::DataProcessingError);
    EXPECT_EQ(limited->Error(), "response body larger than 1000 bytes");
    EXPECT_TRUE(limited->Body().empty());
}

TEST_F(HttpRequestTest, RequestGoesOutAsBuilt) {
    // An empty content type means that no Content-Type header is sent at all.
    auto post = HttpRequest::Post(server.Url("/echo/post"), "{\"a\":1}", "");
    post->SetRequestHeader("X-Second", "2");
    post->SetRequestHeader("X-First", "1");
    post->SetRequestHeader("x-second", "two");  // replaces in place, keeps the position
    post->SetRequestHeader("X-Empty", "");
    post->SetUseHttpContinue(false);
    SendAndFinish(post);

    auto put = HttpRequest::Put(server.Url("/echo/put"), "put-body", "application/json");
    SendAndFinish(put);  // expect-100 on: the fault server answers 100 Continue first

    auto del = std::make_shared<HttpRequest>(server.Url("/echo/delete"), "DELETE");
    del->SetUploadData("{\"id\":7}");
    del->SetUseHttpContinue(false);
    SendAndFinish(del);

    auto bareDelete = HttpRequest::Delete(server.Url("/echo/bare"));
    SendAndFinish(bareDelete);

    auto emptyPost = HttpRequest::Post(server.Url("/echo/empty"), "", "");
    SendAndFinish(emptyPost);

    // Each request was finished before the next was sent, so the indexes below follow the order of
    // sending.
    const auto got = server.Requests();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].body, "{\"a\":1}");
    EXPECT_FALSE(got[0].HasHeader("Content-Type"));
    EXPECT_FALSE(got[0].HasHeader("Expect"));
    EXPECT_TRUE(got[0].HasHeader("X-Empty"));
    std::vector<std::string> order;
    for (const auto& h : got[0].headers)
        if (h.first.starts_with("X-") || h.first.starts_with("x-")) order.push_back(h.first + "=" + h.second);
    // Names match without regard to case, and the first spelling stays: setting x-second changed
    // the value of X-Second but neither its name nor its place. The header with an empty value is
    // sent too, not dropped.
    EXPECT_EQ(order, (std::vector<std::string>{"X-Second=two", "X-First=1", "X-Empty="}));

    EXPECT_EQ(got[1].method, "PUT");
    EXPECT_EQ(got[1].body, "put-body");
    EXPECT_EQ(got[1].Header("Content-Type"), "application/json");
    EXPECT_EQ(HttpFaultServer::Lower(got[1].Header("Expect")), "100-continue");

    EXPECT_EQ(got[2].method, "DELETE");
    EXPECT_EQ(got[2].body, "{\"id\":7}");
    EXPECT_EQ(got[2].Header("Content-Length"), "8");

    EXPECT_EQ(got[3].method, "DELETE");
    // A DELETE without upload data announces no length, whereas a POST with an empty body must
    // state a length of 0, as the last request shows.
    EXPECT_FALSE(got[3].HasHeader("Content-Length"));

    EXPECT_EQ(got[4].method, "POST");
    EXPECT_EQ(got[4].Header("Content-Length"), "0");
    // The answer is the request as the server saw it.
    EXPECT_NE(post->Text().find("POST /echo/post HTTP/1.1"), std::string::npos);
}

TEST_F(HttpRequestTest, HeadersWithLineBreaksAreRefusedWithAClearError) {
    struct Case {
        std::string name, value;
        std::string messagePart;
    };
    // A CR or LF would end the header line early and turn the rest into a header of its own, as
    // X-Injected would be. The last three names break the header syntax itself: empty, with a
    // space, with a colon.
    const std::vector<Case> cases = {
        {"X-A", "1\r\nX-Injected: 2", "CR, LF or NUL"},
        {"X-A", "1\n", "CR, LF or NUL"},
        {"X-A\r", "1", "CR, LF or NUL"},
        {"X\nB", "1", "CR, LF or NUL"},
        {"", "1", "not an HTTP header name"},
        {"Bad Name", "1", "not an HTTP header name"},
        {"Bad:Name", "1", "not an HTTP header name"},
    };
    // One request serves all the cases, so the check for an empty header list afterwards shows
    // that no refused header was stored.
    auto r = HttpRequest::Get(server.Url("/echo"));
    for (const auto& c : cases) {
        // Caught by hand rather than with EXPECT_THROW because the message is checked as well as
        // the type.
        try {
            r->SetRequestHeader(c.name, c.value);
            ADD_FAILURE() << "accepted " << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.messagePart), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(r->RequestHeaders().empty());
    // The method stands in the request line, where spaces separate the fields, so a space inside
    // it is refused.
    EXPECT_THROW(r->SetMethod("GE T"), std::invalid_argument);
    // The refusals leave the request usable. Once it has been sent, its headers are frozen and it
    // cannot be sent again; X-Late is a valid header, so only the timing makes it fail.
    SendAndFinish(r);
    EXPECT_THROW(r->SetRequestHeader("X-Late", "1"), std::logic_error);
    EXPECT_THROW(r->Send(), std::logic_error);
}

TEST_F(HttpRequestTest, FormsAreEncodedWithTheirContentType) {
    auto fields = HttpRequest::PostForm(server.Url("/echo/form"), FormFields{{"name", "A b&c"}, {"ü", "1=2"}});
    SendAndFinish(fields);
    // The fields are name, data, file name and content type. The length 8 is needed because the
    // data contains a NUL, at which a plain C string would end after 4 bytes.
    std::vector<MultipartFormSection> sections = {
        {"field", "value", "", ""},
        {"up\"load", std::string("\x89PNG\0bin", 8), "a.png", "image/png"},
    };
    auto multi = HttpRequest::PostForm(server.Url("/echo/multi"), sections);
    SendAndFinish(multi);

    const auto got = server.Requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    // A space becomes '+', while '&' and '=' inside values are escaped so that they cannot be
    // taken for separators. The ü is escaped as its two UTF-8 bytes, C3 and BC.
    EXPECT_EQ(got[0].body, "name=A+b%26c&%C3%BC=1%3D2");

    const std::string type = got[1].Header("Content-Type");
    ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
    // The boundary is chosen by the sender, so the expected body has to be built from the one in
    // the header.
    const std::string boundary = type.substr(type.find('=') + 1);
    EXPECT_EQ(boundary.size(), 40u);
    // An empty file name leaves out the filename part, and an empty type becomes UTF-8 plain text.
    // The quote in up"load turns into %22, since a bare one would end the quoted name. The closing
    // boundary carries two extra dashes.
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"field\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nvalue\r\n" +
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"up%22load\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
        std::string("\x89PNG\0bin", 8) + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(got[1].body, expected);
}

TEST_F(HttpRequestTest, ResponseHeadersKeepOrderRepeatsAndNames) {
    auto r = SendAndFinish(HttpRequest::Get(server.Url("/headers")));
    std::vector<std::string> seen;
    // Both cookies must appear as entries of their own; a map keyed by name would keep only one
    // and lose the order.
    for (const auto& [n, v] : r->ResponseHeaders()) seen.push_back(n + "=" + v);
    EXPECT_EQ(seen, (std::vector<std::string>{"Content-Length=2", "X-One=first", "Set-Cookie=a=1", "Set-Cookie=b=2",
                                              "x-lower=v", "Connection=close"}));
    // Lookup ignores case, although the list above keeps the spelling the server used.
    EXPECT_EQ(r->GetResponseHeader("x-one"), "first");
    EXPECT_EQ(r->GetResponseHeader("X-LOWER"), "v");
    EXPECT_EQ(r->GetResponseHeader("missing"), std::nullopt);
}

TEST_F(HttpRequestTest, CallbacksRunInCompletionOrderAndTheLoopNeverWaits) {
    std::vector<std::string> order;
    auto stalled = HttpRequest::Get(server.Url("/silent"));
    stalled->AddCompletionCallback([&](AsyncOperation&) { order.push_back("stalled"); });
    stalled->Send();
    // Makes sure that the request has reached the server, so the frames below really run while it
    // hangs.
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    // Frames keep coming while the request hangs.
    const auto before = engine->GetTime().frameCount;
    Frames(100);
    EXPECT_EQ(engine->GetTime().frameCount, before + 100);
    EXPECT_FALSE(stalled->IsDone());

    auto quick = HttpRequest::Get(server.Url("/echo"));
    quick->AddCompletionCallback([&](AsyncOperation&) { order.push_back("quick"); });
    quick->Send();
    Finish(quick);
    // An aborted request still completes and runs its callback, reported as a connection error. It
    // was sent first but finishes second, which is what the recorded order shows.
    stalled->Abort();
    Finish(stalled);
    EXPECT_EQ(order, (std::vector<std::string>{"quick", "stalled"}));
    EXPECT_EQ(stalled->Result(), HttpResult::ConnectionError);
    EXPECT_EQ(stalled->Error(), "Request aborted");
}

TEST_F(HttpRequestTest, ProgressIsReadableWhileTheBodyArrives) {
    auto r = HttpRequest::Get(server.Url("/slow"));  // 100 bytes, one every 200 ms
    // Long enough for the first bytes to arrive, far too short for the 20 s the body would take.
    r->SetTimeoutSeconds(3);
    r->Send();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Two bytes take roughly 0.4 s and put progress near 0.02. Even at the 3 s limit only about 15
    // of the 100 bytes can have come, so the bound of 0.5 holds on a slow machine.
    while (r->DownloadedBytes() < 2 && std::chrono::steady_clock::now() < deadline) {
        HttpClient::Instance().WaitForCompletion(50ms);
        Frame();
    }
    EXPECT_FALSE(r->IsDone());
    EXPECT_GT(r->DownloadProgress(), 0.0f);
    EXPECT_LT(r->DownloadProgress(), 0.5f);
    r->Abort();
    Finish(r);
}

TEST_F(HttpRequestTest, ConnectionLimitPerHostQueuesTheRest) {
    // The limit is in place before either request is sent, and both go to the same host.
    Application::SetHttpConnectionLimit(1);
    auto first = HttpRequest::Get(server.Url("/silent"));
    auto second = HttpRequest::Get(server.Url("/echo/second"));
    first->Send();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    second->Send();
    // The second waits for the host's one connection.
    EXPECT_FALSE(server.WaitForRequests(2, 300ms));
    // Aborting the stalled request gives up the only connection, and that lets the queued one
    // start.
    first->Abort();
    Finish(second);
    EXPECT_EQ(second->Result(), HttpResult::Success);
    Finish(first);
    Application::SetHttpConnectionLimit(0);
    auto third = HttpRequest::Get(server.Url("/echo/third"));  // the limit is lifted for new ones
    SendAndFinish(third);
    EXPECT_EQ(third->Result(), HttpResult::Success);
}

TEST_F(HttpRequestTest, DroppingARequestInFlightCancelsIt) {
    auto r = HttpRequest::Get(server.Url("/silent"));
    r->Send();
    ASSERT_TRUE(server.WaitForRequests(1, 5s));
    EXPECT_EQ(HttpClient::Instance().InFlight(), 1u);
    // Drops the test's only reference, which must be enough to cancel the transfer. Finish cannot
    // be used after this, as there is no request left to ask, so the loop watches the client's
    // count instead.
    r.reset();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (HttpClient::Instance().InFlight() > 0 && std::chrono::steady_clock::now() < deadline) {
        HttpClient::Instance().WaitForCompletion(50ms);
        Frame();
    }
    EXPECT_EQ(HttpClient::Instance().InFlight(), 0u);
}

class Awaiter : public Component {
public:
    std::shared_ptr<HttpRequest> request;
    std::vector<std::string> steps;
    // A member coroutine: it uses the component again after it resumes, so the component has to
    // outlive the wait. The request is held in a member and not in the coroutine.
    Task Fetch() {
        steps.push_back("sent");
        request->Send();
        co_await request;
        steps.push_back("resumed:" + std::to_string(request->ResponseCode()));
    }
};

TEST_F(HttpRequestTest, AwaitingTaskResumesOnTheFrameLoop) {
    auto* owner = SceneObject::Create("owner")->AddComponent<Awaiter>();
    owner->request = HttpRequest::Get(server.Url("/status/201"));
    owner->StartTask(owner->Fetch());
    // Starting the task runs it up to its first wait at once, without a frame, so the request has
    // already been sent here.
    EXPECT_EQ(owner->steps, (std::vector<std::string>{"sent"}));
    Finish(owner->request);
    // One more frame, so the test does not depend on the task resuming in the same frame that
    // completes the request.
    Frame();
    EXPECT_EQ(owner->steps, (std::vector<std::string>{"sent", "resumed:201"}));
}

TEST_F(HttpRequestTest, FileRequestsReadPathsFileUrlsAndArchiveEntries) {
    const std::string dir = TempDir();
    // The space in the name tells a raw path from an escaped URL: the same file is reached below
    // both with a plain space and as %20.
    const std::string plain = dir + "/a file.txt";
    std::ofstream(plain, std::ios::binary) << "plain bytes";
    const std::string archive = dir + "/app.apk";
    {
        int code = 0;
        zip* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(z, nullptr);
        static const char kEntry[] = "entry bytes";
        // The size leaves out the terminating NUL. The 0 tells libzip not to free the buffer,
        // which has to stay valid until zip_close, where the data is read and the archive written.
        zip_source_t* src = zip_source_buffer(z, kEntry, sizeof kEntry - 1, 0);
        zip_file_add(z, "assets/files.txt", src, ZIP_FL_OVERWRITE);
        ASSERT_EQ(zip_close(z), 0);
    }
    struct Case {
        std::string target;
        bool viaGet;  // HttpRequest::Get with a URL instead of File
        HttpResult result;
        std::string bodyOrError;
    };
    // In a jar: target, "!/" separates the archive from the entry inside it. The host localhost is
    // accepted as this machine, any other name such as elsewhere is refused, and a text file in
    // place of the archive fails on opening, before an entry is looked up.
    const std::vector<Case> cases = {
        {plain, false, HttpResult::Success, "plain bytes"},
        {"file://" + plain, true, HttpResult::Success, "plain bytes"},
        {"file://localhost" + dir + "/a%20file.txt", false, HttpResult::Success, "plain bytes"},
        {"jar:file://" + archive + "!/assets/files.txt", true, HttpResult::Success, "entry bytes"},
        {dir + "/missing.txt", false, HttpResult::ConnectionError, "cannot read " + dir + "/missing.txt"},
        {dir, false, HttpResult::ConnectionError, "it is a folder"},
        {"jar:file://" + archive + "!/assets/none.txt", false, HttpResult::ConnectionError, "no entry assets/none.txt"},
        {"jar:file://" + plain + "!/x", false, HttpResult::ConnectionError, "cannot open archive"},
        {"file://elsewhere/x", false, HttpResult::ConnectionError, "another host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        int callbacks = 0;
        auto r = SendAndFinish(c.viaGet ? HttpRequest::Get(c.target) : HttpRequest::File(c.target), &callbacks);
        EXPECT_EQ(callbacks, 1);
        EXPECT_EQ(r->Result(), c.result) << r->Error();
        if (c.result == HttpResult::Success) {
            EXPECT_EQ(r->Text(), c.bodyOrError);
            // A successful file read reports 200 although no HTTP took place, so callers can treat
            // both kinds alike.
            EXPECT_EQ(r->ResponseCode(), 200);
        } else {
            EXPECT_NE(r->Error().find(c.bodyOrError), std::string::npos) << r->Error();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(HttpRequestTest, TextureRequestsDecodePicturesFromUrlsAndFiles) {
    // Width and height differ, so mixing them up would show. Red and blue sit in opposite corners,
    // which exposes swapped colour channels or a picture turned upside down and mirrored.
    Texture source(3, 2);
    source.SetPixel(0, 0, Color{1, 0, 0, 1});
    source.SetPixel(2, 1, Color{0, 0, 1, 1});
    const Bytes png = source.EncodeToPNG();
    server.SetPicture(std::string(png.begin(), png.end()));
    const std::string dir = TempDir();
    // Written with an explicit size because PNG data contains zero bytes.
    std::ofstream(dir + "/pic.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir + "/not.png", std::ios::binary) << "not a picture";

    for (const std::string& target : {server.Url("/picture"), dir + "/pic.png", "file://" + dir + "/pic.png"}) {
        SCOPED_TRACE(target);
        auto r = TextureRequest::GetTexture(target);
        SendAndFinish(r);
        ASSERT_EQ(r->Result(), HttpResult::Success) << r->Error();
        ASSERT_NE(r->Texture(), nullptr);
        EXPECT_EQ(r->Texture()->Width(), 3);
        EXPECT_EQ(r->Texture()->Height(), 2);
        EXPECT_EQ(r->Texture()->GetPixel(0, 0), (Color{1, 0, 0, 1}));
        EXPECT_EQ(r->Texture()->GetPixel(2, 1), (Color{0, 0, 1, 1}));
    }
    // The file itself is read without trouble; it is the decoding that fails, hence a data
    // processing error. The 404 below keeps its protocol error instead, and neither leaves a
    // texture behind.
    auto bad = TextureRequest::GetTexture(dir + "/not.png");
    SendAndFinish(bad);
    EXPECT_EQ(bad->Result(), HttpResult::DataProcessingError);
    EXPECT_NE(bad->Error().find("not a picture"), std::string::npos);
    EXPECT_EQ(bad->Texture(), nullptr);
    auto missing = TextureRequest::GetTexture(server.Url("/status/404"));
    SendAndFinish(missing);
    EXPECT_EQ(missing->Result(), HttpResult::ProtocolError);
    EXPECT_EQ(missing->Texture(), nullptr);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velora::test
