// The module downloader against the fault-injecting loopback server, with short time-outs from the test
// seam so each fault costs milliseconds. What only a real server can show is in integration/.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "update/DownloadTestSupport.h"
#include "update/FaultServer.h"
#include "engine/Log.h"
#include "update/ContentRecords.h"
#include "update/ResDownLoadManagerInternal.h"

namespace velora {
namespace {

using namespace std::chrono_literals;
using Fault = FaultServer::Fault;

class ResDownLoadManagerTest : public DownloaderFixture {
protected:
    void SetUp() override {
        DownloaderFixture::SetUp();
        GameConfig::webAddress = server.Url();
    }

    // Serves the content's files and loads its records.
    void Publish() {
        for (const ContentFile& f : content.All()) server.SetFile("/Android/" + f.name, f.bytes);
        content.LoadRecords();
    }
    void Start(DownloadTuning tuning = Fast()) {
        ResDownLoadManagerInternal::SetTuning(Manager(), tuning);
        Manager().Init();
    }
    static DownloadTuning Fast() {
        DownloadTuning t;
        t.requestTimeout = 1000ms;
        t.readTimeout = 300ms;
        t.waitSleepTime = 50ms;
        t.recordPartialBytes = 0;  // every file gets its owner record, as large ones do
        return t;
    }
    std::vector<std::string> Ranges() const {
        std::vector<std::string> r;
        for (const auto& req : server.Requests()) r.push_back(req.range);
        return r;
    }

    FaultServer server;
    TestContent content;
    Notices notices;
};

TEST_F(ResDownLoadManagerTest, InitSetsTheSaveFolderAndStartsOneThread) {
    Manager().Init();
    EXPECT_EQ(Manager().DownLoadSavePath(), AppConfig::DataPath() + "Android/");
    EXPECT_TRUE(std::filesystem::is_directory(Manager().DownLoadSavePath()));
    EXPECT_TRUE(ResDownLoadManagerInternal::ThreadRunning(Manager()));
    Manager().Init();
    Manager().Abort();
    EXPECT_FALSE(ResDownLoadManagerInternal::ThreadRunning(Manager()));
    EXPECT_TRUE(ResDownLoadManagerInternal::IsDownLoadInit(Manager()));
}

TEST_F(ResDownLoadManagerTest, OnlyModulesWithFilesAreQueuedAndOnlyOnce) {
    content.Add(2, "a.bundle", 3000, 1);
    Publish();
    Manager().AddDownLoadModule(7);  // no list
    EXPECT_FALSE(Manager().IsDownLoading(7));
    Manager().AddDownLoadModule(2);
    Manager().AddDownLoadModule(2);
    EXPECT_TRUE(Manager().IsDownLoading(2));
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    notices.WaitForCount(Res_OverUpdate, 1);
    EXPECT_EQ(notices.Count(Res_BeginUpdate), 1);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_FALSE(Manager().IsDownLoading(2));
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(2));
    // Its list is gone now, so it cannot be queued again.
    Manager().AddDownLoadModule(2);
    EXPECT_FALSE(Manager().IsDownLoading(2));
}

TEST_F(ResDownLoadManagerTest, APartialFileIsContinuedWithARangeRequest) {
    const ContentFile& f = content.Add(2, "a.bundle", 5000, 2);
    Publish();
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 1000));
    PartialDownloads::Record("a.bundle", f.md5);
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=1000-"});
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    // The last progress notice counts the whole file, resumed part included.
    const ResQueueItem* last = nullptr;
    for (const ResQueueItem& i : notices.items)
        if (i.eventType == Res_UpdateProgress) last = &i;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::any_cast<double>(last->args.at(0)), 1.0);
    EXPECT_EQ(std::any_cast<int>(last->args.at(1)), 2);
    EXPECT_EQ(std::any_cast<std::int64_t>(last->args.at(2)), 5000);
    EXPECT_EQ(std::any_cast<std::int64_t>(last->args.at(3)), 5000);
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7005, 7003, 7004}));
    EXPECT_FALSE(PartialDownloads::Owner("a.bundle"));
}

