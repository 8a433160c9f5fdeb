// rapidjson.decode / rapidjson.encode beside lua-cjson (Debian's cjson.so for Lua 5.4, loaded into
// the same Lua state) on one generated document. Each iteration runs both, timed separately, so
// the counters compare them under the same conditions: MB/s of each and speedup = cjson time / ours.
#include "lua/modules/rapidjson/rapidjson_module.h"

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Lua replaces the question mark with the module name, so require 'cjson' looks for cjson.so in
// this directory. If it is not there, the benchmarks are skipped with Lua's error text.
constexpr const char* kCjsonPath = "/usr/lib/x86_64-linux-gnu/lua/5.4/?.so";

// Deterministic mixed content: objects, arrays, integers, decimals, strings with escapes and
// non-ASCII text, booleans and nulls, until the text reaches `size` bytes.
std::string MakeDocument(size_t size) {
  // The fixed seed makes repeated runs of one build produce the same text for a given size.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed](uint32_t bound) {
    // The arithmetic wraps modulo 2^64. The shift keeps the upper 31 bits, since the low bits of
    // such a generator repeat quickly. bound must not be zero.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33) % bound;
  };
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "story", "night",
                                       "sleep", "moon",  "forêt", "chapter", "ünïcode", "river"};
  auto word = [&] { return std::string(kWords[next(12)]); };
  std::string out = "[";
  char num[64];
  // The size is tested only between records, so the text overshoots by up to one record plus the
  // closing bracket.
  for (int id = 0; out.size() < size; ++id) {
    if (id > 0) out += ',';
    out += "{\"id\":" + std::to_string(id * 7919 + next(1000));
    // About one name in four gets escapes; the doubled backslashes leave \" and \n in the JSON
    // text for the decoders to unescape.
    out += ",\"name\":\"" + word() + " " + word() + (next(4) == 0 ? " \\\"quoted\\\"\\n" : "") + "\"";
    std::snprintf(num, sizeof num, "%u.%03u", next(100000), next(1000));
    out += ",\"score\":";
    out += num;
    // Adding 1 keeps the ratio above zero. Small values come out in exponent form: 1 / 7.0e6
    // prints as 1.42857e-07, so that number syntax is covered too.
    std::snprintf(num, sizeof num, "%.6g", (next(1000000) + 1) / 7.0e6);
    out += ",\"ratio\":";
    out += num;
    out += next(2) ? ",\"active\":true" : ",\"active\":false";
    out += ",\"tags\":[";
    for (uint32_t i = 0, n = 1 + next(4); i < n; ++i) out += (i ? ",\"" : "\"") + word() + "\"";
    // The cast to int comes before the subtraction because unsigned 0 - 1000 would wrap to
    // 4294966296. Values run from -1000.5 to 999.5.
    out += "],\"position\":{\"x\":" + std::to_string(static_cast<int>(next(2000)) - 1000) + ".5";
    out += ",\"y\":" + std::to_string(next(100)) + ".25,\"z\":-" + std::to_string(next(1000000)) + "}";
    out += ",\"history\":[";
    for (uint32_t i = 0, n = 2 + next(10); i < n; ++i) {
      if (i) out += ',';
      out += std::to_string(next(1u << 31));
    }
    out += "],\"note\":null,\"text\":\"";
    for (uint32_t i = 0, n = 3 + next(12); i < n; ++i) out += (i ? " " : "") + word();
    out += "\"}";
  }
  out += "]";
  return out;
}

// Owns one Lua state holding both codecs, the document and its decoded form. Error() must be empty
// before Time() is used: when cjson fails to load, the constructor stops early and the references
// are never set.
class Harness {
 public:
  explicit Harness(size_t size) : text_(MakeDocument(size)) {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    // Registered as a global here, because the chunks passed to Ref look it up by name.
    luaL_requiref(L_, "rapidjson", luaopen_rapidjson, 1);
    lua_pop(L_, 1);
    const std::string setup = std::string("package.cpath = '") + kCjsonPath + "'; cjson = require 'cjson'";
    if (luaL_dostring(L_, setup.c_str()) != LUA_OK) {
      error_ = lua_tostring(L_, -1);
      return;
    }
    ourDecode_ = Ref("return rapidjson.decode");
    ourEncode_ = Ref("return rapidjson.encode");
    cjsonDecode_ = Ref("return cjson.decode");
    cjsonEncode_ = Ref("return cjson.encode");
    // One plain table (no markers) for both encoders.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, cjsonDecode_);
    lua_pushlstring(L_, text_.data(), text_.size());
    lua_call(L_, 1, 1);
    // Kept in the registry so both encoders are handed the very same table on each call.
    value_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  }
  ~Harness() { lua_close(L_); }

