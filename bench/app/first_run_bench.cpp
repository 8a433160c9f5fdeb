// A first run's update through the real host, side by side with curl in the same run: the booted host
// (first scene, managers, update pipeline with hot update on) brings a content tree of 200 bundles,
// 64 MiB in all, from nginx on loopback into a fresh data folder, from the pipeline's start to the
// lobby's entry; curl fetches the same 200 files one after another (one process, one connection each,
// as the downloader does) into a folder of its own. The frame loop runs paced at 30 frames per second
// while the download goes on, and every frame's own time (Engine::Step, without the pacing sleep) is
// recorded.
//
// Counters: ratio = curl's time / the host's time (1.0 as fast), download_ratio the same for the
// download stage alone (the catalogue fetch and the stage changes before it take a frame or two;
// before_download_ms is that time),
// MiB/s of both, and the frame time p50 / p99 / max in milliseconds during the download.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Host.h"
#include "engine/Engine.h"
#include "tests/update/NginxServer.h"
#include "update/ResUpdateManager.h"
#include "util/Md5.h"

extern char** environ;

namespace {

using namespace velora;
namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = (64u << 20) / kFiles;

std::string Bytes(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double RunCurl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = WallClock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
    ::sync();  // curl's written-back data must not slow the next run's file creation
    return seconds;
}

// The content tree where the host looks for it: <root>/Hotfix/Android/.
std::vector<std::string> Publish(const fs::path& root) {
    const fs::path tree = root / "Hotfix" / "Android";
    std::string files, details;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "lobby_%03d.bundle", i);
        const std::string bytes = Bytes(kFileBytes, static_cast<std::uint32_t>(i + 1));
        Write(tree / "Android" / name, bytes);
        files += std::string("/Android/") + name + "|" + Md5::Hex(bytes) + "|" + std::to_string(kFileBytes) + "\n";
        details += std::string(i ? "," : "") + "{\"lua\":0,\"name\":\"" + name + "\"}";
        names.push_back(name);
    }
    Write(tree / "files.txt", files);
    Write(tree / "gamelist.json",
          "{\"gameitem\":[{\"id\":1,\"loadscene\":\"\",\"luapackage\":\"package_lobby\",\"file\":[" + details + "]}]}");
    Write(tree / "version.json", R"({"resVersion": "1.0.0", "netVersion": 1, "clearCache": "1"})");
    Write(tree / "spriteAtlas.txt", "");
    return names;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// One boot per process: the host's singletons live for the process, as in the product.
void FirstRunUpdate(benchmark::State& state) {
    std::string tmpl = (fs::temp_directory_path() / "velora-firstrun-XXXXXX").string();
    const fs::path dir = ::mkdtemp(tmpl.data());
    const std::vector<std::string> names = Publish(dir / "www");
    NginxServer nginx((dir / "www").string(), 16384, /*keepAlive=*/false);
    const std::string origin = nginx.Url().substr(0, nginx.Url().size() - 1);

    std::vector<std::string> curl = {"curl", "-s"};
    fs::create_directories(dir / "curl");
    for (const std::string& n : names) {
        curl.push_back("-o");
        curl.push_back((dir / "curl" / n).string());
        curl.push_back(origin + "/Hotfix/Android/Android/" + n);
    }

    double ours = 0, theirs = 0, downloadSeconds = 0, beforeSeconds = 0;
    std::vector<double> frames;
    for (auto _ : state) {
        theirs += RunCurl(curl);

        HostOptions options;
        options.appFolder = VELORA_APP_PACKAGE;
        options.dataFolder = (dir / "data").string();
        options.hotFix = true;
        options.settings = {"hotfixCdn=" + origin};
        options.quiet = true;
        Host host;
        std::string error;
        if (host.Boot(options, error) != 0) {
            state.SkipWithError(error.c_str());
            break;
        }
        Engine& engine = host.GetEngine();
        const auto frame = std::chrono::duration<double>(1.0 / 30);
        const auto start = WallClock::now();
        auto next = start;
        WallClock::time_point downloadStart{}, downloadEnd{};
        for (;;) {
            const auto before = WallClock::now();
            engine.Step();
            const auto after = WallClock::now();
            ResUpdateManager* pipeline = ResUpdateManager::Instance();
            if (pipeline && pipeline->loadStage == ResUpdateManager::loadingWait) {
                if (downloadStart == WallClock::time_point{}) downloadStart = before;
                downloadEnd = after;
                frames.push_back(std::chrono::duration<double, std::milli>(after - before).count());
            }
            if (pipeline && pipeline->loadStage == ResUpdateManager::loadSucess) break;
            if (after - start > std::chrono::seconds(120)) {
                state.SkipWithError("the update did not finish in 120 s");
                break;
            }
            next += std::chrono::duration_cast<WallClock::duration>(frame);
            std::this_thread::sleep_until(next);
        }
        const double seconds = std::chrono::duration<double>(WallClock::now() - start).count();
        state.SetIterationTime(seconds);
        ours += seconds;
        downloadSeconds += std::chrono::duration<double>(downloadEnd - downloadStart).count();
        beforeSeconds += std::chrono::duration<double>(downloadStart - start).count();
        host.Shutdown();
        ::sync();
    }
    const double mib = 64.0 * static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs / ours;
    // The download stage alone (module 1's files, from its first frame to the frame that saw it end).
    state.counters["download_ratio"] = theirs / downloadSeconds;
    state.counters["before_download_ms"] = 1e3 * beforeSeconds / static_cast<double>(state.iterations());
    state.counters["MiB/s"] = mib / ours;
    state.counters["curl_MiB/s"] = mib / theirs;
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["frame_p50_ms"] = Percentile(frames, 0.50);
    state.counters["frame_p99_ms"] = Percentile(frames, 0.99);
    state.counters["frame_max_ms"] = Percentile(frames, 1.0);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

BENCHMARK(FirstRunUpdate)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