TEST_F(ResDownLoadManagerTest, TheThreadLogsEachStepOfAResumedFileAndEachMismatch) {
    // The download thread's lines do not reach main-loop subscribers; the file sink sees them.
    const std::string logPath = dir + "/log.txt";
    ASSERT_TRUE(Log::OpenFile(logPath, 0));
    const ContentFile& f = content.Add(2, "a.bundle", 5000, 2);
    Publish();
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 1000));
    server.Queue({Fault::WrongLength, 10});
    server.Queue({Fault::Corrupt, 4000});
    Manager().AddDownLoadModule(2);
    Start();
    bool done = notices.WaitModuleDone(2);
    Log::CloseFile();
    ASSERT_TRUE(done);
    const std::string log = ReadFile(logPath);
    const std::string expected[] = {
        "Res Load Begin 2\t Size: 5000\t index: 0",
        "SaveDownLoad Path " + Local("a.bundle"),
        "本地已经存在该文件，正在尝试续传",
        "开始下载",
        "是续传：1000",
        "Res Load Size 5010",
        ":::下载出错了：资源大小不一致    5010     5000",
        "Res Load Size 5000",
        ":::下载出错了：资源MD5不一致    ",
        "Res Load Size 5000",
        "________________________________________________________  break DownLoad",
    };
    std::size_t at = 0;
    for (const std::string& line : expected) {
        std::size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n--- in ---\n" << log.substr(at);
        at = found + line.size();
    }
}

TEST_F(ResDownLoadManagerTest, ACompleteLocalFileIsVerifiedWithoutARequest) {
    const ContentFile& f = content.Add(2, "a.bundle", 5000, 3);
    Publish();
    WriteFile(Local("a.bundle"), f.bytes);
    PartialDownloads::Record("a.bundle", f.md5);
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    ASSERT_EQ(notices.Count(Res_ItemUpdateOver), 1);
}

TEST_F(ResDownLoadManagerTest, TheManifestMd5IsComparedWithoutRegardToCase) {
    ContentFile& f = content.Add(2, "a.bundle", 5000, 5);
    for (char& c : f.md5) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Publish();
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7005, 7003, 7004}));
    for (const ResQueueItem& i : notices.items)
        if (i.eventType == Res_ItemUpdateOver) { EXPECT_EQ(std::any_cast<std::string>(i.args.at(1)), f.md5); }
}

TEST_F(ResDownLoadManagerTest, AFullLengthLocalFileWithWrongBytesIsFetchedAgain) {
    const ContentFile& f = content.Add(2, "a.bundle", 5000, 4);
    Publish();
    WriteFile(Local("a.bundle"), MakeBytes(5000, 99));
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), std::vector<std::string>{""});
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7006, 7005, 7003, 7004}));
}

// Each interruption keeps what arrived, and the retry asks for the rest.
TEST_F(ResDownLoadManagerTest, AnInterruptedBodyKeepsItsPrefixForTheRetry) {
    struct Case {
        const char* what;
        FaultServer::Plan plan;
    };
    const Case cases[] = {
        {"cut", {Fault::CutAfter, 12288}},
        {"stall", {Fault::Stall, 12288}},
    };
    int seed = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResDownLoadManager::ResetForTests();
        std::filesystem::remove_all(savePath);
        content = TestContent();
        notices.items.clear();
        const ContentFile& f = content.Add(2, "a.bundle", 40000, seed++);
        Publish();
        std::size_t before = server.Requests().size();
        server.Queue(c.plan);
        Manager().AddDownLoadModule(2);
        Start();
        ASSERT_TRUE(notices.WaitForCount(Res_DownLoadError, 1));
        // The failed attempt left its prefix and its owner record.
        EXPECT_EQ(std::filesystem::file_size(Local("a.bundle")), 12288u);
        EXPECT_EQ(PartialDownloads::Owner("a.bundle"), f.md5);
        ASSERT_TRUE(notices.WaitModuleDone(2));
        auto requests = server.Requests();
        ASSERT_EQ(requests.size() - before, 2u);
        EXPECT_EQ(requests[before].range, "");
        EXPECT_EQ(requests[before + 1].range, "bytes=12288-");
        EXPECT_GE(requests[before + 1].at - requests[before].at, 50ms);
        EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
        EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7006, 7005, 7003, 7004}));
        // The failed attempt's bytes were taken back, so the resumed prefix is not counted twice.
        std::int64_t last = -1;
        for (const ResQueueItem& i : notices.items)
            if (i.eventType == Res_UpdateProgress) last = std::any_cast<std::int64_t>(i.args.at(2));
        EXPECT_EQ(last, 40000);
    }
}

