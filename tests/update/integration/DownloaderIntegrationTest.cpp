// The module downloader with its real time-outs and retry spacing against servers we did not write for
// it: velora serve's ContentServer (in process) and Debian's nginx (started with a generated
// configuration), plus the fault server where a fault must be exact. The same cases run against both
// real servers; what each server saw is read back from its access log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>

#include "support/ChildProcess.h"
#include "tools/serve/ContentServer.h"
#include "update/DownloadTestSupport.h"
#include "update/FaultServer.h"
#include "update/NginxServer.h"
#include "update/ResDownLoadManagerInternal.h"

namespace velora {
namespace {

using namespace std::chrono_literals;

// One GET as the server logged it.
struct Get {
    std::string path;
    std::string range;  // empty when none
    int status = 0;
};

class RealServer {
public:
    virtual ~RealServer() = default;
    virtual std::string Url() const = 0;
    virtual std::vector<Get> Gets() const = 0;
    // Waits until the server has logged `count` GETs (nginx logs a request when it has ended).
    bool WaitForGets(std::size_t count) const {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Gets().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

class ServeServer : public RealServer {
public:
    explicit ServeServer(const std::string& root) {
        server_.SetEcho(false);
        std::string err;
        if (!server_.Start(root, 0, err)) throw std::runtime_error("ContentServer: " + err);
    }
    std::string Url() const override { return "http://127.0.0.1:" + std::to_string(server_.Port()) + "/"; }
    std::vector<Get> Gets() const override {
        // GET /Android/a.bundle range="bytes=10-" 206 123
        static const std::regex line(R"(^GET (\S+) range=(.*) (\d{3}) \d+$)");
        std::vector<Get> gets;
        for (const std::string& l : server_.AccessLog()) {
            std::smatch m;
            if (!std::regex_match(l, m, line)) continue;
            std::string range = m[2];
            if (range.size() >= 2 && range.front() == '"' && range.back() == '"') range = range.substr(1, range.size() - 2);
            gets.push_back({m[1], range == "-" ? std::string() : range, std::stoi(m[3])});
        }
        return gets;
    }

private:
    ContentServer server_;
};

class NginxRealServer : public RealServer {
public:
    explicit NginxRealServer(const std::string& root) : nginx_(root, 65536) {}
    std::string Url() const override { return nginx_.Url(); }
    std::string SlowUrl() const { return nginx_.SlowUrl(); }
    std::vector<Get> Gets() const override {
        std::vector<Get> gets;
        for (const NginxServer::AccessLine& a : nginx_.AccessLog()) {
            if (a.request.rfind("GET ", 0) != 0) continue;
            std::string path = a.request.substr(4, a.request.rfind(' ') - 4);
            gets.push_back({path, a.range == "-" ? std::string() : a.range, a.status});
        }
        return gets;
    }

private:
    NginxServer nginx_;
};

enum class Kind { Serve, Nginx };

class DownloaderAgainstRealServer : public DownloaderFixture, public ::testing::WithParamInterface<Kind> {
protected:
    void SetUp() override {
        DownloaderFixture::SetUp();
        root = dir + "/www";
        std::filesystem::create_directories(root + "/Android");
        if (GetParam() == Kind::Serve) server = std::make_unique<ServeServer>(root);
        else server = std::make_unique<NginxRealServer>(root);
        GameConfig::webAddress = server->Url();
    }
    void TearDown() override {
        ResDownLoadManager::ResetForTests();
        server.reset();
        DownloaderFixture::TearDown();
    }

    // Puts a file on the server, replacing it in one step (a request in flight keeps the old one).
    void Serve(const std::string& name, const std::string& bytes) {
        std::string tmp = root + "/Android/." + name + ".tmp";
        WriteFile(tmp, bytes);
        std::filesystem::rename(tmp, root + "/Android/" + name);
    }
    void Start() {
        Manager().Init();  // real time-outs and retry spacing
    }
    std::vector<std::string> RangesOf(const std::string& name) const {
        std::vector<std::string> r;
        for (const Get& g : server->Gets())
            if (g.path == "/Android/" + name) r.push_back(g.range);
        return r;
    }

    std::string root;
    std::unique_ptr<RealServer> server;
    TestContent content;
    Notices notices;
};

TEST_P(DownloaderAgainstRealServer, APartialFileKeptAtStartIsContinuedWithARangeRequest) {
    const ContentFile& f = content.Add(2, "a.bundle", 50000, 1);
    content.WriteTree(root);
    // What an interrupted earlier run left: a prefix and its owner record, but no MD5 record.
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 1000));
    PartialDownloads::Record("a.bundle", f.md5);
    content.LoadRecords();  // the manifest reader keeps the prefix and lists the file
    ASSERT_TRUE(LoadConfigFiles::CheckNeedUpdate(2));
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    ASSERT_TRUE(server->WaitForGets(1));
    EXPECT_EQ(RangesOf("a.bundle"), std::vector<std::string>{"bytes=1000-"});
    EXPECT_EQ(server->Gets().at(0).status, 206);
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(ResDownLoadManagerInternal::DownLoaingSize(Manager(), 2), -1);  // done and released
}

TEST_P(DownloaderAgainstRealServer, ACompleteLocalFileIsDoneWithoutABody) {
    const ContentFile& f = content.Add(2, "a.bundle", 50000, 2);
    const ContentFile& g = content.Add(2, "b.bundle", 3000, 3);
    content.WriteTree(root);
    WriteFile(Local("a.bundle"), f.bytes);
    PartialDownloads::Record("a.bundle", f.md5);
    content.LoadRecords();
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    ASSERT_TRUE(server->WaitForGets(1));
    EXPECT_TRUE(RangesOf("a.bundle").empty());  // never asked for
    EXPECT_EQ(RangesOf("b.bundle"), std::vector<std::string>{""});
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(ReadFile(Local("b.bundle")), g.bytes);
    EXPECT_EQ(notices.Count(Res_ItemUpdateOver), 2);
}

TEST_P(DownloaderAgainstRealServer, ARefusedRangeIsJudgedByItsStatusAndTheFileThenChecked) {
    // The server still has a short, stale copy: our 4000-byte prefix reaches its end, it answers 416.
    // That makes the file complete only if it matches the manifest; it does not, so it is fetched anew.
    const ContentFile& f = content.Add(2, "a.bundle", 9000, 4);
    Serve("a.bundle", f.bytes.substr(0, 4000));
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 4000));
    PartialDownloads::Record("a.bundle", f.md5);
    content.LoadRecords();
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_DownLoadError, 1));
    Serve("a.bundle", f.bytes);  // the retry comes a second later
    ASSERT_TRUE(notices.WaitModuleDone(2));
    ASSERT_TRUE(server->WaitForGets(2));
    std::vector<Get> gets = server->Gets();
    EXPECT_EQ(gets[0].range, "bytes=4000-");
    EXPECT_EQ(gets[0].status, 416);
    EXPECT_EQ(gets[1].range, "");
    EXPECT_EQ(gets[1].status, 200);
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

