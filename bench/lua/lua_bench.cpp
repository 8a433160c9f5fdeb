// The Lua host's hot paths, each beside its natural reference in the same run:
// - unscrambling a 1 MiB script entry against a plain UTF-8 -> UTF-16 -> UTF-8 round trip;
// - `require` of 500 scrambled scripts from a Lua bundle against the same scripts as loose files;
// - the per-frame Update(dt, unscaledDt) call of LuaManager against a raw lua_pcall of the function.
#include <zip.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "lua/LuaFileManager.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "shell/AppConfig.h"
#include "tools/pack/Scrambler.h"
#include "util/TextEncoding.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

// One key serves both directions: the benchmarks scramble with it, and ScriptTree stores it in
// AppConfig::EncryptKey for the loading side. Entries scrambled with another key would not come
// back as the same script text.
constexpr std::array<char16_t, 16> kKey{u'r', u'8', u'Q', u'x', u'2', u'L', u'm', u'p',
                                       u'W', u'4', u'e', u'N', u'9', u'z', u'K', u'd'};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Script text as content has it: code, with a comment or a string in Chinese every few lines.
std::string ScriptText(std::size_t bytes) {
    const std::string lines[] = {
        "local function OnClick(self, index)\n",
        "    -- \xe7\x82\xb9\xe5\x87\xbb\xe4\xb9\xa6\xe6\x9e\xb6\xe4\xb8\x8a\xe7\x9a\x84\xe6\x95\x85\xe4\xba\x8b\n",
        "    local item = self.items[index]\n",
        "    if item == nil then return end\n",
        "    UIManager.Show(\"\xe6\x95\x85\xe4\xba\x8b\xe8\xaf\xa6\xe6\x83\x85\", item.id, item.title)\n",
        "end\n",
    };
    std::string text;
    text.reserve(bytes + 128);
    // Stops only on a multiple of six lines, so the text never ends inside a function and stays
    // valid Lua. One block is 198 bytes, so ScriptText(2000) goes past 1980 after ten blocks and
    // returns eleven, 2178 bytes.
    for (std::size_t i = 0; text.size() < bytes || i % 6 != 0; ++i) text += lines[i % 6];
    return text;
}