  const std::string& Error() const { return error_; }
  size_t Size() const { return text_.size(); }

  // Calls fn(arg) and returns the seconds it took; `out` gets the result's length when a string.
  double Time(int fn, bool withText, size_t* out = nullptr) {
    // The function and its argument are pushed before the clock starts, so copying the document
    // into a Lua string is not counted.
    lua_rawgeti(L_, LUA_REGISTRYINDEX, fn);
    if (withText) lua_pushlstring(L_, text_.data(), text_.size());
    else lua_rawgeti(L_, LUA_REGISTRYINDEX, value_);
    const auto start = std::chrono::steady_clock::now();
    lua_call(L_, 1, 1);
    const auto stop = std::chrono::steady_clock::now();
    if (out) *out = lua_rawlen(L_, -1);
    // The result is dropped after the clock has stopped.
    lua_pop(L_, 1);
    return std::chrono::duration<double>(stop - start).count();
  }

  int ourDecode_ = 0, ourEncode_ = 0, cjsonDecode_ = 0, cjsonEncode_ = 0;

 private:
  // Runs a chunk and stores the value it returns in the registry; luaL_ref pops it.
  int Ref(const char* chunk) {
    luaL_dostring(L_, chunk);
    return luaL_ref(L_, LUA_REGISTRYINDEX);
  }

  std::string text_;
  std::string error_;
  lua_State* L_ = nullptr;
  int value_ = 0;
};

void Report(benchmark::State& state, double oursSeconds, double cjsonSeconds, double oursBytes,
            double cjsonBytes) {
  // Megabytes are 10^6 bytes: 65.536 MB in 0.2 s is 327.68 MB/s. If cjson needs 0.6 s for the same
  // work, speedup is 3.
  state.counters["velora_MBps"] = oursBytes / oursSeconds / 1e6;
  state.counters["cjson_MBps"] = cjsonBytes / cjsonSeconds / 1e6;
  state.counters["speedup"] = cjsonSeconds / oursSeconds;
}

void BM_Decode(benchmark::State& state) {
  Harness h(static_cast<size_t>(state.range(0)));
  if (!h.Error().empty()) {
    state.SkipWithError(h.Error().c_str());
    return;
  }
  double ours = 0, cjson = 0;
  for (auto _ : state) {
    // The calls alternate within an iteration. The library's own time column therefore covers both
    // codecs together; only the counters separate them.
    ours += h.Time(h.ourDecode_, true);
    cjson += h.Time(h.cjsonDecode_, true);
  }
  const double bytes = static_cast<double>(h.Size()) * static_cast<double>(state.iterations());
  Report(state, ours, cjson, bytes, bytes);
}

void BM_Encode(benchmark::State& state) {
  Harness h(static_cast<size_t>(state.range(0)));
  if (!h.Error().empty()) {
    state.SkipWithError(h.Error().c_str());
    return;
  }
  double ours = 0, cjson = 0, oursBytes = 0, cjsonBytes = 0;
  for (auto _ : state) {
    size_t n = 0;
    ours += h.Time(h.ourEncode_, false, &n);
    // The encoders may write different lengths for the same table, so each throughput uses its own
    // output size, while speedup compares time alone.
    oursBytes += static_cast<double>(n);
    cjson += h.Time(h.cjsonEncode_, false, &n);
    cjsonBytes += static_cast<double>(n);
  }
  Report(state, ours, cjson, oursBytes, cjsonBytes);
}

// 64 KiB for throughput; a small record for the per-call cost scripts pay on short messages.
BENCHMARK(BM_Decode)->Arg(64 * 1024)->Arg(512)->Unit(benchmark::kMicrosecond);
// The argument is the requested document size in bytes, read through state.range(0).
BENCHMARK(BM_Encode)->Arg(64 * 1024)->Arg(512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
