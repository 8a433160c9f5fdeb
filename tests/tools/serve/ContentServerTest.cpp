// The development content server over real loopback HTTP: byte ranges, 416, HEAD, 404, refused paths,
// streaming of large files, the access log, and the serve command's banner and signal handling.
#include "tools/serve/ContentServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/LoopbackClient.h"

namespace velora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What one Fetch() brought back. code tells whether the transfer itself worked and status what the
// server answered, so status stays 0 when no response arrived.
struct Reply {
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    std::uint64_t bodyBytes = 0;  // counted even when the body is not kept
    CURLcode code = CURLE_OK;
};

// The tests fill this by position, so the order of the fields matters: {"/a", "", true} is a HEAD
// request without a range. Put new fields at the end, with a default.
struct Request {
    std::string target;
    std::string range = {};  // Range header value, empty for none
    bool head = false;
    const char* method = nullptr;  // a custom method
    bool keepBody = true;
};

// libcurl calls this with one complete header line at a time. The status line has no colon and is
// skipped; "Content-Range: bytes 0-9/1000\r\n" is stored as "content-range" with the value "bytes
// 0-9/1000". If a name is repeated, the last value wins.
std::size_t OnHeader(char* data, std::size_t size, std::size_t n, void* user) {
    std::string line(data, size * n);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        // For an empty value only the line end is left here: the search returns npos, npos + 1
        // wraps to 0, and the whole string is erased.
        value.erase(value.find_last_not_of("\r\n") + 1);
        static_cast<Reply*>(user)->headers[name] = value;
    }
    // Any other count makes libcurl abort the transfer, so lines that were not stored must be
    // reported as consumed too.
    return size * n;
}

// User data for OnBody. The reply is borrowed from Fetch(), which keeps it alive until the
// transfer is over.
struct BodySink {
    Reply* reply;
    bool keep;
};

// May run many times for one body, with a piece of any size, so it adds to the count and the text
// instead of setting them.
std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    sink->reply->bodyBytes += size * n;
    if (sink->keep) sink->reply->body.append(data, size * n);
    return size * n;
}

// Googletest builds a new fixture object for each test, so each one gets its own folder, server,
// port and empty access log.
class ContentServerTest : public ::testing::Test {
protected:
    // Done once, ahead of the first test, because global initialisation should not happen while
    // other threads run, and SetUp() starts server threads.
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "velora-serve-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, which is why tmpl is a
        // modifiable string and not a temporary.
        top_ = ::mkdtemp(tmpl.data());
        root_ = top_ + "/tree";
        fs::create_directories(root_ + "/Android/sub");
        Write("secret.txt", "top secret");  // beside the served folder, never to be served
        Write("tree/files.txt", "/Android/a.bundle|m|1000\n");
        Write("tree/Android/a.bundle", Pattern(1000));
        Write("tree/Android/empty.bundle", "");
        Write("tree/Android/with space.bundle", "spaced");
        // Two links that look alike by name: leak.bundle points out of the served folder,
        // alias.bundle to a file within it. The server has to tell them apart by where they lead.
        fs::create_symlink(top_ + "/secret.txt", root_ + "/Android/leak.bundle");
        fs::create_symlink(root_ + "/Android/a.bundle", root_ + "/Android/alias.bundle");
        server_.SetEcho(false);
        std::string err;
        // Port 0 lets the system pick a free port, so parallel runs do not collide; Port() then
        // gives the real one. A fatal failure here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(server_.Start(root_, 0, err)) << err;
        ASSERT_GT(server_.Port(), 0);
    }

    void TearDown() override {
        // Stop first, so that no server thread is still reading the tree while it is deleted. The
        // error_code overload keeps a failed removal from throwing.
        server_.Stop();
        std::error_code ec;
        fs::remove_all(top_, ec);
    }

    // Text whose bytes reveal their offset. Since 7 and 26 share no factor, each full row of 26
    // bytes holds every letter once, and i / 26 shifts the next row by one: offset 0 is 'a', 1 is
    // 'h', 26 is 'b'. The text repeats after 676 bytes, so a range read from a slightly wrong
    // offset does not match.
    static std::string Pattern(std::size_t n) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
        return s;
    }

    void Write(const std::string& relative, const std::string& content) const {
        std::ofstream(top_ + "/" + relative, std::ios::binary) << content;
    }

    // Sends one request to the fixture's server over a new connection and waits for the whole
    // answer. HTTP errors such as 404 still give CURLE_OK; only a failed transfer shows in
    // reply.code.
    Reply Fetch(const Request& r) const {
        Reply reply;
        BodySink sink{&reply, r.keepBody};
        CURL* curl = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(server_.Port()) + r.target;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);  // send "/../" as written
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // offer every encoding: none may be used
        if (r.head) curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        // This changes just the method word; libcurl otherwise treats the transfer as it would
        // without it.
        if (r.method) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, r.method);
        curl_slist* headers = nullptr;
        // Written as a raw header because CURLOPT_RANGE puts "bytes=" in front by itself, and then
        // "items=0-3" or other malformed values could not be sent.
        if (!r.range.empty()) headers = curl_slist_append(headers, ("Range: " + r.range).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        reply.code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
        // libcurl does not copy the header list, so it may be freed only after the transfer has
        // ended.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return reply;
    }

    std::string top_, root_;
    ContentServer server_;
};

