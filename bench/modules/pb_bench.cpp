// pb.encode / pb.decode of a ~4 KiB story message (nested pages and choices, packed and unpacked
// lists, strings, a map), called from C++ the way scripts call them. References in the same run:
// libprotobuf's DynamicMessage parsing and serializing the same bytes (x_protobuf: our time over
// its time), and a plain C API deep copy of the decoded table (x_lua_copy: our round trip over
// the copy). The copy walks and rebuilds the same tables and strings without any wire work, so
// it is the floor any Lua-table codec pays in this Lua build.
#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <lua5.4/lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "lua/modules/pb/pb.h"

namespace velora {
namespace {

namespace gp = google::protobuf;

// Text-format FileDescriptorSet, the single schema source for both codecs. The map field needs its
// nested entry type: protobuf checks that the entry is named after the field, so meta pairs with
// MetaEntry and renaming one means renaming the other. Under proto3 the numeric lists (tags,
// scores, marks) are packed by default, while pages and choices carry a tag and length per
// element.
constexpr const char* kSchema = R"(
file {
  name: "bench.proto" package: "bench" syntax: "proto3"
  enum_type { name: "Mood" value { name: "CALM" number: 0 } value { name: "HAPPY" number: 1 }
              value { name: "SAD" number: 2 } }
  message_type {
    name: "Choice"
    field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "text" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "target" number: 3 label: LABEL_OPTIONAL type: TYPE_INT32 }
  }
  message_type {
    name: "Page"
    field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 }
    field { name: "title" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "body" number: 3 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "choices" number: 4 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".bench.Choice" }
    field { name: "tags" number: 5 label: LABEL_REPEATED type: TYPE_INT32 }
    field { name: "progress" number: 6 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
    field { name: "seen" number: 7 label: LABEL_OPTIONAL type: TYPE_BOOL }
    field { name: "mood" number: 8 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".bench.Mood" }
  }
  message_type {
    name: "Story"
    field { name: "id" number: 1 label: LABEL_OPTIONAL type: TYPE_INT64 }
    field { name: "title" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "author" number: 3 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "pages" number: 4 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".bench.Page" }
    field { name: "meta" number: 5 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".bench.Story.MetaEntry" }
    field { name: "scores" number: 6 label: LABEL_REPEATED type: TYPE_SINT32 }
    field { name: "marks" number: 7 label: LABEL_REPEATED type: TYPE_FIXED32 }
    field { name: "flags" number: 8 label: LABEL_OPTIONAL type: TYPE_UINT64 }
    field { name: "cover" number: 9 label: LABEL_OPTIONAL type: TYPE_BYTES }
    field { name: "mood" number: 10 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".bench.Mood" }
    nested_type {
      name: "MetaEntry"
      field { name: "key" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
      field { name: "value" number: 2 label: LABEL_OPTIONAL type: TYPE_STRING }
      options { map_entry: true }
    }
  }
}
)";

// Lua chunk that returns the message table. The raw literal leaves the backslash escapes for Lua
// to read, so cover becomes 5 bytes times 40, or 200 bytes. Word picks step by 7 through 10 words,
// so ten in a row use each word once: text(3, 1) takes entries 9, 6 and 3, "rivers quiet slept".
// Moods are given both by name ("HAPPY") and by number (p % 3), and scores alternate in sign (-13,
// 22, -39) to exercise sint32.
constexpr const char* kMessage = R"(
local words = { "the", "fox", "slept", "under", "a", "quiet", "moon", "while", "rivers", "hummed" }
local function text(n, seed)
  local out = {}
  for i = 1, n do out[i] = words[(i * 7 + seed) % #words + 1] end
  return table.concat(out, " ")
end
local story = { id = 1234567890123, title = "The Sleepy Fox and the Moon", author = "A. Storyteller",
                pages = {}, meta = {}, scores = {}, marks = {}, flags = 0xF00D, mood = "HAPPY",
                cover = string.rep("\1\2\3\4\255", 40) }
for p = 1, 6 do
  local page = { id = p, title = "Chapter " .. p .. ": " .. text(3, p), body = text(78, p),
                 choices = {}, tags = {}, progress = p / 6, seen = p % 2 == 0, mood = p % 3 }
  for c = 1, 3 do page.choices[c] = { id = p * 10 + c, text = text(6, c + p), target = p + c } end
  for t = 1, 8 do page.tags[t] = t * 37 + p end
  story.pages[p] = page
end
for m = 1, 8 do story.meta["key" .. m] = text(3, m) end
for s = 1, 40 do story.scores[s] = (s % 2 == 0) and s * 11 or -s * 13 end
for s = 1, 16 do story.marks[s] = s * 1000003 end
return story
)";

// One Lua state with pb loaded, the message table and its encoding, and the libprotobuf reference.
struct Fixture {
  lua_State* L = nullptr;
  // Registry references from luaL_ref. They keep the functions, type name, message and encoded
  // bytes alive until the state closes, and fetching them costs no global or field lookup inside a
  // timed loop.
  int encode_ref = 0, decode_ref = 0, msg_ref = 0, data_ref = 0, type_ref = 0;
  std::string data;
  // Declaration order matters: members are destroyed in reverse, so the message goes before the
  // factory that made it, and the factory before the pool it points to.
  gp::DescriptorPool pool;
  gp::DynamicMessageFactory factory{&pool};
  std::unique_ptr<gp::Message> message;

