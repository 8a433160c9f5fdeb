// The settings store per operation, beside its references in the same run: the same upsert through
// the bare SQLite C API with the same pragmas (our wrapper's cost, counter vs_raw_sqlite), the same
// upsert with an fsync per commit (synchronous=FULL, what power-loss durability would cost) and a
// plain write(2) append of the same bytes (the floor for anything that survives a killed process).
// Wall time counts: the WAL writes and the occasional checkpoint's fsyncs are waits, not CPU.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include "engine/Settings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kKeys = 512;  // an extraction writes one MD5 per bundle; a few hundred is typical

const std::vector<std::string>& Keys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (int i = 0; i < kKeys; ++i) k.push_back("module_" + std::to_string(i) + ".bundle");
        return k;
    }();
    return keys;
}

// Two values taken in turn: SQLite skips writing a row whose bytes do not change, so a benchmark that
// stored the same value again would measure no write at all.
const std::string kValues[2] = {"0cc175b9c0f1b6a831c399e269772661", "92eb5ffee6ae2fec3ad71c777531578f"};
const std::string& ValueFor(std::int64_t i) { return kValues[(i / kKeys) & 1]; }

struct Folder {
    fs::path path;
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "velora-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~Folder() { fs::remove_all(path); }
};

// A bare connection set up like the store; returns the upsert statement.
struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* select = nullptr;
    RawStore(const fs::path& file, const char* synchronous) {
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, (std::string("PRAGMA synchronous=") + synchronous).c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = "
                           "excluded.value",
                           -1, &upsert, nullptr);
        sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE key = ?1", -1, &select, nullptr);
    }
    ~RawStore() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_close(db);
    }
    void Set(const std::string& key, const std::string& value) {
        sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
    }
    std::string Get(const std::string& key) {
        sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        std::string out;
        if (sqlite3_step(select) == SQLITE_ROW)
            out.assign(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                       static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        sqlite3_reset(select);
        return out;
    }
};

double MicrosPerOp(Clock::duration d, std::int64_t n) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(std::max<std::int64_t>(n, 1));
}

void BM_SettingsSetString(benchmark::State& state) {
    Folder folder;
    velora::Settings::Open((folder.path / "settings.db").string());
    const auto& keys = Keys();
    std::int64_t i = 0;
    double worst = 0;
    Clock::duration total{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        velora::Settings::SetString(keys[i % kKeys], ValueFor(i));
        ++i;
        auto d = Clock::now() - t0;
        total += d;
        worst = std::max(worst, MicrosPerOp(d, 1));
    }
    velora::Settings::Close();

    // The bare C API loop over the same keys, in the same run.
    RawStore raw(folder.path / "raw.db", "NORMAL");
    auto t0 = Clock::now();
    for (std::int64_t k = 0; k < i; ++k) raw.Set(keys[k % kKeys], ValueFor(k));
    const double rawUs = MicrosPerOp(Clock::now() - t0, i);
    state.counters["raw_sqlite_us"] = rawUs;
    state.counters["worst_us"] = worst;  // a set that ran a WAL checkpoint
    state.counters["vs_raw_sqlite"] = rawUs > 0 ? MicrosPerOp(total, i) / rawUs : 0;
}
BENCHMARK(BM_SettingsSetString)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SettingsSetInt(benchmark::State& state) {
    Folder folder;
    velora::Settings::Open((folder.path / "settings.db").string());
    const auto& keys = Keys();
    std::int64_t i = 0;
    for (auto _ : state) {
        velora::Settings::SetInt(keys[i % kKeys], i);
        ++i;
    }
    velora::Settings::Close();
}
BENCHMARK(BM_SettingsSetInt)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SettingsGetString(benchmark::State& state) {
    Folder folder;
    velora::Settings::Open((folder.path / "settings.db").string());
    const auto& keys = Keys();
    for (const auto& k : keys) velora::Settings::SetString(k, ValueFor(0));
    std::int64_t i = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(velora::Settings::GetString(keys[i % kKeys]));
        ++i;
    }
    const double oursUs = MicrosPerOp(Clock::now() - t0, i);
    velora::Settings::Close();

    RawStore raw(folder.path / "raw.db", "NORMAL");
    for (const auto& k : keys) raw.Set(k, ValueFor(0));
    t0 = Clock::now();
    for (std::int64_t k = 0; k < i; ++k) benchmark::DoNotOptimize(raw.Get(keys[k % kKeys]));
    const double rawUs = MicrosPerOp(Clock::now() - t0, i);
    state.counters["raw_sqlite_us"] = rawUs;
    state.counters["vs_raw_sqlite"] = rawUs > 0 ? oursUs / rawUs : 0;
}
BENCHMARK(BM_SettingsGetString)->Unit(benchmark::kMicrosecond);

void BM_SettingsGetInt(benchmark::State& state) {
    Folder folder;
    velora::Settings::Open((folder.path / "settings.db").string());
    const auto& keys = Keys();
    for (int k = 0; k < kKeys; ++k) velora::Settings::SetInt(keys[k], k);
    std::int64_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(velora::Settings::GetInt(keys[i++ % kKeys]));
    velora::Settings::Close();
}
BENCHMARK(BM_SettingsGetInt)->Unit(benchmark::kMicrosecond);

// References.
void BM_RawSqliteSetFullSync(benchmark::State& state) {
    Folder folder;
    RawStore raw(folder.path / "full.db", "FULL");
    const auto& keys = Keys();
    std::int64_t i = 0;
    for (auto _ : state) {
        raw.Set(keys[i % kKeys], ValueFor(i));
        ++i;
    }
}
BENCHMARK(BM_RawSqliteSetFullSync)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WriteAppend(benchmark::State& state) {
    Folder folder;
    int fd = ::open((folder.path / "append.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const auto& keys = Keys();
    std::int64_t i = 0;
    for (auto _ : state) {
        const std::string line = keys[i % kKeys] + "|" + ValueFor(i) + "\n";
        ++i;
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    ::close(fd);
}
BENCHMARK(BM_WriteAppend)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
