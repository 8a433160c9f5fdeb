/*
 * Checks the key-value settings store against a real database file in a temporary folder. Values
 * are written through the static Settings calls, and closing and opening the same file stands in
 * for a restart, so what is read afterwards came from disk. Other tests watch the size of the
 * write-ahead log, kill a child process right after it has written, or open paths that cannot hold
 * a database. The store is shared by the whole process, so a test that opens another file closes
 * the fixture's store first.
 */
#include "engine/Settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include <unistd.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        file_ = (dir_ / "settings.db").string();
        ASSERT_TRUE(Settings::Open(file_));
    }
    void TearDown() override {
        Settings::Close();
        // An id of 0 means nothing was subscribed. The callback holds a pointer to this fixture,
        // so it has to go before the fixture does.
        if (logId_) Log::Unsubscribe(logId_);
        Application::ResetForTests();
    }
    // A failed assertion in here ends this helper but not the test that called it.
    void Reopen() {
        Settings::Close();
        ASSERT_TRUE(Settings::Open(file_));
    }
    // Called just by the test that expects errors, and before it provokes them.
    void CaptureErrors() {
        logId_ = Log::Subscribe([this](const LogEntry& e) {
            if (e.level == LogLevel::Error) errors_.push_back(e.message);
        });
    }

    test::TempFolder dir_{"settings"};
    std::string file_;
    int logId_ = 0;
    std::vector<std::string> errors_;
};