TEST_P(DownloaderAgainstRealServer, AResponseOfTheWrongFileIsDeletedAndFetchedAgain) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> wrong;
    };
    const Case cases[] = {
        {"longer", [](const std::string& b) { return b + "tail"; }},
        {"same length, other bytes", [](const std::string& b) { return std::string(b).replace(100, 3, "xyz"); }},
    };
    int seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResDownLoadManager::ResetForTests();
        notices.items.clear();
        content = TestContent();
        std::size_t before = server->Gets().size();
        const ContentFile& f = content.Add(2, "a" + std::to_string(seed) + ".bundle", 20000, seed);
        ++seed;
        Serve(f.name, c.wrong(f.bytes));
        content.LoadRecords();
        Manager().AddDownLoadModule(2);
        Start();
        ASSERT_TRUE(notices.WaitForCount(Res_DownLoadError, 1));
        EXPECT_FALSE(std::filesystem::exists(Local(f.name)));
        Serve(f.name, f.bytes);
        ASSERT_TRUE(notices.WaitModuleDone(2));
        ASSERT_TRUE(server->WaitForGets(before + 2));
        EXPECT_EQ(RangesOf(f.name), (std::vector<std::string>{"", ""}));
        EXPECT_EQ(ReadFile(Local(f.name)), f.bytes);
    }
}

TEST_P(DownloaderAgainstRealServer, TheFourthFailurePausesWithANoticeUntilResumed) {
    const ContentFile& f = content.Add(2, "a.bundle", 20000, 7);
    Serve("a.bundle", f.bytes.substr(0, 15000));  // every attempt ends with a length mismatch
    content.LoadRecords();
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_ManualRecoverDownLoad, 1));
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7006, 7006, 7006, 7008}));
    ASSERT_TRUE(server->WaitForGets(4));
    EXPECT_EQ(server->Gets().size(), 4u);
    EXPECT_TRUE(ResDownLoadManagerInternal::Paused(Manager()));
    Serve("a.bundle", f.bytes);
    Manager().ResumeDownload();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    ASSERT_TRUE(server->WaitForGets(5));  // the server logs a request once its answer went out
    EXPECT_EQ(server->Gets().size(), 5u);
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