TEST_F(ContentServerTest, AnswersByteRanges) {
    const std::string file = Pattern(1000);
    struct Case {
        const char* range;
        long status;
        const char* contentRange;  // "" for none
        // The part of the file expected as the body. For the 416 rows the length is 0, so both an
        // empty body and a Content-Length of 0 are expected.
        std::size_t first, length;
    };
    const Case cases[] = {
        {"", 200, "", 0, 1000},
        {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=400-", 206, "bytes 400-999/1000", 400, 600},
        {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
        {"bytes=999-999", 206, "bytes 999-999/1000", 999, 1},
        {"bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},  // the end is clamped
        {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
        {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
        {"bytes=1000-", 416, "bytes */1000", 0, 0},
        {"bytes=5000-6000", 416, "bytes */1000", 0, 0},
        {"bytes=-0", 416, "bytes */1000", 0, 0},
        {"bytes=0-1,5-6", 200, "", 0, 1000},  // several ranges: the whole file
        // Invalid syntax or another unit: the header is ignored.
        {"bytes=9-3", 200, "", 0, 1000},
        {"items=0-3", 200, "", 0, 1000},
        {"bytes=x-5", 200, "", 0, 1000},
        {"bytes=1-2-3", 200, "", 0, 1000},
        {"bytes=", 200, "", 0, 1000},
    };
    for (const Case& c : cases) {
        Reply r = Fetch({"/Android/a.bundle", c.range});
        ASSERT_EQ(r.code, CURLE_OK) << c.range;
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(r.headers.count("content-range") ? r.headers["content-range"] : "", c.contentRange) << c.range;
        EXPECT_EQ(r.body, file.substr(c.first, c.length)) << c.range;
        EXPECT_EQ(r.headers["content-length"], std::to_string(c.length)) << c.range;
        EXPECT_EQ(r.headers.count("content-encoding"), 0u) << c.range;
    }
}

TEST_F(ContentServerTest, HeadEmptyFilesAndMissingPaths) {
    Reply head = Fetch({"/Android/a.bundle", "", true});
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-length"], "1000");
    EXPECT_EQ(head.headers["accept-ranges"], "bytes");
    EXPECT_EQ(head.bodyBytes, 0u);

    // HEAD honours a range as GET does: the last 10 of 1000 bytes start at 990, and the headers
    // describe that part.
    Reply headRange = Fetch({"/Android/a.bundle", "bytes=-10", true});
    EXPECT_EQ(headRange.status, 206);
    EXPECT_EQ(headRange.headers["content-length"], "10");
    EXPECT_EQ(headRange.headers["content-range"], "bytes 990-999/1000");

    Reply empty = Fetch({"/Android/empty.bundle"});
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.headers["content-length"], "0");
    // An empty file has no byte 0, so even "bytes=0-" cannot be satisfied, whereas the same range
    // on the 1000-byte file gives 206.
    Reply emptyRange = Fetch({"/Android/empty.bundle", "bytes=0-"});
    EXPECT_EQ(emptyRange.status, 416);
    EXPECT_EQ(emptyRange.headers["content-range"], "bytes */0");

    // %20 is decoded before the lookup: this name does not exist, while the next one finds "with
    // space.bundle".
    EXPECT_EQ(Fetch({"/Android/spaced%20name.bundle"}).status, 404);
    EXPECT_EQ(Fetch({"/Android/with%20space.bundle"}).body, "spaced");
    EXPECT_EQ(Fetch({"/files.txt?v=3"}).body, "/Android/a.bundle|m|1000\n");  // the query is not part of the path
    // Folders are answered like missing files, with or without the trailing slash; there is no
    // listing.
    for (const char* missing : {"/nothing.bundle", "/Android/", "/Android/sub", "/"})
        EXPECT_EQ(Fetch({missing}).status, 404) << missing;
    // The missing file decides the answer before the range does: 404, not 416.
    EXPECT_EQ(Fetch({"/Android/missing.bundle", "bytes=0-"}).status, 404);
    EXPECT_EQ(Fetch({"/Android/a.bundle", "", false, "DELETE"}).status, 405);
}

TEST_F(ContentServerTest, RefusesPathsThatLeaveTheServedFolder) {
    struct Case {
        std::string target;
        long status;
    };
    // 400 is for targets refused as written: climbing out with "..", plain or percent-encoded, a
    // broken escape, or an encoded NUL. 403 is for a path that is fine as text but leads outside
    // through a link. 404 is for paths that stay below the folder and find nothing there, as with
    // the absolute path in the last row.
    const Case cases[] = {
        {"/../secret.txt", 400},
        {"/Android/../../secret.txt", 400},
        {"/%2e%2e/secret.txt", 400},
        {"/%2E%2E/secret.txt", 400},
        {"/Android/%2e%2e%2f%2e%2e%2fsecret.txt", 400},
        {"/..%2fsecret.txt", 400},
        {"/Android/bad%zzescape", 400},
        {"/Android/a.bundle%00.txt", 400},
        {"/Android/leak.bundle", 403},  // a link to a file outside
        {"//secret.txt", 404},          // a doubled slash stays inside the folder
        {"/" + top_ + "/secret.txt", 404},
    };
    for (const Case& c : cases) {
        Reply r = Fetch({c.target});
        EXPECT_EQ(r.status, c.status) << c.target;
        // Checked apart from the status, since an error status alone does not prove that the
        // file's content stayed out of the body.
        EXPECT_EQ(r.body.find("top secret"), std::string::npos) << c.target;
    }
    // Links and dot segments that stay inside are fine.
    EXPECT_EQ(Fetch({"/Android/alias.bundle"}).status, 200);
    EXPECT_EQ(Fetch({"/Android/./a.bundle", "bytes=0-1"}).status, 206);
}

TEST_F(ContentServerTest, KeepsOneAccessLogLinePerRequest) {
    Fetch({"/Android/a.bundle", "bytes=0-9"});
    Fetch({"/Android/a.bundle", "", true});
    Fetch({"/Android/a.bundle", "bytes=2000-"});
    Fetch({"/missing.bundle"});
    Fetch({"/%2e%2e/secret.txt"});
    Fetch({"/files.txt"});
    // The path is logged as it was sent, still percent-encoded, and "-" stands for no range. The
    // last field counts body bytes: 10 for the range 0-9, 0 for HEAD although the file has 1000,
    // and 25 for the whole of files.txt.
    const std::vector<std::string> expected = {
        "GET /Android/a.bundle range=\"bytes=0-9\" 206 10",
        "HEAD /Android/a.bundle range=- 200 0",
        "GET /Android/a.bundle range=\"bytes=2000-\" 416 0",
        "GET /missing.bundle range=- 404 10",
        "GET /%2e%2e/secret.txt range=- 400 17",
        "GET /files.txt range=- 200 25",
    };
    // The server records a line just after it has written the response, on the connection's thread: the
    // client may see an answer before its line exists, and two lines may land in either order.
    for (int i = 0; i < 200 && server_.AccessLog().size() < expected.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above ends after about two seconds at the latest. Sorting both lists ignores the
    // order but still catches a missing, extra or doubled line.
    std::vector<std::string> logged = server_.AccessLog();
    std::vector<std::string> wanted = expected;
    std::sort(logged.begin(), logged.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(logged, wanted);
    server_.ClearAccessLog();
    EXPECT_TRUE(server_.AccessLog().empty());
}

// VmHWM: the peak resident set of this process, server threads included.
std::uint64_t PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // "VmHWM:" is six characters long; stoull skips the blanks after it and stops before the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
    return 0;
}

// Client and server share this process, so the measured peak covers both. That is why the large
// body is counted but not kept.
TEST_F(ContentServerTest, StreamsLargeFilesWithoutHoldingThemInMemory) {
    constexpr std::uint64_t kSize = 256ull << 20;
    const std::string path = root_ + "/Android/large.bundle";
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);  // sparse: no disk space used
        ASSERT_EQ(::pwrite(fd, "END", 3, static_cast<off_t>(kSize - 3)), 3);
        ::close(fd);
    }
    // Read after the file is made and before the request. The limit of 64 MiB is a quarter of the
    // 256 MiB file: room for buffers, but not for the whole content.
    const std::uint64_t before = PeakResidentKiB();
    Reply whole = Fetch({"/Android/large.bundle", "", false, nullptr, false});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.bodyBytes, kSize);
    EXPECT_LT(PeakResidentKiB() - before, 64u * 1024) << "the server held the file in memory";

    Reply tail = Fetch({"/Android/large.bundle", "bytes=-3"});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, "END");
}

// A raw loopback connection to `port`, with `sent` written to it.
int Connect(int port, const std::string& sent = "") {
    const int fd = test::ConnectLoopback(port, sent);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure
    // the negative descriptor still goes to the caller.
    EXPECT_GE(fd, 0) << "connect or send failed";
    return fd;
}

using test::ReadToClose;

// Holds 200 connections with an unfinished header and 300 silent ones, then expects a normal
// request to get through. Both ends are in this process, so they take about 1000 descriptors;
// higher counts can reach the process limit.
TEST_F(ContentServerTest, SlowAndIdleConnectionsDoNotStarveANormalRequest) {
    std::vector<int> held;
    for (int i = 0; i < 200; ++i) held.push_back(Connect(server_.Port(), "GET /files.txt HTTP/1.1\r\nHost: x\r\nX-Slow: "));
    for (int i = 0; i < 300; ++i) held.push_back(Connect(server_.Port()));
    for (int i = 0; i < 1000 && server_.OpenConnections() < held.size(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A client's connect can succeed before the server has accepted it, hence the wait of up to
    // ten seconds. Equality also requires that none has been timed out yet.
    EXPECT_EQ(server_.OpenConnections(), held.size());
    const Reply r = Fetch({"/files.txt"});
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "/Android/a.bundle|m|1000\n");
    for (int fd : held) ::close(fd);
}

// Uses its own server instead of the fixture because the short limits are passed to the
// constructor.
TEST(ContentServerLimits, IdleAndUnfinishedHeadersAreCutAfterTheirTimeOuts) {
    const fs::path dir = fs::temp_directory_path() / ("velora-serve-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "a.txt") << "hello";
    HttpServer::Limits limits;
    limits.idle = std::chrono::milliseconds(200);
    limits.header = std::chrono::milliseconds(300);
    ContentServer server(limits);
    server.SetEcho(false);
    std::string err;
    ASSERT_TRUE(server.Start(dir.string(), 0, err)) << err;

    // Idle: closed without an answer. A header trickling in byte by byte: 408 once its time is up,
    // although each byte came well within the idle time.
    const int idle = Connect(server.Port());
    EXPECT_EQ(ReadToClose(idle), "");
    // The first byte goes out on connecting, so the header has begun and its 300 ms limit applies,
    // not the idle one.
    const int slow = Connect(server.Port(), "G");
    for (const char c : std::string("ET /a.txt HTTP/1.1\r\nX: ") + std::string(100, 'x')) {
        pollfd answered{slow, POLLIN, 0};
        // The poll is both the 20 ms pause between bytes and the check for an answer. All 123
        // bytes would take about 2.5 seconds, far beyond the limit, and no blank line ever ends
        // the header. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
        // SIGPIPE that would end the test process.
        if (::poll(&answered, 1, 20) != 0 || ::send(slow, &c, 1, MSG_NOSIGNAL) != 1) break;
    }
    const std::string refused = ReadToClose(slow);
    EXPECT_EQ(refused.rfind("HTTP/1.1 408 ", 0), 0u) << refused;
    // Kept alive between requests, then closed when idle; too large a header is refused.
    const int kept = Connect(server.Port(), "GET /a.txt HTTP/1.1\r\n\r\nHEAD /a.txt HTTP/1.1\r\n\r\n");
    // Both requests were sent in one write and neither asks to close, so this returns only once
    // the server has answered both and the idle limit has run out.
    const std::string both = ReadToClose(kept);
    EXPECT_EQ(both.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << both;
    EXPECT_NE(both.find("hello"), std::string::npos) << both;
    // Searching from position 1 skips the first status line, so a match must be the answer to
    // HEAD.
    EXPECT_NE(both.find("HTTP/1.1 200 OK\r\n", 1), std::string::npos) << both;
    const int huge = Connect(server.Port(), "GET /a.txt HTTP/1.1\r\nX: " + std::string(20000, 'x'));
    EXPECT_EQ(ReadToClose(huge).rfind("HTTP/1.1 431 ", 0), 0u);
    for (int fd : {idle, slow, kept, huge}) ::close(fd);
    server.Stop();
    // Read after Stop() and without a wait loop: the exact count relies on the connection threads
    // having written their lines by then.
    EXPECT_EQ(server.AccessLog().size(), 4u);  // the 408, two answers, the 431; nothing for the idle one
    fs::remove_all(dir);
}

TEST_F(ContentServerTest, StartFailsClearlyOnAMissingFolderOrABusyPort) {
    ContentServer other;
    other.SetEcho(false);
    std::string err;
    EXPECT_FALSE(other.Start(top_ + "/nowhere", 0, err));
    EXPECT_NE(err.find("not a folder"), std::string::npos) << err;
    // The fixture's server already holds this port, which makes it a dependable busy one.
    EXPECT_FALSE(other.Start(root_, server_.Port(), err));
    EXPECT_NE(err.find("cannot listen on 127.0.0.1:" + std::to_string(server_.Port())), std::string::npos) << err;
    EXPECT_EQ(other.Port(), 0);
    other.Stop();  // harmless when not running
}

TEST_F(ContentServerTest, ServeCommandPrintsItsAddressAndStopsOnSigterm) {
    server_.Stop();  // no server threads in this process while it forks
    test::ChildProcess child([this] { return RunServeCommand(root_, 0); });
    // The pattern needs the newline, so a half-written banner does not match.
    const std::optional<std::string> first = child.WaitFor("^[^\n]*\n", 10s);
    ASSERT_TRUE(first) << child.Stdout() << child.Stderr();
    const std::string banner = *first;
    const std::string prefix = "serving " + root_ + " on http://127.0.0.1:";
    ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
    // stoi stops at the slash after the port: "40123/\n" gives 40123.
    const int port = std::stoi(banner.substr(prefix.size()));
    EXPECT_EQ(banner.substr(banner.size() - 2), "/\n");

    // A request to the child's server shows up as its next stdout line.
    CURL* curl = curl_easy_init();
    // Fetch() cannot be used here, as it takes the port from server_, which has been stopped.
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/files.txt";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // curl_easy_setopt is variadic and would take the lambda as an object; the unary plus turns it
    // into the plain function pointer libcurl needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* d, std::size_t s, std::size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
    });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
    curl_easy_cleanup(curl);
    EXPECT_EQ(body, "/Android/a.bundle|m|1000\n");
    // The pattern has to match from the banner on, but the group picks out the second line, and
    // that is what WaitFor() hands back.
    const std::optional<std::string> next = child.WaitFor("^[^\n]*\n([^\n]*\n)", 10s);
    ASSERT_TRUE(next) << child.Stdout();
    EXPECT_EQ(*next, "GET /files.txt range=- 200 25\n");

    child.Signal(SIGTERM);
    // Exit code 0 shows that the command handled the signal and returned normally instead of being
    // killed by it.
    EXPECT_EQ(child.Wait(30s), 0) << child.Stderr();
}

}  // namespace
}  // namespace velora