  Fixture() {
    gp::FileDescriptorSet set;
    if (!gp::TextFormat::ParseFromString(kSchema, &set)) Fail("schema text");
    // The same descriptor set goes to pb as serialized bytes and to the libprotobuf pool file by
    // file, so both sides work from one schema.
    std::string schema = set.SerializeAsString();
    for (const auto& file : set.file()) pool.BuildFile(file);
    // The prototype stays owned by the factory; New() makes a separate message, which the
    // unique_ptr owns.
    message.reset(factory.GetPrototype(pool.FindMessageTypeByName("bench.Story"))->New());

    L = luaL_newstate();
    luaL_openlibs(L);
    // A zero last argument sets no global. The module stays on the stack, where the field lookups
    // below find it, until both function references are taken.
    luaL_requiref(L, "pb", luaopen_pb, 0);
    lua_getfield(L, -1, "load");
    lua_pushlstring(L, schema.data(), schema.size());
    lua_call(L, 1, 1);
    if (!lua_toboolean(L, -1)) Fail("pb.load");
    lua_pop(L, 1);
    lua_getfield(L, -1, "encode");
    encode_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getfield(L, -1, "decode");
    decode_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    lua_pushliteral(L, "bench.Story");
    type_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // On success the chunk's returned table is on top of the stack for luaL_ref; on failure the
    // error text is there instead.
    if (luaL_dostring(L, kMessage) != LUA_OK) Fail(lua_tostring(L, -1));
    msg_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    Encode();
    size_t len;
    const char* s = lua_tolstring(L, -1, &len);
    // The bytes are copied into data for libprotobuf, while the Lua string itself is kept through
    // data_ref, so decoding never pays for pushing the text again.
    data.assign(s, len);
    data_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Checks that libprotobuf accepts what pb.encode wrote, and fills message, which the serialize
    // timings then write out without parsing first.
    if (!message->ParseFromString(data)) Fail("libprotobuf cannot parse our encoding");
  }
  ~Fixture() { lua_close(L); }

  // Ends the process, so no benchmark ever runs on a half-built fixture.
  [[noreturn]] static void Fail(const char* what) {
    std::fprintf(stderr, "pb_bench setup failed: %s\n", what);
    std::exit(1);
  }

  // Leaves the encoded string on the stack.
  void Encode() {
    lua_rawgeti(L, LUA_REGISTRYINDEX, encode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, type_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, msg_ref);
    lua_call(L, 2, 1);
  }
  // Leaves the decoded table on the stack.
  void Decode(int data_index) {
    // A relative index would drift as the function and type name are pushed: -1 would then mean
    // the type name instead of the data.
    data_index = lua_absindex(L, data_index);
    lua_rawgeti(L, LUA_REGISTRYINDEX, decode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, type_ref);
    lua_pushvalue(L, data_index);
    lua_call(L, 2, 1);
  }
  void RoundTrip() {
    lua_rawgeti(L, LUA_REGISTRYINDEX, data_ref);
    Decode(-1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, encode_ref);
    lua_rawgeti(L, LUA_REGISTRYINDEX, type_ref);
    // The stack holds data, decoded table, encode function and type name, so -3 is the table just
    // decoded.
    lua_pushvalue(L, -3);
    lua_call(L, 2, 1);
    // Drops the encoded string, the table and the data, leaving the shared stack at the height it
    // had on entry.
    lua_pop(L, 3);
  }
  // Table walk and rebuild through the C API: pushes a copy of the table at idx.
  static void DeepCopy(lua_State* L, int idx) {
    idx = lua_absindex(L, idx);
    // The array part is sized from the source length, so a list of 6 pages gets its 6 slots at
    // once; 8 is only a starting hint for the hash part.
    lua_createtable(L, static_cast<int>(lua_rawlen(L, idx)), 8);
    int dst = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, idx)) {
      // The key is duplicated because lua_rawset consumes one copy and lua_next needs the other to
      // go on. From here -2 is the value in each branch.
      lua_pushvalue(L, -2);
      if (lua_type(L, -2) == LUA_TTABLE) {
        DeepCopy(L, -2);
      } else if (lua_type(L, -2) == LUA_TSTRING) {
        size_t len;
        const char* s = lua_tolstring(L, -2, &len);
        // Pushing from the bytes makes Lua build or look up the string again, as a decoder must;
        // lua_pushvalue would copy only a reference. Keys are reused as they are.
        lua_pushlstring(L, s, len);
      } else {
        lua_pushvalue(L, -2);
      }
      lua_rawset(L, dst);
      // Removes the value and leaves the key on top for the next lua_next.
      lua_pop(L, 1);
    }
  }
  void ReferenceRoundTrip(std::string* out) {
    // Parsing clears the message first, so the same object is refilled on each call instead of
    // growing.
    message->ParseFromString(data);
    out->clear();
    message->SerializeToString(out);
  }
};

