/*
 * Exercises the layered configuration store: which layer wins a lookup, how JSON files and lists
 * are read, how bad files fail, and which values are masked in output. Config's functions are
 * static, so values stay from one test to the next unless cleared. The fixture therefore clears
 * the store before and after a test and removes the environment variables that tests set. Files
 * are real ones written into a temporary folder, so loading runs through the actual file system.
 */
#include "engine/Config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "engine/Log.h"
#include "support/TempFolder.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        Config::Clear();
    }
    void TearDown() override {
        // Environment variables live as long as the process, so a name that a test sets must be
        // listed here, or it would override file values in later tests. A variable is named after
        // its key in capitals, with dots and dashes as underscores: cdn.base-url is read from
        // VELORA_CDN_BASE_URL.
        for (const char* name : {"VELORA_CDN_BASE_URL", "VELORA_LOADINGTIPS", "VELORA_ENCRYPTKEY"}) ::unsetenv(name);
        Config::Clear();
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        // The stream is a temporary: it is flushed and closed when the statement ends, so the file
        // is complete before its path is returned.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    test::TempFolder dir_{"config"};
};

TEST_F(ConfigTest, OptionBeatsEnvironmentBeatsFileBeatsDefault) {
    // The four flags say which layers hold the key, and a null want means that none does. {true,
    // false, true, false} sets a default and a variable, loads a file without the key, and expects
    // "env".
    struct Row {
        bool def, file, env, option;
        const char* want;
    } rows[] = {
        {false, false, false, false, nullptr}, {true, false, false, false, "default"},
        {true, true, false, false, "file"},    {false, true, false, false, "file"},
        {true, true, true, false, "env"},      {true, false, true, false, "env"},
        {true, true, true, true, "option"},    {false, true, false, true, "option"},
    };
    const std::string withKey = WriteFile("with.json", R"({"cdn.base-url": "file"})");
    const std::string withoutKey = WriteFile("without.json", "{}");
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.def << r.file << r.env << r.option);
        // Values left from the previous row could win over the layers under test. The variable
        // lies outside the store and has to be removed separately.
        Config::Clear();
        ::unsetenv("VELORA_CDN_BASE_URL");
        if (r.def) Config::SetDefault("cdn.base-url", "default");
        // A file is loaded even when it lacks the key, after the default was set, so the second
        // row also shows that loading "{}" leaves defaults alone.
        ASSERT_TRUE(Config::Load(r.file ? withKey : withoutKey, nullptr));
        // Set after the load, so it can win only if the environment is consulted later than Load.
        if (r.env) ::setenv("VELORA_CDN_BASE_URL", "env", 1);
        if (r.option) Config::SetOverride("cdn.base-url", "option");

        auto found = Config::Find("cdn.base-url");
        EXPECT_EQ(found.has_value(), r.want != nullptr);
        if (r.want) {
            EXPECT_EQ(*found, r.want);
        }
        EXPECT_EQ(Config::Get("cdn.base-url", "fallback"), r.want ? r.want : "fallback");
    }
}

TEST_F(ConfigTest, FileValuesKeepTheirJsonTextAndListsComeFromArraysOrLines) {
    // The three bytes in front of the brace are a UTF-8 byte order mark, which the loader has to
    // skip. Numbers come back as they were typed: 1.50 does not become 1.5, nor -3e2 become -300.
    const std::string path = WriteFile("app.json", "\xEF\xBB\xBF" R"({
        "retries": 3, "ratio": 1.50, "big": -3e2, "hotfix": true, "dev": false,
        "socialPage": "https://example.invalid/页面",
        "loadingTips": ["Breathe slowly.", "闭上眼睛", "Line\nwith break"]
    })");
    ASSERT_TRUE(Config::Load(path, nullptr));
    EXPECT_EQ(Config::Get("retries"), "3");
    EXPECT_EQ(Config::Get("ratio"), "1.50");
    EXPECT_EQ(Config::Get("big"), "-3e2");
    EXPECT_EQ(Config::Get("hotfix"), "true");
    EXPECT_EQ(Config::Get("dev"), "false");
    EXPECT_EQ(Config::Get("socialPage"), "https://example.invalid/页面");
    // An array element stays one item even with a line break inside; splitting at line ends
    // applies to plain strings.
    EXPECT_EQ(Config::GetList("loadingTips"),
              (std::vector<std::string>{"Breathe slowly.", "闭上眼睛", "Line\nwith break"}));
    EXPECT_EQ(Config::GetList("socialPage"), (std::vector<std::string>{"https://example.invalid/页面"}));
    EXPECT_TRUE(Config::GetList("absent").empty());

    ::setenv("VELORA_LOADINGTIPS", "one\r\ntwo\n", 1);
    // The variable replaces the file's three tips rather than adding to them. The carriage return
    // is dropped, and the final line break yields no empty third item.
    EXPECT_EQ(Config::GetList("loadingTips"), (std::vector<std::string>{"one", "two"}));
    // An empty override still counts as a value: it hides the variable and the file instead of
    // falling through to them.
    Config::SetOverride("loadingTips", "");
    EXPECT_TRUE(Config::GetList("loadingTips").empty());
}

