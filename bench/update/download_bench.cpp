// The module downloader against the curl command line, both fetching from the same nginx on loopback
// (started here, keep-alive off) and writing to disk, in the same run:
//   BigFile    one 256 MiB file; the downloader also checks its MD5 as it arrives, curl does not. The
//              argument is the most one read hands over (256 KiB in the product; 64 KiB for comparison).
//              md5_MiB/s is OpenSSL's MD5 over the same bytes in memory, measured in the same run: one
//              MD5 stream cannot be split, so it is the ceiling of any download that verifies.
//   ManyFiles  many files, one connection each (2000 of 16 KiB; 200 of 320 KiB, a first run's share),
//              curl is one process given all the URLs.
// Dirty pages are written back between the runs (sync), so neither side's file creation waits for the
// other's written data.
// Counters: ratio = curl's time / the downloader's time (1.0 as fast, above 1 faster), best_ratio the
// same for the fastest run of each, and the speeds.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/Application.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "tests/update/NginxServer.h"
#include "update/LoadConfigFiles.h"
#include "update/ResDownLoadManager.h"
#include "update/ResDownLoadManagerInternal.h"
#include "util/Md5.h"

extern char** environ;

namespace {

using namespace velora;
using Clock = std::chrono::steady_clock;

std::string Bytes(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    auto* p = reinterpret_cast<unsigned char*>(s.data());
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        p[i] = static_cast<unsigned char>(x);
    }
    return s;
}

void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

double RunCurl(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("curl");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("curl failed");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::sync();  // curl's written-back data must not slow the next run's file creation
    return seconds;
}

// One content tree, one nginx, one data folder for the whole run.
struct World {
    std::string dir;
    std::unique_ptr<NginxServer> nginx;

    World() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velora-dlbench-XXXXXX").string();
        dir = mkdtemp(tmpl.data());
        std::filesystem::create_directories(dir + "/www/Android");
        nginx = std::make_unique<NginxServer>(dir + "/www", 16384, /*keepAlive=*/false);
        Application::SetPersistentDataFolder(dir + "/data");
        GameConfig::webAddress = nginx->Url();
        Restart(256L << 10);
    }
    // A fresh downloader taking at most `readBytes` per read.
    void Restart(long readBytes) {
        ResDownLoadManager::ResetForTests();
        DownloadTuning t;
        t.receiveBufferBytes = readBytes;
        ResDownLoadManagerInternal::SetTuning(ResDownLoadManager::Instance(), t);
        ResDownLoadManager::Instance().Init();
    }
    ~World() {
        ResDownLoadManager::ResetForTests();
        nginx.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Save() const { return AppConfig::DataPath() + "Android/"; }

    // Publishes one module of `count` files of `size` bytes and returns their names.
    std::vector<std::string> Publish(int module, const std::string& prefix, int count, std::size_t size) {
        std::vector<std::string> names;
        std::string files, details;
        for (int i = 0; i < count; ++i) {
            std::string name = prefix + std::to_string(i) + ".bundle";
            std::string bytes = Bytes(size, static_cast<std::uint32_t>(i + module * 100000));
            Write(dir + "/www/Android/" + name, bytes);
            files += "/Android/" + name + "|" + Md5::Hex(bytes) + "|" + std::to_string(size) + "\n";
            details += std::string(i ? "," : "") + "{\"lua\":0,\"name\":\"" + name + "\"}";
            names.push_back(name);
        }
        Settings::SetString("files.txt", files);
        Settings::SetString("gamelist.json", "{\"gameitem\":[{\"id\":" + std::to_string(module) +
                                                 ",\"loadscene\":\"\",\"luapackage\":\"m\",\"file\":[" + details + "]}]}");
        return names;
    }

    // Deletes the local copies, reads the manifest and downloads the module; seconds.
    double Download(int module, const std::vector<std::string>& names) {
        for (const std::string& n : names) std::filesystem::remove(Save() + n);
        ::sync();  // neither side pays for the other's (or the last run's) written-back data
        LoadConfigFiles::Init();
        ResDownLoadManager& m = ResDownLoadManager::Instance();
        auto start = Clock::now();
        m.AddDownLoadModule(module);
        for (;;) {
            while (m.NotifyQueue().Count() > 0) {
                ResQueueItem item = m.NotifyQueue().Get<ResQueueItem>();
                if (item.eventType == Res_EndUpdate) {
                    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    ::sync();
                    return seconds;
                }
                if (item.eventType == Res_ManualRecoverDownLoad) throw std::runtime_error("download failed");
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// MiB/s of one MD5 pass over `bytes` in memory.
double Md5Speed(const std::string& bytes) {
    auto start = Clock::now();
    benchmark::DoNotOptimize(Md5::Hex(bytes));
    return static_cast<double>(bytes.size()) / (1 << 20) / std::chrono::duration<double>(Clock::now() - start).count();
}

void BigFile(benchmark::State& state) {
    World& w = TheWorld();
    const std::size_t size = 256u << 20;
    static std::vector<std::string> names = w.Publish(2, "big", 1, size);
    w.Restart(static_cast<long>(state.range(0)));
    const std::string out = w.dir + "/curl-big.bin";
    double ours = 0, theirs = 0, md5 = 0, bestOurs = 1e9, bestTheirs = 1e9;
    for (auto _ : state) {
        std::filesystem::remove(out);
        double c = RunCurl({"curl", "-s", "-o", out, w.nginx->Url() + "Android/" + names[0]});
        double d = w.Download(2, names);
        state.SetIterationTime(d);
        ours += d;
        theirs += c;
        bestOurs = std::min(bestOurs, d);
        bestTheirs = std::min(bestTheirs, c);
        state.PauseTiming();
        static const std::string sample = Bytes(size, 7);
        md5 = std::max(md5, Md5Speed(sample));
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs / ours;
    state.counters["best_ratio"] = bestTheirs / bestOurs;  // fastest run of each: less swayed by a busy machine
    state.counters["MiB/s"] = 256.0 * n / ours;
    state.counters["curl_MiB/s"] = 256.0 * n / theirs;
    state.counters["md5_MiB/s"] = md5;
    w.Restart(256L << 10);
}

void ManyFiles(benchmark::State& state) {
    World& w = TheWorld();
    const int count = static_cast<int>(state.range(0));
    const int module = 3 + static_cast<int>(state.range(1) >> 14);
    const std::vector<std::string> names = w.Publish(module, "f" + std::to_string(module) + "_", count, static_cast<std::size_t>(state.range(1)));
    const std::string outDir = w.dir + "/curl-many/";
    std::filesystem::create_directories(outDir);
    std::vector<std::string> args = {"curl", "-s"};
    for (const std::string& n : names) {
        args.push_back("-o");
        args.push_back(outDir + n);
        args.push_back(w.nginx->Url() + "Android/" + n);
    }
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(outDir);
        std::filesystem::create_directories(outDir);
        double c = RunCurl(args);
        double d = w.Download(module, names);
        state.SetIterationTime(d);
        ours += d;
        theirs += c;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ratio"] = theirs / ours;
    state.counters["files/s"] = count * n / ours;
    state.counters["curl_files/s"] = count * n / theirs;
}

// Argument: the most one read hands over (256 KiB in the product).
BENCHMARK(BigFile)->Arg(256 << 10)->Arg(64 << 10)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(ManyFiles)->Args({2000, 16384})->Args({200, 320 << 10})->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