// Built on first use and shared by the benchmarks that call it. Callers fetch it before their loop
// so setup is not timed, and must leave the Lua stack as they found it.
Fixture& F() {
  static Fixture fixture;
  return fixture;
}

// Average wall time of one call. calls must be above zero because it is the divisor.
template <typename Fn>
double NanosPerCall(Fn&& fn, int64_t calls) {
  auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < calls; ++i) fn();
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / static_cast<double>(calls);
}

// Picks the libprotobuf operation to compare with; RoundTrip also adds the table copy comparison.
enum class Ref { Parse, Serialize, RoundTrip };

// Times the benchmark loop, then the references for as many calls right after it (outside the
// timed loop), so both ratios compare runs made under the same machine load.
template <typename Fn>
void Measure(benchmark::State& state, Ref ref, Fn&& fn) {
  Fixture& f = F();
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) fn(f);
  std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  double ours = elapsed.count() / static_cast<double>(state.iterations());
  // Caps the reference run: 500 iterations give 500 reference calls, a million give 20000. Both
  // sides are averages per call, so the counts need not match.
  int64_t calls = std::min<int64_t>(state.iterations(), 20000);
  std::string out;
  double theirs;
  if (ref == Ref::Parse) {
    theirs = NanosPerCall([&] { f.message->ParseFromString(f.data); }, calls);
  } else if (ref == Ref::Serialize) {
    theirs = NanosPerCall([&] { out.clear(); f.message->SerializeToString(&out); }, calls);
  } else {
    theirs = NanosPerCall([&] { f.ReferenceRoundTrip(&out); }, calls);
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.data_ref);
    f.Decode(-1);
    // Each copy is popped at once, which keeps the decoded table at -1 for the next call. The pop
    // is part of the measured time.
    double copy = NanosPerCall([&] { Fixture::DeepCopy(f.L, -1); lua_pop(f.L, 1); }, calls);
    lua_pop(f.L, 2);
    // Above 1 means slower than the copy: a 30 us round trip against a 20 us copy gives 1.5.
    state.counters["x_lua_copy"] = ours / copy;
  }
  state.SetItemsProcessed(state.iterations());
  // Counts the message size once per iteration, also for a round trip, which both reads and writes
  // those bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
  state.counters["msg_bytes"] = static_cast<double>(f.data.size());
  state.counters["x_protobuf"] = ours / theirs;
}

void BM_PbDecode(benchmark::State& state) {
  Measure(state, Ref::Parse, [](Fixture& f) {
    lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.data_ref);
    f.Decode(-1);
    // Pops the table and the data string. The dropped tables become garbage, so collector work
    // they cause falls inside the measured loop.
    lua_pop(f.L, 2);
  });
}

void BM_PbEncode(benchmark::State& state) {
  Measure(state, Ref::Serialize, [](Fixture& f) {
    f.Encode();
    lua_pop(f.L, 1);
  });
}

void BM_PbRoundTrip(benchmark::State& state) {
  Measure(state, Ref::RoundTrip, [](Fixture& f) { f.RoundTrip(); });
}

// Reports the copy on its own. It copies a table produced by decode, not the hand-built one, so
// the input matches the copy timed in Measure.
void BM_LuaApiDeepCopy(benchmark::State& state) {
  Fixture& f = F();
  lua_rawgeti(f.L, LUA_REGISTRYINDEX, f.data_ref);
  f.Decode(-1);
  for (auto _ : state) {
    Fixture::DeepCopy(f.L, -1);
    lua_pop(f.L, 1);
  }
  lua_pop(f.L, 2);
  state.SetItemsProcessed(state.iterations());
}

void BM_ProtobufParse(benchmark::State& state) {
  Fixture& f = F();
  // Feeding the result to DoNotOptimize keeps the compiler from discarding the call.
  for (auto _ : state) benchmark::DoNotOptimize(f.message->ParseFromString(f.data));
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

void BM_ProtobufSerialize(benchmark::State& state) {
  Fixture& f = F();
  std::string out;
  for (auto _ : state) {
    // clear() keeps the allocated storage in practice, so after the first pass the loop measures
    // serializing rather than buffer growth.
    out.clear();
    f.message->SerializeToString(&out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

void BM_ProtobufRoundTrip(benchmark::State& state) {
  Fixture& f = F();
  std::string out;
  for (auto _ : state) f.ReferenceRoundTrip(&out);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.data.size()));
}

BENCHMARK(BM_PbDecode);
BENCHMARK(BM_PbEncode);
BENCHMARK(BM_PbRoundTrip);
BENCHMARK(BM_LuaApiDeepCopy);
BENCHMARK(BM_ProtobufParse);
BENCHMARK(BM_ProtobufSerialize);
BENCHMARK(BM_ProtobufRoundTrip);

}  // namespace
}  // namespace velora

// Defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
