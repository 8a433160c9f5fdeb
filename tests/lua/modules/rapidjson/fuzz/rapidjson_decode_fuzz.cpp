// libFuzzer target for rapidjson.decode. Any input must either decode, or give nil and a
// "<message> (<offset>)" text; whatever decodes must encode (unless too deep) and read back to
// the same text.
#include "lua/modules/rapidjson/rapidjson_module.h"

#include <lua5.4/lua.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kCheck = R"(
  local json, text = rapidjson, ...
  local v, err = json.decode(text)
  if v == nil and err ~= nil then
    assert(type(err) == "string" and err:match("^[^\n]+ %(%d+%)$"), err)
    return
  end
  local ok, once = pcall(json.encode, v, { sort_keys = true, max_depth = 1e9 })
  if not ok then
    assert(once == "nested too depth", once)
    return
  end
  local back, err2 = json.decode(once)
  assert(back ~= nil, err2)
  local twice = json.encode(back, { sort_keys = true, max_depth = 1e9 })
  assert(twice == once, "re-encoding differs")
)";

lua_State* State() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    luaL_requiref(s, "rapidjson", luaopen_rapidjson, 1);
    lua_pop(s, 1);
    if (luaL_loadstring(s, kCheck) != LUA_OK) std::abort();
    lua_setglobal(s, "check");
    return s;
  }();
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lua_State* L = State();
  lua_getglobal(L, "check");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "check failed: %s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_settop(L, 0);
  return 0;
}