TEST_F(SettingsTest, ValuesKeepTheirKindAcrossRestartAndConvertOnRead) {
    Settings::SetString("text", "42abc");
    Settings::SetString("words", "清除缓存");
    Settings::SetInt("int", -9007199254740993);  // not representable as a double
    Settings::SetFloat("float", 2.5);
    // The length is given explicitly, because building from the bare literal would stop at the
    // zero byte and store "a" alone.
    Settings::SetString("binary", std::string("a\0b", 3));
    Reopen();

    // What each stored value gives when read as text, integer and float. "42abc" yields its
    // leading number, text without one yields 0, and 2.5 loses its fraction as an integer. The
    // large integer is exact as an integer but rounds by one as a double.
    struct Row {
        const char* key;
        std::string text;
        std::int64_t integer;
        double real;
    } rows[] = {
        {"text", "42abc", 42, 42.0},
        {"words", "清除缓存", 0, 0.0},
        {"int", "-9007199254740993", -9007199254740993, -9007199254740992.0},
        {"float", "2.5", 2, 2.5},
        {"binary", std::string("a\0b", 3), 0, 0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        EXPECT_TRUE(Settings::HasKey(r.key));
        // The fallbacks here and below differ from all the expected values, so a store that
        // wrongly returned the fallback would be noticed.
        EXPECT_EQ(Settings::GetString(r.key, "fallback"), r.text);
        EXPECT_EQ(Settings::GetInt(r.key, 7), r.integer);
        EXPECT_DOUBLE_EQ(Settings::GetFloat(r.key, 7.5), r.real);
    }
    EXPECT_FALSE(Settings::HasKey("missing"));
    EXPECT_EQ(Settings::GetString("missing", "fallback"), "fallback");
    EXPECT_EQ(Settings::GetInt("missing", 7), 7);
    EXPECT_DOUBLE_EQ(Settings::GetFloat("missing", 7.5), 7.5);
}

TEST_F(SettingsTest, OverwriteHasDeleteAndDeleteAll) {
    Settings::SetInt("LoadingTip", 3);
    Settings::SetString("LoadingTip", "4");  // a new set replaces value and kind
    Settings::SetString("files.txt", "/Android/a.bundle|abc|10");
    Settings::SetString("a'; DROP TABLE settings; --", "v");  // keys are data, never SQL
    EXPECT_EQ(Settings::GetString("LoadingTip"), "4");

    Settings::DeleteKey("files.txt");
    // Deleting a key that was never set has no effect.
    Settings::DeleteKey("never-set");
    EXPECT_FALSE(Settings::HasKey("files.txt"));
    EXPECT_EQ(Settings::GetString("a'; DROP TABLE settings; --"), "v");
    Reopen();
    EXPECT_FALSE(Settings::HasKey("files.txt"));
    // Stored as the text "4", read back as a number after the restart.
    EXPECT_EQ(Settings::GetInt("LoadingTip"), 4);

    Settings::DeleteAll();
    Settings::Save();
    Reopen();
    EXPECT_FALSE(Settings::HasKey("LoadingTip"));
    EXPECT_FALSE(Settings::HasKey("a'; DROP TABLE settings; --"));
    Settings::SetInt("after", 1);  // still writable after deleting everything
    EXPECT_EQ(Settings::GetInt("after"), 1);
}

// Every boot stores a few records, most of them unchanged: those must cost no write at all.
TEST_F(SettingsTest, StoringAnUnchangedValueWritesNothingButAChangeOfKindDoes) {
    // SQLite appends committed changes to this file next to the database, so in a short run its
    // size shows whether anything was written.
    const fs::path wal = file_ + "-wal";
    // The log may not exist yet, which counts as 0 bytes.
    auto walSize = [&] { return fs::exists(wal) ? fs::file_size(wal) : 0; };
    Settings::SetInt("count", 1);
    Settings::SetString("name", "velora");
    const auto written = walSize();
    ASSERT_GT(written, 0u);
    Settings::SetInt("count", 1);
    Settings::SetString("name", "velora");
    EXPECT_EQ(walSize(), written);
    Settings::SetFloat("count", 1.0);  // equal in SQL, but a float from now on
    EXPECT_GT(walSize(), written);
    Reopen();
    // The text form reveals the stored kind: an integer 1 would read as "1".
    EXPECT_EQ(Settings::GetString("count", ""), "1.0");
    EXPECT_EQ(Settings::GetString("name", ""), "velora");
}

// Closing keeps a short WAL (the next open reads it back) and puts a long one back into the file.
TEST_F(SettingsTest, ClosingKeepsAShortWalAndCheckpointsALongOne) {
    const fs::path wal = file_ + "-wal";
    Settings::SetInt("a", 1);
    // SQLite by itself folds the log into the database and deletes it when the last connection
    // closes. Finding it here with content shows that the store holds that back for a short log.
    Reopen();
    ASSERT_TRUE(fs::exists(wal));
    EXPECT_GT(fs::file_size(wal), 0u);
    EXPECT_EQ(Settings::GetInt("a", 0), 1);
    // Forty separate writes make the log long enough to be put back on closing. The file then
    // remains, but with length 0, so the reads below are served by the database itself.
    for (int i = 0; i < 40; ++i) Settings::SetInt("k" + std::to_string(i), i);
    Reopen();
    EXPECT_EQ(fs::file_size(wal), 0u);
    EXPECT_EQ(Settings::GetInt("a", 0), 1);
    EXPECT_EQ(Settings::GetInt("k39", 0), 39);
}

TEST_F(SettingsTest, ValueSetJustBeforeKillIsThereAfterRestart) {
    Settings::Close();  // a connection must not cross fork(); the child opens its own
    struct Write {
        const char* key;
        const char* value;
    } writes[] = {{"version.json", "{\"clearCache\":2}"}, {"lobby_ui.bundle", "0cc175b9c0f1b6a831c399e269772661"},
                  {"extractFile_version", "1.0.3"}};
    for (const Write& w : writes) {
        SCOPED_TRACE(w.key);
        // Runs in the child process. The loop starts one child per key, so the later ones also
        // open a file whose last user was killed.
        test::ChildProcess child([&]() -> int {
            const bool ok = Settings::Open(file_);
            Settings::SetString(w.key, w.value);
            Settings::SetInt(std::string(w.key) + ".count", 5);
            // Sent after both values are set, and 'y' needs a successful open and a matching read.
            // The parent waits for this byte, so the kill cannot arrive before the writes are
            // done.
            const char report = ok && Settings::GetString(w.key) == w.value ? 'y' : 'n';
            (void)!::write(STDOUT_FILENO, &report, 1);
            // pause() returns after a handled signal, hence the loop.
            for (;;) ::pause();  // killed here, without closing the store
        });
        const std::optional<std::string> report = child.WaitFor("[yn]", std::chrono::seconds(60));
        child.Signal(SIGKILL);
        const std::optional<int> code = child.Wait(std::chrono::seconds(10));
        ASSERT_EQ(report, "y");
        // The number 128 plus the signal, 128 + 9 = 137, marks a death by SIGKILL. An ordinary
        // exit of the child would fail here.
        ASSERT_EQ(code, 128 + SIGKILL);
    }
    ASSERT_TRUE(Settings::Open(file_));
    for (const Write& w : writes) {
        EXPECT_EQ(Settings::GetString(w.key), w.value);
        EXPECT_EQ(Settings::GetInt(std::string(w.key) + ".count"), 5);
    }
}

TEST_F(SettingsTest, UnusableFileIsLoggedLeftAloneAndTheStoreWorksInMemory) {
    Settings::Close();
    CaptureErrors();
    const fs::path plainFile = dir_ / "plain";
    std::ofstream(plainFile) << "x";
    const fs::path garbage = dir_ / "garbage.db";
    const std::string garbageBytes(8192, 'G');
    std::ofstream(garbage, std::ios::binary) << garbageBytes;
    fs::create_directories(dir_ / "folder.db");

    // Three different reasons to fail: the parent of the path is a regular file, the file's
    // content is not a database, and the path is a directory.
    const std::string paths[] = {(plainFile / "settings.db").string(), garbage.string(), (dir_ / "folder.db").string()};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        errors_.clear();
        EXPECT_FALSE(Settings::Open(path));
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_NE(errors_[0].find(path), std::string::npos) << errors_[0];
        EXPECT_NE(errors_[0].find("kept in memory"), std::string::npos) << errors_[0];
        EXPECT_FALSE(Settings::IsOpen());
        EXPECT_EQ(Settings::Path(), "");

        Settings::SetString("k", "v");
        Settings::SetFloat("f", 0.25);
        EXPECT_EQ(Settings::GetString("k"), "v");
        EXPECT_DOUBLE_EQ(Settings::GetFloat("f"), 0.25);
        // Still the one error from opening: using the store in memory adds no further messages.
        EXPECT_EQ(errors_.size(), 1u);
    }
    std::ifstream in(garbage, std::ios::binary);
    std::ostringstream kept;
    kept << in.rdbuf();
    // Opening must not repair, truncate or replace a file it cannot read, so the bytes are
    // compared in full.
    EXPECT_EQ(kept.str(), garbageBytes);
}

TEST_F(SettingsTest, DefaultFileLiesInTheCreatedPersistentFolder) {
    Settings::Close();
    // Neither of the two folder levels exists yet, so Open() has to create both.
    const fs::path folder = dir_ / "user" / "velora";
    Application::SetPersistentDataFolder(folder.string());
    // Without an argument the path comes from the persistent data folder, which therefore has to
    // be set first.
    ASSERT_TRUE(Settings::Open());
    EXPECT_TRUE(Settings::IsOpen());
    EXPECT_EQ(Settings::Path(), (folder / "settings.db").string());
    Settings::SetInt("ClientHotFixVersionKey", 12);
    EXPECT_TRUE(fs::exists(folder / "settings.db"));
}

}  // namespace
}  // namespace velora
