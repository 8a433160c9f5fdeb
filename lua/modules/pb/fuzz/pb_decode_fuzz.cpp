// libFuzzer target: arbitrary bytes through pb.decode against the test schemas, under every
// int64/enum/default option. The first byte picks type and options; a decoded table must encode
// again (anything pb.decode returns is valid input for pb.encode), and one input in 32 goes
// through pb.load in a scratch state instead.
#include <lua5.4/lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lua/modules/pb/pb.h"

namespace velora {
namespace {

// Feeds each input to a Lua closure that is built once per process and then called again on the
// same Lua state. Setup hands the schema bytes to the chunk, which returns a closure over the
// sorted type names; the state and the closure's registry reference stay in two globals that the
// entry point reuses. The closure raises an error when a check fails, and the C++ side turns that
// into an abort the fuzzer records. Outside the scratch path it sets its options again before
// decoding, so choices made for one input do not carry over to the next.
constexpr const char* kDriver = R"(
local pb = require "pb"
local schema = ...
assert(pb.load(schema))
local types = {}
for name in pb.types() do types[#types + 1] = name end
table.sort(types)
local int64 = { "int64_as_number", "int64_as_string", "int64_as_hexstring" }
local defaults = { "auto_default_values", "no_default_values", "use_default_values", "use_default_metatable" }
local documented = { "invalid varint value at offset ", "invalid fixed32 value at offset ",
  "invalid fixed64 value at offset ", "invalid bytes length: ", "unfinished bytes (len ",
  "type mismatch for ", "unknown type group", "message nested too deep" }
local function check(err)
  for _, prefix in ipairs(documented) do
    if tostring(err):find(prefix, 1, true) == 1 then return end
  end
  error("undocumented decode error: " .. tostring(err))
end
return function(data)
  local sel = data:byte(1) or 0
  local body = data:sub(2)
  if sel % 32 == 31 then
    local saved = pb.state(nil)
    local ok, pos = pb.load(body)
    assert(type(ok) == "boolean" and math.type(pos) == "integer")
    for name in pb.types() do
      pcall(pb.decode, name, body)
      pcall(pb.encode, name, { a = 1, b = "x", c = { 1 }, d = {} })
    end
    pb.state(saved)
    return
  end
  pb.option(int64[sel % 3 + 1])
  pb.option(defaults[(sel >> 2) % 4 + 1])
  pb.option(sel & 16 ~= 0 and "enum_as_value" or "enum_as_name")
  pb.option(sel & 32 ~= 0 and "decode_default_array" or "no_decode_default_array")
  pb.option(sel & 64 ~= 0 and "decode_default_message" or "no_decode_default_message")
  local name = types[(sel >> 1) % #types + 1]
  local ok, result = pcall(pb.decode, name, body, sel & 128 ~= 0 and { keep = 1 } or nil)
  if not ok then return check(result) end
  local encoded = assert(pb.encode(name, result))
  if not pcall(pb.decode, name, encoded) then error("re-encoded data does not decode") end
end
)";

lua_State* L = nullptr;
int driver = LUA_NOREF;

// Runs on the first input only, as a non-null L marks it done. A failing step aborts, so a
// half-built state is never used.
void Setup() {
  L = luaL_newstate();
  luaL_openlibs(L);
  // The final 0 creates no global; the driver gets the module through require, which finds it in
  // the loaded table.
  luaL_requiref(L, "pb", luaopen_pb, 0);
  lua_pop(L, 1);
  FILE* f = std::fopen(PB_FUZZ_SCHEMA, "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", PB_FUZZ_SCHEMA);
    std::abort();
  }
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  size_t n;
  while ((n = std::fread(luaL_prepbuffer(&b), 1, LUAL_BUFFERSIZE, f)) > 0) luaL_addsize(&b, n);
  std::fclose(f);
  luaL_pushresult(&b);
  if (luaL_loadstring(L, kDriver) != LUA_OK) std::abort();
  // The chunk was pushed above the schema string, but lua_pcall wants the function below its
  // argument.
  lua_insert(L, -2);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    std::fprintf(stderr, "driver: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  driver = luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace
}  // namespace velora

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using velora::L;
  using velora::driver;
  if (!L) velora::Setup();
  lua_rawgeti(L, LUA_REGISTRYINDEX, driver);
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  // Documented decode errors are caught inside the driver, so an error that arrives here counts as
  // a failed check.
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "pb fuzz check failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  // Does one basic collector step per input, so garbage is worked off between inputs.
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