void BM_Unscramble1MiB(benchmark::State& state) {
    const std::string plain = ScriptText(1 << 20);
    const std::string scrambled = Scrambler::Scramble(plain, kKey);
    // Copied into Bytes before the loop, so the conversion is in neither timing.
    const Bytes entry(scrambled.begin(), scrambled.end());
    double tRef = 0, tOurs = 0;
    for (auto _ : state) {
        auto a = std::chrono::steady_clock::now();
        std::string round = TextEncoding::Utf16ToUtf8(TextEncoding::Utf8ToUtf16(plain));
        benchmark::DoNotOptimize(round.data());
        auto b = std::chrono::steady_clock::now();
        Bytes out = LuaFileManager::Unscramble(entry, kKey);
        benchmark::DoNotOptimize(out.data());
        auto c = std::chrono::steady_clock::now();
        tRef += Seconds(b - a);
        tOurs += Seconds(c - b);
        // Checked after the last clock read, so it costs neither side anything. Only the length is
        // compared, not the content.
        if (out.size() != plain.size()) state.SkipWithError("round trip changed the size");
    }
    // Both rates divide by the same scrambled size, in units of 1e6 bytes, so they can be compared
    // directly. The time the library reports per iteration covers both halves; only these counters
    // separate them.
    const double mb = static_cast<double>(entry.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["unscramble_MBps"] = mb / tOurs;
    state.counters["roundtrip_MBps"] = mb / tRef;
    state.counters["ratio"] = tOurs / tRef;
}
BENCHMARK(BM_Unscramble1MiB)->Unit(benchmark::kMillisecond);

// A data folder with 500 scripts, both loose (development) and in one scrambled Lua bundle.
class ScriptTree {
public:
    // RequireAll spells this count out as 0 to 499 in its Lua strings, so the two must change
    // together.
    static constexpr int kScripts = 500;
    ScriptTree() {
        root_ = fs::temp_directory_path() / "velora-lua-bench";
        // The folder name is fixed, so whatever an interrupted run left behind has to go first.
        fs::remove_all(root_);
        Application::SetDataFolder((root_ / "app").string());
        Application::SetPersistentDataFolder((root_ / "data").string());
        AppConfig::ResetForTests();
        AppConfig::EncryptKey = kKey;
        const std::string lua = AppConfig::LuaAssetsDir();
        const std::string modules = AppConfig::DataPath() + AppConfig::OsDir() + "/";
        fs::create_directories(lua + "bench");
        fs::create_directories(modules);
        std::vector<std::string> scrambled;
        for (int i = 0; i < kScripts; ++i) {
            // Each block adds one local function, so a script has 11 of them plus M, well under
            // Lua's limit of 200 locals in one function. The id makes every script's text
            // different.
            const std::string text = "local M = {}\n" + ScriptText(2000) + "M.id = " + std::to_string(i) + "\nreturn M\n";
            std::ofstream(lua + "bench/Script" + std::to_string(i) + ".lua") << text;
            scrambled.push_back(Scrambler::Scramble(text, kKey));
        }
        int err = 0;
        zip_t* z = zip_open((modules + "bench.bundle").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        for (int i = 0; i < kScripts; ++i) {
            // The last argument 0 leaves the buffer with the caller, and libzip reads it only in
            // zip_close. The strings in scrambled must therefore stay alive and unchanged until
            // then, which is why they are all collected before the archive is opened.
            zip_source_t* src = zip_source_buffer(z, scrambled[i].data(), scrambled[i].size(), 0);
            zip_file_add(z, ("Script" + std::to_string(i) + ".lua").c_str(), src, 0);
        }
        zip_close(z);
    }
    ~ScriptTree() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which a destructor
        // must not do.
        fs::remove_all(root_, ec);
        AppConfig::ResetForTests();
    }

private:
    fs::path root_;
};

// require of every script, with package.loaded emptied first so each round loads them all again.
double RequireAll(LuaManager& manager) {
    lua_State* L = manager.GetLuaEnv()->State();
    // Runs before the clock starts, so freeing the modules of the previous round is not charged to
    // this one.
    luaL_dostring(L, "for i = 0, 499 do package.loaded['bench/Script' .. i] = nil end collectgarbage()");
    const auto start = std::chrono::steady_clock::now();
    // A failed require ends the whole run with Lua's message, since a time for a partly loaded set
    // would mean nothing.
    if (luaL_dostring(L, "for i = 0, 499 do require('bench/Script' .. i) end") != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

void BM_Require500ScrambledScripts(benchmark::State& state) {
    // Declared before the engine, so it is destroyed after it and the script files outlast the Lua
    // host.
    ScriptTree tree;
    Engine engine(std::make_shared<ManualClock>());
    LuaManager* manager = SceneObject::Create("GameManager")->AddComponent<LuaManager>();
    LuaFileManager::ResetForTests();
    LuaFileManager::Instance().AddBundle("bench.bundle");
    manager->InitLuaEnv();
    double tBundle = 0, tLoose = 0;
    for (auto _ : state) {
        // Both modes share one Lua state and the same module names; only this flag differs between
        // the two timed rounds.
        AppConfig::LuaBundleMode = false;
        tLoose += RequireAll(*manager);
        AppConfig::LuaBundleMode = true;
        tBundle += RequireAll(*manager);
    }
    AppConfig::LuaBundleMode = false;
    LuaFileManager::ResetForTests();
    const double n = static_cast<double>(state.iterations());
    // Milliseconds per round of 500 scripts, not per script: 50 ms here would be 0.1 ms for each
    // require.
    state.counters["bundle_ms"] = tBundle / n * 1e3;
    state.counters["loose_files_ms"] = tLoose / n * 1e3;
    state.counters["ratio"] = tBundle / tLoose;
}
BENCHMARK(BM_Require500ScrambledScripts)->Unit(benchmark::kMillisecond);

// Makes Update callable from outside, so the benchmark can time it alone without stepping a whole
// engine frame.
class FrameDriver final : public LuaManager {
public:
    using LuaManager::Update;
};

void BM_ManagerUpdate(benchmark::State& state) {
    // Many calls per clock pair keep the cost of reading the clock out of the per-call figure.
    constexpr int kCalls = 20000;
    Engine engine(std::make_shared<ManualClock>());
    FrameDriver* manager = SceneObject::Create("GameManager")->AddComponent<FrameDriver>();
    manager->InitLuaEnv();
    lua_State* L = manager->GetLuaEnv()->State();
    // The body only adds to two upvalues, so the measured time is almost all call overhead.
    luaL_dostring(L, "local t, u = 0, 0 function Update(dt, unscaledDt) t = t + dt u = u + unscaledDt end");
    manager->luaUpdate = GetGlobal<LuaFunction>(L, "Update");
    lua_getglobal(L, "Update");
    // luaL_ref pops the function and keeps it in the registry, so the bare loop fetches it by
    // integer index instead of looking up a global name each time.
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    const auto bare = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
            lua_pushnumber(L, 0.033);
            lua_pushnumber(L, 0.034);
            // With zero results requested, a successful call leaves the stack as it was. A failed
            // one leaves an error message, which must be popped or the stack would grow over the
            // 20000 calls.
            if (lua_pcall(L, 2, 0, 0) != LUA_OK) lua_pop(L, 1);
        }
        return Seconds(std::chrono::steady_clock::now() - start);
    };
    const auto managed = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) manager->Update();
        return Seconds(std::chrono::steady_clock::now() - start);
    };
    double tBare = 0, tManager = 0;
    bool flip = false;
    for (auto _ : state) {
        // Alternate which goes first, so neither always runs on a warmer cache.
        if (flip) {
            tManager += managed();
            tBare += bare();
        } else {
            tBare += bare();
            tManager += managed();
        }
        flip = !flip;
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    // Each iteration makes kCalls calls on both sides, so 2 ms of bare time in one iteration gives
    // 0.002 / 20000 * 1e9 = 100 ns per call.
    const double calls = static_cast<double>(state.iterations()) * kCalls;
    state.counters["raw_pcall_ns"] = tBare / calls * 1e9;
    state.counters["manager_ns"] = tManager / calls * 1e9;
    state.counters["ratio"] = tManager / tBare;
}
BENCHMARK(BM_ManagerUpdate);

}  // namespace
}  // namespace velora

BENCHMARK_MAIN();