TEST_F(ResDownLoadManagerTest, ASmallFileGoesWithoutAnOwnerRecordAndStillResumesWithinTheRun) {
    const ContentFile& f = content.Add(2, "a.bundle", 40000, 15);
    Publish();
    server.Queue({Fault::CutAfter, 8192});
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.recordPartialBytes = 40001;
    Start(t);
    ASSERT_TRUE(notices.WaitForCount(Res_DownLoadError, 1));
    EXPECT_FALSE(PartialDownloads::Owner("a.bundle"));
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"", "bytes=8192-"}));
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

// A body that arrives complete but is not the manifest's file is deleted and fetched from the start.
TEST_F(ResDownLoadManagerTest, AWrongCompleteBodyIsDeletedAndFetchedAgain) {
    const FaultServer::Plan plans[] = {
        {Fault::Corrupt, 777},
        {Fault::WrongLength, 100},
        {Fault::WrongLength, -100},
    };
    int seed = 20;
    for (const FaultServer::Plan& plan : plans) {
        SCOPED_TRACE(static_cast<int>(plan.fault) * 1000 + plan.bytes);
        ResDownLoadManager::ResetForTests();
        std::filesystem::remove_all(savePath);
        content = TestContent();
        notices.items.clear();
        const ContentFile& f = content.Add(2, "a.bundle", 20000, seed++);
        Publish();
        std::size_t before = server.Requests().size();
        server.Queue(plan);
        Manager().AddDownLoadModule(2);
        Start();
        ASSERT_TRUE(notices.WaitModuleDone(2));
        auto requests = server.Requests();
        ASSERT_EQ(requests.size() - before, 2u);
        EXPECT_EQ(requests[before + 1].range, "");  // nothing of the wrong file was kept
        EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
        EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7006, 7005, 7003, 7004}));
    }
}

TEST_F(ResDownLoadManagerTest, TheFourthFailurePausesUntilResumedAndTheNextFailurePausesAgain) {
    const ContentFile& f = content.Add(2, "a.bundle", 3000, 30);
    Publish();
    server.QueueFor(5, {Fault::Status, 0, 503});
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_ManualRecoverDownLoad, 1));
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7006, 7006, 7006, 7008}));
    EXPECT_TRUE(ResDownLoadManagerInternal::Paused(Manager()));
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_TRUE(Manager().IsDownLoading(2));
    EXPECT_EQ(ResDownLoadManagerInternal::DownLoaingSize(Manager(), 2), 0);

    // The count is reset only by a success, so one more failure pauses at once.
    Manager().ResumeDownload();
    ASSERT_TRUE(notices.WaitForCount(Res_ManualRecoverDownLoad, 2));
    EXPECT_EQ(server.Requests().size(), 5u);
    EXPECT_EQ(notices.Count(Res_DownLoadError), 3);

    Manager().ResumeDownload();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(ResDownLoadManagerInternal::CurRetryCount(Manager()), 0);
}

