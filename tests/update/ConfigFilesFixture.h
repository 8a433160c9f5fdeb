// A scratch persistent-data folder with its own settings file, so each test gets an empty data folder
// (AppConfig::DataPath) and empty settings records, plus a capture of the main-loop log lines.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "update/LoadConfigFiles.h"
#include "update/PartialDownloads.h"

namespace velora {

class ConfigFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetMainThread();
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-update-XXXXXX").string();
        root_ = ::mkdtemp(tmpl.data());
        Application::SetPersistentDataFolder(root_ + "/persist");
        ASSERT_TRUE(Settings::Open(root_ + "/settings.db"));
        LoadConfigFiles::ResetForTests();
        data_ = AppConfig::DataPath();
        logId_ = Log::Subscribe([this](const LogEntry& e) { log_.push_back(e.message); });
    }

    void TearDown() override {
        Log::Unsubscribe(logId_);
        LoadConfigFiles::ResetForTests();
        Settings::Close();
        Application::ResetForTests();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // A file below the data folder (its folders created).
    void WriteLocal(const std::string& relative, std::string_view content = "x") const {
        const std::filesystem::path p = std::filesystem::path(data_) / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    bool LocalExists(const std::string& relative) const {
        return std::filesystem::exists(std::filesystem::path(data_) / relative);
    }

    static void SetRecord(const std::string& key, const std::string& value) { Settings::SetString(key, value); }

    // Names of the entries of a list, in order.
    static std::vector<std::string> Names(const FileItemList& items) {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item->fileName);
        return names;
    }

    // Log lines written since the last call that contain `needle`.
    std::vector<std::string> LogLinesWith(std::string_view needle) const {
        std::vector<std::string> found;
        for (const auto& line : log_)
            if (line.find(needle) != std::string::npos) found.push_back(line);
        return found;
    }

    std::string root_;
    std::string data_;
    std::vector<std::string> log_;

private:
    int logId_ = 0;
};

}  // namespace velora
