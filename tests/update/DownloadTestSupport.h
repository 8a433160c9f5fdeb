// Shared by the downloader tests: a temporary data folder, content made of pseudo-random bytes with its
// manifest and catalogue records, and a collector that drains the downloader's notice queue.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <any>
#include <deque>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "update/LoadConfigFiles.h"
#include "update/PartialDownloads.h"
#include "update/ResDownLoadManager.h"
#include "util/Md5.h"

namespace velora {

inline std::string MakeBytes(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string MakeTempDir(const char* tag) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string("velora-") + tag + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

struct ContentFile {
    std::string name;
    std::string bytes;
    std::string md5;
};

// Content of a few modules: what a server serves below <root>/Android/ and the matching catalogue texts.
class TestContent {
public:
    ContentFile& Add(int module, const std::string& name, std::size_t size, std::uint32_t seed) {
        ContentFile f{name, MakeBytes(size, seed), {}};
        f.md5 = Md5::Hex(f.bytes);
        files_.push_back({module, f});
        return files_.back().second;
    }
    const ContentFile& File(const std::string& name) const {
        for (const auto& [m, f] : files_)
            if (f.name == name) return f;
        throw std::out_of_range(name);
    }
    std::vector<ContentFile> All() const {
        std::vector<ContentFile> all;
        for (const auto& [m, f] : files_) all.push_back(f);
        return all;
    }

    std::string FilesTxt() const {
        std::string text;
        for (const auto& [m, f] : files_)
            text += "/Android/" + f.name + "|" + f.md5 + "|" + std::to_string(f.bytes.size()) + "\n";
        return text;
    }
    std::string GameListJson() const {
        std::vector<int> modules;
        for (const auto& [m, f] : files_)
            if (std::find(modules.begin(), modules.end(), m) == modules.end()) modules.push_back(m);
        std::string json = "{\"gameitem\":[";
        for (std::size_t i = 0; i < modules.size(); ++i) {
            if (i) json += ",";
            json += "{\"id\":" + std::to_string(modules[i]) + ",\"loadscene\":\"\",\"luapackage\":\"m" +
                    std::to_string(modules[i]) + "\",\"file\":[";
            bool first = true;
            for (const auto& [m, f] : files_) {
                if (m != modules[i]) continue;
                if (!first) json += ",";
                first = false;
                json += "{\"lua\":0,\"name\":\"" + f.name + "\"}";
            }
            json += "]}";
        }
        return json + "]}";
    }
    // Writes the files into <root>/Android/.
    void WriteTree(const std::string& root) const {
        for (const auto& [m, f] : files_) WriteFile(root + "/Android/" + f.name, f.bytes);
    }
    // Stores the catalogue records and reads them, as a start of the application does.
    void LoadRecords() const {
        Settings::SetString("files.txt", FilesTxt());
        Settings::SetString("gamelist.json", GameListJson());
        LoadConfigFiles::Init();
    }

private:
    std::deque<std::pair<int, ContentFile>> files_;  // Add hands out references that must stay valid
};

// Collects notices from the downloader's queue (of the instance alive at each call); the wait polls,
// since the queue itself cannot be waited on.
class Notices {
public:
    void Drain() {
        GameQueue& queue = ResDownLoadManager::Instance().NotifyQueue();
        while (queue.Count() > 0) items.push_back(queue.Get<ResQueueItem>());
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            Drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    int Count(GameEventType type) const {
        int n = 0;
        for (const ResQueueItem& i : items) n += i.eventType == type;
        return n;
    }
    bool WaitForCount(GameEventType type, int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return WaitFor([&] { return Count(type) >= count; }, timeout);
    }
    // The module's end notice and the one that always follows it (the next module's begin, or the
    // queue's over), so that what the test reads next is complete.
    bool WaitModuleDone(int module) {
        return WaitFor([&] {
            for (std::size_t k = 0; k + 1 < items.size(); ++k) {
                const ResQueueItem& i = items[k];
                if (i.eventType == Res_EndUpdate && std::any_cast<int>(i.args.at(0)) == module) return true;
            }
            return false;
        });
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const ResQueueItem& i : items) ids.push_back(static_cast<int>(i.eventType));
        return ids;
    }
    // Ids without progress (7001) and attempt-start (7007) notices, which vary with timing.
    std::vector<int> Milestones() const {
        std::vector<int> ids;
        for (const ResQueueItem& i : items)
            if (i.eventType != Res_UpdateProgress && i.eventType != Res_RecoverDownLoad)
                ids.push_back(static_cast<int>(i.eventType));
        return ids;
    }

    std::vector<ResQueueItem> items;
};

// A fresh data folder, settings in memory, an empty downloader and empty tables for each test.
class DownloaderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dir = MakeTempDir("dl");
        Application::SetPersistentDataFolder(dir);
        Settings::Close();
        Settings::DeleteAll();
        LoadConfigFiles::ResetForTests();
        ResDownLoadManager::ResetForTests();
        savePath = AppConfig::DataPath() + "Android/";
    }
    void TearDown() override {
        ResDownLoadManager::ResetForTests();  // stops the thread
        LoadConfigFiles::ResetForTests();
        Settings::DeleteAll();
        GameConfig::webAddress.clear();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    ResDownLoadManager& Manager() { return ResDownLoadManager::Instance(); }
    std::string Local(const std::string& name) const { return savePath + name; }

    std::string dir;
    std::string savePath;
};

}  // namespace velora