TEST_F(ConfigTest, MissingFileLoadsDefaultsAndBadFilesFailWithOneLineNamingFileAndProblem) {
    EXPECT_TRUE(Config::Load((dir_ / "absent.json").string(), nullptr));

    struct Row {
        std::string path;
        std::vector<std::string> mentions;
    } rows[] = {
        {WriteFile("comma.json", "{\n  \"a\": \"x\"\n  \"b\": 1\n}"), {"line 3, column 3", "byte 15", "comma"}},
        {WriteFile("trailing.json", "{} x"), {"byte 3"}},
        {WriteFile("empty.json", ""), {"byte 0"}},
        {WriteFile("array.json", "[1, 2]"), {"object"}},
        {WriteFile("nested.json", R"({"ok": "1", "server": {"host": "h"}})"), {"\"server\""}},
        {WriteFile("null.json", R"({"tips": ["a", null]})"), {"\"tips\""}},
        {(dir_ / "folder.json").string(), {"folder"}},
    };
    // The folder must exist before the loop, since a path with nothing there counts as a missing
    // file and loads successfully.
    fs::create_directories(dir_ / "folder.json");
    const std::string good = WriteFile("good.json", R"({"kept": "yes"})");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        ASSERT_TRUE(Config::Load(good, nullptr));
        std::string error;
        EXPECT_FALSE(Config::Load(r.path, &error));
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check.
        EXPECT_EQ(error.rfind(r.path + ": ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        for (const std::string& m : r.mentions) EXPECT_NE(error.find(m), std::string::npos) << error;
        EXPECT_EQ(Config::Get("kept"), "yes");  // a failed load keeps what was there
    }

    if (::geteuid() != 0) {  // root reads files whatever their mode
        const std::string locked = WriteFile("locked.json", "{}");
        ::chmod(locked.c_str(), 0);
        std::string error;
        EXPECT_FALSE(Config::Load(locked, &error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
    }
}

TEST_F(ConfigTest, SecretsAreHiddenFromDumpAndFromLogLines) {
    std::vector<std::string> logged;
    int id = Log::Subscribe([&](const LogEntry& e) { logged.push_back(e.message); });
    const std::string path = WriteFile("app.json", R"({
        "loginService": "https://login.invalid/s3cr3t-origin", "encryptKey": "K3Y-16-CHARACTER",
        "socialPage": "https://social.invalid/"
    })");
    ASSERT_TRUE(Config::Load(path, nullptr));
    // This name needs marking by hand. The other three secrets are masked without it, whether they
    // come from file, environment, override or default.
    Config::MarkSecret("loginService");
    ::setenv("VELORA_ENCRYPTKEY", "ENV-KEY-16-CHARS", 1);
    Config::SetOverride("signingToken", "T0KEN-VALUE");
    Config::SetDefault("apiPassword", "hunter2");

    auto dump = Config::Dump();
    EXPECT_EQ(dump["loginService"], "***");
    EXPECT_EQ(dump["encryptKey"], "***");
    EXPECT_EQ(dump["signingToken"], "***");
    EXPECT_EQ(dump["apiPassword"], "***");
    EXPECT_EQ(dump["socialPage"], "https://social.invalid/");
    EXPECT_EQ(Config::Get("encryptKey"), "ENV-KEY-16-CHARS");  // hidden from printing, not from use

    // A failing load with error == nullptr logs its line; it must not quote the file's values.
    const std::string bad = WriteFile("bad.json", R"({"encryptKey": {"value": "K3Y-16-CHARACTER"}})");
    EXPECT_FALSE(Config::Load(bad, nullptr));
    Log::Unsubscribe(id);
    // The subscription also covered the successful load and the setters, so a single entry means
    // that only the failing load logged.
    ASSERT_EQ(logged.size(), 1u);
    for (const std::string& line : logged) {
        for (const char* secret : {"K3Y-16-CHARACTER", "ENV-KEY", "s3cr3t", "T0KEN", "hunter2"})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace velora
