// LoadConfigFiles::Init on a 20 000-line manifest (plus a 100-module catalogue naming every file and a
// 1000-line atlas map), with the settings store on disk as in a real run. Two states of the data folder:
// every file present and recorded (a normal start), and none present (a first run: everything is listed
// and matched against the catalogue). The reference is the floor of the same work done by hand: for
// each line one stat of the local path and one read of its record. vs_stat_and_record = reference /
// ours (1.0: no cost beyond those calls).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "update/LoadConfigFiles.h"

namespace {

namespace fs = std::filesystem;
using velora::LoadConfigFiles;
using velora::Settings;

constexpr int kFiles = 20000;
constexpr int kModules = 100;

struct Content {
    std::string dir;
    std::vector<std::string> names;
    std::vector<std::string> md5s;
    std::string manifest;

    Content() {
        std::string tmpl = (fs::temp_directory_path() / "velora-manifest-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        velora::Application::SetPersistentDataFolder(dir + "/persist");
        Settings::Open(dir + "/settings.db");
        std::string catalogue = R"({"gameitem":[)";
        for (int m = 0; m < kModules; ++m) {
            catalogue += std::string(m ? "," : "") + R"({"id":)" + std::to_string(m + 1) +
                         R"(,"loadscene":"","luapackage":"package_)" + std::to_string(m) + R"(","file":[)";
            for (int f = m; f < kFiles; f += kModules) {
                names.push_back("module" + std::to_string(m) + "_file" + std::to_string(f) + ".bundle");
                catalogue += std::string(f == m ? "" : ",") + R"({"lua":)" + std::to_string(f % 7 == 0) +
                             R"(,"name":")" + names.back() + R"("})";
            }
            catalogue += "]}";
        }
        catalogue += "]}";
        for (std::size_t i = 0; i < names.size(); ++i) {
            md5s.push_back(std::string(32, static_cast<char>('a' + i % 6)));
            manifest += "/Android/" + names[i] + "|" + md5s[i] + "|" + std::to_string(1000 + i) + "\n";
        }
        std::string atlas;
        for (int a = 0; a < 1000; ++a) atlas += "Atlas" + std::to_string(a) + "|" + names[a % names.size()] + "\n";
        Settings::SetString("files.txt", manifest);
        Settings::SetString("gamelist.json", catalogue);
        Settings::SetString("spriteAtlas.txt", atlas);
        for (std::size_t i = 0; i < names.size(); ++i) Settings::SetString(names[i], md5s[i]);
    }
    ~Content() {
        Settings::Close();
        fs::remove_all(dir);
    }

    void Populate(bool present) const {
        const std::string folder = velora::AppConfig::DataPath() + "Android/";
        fs::create_directories(folder);
        for (const auto& name : names) {
            if (present) std::ofstream(folder + name).put('x');
            else fs::remove(folder + name);
        }
    }

    // The floor: what any reader must do per line.
    std::size_t StatAndRecordReads() const {
        const std::string data = velora::AppConfig::DataPath();
        std::size_t current = 0;
        struct stat st;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::string path = data + "/Android/" + names[i];
            if (::stat(path.c_str(), &st) == 0 && Settings::GetString(names[i]) == md5s[i]) ++current;
        }
        return current;
    }
};

Content& Data() {
    static Content c;
    return c;
}

template <typename F>
double Seconds(F&& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Run(benchmark::State& state, bool present) {
    Content& content = Data();
    content.Populate(present);
    double ours = 0, reference = 0;
    for (auto _ : state) {
        const double t = Seconds([] { LoadConfigFiles::Init(); });
        reference += Seconds([&] { benchmark::DoNotOptimize(content.StatAndRecordReads()); });
        ours += t;
        state.SetIterationTime(t);
    }
    const std::size_t listed = LoadConfigFiles::updateFilesTxt.size();
    if (listed != (present ? 0u : content.names.size()) || LoadConfigFiles::fileListItems.size() != content.names.size())
        state.SkipWithError("unexpected tables");
    state.counters["listed"] = static_cast<double>(listed);
    state.counters["modules"] = static_cast<double>(LoadConfigFiles::UpdateFilesSnapshot().size());
    state.counters["vs_stat_and_record"] = reference / ours;
}

void BM_Init20000FilesAllCurrent(benchmark::State& state) { Run(state, true); }
void BM_Init20000FilesFirstRun(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_Init20000FilesAllCurrent)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Init20000FilesFirstRun)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