TEST_F(ResDownLoadManagerTest, ProgressIsReportedInFivePercentStepsPerFile) {
    content.Add(2, "a.bundle", 100 * 4096, 40);
    content.Add(2, "b.bundle", 100 * 4096, 41);
    Publish();
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.receiveBufferBytes = 4096;  // progress is judged per read; reads of 1/200 of the module show the steps
    Start(t);
    ASSERT_TRUE(notices.WaitModuleDone(2));
    std::vector<std::vector<double>> perFile;  // split at each attempt's start (7007)
    for (const ResQueueItem& i : notices.items) {
        if (i.eventType == Res_RecoverDownLoad) perFile.emplace_back();
        if (i.eventType != Res_UpdateProgress) continue;
        ASSERT_EQ(i.args.size(), 4u);
        double f = std::any_cast<double>(i.args[0]);
        std::int64_t done = std::any_cast<std::int64_t>(i.args[2]);
        EXPECT_EQ(std::any_cast<std::int64_t>(i.args[3]), 200 * 4096);
        EXPECT_FLOAT_EQ(static_cast<float>(f), static_cast<float>(done) / (200 * 4096));
        perFile.back().push_back(f);
    }
    // First file: from 5 % of the module to half of it. Second: its first chunk already is past 50 %,
    // so it reports at once, then every 5 % up to exactly 1.
    ASSERT_GE(perFile.size(), 2u);
    const std::vector<double>& a = perFile[0];
    const std::vector<double>& b = perFile[1];
    ASSERT_GE(a.size(), 9u);  // 32-bit float steps: 0.05 apart may round to just below 0.05
    ASSERT_LE(a.size(), 10u);
    EXPECT_GE(a.front(), 0.05);
    EXPECT_LT(a.front(), 0.06);
    EXPECT_GE(b.front(), 0.5);
    EXPECT_EQ(b.back(), 1.0);
    for (const auto* list : {&a, &b})
        for (std::size_t i = 1; i < list->size(); ++i)
            EXPECT_TRUE((*list)[i] - (*list)[i - 1] >= 0.0499 || (*list)[i] == 1.0);
}

TEST_F(ResDownLoadManagerTest, ModulesAreServedInQueueOrderWithOneFinalNotice) {
    content.Add(2, "a.bundle", 5000, 50);
    content.Add(3, "b.bundle", 5000, 51);
    content.Add(3, "c.bundle", 5000, 52);
    Publish();
    Manager().AddDownLoadModule(3);
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_OverUpdate, 1));
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(notices.Milestones(), (std::vector<int>{7002, 7005, 7005, 7003, 7002, 7005, 7003, 7004}));
    std::vector<int> modules;
    std::vector<std::string> files;
    for (const ResQueueItem& i : notices.items) {
        if (i.eventType == Res_BeginUpdate || i.eventType == Res_EndUpdate)
            modules.push_back(std::any_cast<int>(i.args.at(0)));
        if (i.eventType == Res_ItemUpdateOver) files.push_back(std::any_cast<std::string>(i.args.at(0)));
    }
    EXPECT_EQ(modules, (std::vector<int>{3, 3, 2, 2}));
    EXPECT_EQ(files, (std::vector<std::string>{"b.bundle", "c.bundle", "a.bundle"}));
    // Every attempt starts with 7007, the first notice after 7002.
    EXPECT_EQ(notices.Count(Res_RecoverDownLoad), 3);
}

TEST_F(ResDownLoadManagerTest, AServerThatIgnoresTheRangeStartsTheFileOver) {
    const ContentFile& f = content.Add(2, "a.bundle", 9000, 60);
    Publish();
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 4000));
    server.Queue({Fault::IgnoreRange});
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=4000-"});
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
    EXPECT_EQ(notices.Count(Res_DownLoadError), 0);
}

