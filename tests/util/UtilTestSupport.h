// Small real fixtures for the utility tests: a scratch folder removed afterwards and a log capture.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Log.h"

namespace velora {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-util-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Writes a file below the folder (creating its folders) and returns its full path.
    std::string Write(const std::string& relative, std::string_view content = {}) const {
        const std::filesystem::path p = std::filesystem::path(path_) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return p.string();
    }

private:
    std::string path_;
};

class LogCapture {
public:
    LogCapture() {
        Log::SetMainThread();
        id_ = Log::Subscribe([this](const LogEntry& e) { entries.push_back(e); });
    }
    ~LogCapture() { Log::Unsubscribe(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const LogEntry& e : entries) m.push_back(e.message);
        return m;
    }

    std::vector<LogEntry> entries;

private:
    int id_ = 0;
};

}  // namespace velora
