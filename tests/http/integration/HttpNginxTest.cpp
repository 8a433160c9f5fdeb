// WebRequestManager against nginx on loopback: static answers, error statuses with their bodies, many
// requests in flight over kept-alive connections, a throttled body running into its time-out, and the
// 100-continue hand-shake with a real server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "../http_fixture.h"
#include "update/NginxServer.h"

namespace velora::test {
namespace {

namespace fs = std::filesystem;
using Req = std::shared_ptr<HttpRequest>;

// Each test queues its requests with Collect() as the callback, runs frames until the expected
// number has arrived, then inspects the shared finished vector. Tests that expect several answers
// find them by URL or method, because requests may end in a different order than they were queued.
// The constructor writes the files before it starts nginx, and the destructor takes them apart in
// reverse.
class HttpNginxTest : public HttpFixture {
protected:
    HttpNginxTest() {
        // The process id in the name keeps test processes that run at once from sharing a root.
        root = fs::temp_directory_path() / ("velora-http-nginx-" + std::to_string(::getpid()));
        fs::create_directories(root / "files");
        std::ofstream(root / "files/small.txt") << "small file";
        big.resize(2u << 20);
        // The pattern repeats every 251 bytes, a prime, so it never lines up with power-of-two
        // buffers: a block that was dropped, doubled or swapped would change the 2 MiB body and
        // fail the comparison.
        for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
        std::ofstream(root / "files/big.bin", std::ios::binary) << big;
        nginx = std::make_unique<NginxServer>(root.string());
    }
    ~HttpNginxTest() override {
        // Members outlive the destructor body, so nginx is stopped by hand before its root is
        // deleted. The error_code overload keeps a failed removal from throwing out of the
        // destructor.
        nginx.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    WebRequestManager::ActionResult Collect() {
        return [this](Req r) { finished.push_back(std::move(r)); };
    }

    fs::path root;
    std::string big;
    std::unique_ptr<NginxServer> nginx;
    std::vector<Req> finished;
};

TEST_F(HttpNginxTest, AnswersAndErrorStatusesReachTheCallbackWhole) {
    manager->Get(nginx->Url() + "files/small.txt", Collect(), {}, 5);
    manager->Get(nginx->Url() + "files/big.bin", Collect(), {}, 5);
    manager->Get(nginx->Url() + "files/missing.txt", Collect(), {}, 5);
    manager->PostJson(nginx->Url() + "files/small.txt", "{}", Collect(), {}, 5);
    ASSERT_TRUE(RunUntil([&] { return finished.size() == 4; }));
    std::map<std::string, Req> byUrl;
    // The POST must be left out here: under the same key it could replace the GET's entry for
    // small.txt.
    for (const auto& r : finished)
        if (r->Method() == "GET") byUrl[r->Url().substr(nginx->Url().size())] = r;

    const Req& small = byUrl.at("files/small.txt");
    EXPECT_EQ(small->Result(), HttpResult::Success);
    EXPECT_EQ(small->Text(), "small file");
    // "small file" is 10 bytes long. The lower-case name also shows that header lookup ignores
    // case, as nginx sends Content-Length.
    EXPECT_EQ(small->GetResponseHeader("content-length"), "10");
    EXPECT_TRUE(small->GetResponseHeader("ETag").has_value());
    EXPECT_EQ(byUrl.at("files/big.bin")->Body(), big);

    const Req& missing = byUrl.at("files/missing.txt");
    EXPECT_EQ(missing->Result(), HttpResult::ProtocolError);
    EXPECT_EQ(missing->ResponseCode(), 404);
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
    EXPECT_NE(missing->Text().find("404 Not Found"), std::string::npos) << "nginx's own page is the body";

    // The POST shares the GET's URL; nginx serves static files to GET only.
    int notAllowed = 0;
    // The counter proves that the POST was found; without it, a loop that matched nothing would
    // pass.
    for (const auto& r : finished)
        if (r->Method() == "POST") {
            EXPECT_EQ(r->Result(), HttpResult::ProtocolError);
            EXPECT_EQ(r->ResponseCode(), 405);
            ++notAllowed;
        }
    EXPECT_EQ(notAllowed, 1);
}

TEST_F(HttpNginxTest, TwoHundredRequestsInFlightEachCompleteOnce) {
    constexpr int kCount = 200;
    // The query makes each URL distinct while nginx serves the same file. If one request completed
    // twice and another not at all, there would be 200 callbacks but only 199 URLs in the set.
    for (int i = 0; i < kCount; ++i) manager->Get(nginx->Url() + "files/small.txt?n=" + std::to_string(i), Collect(), {}, 10);
    ASSERT_TRUE(RunUntil([&] { return finished.size() == kCount; }));
    std::set<std::string> urls;
    for (const auto& r : finished) {
        EXPECT_EQ(r->Result(), HttpResult::Success) << r->Error();
        urls.insert(r->Url());
    }
    EXPECT_EQ(urls.size(), static_cast<std::size_t>(kCount));
    // One more frame gives a repeated callback the chance to show up in the count.
    Frame();
    EXPECT_EQ(finished.size(), static_cast<std::size_t>(kCount));
    // nginx writes its log line when a request ends; give the last ones a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (nginx->AccessLog().size() < kCount && std::chrono::steady_clock::now() < deadline)
        HttpClient::Instance().WaitForCompletion(std::chrono::milliseconds(20));
    EXPECT_EQ(nginx->AccessLog().size(), static_cast<std::size_t>(kCount));
}

TEST_F(HttpNginxTest, ThrottledBodyRunsIntoTheTimeOut) {
    manager->Get(nginx->SlowUrl() + "files/big.bin", Collect(), {}, 1);
    ASSERT_TRUE(RunUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished[0]->Result(), HttpResult::Timeout);
    // The status line and headers came before the time-out, so the code is 200 although the body
    // is cut short.
    EXPECT_EQ(finished[0]->ResponseCode(), 200);
    EXPECT_NE(finished[0]->Error().find("timed out"), std::string::npos) << finished[0]->Error();
    EXPECT_LT(finished[0]->Body().size(), big.size());
}

TEST_F(HttpNginxTest, ContinueHandShakeWithARealServer) {
    // This request is sent without the manager, so finished stays empty and the test polls
    // IsDone() instead.
    auto r = HttpRequest::Put(nginx->Url() + "files/put.txt", std::string(4096, 'p'));
    r->SetUseHttpContinue(true);
    r->SetTimeoutSeconds(5);
    r->Send();
    ASSERT_TRUE(RunUntil([&] { return r->IsDone(); }));
    // No WebDAV here: nginx refuses the PUT, and says so in a proper answer.
    EXPECT_EQ(r->Result(), HttpResult::ProtocolError);
    EXPECT_EQ(r->ResponseCode(), 405);
}

}  // namespace
}  // namespace velora::test