TEST_F(ResDownLoadManagerTest, A416IsTakenAsCompleteAndThenChecked) {
    // The server claims the 4000 bytes on disk are all there is; the manifest says 9000, so the file is
    // not complete after all: it is deleted and fetched from the start.
    const ContentFile& f = content.Add(2, "a.bundle", 9000, 61);
    Publish();
    WriteFile(Local("a.bundle"), f.bytes.substr(0, 4000));
    server.Queue({Fault::Status, 0, 416});
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=4000-", ""}));
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

TEST_F(ResDownLoadManagerTest, APrefixOfAnotherVersionIsNotContinued) {
    const ContentFile& f = content.Add(2, "a.bundle", 9000, 62);
    Publish();
    WriteFile(Local("a.bundle"), MakeBytes(4000, 5));
    PartialDownloads::Record("a.bundle", "0123456789abcdef0123456789abcdef");
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    EXPECT_EQ(Ranges(), std::vector<std::string>{""});
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

TEST_F(ResDownLoadManagerTest, AServerThatNeverAnswersTimesOutAndIsRetried) {
    const ContentFile& f = content.Add(2, "a.bundle", 3000, 63);
    Publish();
    server.Queue({Fault::Silent});
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.requestTimeout = 200ms;
    Start(t);
    ASSERT_TRUE(notices.WaitModuleDone(2));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_GE(requests[1].at - requests[0].at, 200ms);
    EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
}

TEST_F(ResDownLoadManagerTest, ARefusedConnectionCountsAsAFailedAttempt) {
    content.Add(2, "a.bundle", 3000, 64);
    content.LoadRecords();
    GameConfig::webAddress = "http://127.0.0.1:1/";
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitForCount(Res_ManualRecoverDownLoad, 1));
    EXPECT_EQ(notices.Count(Res_DownLoadError), 3);
    EXPECT_EQ(notices.Count(Res_ItemUpdateOver), 0);
}

TEST_F(ResDownLoadManagerTest, AbortEndsATransferAtOnceAndKeepsItsPrefix) {
    const ContentFile& f = content.Add(2, "a.bundle", 40000, 70);
    Publish();
    server.Queue({Fault::Stall, 8192});
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.readTimeout = 60s;  // only Abort can end this transfer within the test's time
    Start(t);
    ASSERT_TRUE(notices.WaitFor([&] {
        std::error_code ec;
        return std::filesystem::file_size(Local("a.bundle"), ec) == 8192;
    }));
    auto before = std::chrono::steady_clock::now();
    Manager().Abort();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(ResDownLoadManagerInternal::ThreadRunning(Manager()));
    EXPECT_EQ(std::filesystem::file_size(Local("a.bundle")), 8192u);
    EXPECT_EQ(PartialDownloads::Owner("a.bundle"), f.md5);
    notices.Drain();
    EXPECT_EQ(notices.Count(Res_DownLoadError), 0);
}

TEST_F(ResDownLoadManagerTest, AbortEndsThePauseWait) {
    content.Add(2, "a.bundle", 3000, 71);
    content.LoadRecords();
    GameConfig::webAddress = "http://127.0.0.1:1/";
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.waitSleepTime = 1ms;
    Start(t);
    ASSERT_TRUE(notices.WaitForCount(Res_ManualRecoverDownLoad, 1));
    Manager().Abort();
    EXPECT_FALSE(ResDownLoadManagerInternal::ThreadRunning(Manager()));
}

TEST_F(ResDownLoadManagerTest, LargeFilesAreVerifiedWhileTheyDownload) {
    // A small threshold sends these files through the background hashers; one resumes a prefix. A
    // file's verdict comes while the next one transfers, so a wrong MD5 found late sends the download
    // back to that file: it is fetched again before the next, which is then found complete on disk
    // (no request) and reported again.
    const ContentFile& a = content.Add(2, "a.bundle", 300000, 80);
    const ContentFile& b = content.Add(2, "b.bundle", 300000, 81);
    content.Add(2, "c.bundle", 300000, 82);
    Publish();
    WriteFile(Local("a.bundle"), a.bytes.substr(0, 123456));
    server.Queue({Fault::Corrupt, 200000});  // a: the prefix is fine, the rest arrives corrupt
    server.Queue({Fault::None});        // a again, from zero
    server.Queue({Fault::Corrupt, 299999});  // b
    Manager().AddDownLoadModule(2);
    DownloadTuning t = Fast();
    t.parallelHashBytes = 1000;
    Start(t);
    ASSERT_TRUE(notices.WaitModuleDone(2));
    // a (range, corrupt), b (whole), a (corrupt again), a, c.
    EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=123456-", "", "", "", ""}));
    EXPECT_EQ(ReadFile(Local("a.bundle")), a.bytes);
    EXPECT_EQ(ReadFile(Local("b.bundle")), b.bytes);
    std::vector<std::string> reported;
    for (const ResQueueItem& i : notices.items)
        if (i.eventType == Res_ItemUpdateOver) reported.push_back(std::any_cast<std::string>(i.args.at(0)));
    EXPECT_EQ(reported, (std::vector<std::string>{"b.bundle", "b.bundle", "a.bundle", "b.bundle", "c.bundle"}));
    // Going back takes the later file out of the count again: the module ends at exactly its size.
    std::int64_t done = 0, whole = 0;
    for (const ResQueueItem& i : notices.items) {
        if (i.eventType != Res_UpdateProgress) continue;
        done = std::any_cast<std::int64_t>(i.args.at(2));
        whole = std::any_cast<std::int64_t>(i.args.at(3));
    }
    EXPECT_EQ(whole, 900000);
    EXPECT_EQ(done, whole);
}

// A link planted in the data folder (at the file's place, or at its owner record's) must not make the
// downloader write where it points: the link is removed and the file fetched into a regular file.
TEST_F(ResDownLoadManagerTest, APlantedLinkIsNeverWrittenThrough) {
    struct Case {
        const char* what;
        bool targetExists;  // a file the link points to, holding a prefix of the download
        bool atRecord;      // planted at the owner record instead of the file
    };
    const Case cases[] = {
        {"link to a prefix-sized file", true, false},
        {"dangling link", false, false},
        {"link at the owner record", true, true},
    };
    int seed = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResDownLoadManager::ResetForTests();
        std::filesystem::remove_all(AppConfig::DataPath());
        content = TestContent();
        notices.items.clear();
        const ContentFile& f = content.Add(2, "a.bundle", 5000, seed++);
        Publish();
        const std::string outside = dir + "/outside.bin";
        std::filesystem::remove(outside);
        const std::string kept = f.bytes.substr(0, 1000);
        if (c.targetExists) WriteFile(outside, kept);
        const std::string at = c.atRecord ? AppConfig::DataPath() + ".partial/a.bundle" : Local("a.bundle");
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        std::filesystem::create_symlink(outside, at);
        if (!c.atRecord) PartialDownloads::Record("a.bundle", f.md5);  // as if the prefix were ours

        Manager().AddDownLoadModule(2);
        Start();
        ASSERT_TRUE(notices.WaitModuleDone(2));
        EXPECT_EQ(std::filesystem::exists(outside), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(ReadFile(outside), kept);
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(Local("a.bundle"))));
        EXPECT_EQ(ReadFile(Local("a.bundle")), f.bytes);
        EXPECT_EQ(Ranges().back(), "");  // fetched from the start, not continued through the link
    }
}

