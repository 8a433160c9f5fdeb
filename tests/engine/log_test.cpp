/*
 * Checks the process-wide log through its subscribers, its file and its console. The fixture marks
 * the current thread as the main one, a test writes entries, and what subscribers recorded or what
 * landed in the file or in captured stdout is compared as exact text. Log's state is static and
 * outlives a test, so a subscription goes through the fixture's Subscribe or is removed by hand,
 * and teardown drops subscribers before closing the file and silencing the console. Files live in
 * the fixture's own temporary folder.
 */
#include "engine/Log.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velora {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps every byte as written. A file that cannot be opened reads as an empty string,
// so a missing log shows up as a failed comparison.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
    }
    void TearDown() override {
        // Subscribers capture locals of the test body, which are gone by now, so they must be
        // removed before anything logs again. Some ids were already removed by the test itself, so
        // Unsubscribe has to accept those.
        for (int id : ids_) Log::Unsubscribe(id);
        Log::CloseFile();
        Log::SetConsole(false);
        Log::SetConsoleErrorsOnly(false);
    }
    int Subscribe(Log::Subscriber s) {
        ids_.push_back(Log::Subscribe(std::move(s)));
        return ids_.back();
    }
    // Runs fn with stdout going to a file and returns what was written.
    template <typename Fn>
    std::string CaptureStdout(Fn fn) {
        const fs::path out = dir_ / "stdout.txt";
        // Text still buffered from before must reach the real stdout, or it would end up in the
        // captured file.
        std::fflush(stdout);
        int saved = ::dup(STDOUT_FILENO);
        std::FILE* f = std::fopen(out.c_str(), "w");
        ::dup2(::fileno(f), STDOUT_FILENO);
        fn();
        // Flush while the descriptor still points at the file; text flushed after the restore
        // would miss the capture.
        Log::Flush();
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        std::fclose(f);
        return ReadAll(out);
    }

    test::TempFolder dir_{"log"};
    std::vector<int> ids_;
};

TEST_F(LogTest, SubscribersSeeOnlyEntriesWrittenOnTheMainThread) {
    std::vector<std::string> seen;
    Subscribe([&](const LogEntry& e) { seen.push_back(e.message); });

    Log::Info("main 1");
    // Starts true so that the later EXPECT_FALSE also proves the worker really assigned it.
    bool otherIsMain = true;
    std::thread other([&] {
        otherIsMain = Log::IsMainThread();
        Log::Error("from a worker");
    });
    other.join();
    Log::Warning("main 2");

    EXPECT_TRUE(Log::IsMainThread());
    EXPECT_FALSE(otherIsMain);
    EXPECT_EQ(seen, (std::vector<std::string>{"main 1", "main 2"}));
}

TEST_F(LogTest, SubscribersMayChangeTheListDuringDeliveryAndThrowingOnesDoNotStopIt) {
    std::vector<std::string> calls;
    int selfId = 0, laterId = 0;
    bool first = true;
    selfId = Subscribe([&](const LogEntry& e) {
        calls.push_back("A:" + e.message);
        if (!first) return;
        first = false;
        // The lambda keeps using its captures after removing itself, so the log must keep the
        // callable alive until it returns.
        Log::Unsubscribe(selfId);
        Log::Unsubscribe(laterId);
        Subscribe([&](const LogEntry& e) { calls.push_back("D:" + e.message); });
    });
    Subscribe([&](const LogEntry&) { throw std::runtime_error("subscriber failure"); });
    Subscribe([&](const LogEntry& e) { calls.push_back("C:" + e.message); });
    laterId = Subscribe([&](const LogEntry& e) { calls.push_back("E:" + e.message); });

    Log::Info("1");
    Log::Info("2");

    // Entry "1" reaches A, the thrower and C; E was removed before its turn, and D, added during
    // delivery, waits for entry "2".
    EXPECT_EQ(calls, (std::vector<std::string>{"A:1", "C:1", "C:2", "D:2"}));
}

TEST_F(LogTest, EntryWrittenBySubscriberGoesToSinksButNotBackToSubscribers) {
    const fs::path file = dir_ / "host.log";
    ASSERT_TRUE(Log::OpenFile(file.string()));
    std::vector<LogEntry> seen;
    Subscribe([&](const LogEntry& e) {
        seen.push_back(e);
        // If this nested entry came back to subscribers, each echo would cause another without
        // end.
        Log::Error("echo of " + e.message);
    });

    Log::Exception("boom", "at frame 1\nat frame 2\n");

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].level, LogLevel::Exception);
    EXPECT_EQ(seen[0].stackTrace, "at frame 1\nat frame 2\n");
    // "boom" comes before its echo, so the file is written before subscribers run. The trace
    // already ends in a newline and gets no second one.
    EXPECT_EQ(ReadAll(file), "boom\nat frame 1\nat frame 2\necho of boom\n");
}