TEST_P(DownloaderAgainstRealServer, TwoQueuedModulesAreServedInOrder) {
    content.Add(3, "c1.bundle", 30000, 8);
    content.Add(3, "c2.bundle", 30000, 9);
    content.Add(2, "b1.bundle", 30000, 10);
    content.WriteTree(root);
    content.LoadRecords();
    Manager().AddDownLoadModule(3);
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_OverUpdate, 1));
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7005, 7005, 7003, 7002, 7005, 7003, 7004}));
    ASSERT_TRUE(server->WaitForGets(3));
    std::vector<std::string> order;
    for (const Get& g : server->Gets()) order.push_back(g.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/Android/c1.bundle", "/Android/c2.bundle", "/Android/b1.bundle"}));
    for (const ContentFile& f : content.All()) EXPECT_EQ(ReadFile(Local(f.name)), f.bytes) << f.name;
}

// A downloading process killed with SIGKILL, then a new start: the manifest reader keeps the prefix and
// the downloader asks the server only for the rest.
TEST_P(DownloaderAgainstRealServer, AModuleKilledMidDownloadResumesOnTheNextStart) {
    const ContentFile& f = content.Add(2, "big.bundle", 1 << 20, 11);
    content.WriteTree(root);
    const std::string filesTxt = dir + "/files.txt";
    const std::string gamelist = dir + "/gamelist.json";
    WriteFile(filesTxt, content.FilesTxt());
    WriteFile(gamelist, content.GameListJson());

    // The child's server sends slowly (nginx) or stops sending after a while (the fault server).
    std::unique_ptr<FaultServer> fault;
    std::string childUrl;
    if (GetParam() == Kind::Nginx) {
        childUrl = static_cast<NginxRealServer&>(*server).SlowUrl();
    } else {
        fault = std::make_unique<FaultServer>();
        fault->SetFile("/Android/big.bundle", f.bytes);
        fault->Queue({FaultServer::Fault::Stall, 100000});
        childUrl = fault->Url();
    }
    test::ChildProcess child(VELORA_DOWNLOAD_CHILD, {dir, childUrl, filesTxt, gamelist, "2"});
    bool started = notices.WaitFor([&] {
        std::error_code ec;
        auto size = std::filesystem::file_size(Local("big.bundle"), ec);
        return !ec && size >= 65536;
    });
    child.Signal(SIGKILL);
    const std::optional<int> code = child.Wait(10s);
    ASSERT_TRUE(started) << "the child wrote nothing";
    ASSERT_EQ(code, 128 + SIGKILL) << "the child ended before it was killed: " << child.Stderr();
    const auto prefix = std::filesystem::file_size(Local("big.bundle"));
    ASSERT_LT(prefix, f.bytes.size());
    ASSERT_EQ(PartialDownloads::Owner("big.bundle"), f.md5);
    EXPECT_EQ(ReadFile(Local("big.bundle")), f.bytes.substr(0, prefix));

    // The next start, in this process, against the full-speed server.
    content.LoadRecords();
    ASSERT_TRUE(std::filesystem::exists(Local("big.bundle")));
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(ReadFile(Local("big.bundle")), f.bytes);
    std::size_t direct = GetParam() == Kind::Nginx ? 2 : 1;  // nginx also logs the killed /slow/ request
    ASSERT_TRUE(server->WaitForGets(direct));
    std::vector<std::string> ranges = RangesOf("big.bundle");
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0], "bytes=" + std::to_string(prefix) + "-");
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloaderAgainstRealServer, ::testing::Values(Kind::Serve, Kind::Nginx),
                         [](const auto& info) { return info.param == Kind::Serve ? "VeloraServe" : "Nginx"; });

// Faults no real server makes on request, with the downloader's real time-outs and retry spacing.
class DownloaderAgainstFaultServer : public DownloaderFixture {
protected:
    void SetUp() override {
        DownloaderFixture::SetUp();
        GameConfig::webAddress = server.Url();
    }
    FaultServer server;
    TestContent content;
    Notices notices;
};

TEST_F(DownloaderAgainstFaultServer, ACutBodyKeepsItsPrefixAndTheRetryASecondLaterAsksForTheRest) {
    const ContentFile& f = content.Add(2, "a.bundle", 100000, 20);
    server.SetFile("/Android/a.bundle", f.bytes);
    server.Queue({FaultServer::Fault::CutAfter, 30000});
    server.Queue({FaultServer::Fault::Stall, 20000});  // then 3 s without a byte
    content.LoadRecords();
    Manager().AddDownLoadModule(2);
    Manager().Init();
    ASSERT_TRUE(notices.WaitForCount(Res_ItemUpdateOver, 1, 30s));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].range, "");
    // Every byte that arrived before the cut is on disk: each read is written as it comes.
    EXPECT_EQ(requests[1].range, "bytes=30000-");
    EXPECT_EQ(requests[2].range, "bytes=50000-");
    EXPECT_GE(requests[1].at - requests[0].at, 1000ms);
    EXPECT_GE(requests[2].at - requests[1].at, 3000ms + 1000ms);  // read time-out, then the retry spacing
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(notices.Count(Res_DownLoadError), 2);
}

}  // namespace
}  // namespace velora