// An entry whose manifest path lies outside the bundle folder is written where the manifest reader
// looks for it, so once its MD5 is recorded the next start finds it current instead of fetching and
// hashing it again.
TEST_F(ResDownLoadManagerTest, AnEntryOutsideTheBundleFolderIsCurrentAtTheNextStart) {
    const ContentFile& f = content.Add(2, "x.bundle", 5000, 95);
    server.SetFile("/Android/x.bundle", f.bytes);
    Settings::SetString("files.txt", "/lua/x.bundle|" + f.md5 + "|5000\n");
    Settings::SetString("gamelist.json", content.GameListJson());
    LoadConfigFiles::Init();
    Manager().AddDownLoadModule(2);
    Start();
    ASSERT_TRUE(notices.WaitModuleDone(2));
    for (const ResQueueItem& i : notices.items)  // what the update pipeline does with each notice
        if (i.eventType == Res_ItemUpdateOver)
            ContentRecords::SetFileMd5(std::any_cast<std::string>(i.args.at(0)), std::any_cast<std::string>(i.args.at(1)));

    LoadConfigFiles::Init();
    EXPECT_TRUE(LoadConfigFiles::updateFilesTxt.empty());
    EXPECT_FALSE(LoadConfigFiles::CheckNeedUpdate(2));
    EXPECT_FALSE(std::filesystem::exists(AppConfig::DataPath() + "lua"));
}

}  // namespace
}  // namespace velora