TEST_F(LogTest, FileAppendsAndRotatesBeforePassingMaxBytes) {
    const fs::path file = dir_ / "logs" / "host.log";  // the folder is created
    ASSERT_TRUE(Log::OpenFile(file.string(), 24));
    Log::Info("清除缓存");  // 12 bytes + newline: non-ASCII kept byte for byte
    Log::CloseFile();
    // Reopening has to count the 13 bytes already there; starting from zero, "line-03" would still
    // fit and no rotation would happen.
    ASSERT_TRUE(Log::OpenFile(file.string(), 24));  // appends to what is there
    Log::Info("line-02");
    Log::Info("line-03");  // 13 + 8 + 8 > 24: rotates first

    EXPECT_EQ(ReadAll(file.string() + ".1"), "清除缓存\nline-02\n");
    EXPECT_EQ(ReadAll(file), "line-03\n");

    Log::Info("line-04");
    Log::Info("line-05");
    // Three 8-byte lines fill exactly 24 bytes, which is still allowed; this fourth would make 32.
    Log::Info("line-06");  // rotates again, replacing the old ".1"
    EXPECT_EQ(ReadAll(file.string() + ".1"), "line-03\nline-04\nline-05\n");
    EXPECT_EQ(ReadAll(file), "line-06\n");
}

TEST_F(LogTest, JsonConsoleWritesOneParseableObjectPerLine) {
    std::string out = CaptureStdout([] {
        Log::SetConsole(true, true);
        Log::Error("say \"hi\"\n\t清除缓存 \\ done");
        Log::Exception("bad", "trace 1\ntrace 2");
        // The length is 11 bytes. The invalid 0xFF must come out as U+FFFD, while the control byte
        // 0x01 survives the round trip.
        Log::Info(std::string("raw \xff byte\x01", 11));
    });

    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The newlines inside messages and traces must be escaped, otherwise getline would find more
    // than three lines.
    ASSERT_EQ(lines.size(), 3u) << out;

    struct Want {
        const char* level;
        const char* message;
        const char* stackTrace;
    } want[] = {
        {"error", "say \"hi\"\n\t清除缓存 \\ done", nullptr},
        {"exception", "bad", "trace 1\ntrace 2"},
        {"log", "raw \xEF\xBF\xBD byte\x01", nullptr},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        rapidjson::Document doc;
        doc.Parse(lines[i].c_str());
        ASSERT_FALSE(doc.HasParseError()) << lines[i];
        EXPECT_STREQ(doc["level"].GetString(), want[i].level);
        EXPECT_EQ(std::string(doc["message"].GetString(), doc["message"].GetStringLength()), want[i].message);
        EXPECT_EQ(doc.HasMember("stackTrace"), want[i].stackTrace != nullptr);
        if (want[i].stackTrace) {
            EXPECT_STREQ(doc["stackTrace"].GetString(), want[i].stackTrace);
        }
    }
}

TEST_F(LogTest, PlainConsoleOffATerminalWritesMessagesExactly) {
    std::string out = CaptureStdout([] {
        Log::SetConsole(true);
        Log::Warning("=====> 警告 <=====");
        Log::Info("info");
        // Errors-only hides Info but lets Error through; switching the console off afterwards
        // silences errors too.
        Log::SetConsoleErrorsOnly(true);
        Log::Info("hidden");
        Log::Error("shown");
        Log::SetConsole(false);
        Log::Error("console off");
    });
    EXPECT_EQ(out, "=====> 警告 <=====\ninfo\nshown\n");
}

TEST_F(LogTest, ConcurrentWritersNeverInterleaveLines) {
    const fs::path file = dir_ / "host.log";
    // With a limit of 0 all 1000 lines must stay in this one file for the count below to hold.
    ASSERT_TRUE(Log::OpenFile(file.string(), 0));
    int mainSeen = 0;
    // A plain int is enough because workers' entries never reach subscribers.
    Subscribe([&](const LogEntry&) { ++mainSeen; });

    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Log::Info("worker " + std::to_string(t) + " line " + std::to_string(i));
        });
    }
    for (int i = 0; i < kLines; ++i) {
        // Changes the subscriber list while the workers are logging, so list updates and
        // concurrent writes overlap.
        int id = Log::Subscribe([](const LogEntry&) {});
        Log::Info("main line " + std::to_string(i));
        Log::Unsubscribe(id);
    }
    for (auto& w : writers) w.join();

    std::istringstream in(ReadAll(file));
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        EXPECT_TRUE(line.rfind("worker ", 0) == 0 || line.rfind("main line ", 0) == 0) << line;
    }
    EXPECT_EQ(count, (kThreads + 1) * kLines);
    EXPECT_EQ(mainSeen, kLines);
}

}  // namespace
}  // namespace velora
