// Shared by the end-to-end tests: temporary folders, a copy of the shipped application package that a
// test may change (its first scene, say), and the velora executable as a child process.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace velora::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A scratch folder whose `dir / "name"` is a text, ready for an argument list.
struct TempDir : test::TempFolder {
    TempDir() : TempFolder("e2e") {}
    const fs::path path = Path();
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

inline void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A copy of the application package the build assembled (shipped app.json included).
inline std::string CopyAppPackage(const TempDir& dir) {
    const fs::path app = dir.path / "app";
    fs::copy(VELORA_APP_PACKAGE, app, fs::copy_options::recursive);
    return app.string();
}

inline std::unique_ptr<test::ChildProcess> Velora(const std::vector<std::string>& args,
                                                  const std::vector<std::string>& env = {}) {
    return std::make_unique<test::ChildProcess>(VELORA_EXE, args, test::ChildProcess::Options{.env = env});
}

// Runs to the end (bounded); the exit code, -1 when it had to be killed.
inline int RunToEnd(test::ChildProcess& p, std::chrono::milliseconds limit = 60s) { return p.Finish(limit); }

}  // namespace velora::e2e
