// A scratch folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velora::test {

class TempFolder {
public:
    // `tag` names the folder ("velora-<tag>-XXXXXX"), so a leftover shows which suite made it.
    explicit TempFolder(std::string_view tag = "test") {
        std::string tmpl =
            (std::filesystem::temp_directory_path() / ("velora-" + std::string(tag) + "-XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + tmpl);
        path_ = tmpl;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const {
        return std::filesystem::path(path_) / relative;
    }
    // Writes a file below the folder (creating its folders) and returns its full path.
    std::string Write(const std::string& relative, std::string_view content = {}) const {
        const std::filesystem::path p = *this / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return p.string();
    }

private:
    std::string path_;
};

}  // namespace velora::test
