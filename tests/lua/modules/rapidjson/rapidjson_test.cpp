// Runs the module's Lua scripts in a host that links the module statically (under the sanitizers
// this is where leaks of our own show up), plus the cases plain Lua cannot set up: bounded
// buffers, foreign light userdata and allocation failures.
#include "lua/modules/rapidjson/rapidjson_module.h"

#include <gtest/gtest.h>
#include <lua5.4/lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs each *_test.lua script of the folder as a test of its own, and adds cases that need the C
// API. Every test gets a new Lua state whose memory goes through BudgetAlloc, which counts the
// bytes in use and can refuse growth. SetUp registers the module as the global rapidjson, Run
// executes chunks and Call invokes one module function under pcall. A test must pop whatever Call
// leaves behind, since TearDown requires an empty stack and, after closing the state, a byte count
// of zero.
const std::string kScriptDir = VELORA_SOURCE_DIR "/tests/lua/modules/rapidjson";

// An allocator that fails once `limit` bytes are in use (unlimited when limit is 0).
struct Budget {
  size_t used = 0;
  size_t limit = 0;
};

// For a new block Lua passes a type tag in osize, not a size, so osize counts only when ptr is
// set. Only growth is checked against the limit: with 100 bytes used and a limit of 120, growing a
// block from 16 to 40 needs 24 more and returns null. A refused or failed request leaves the old
// block and the count as they were.
void* BudgetAlloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* b = static_cast<Budget*>(ud);
  const size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    b->used -= old;
    return nullptr;
  }
  if (b->limit && nsize > old && b->used + (nsize - old) > b->limit) return nullptr;
  void* p = std::realloc(ptr, nsize);
  if (p) b->used = b->used - old + nsize;
  return p;
}

class RapidJson : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_newstate(BudgetAlloc, &budget);
    luaL_openlibs(L);
    luaL_requiref(L, "rapidjson", luaopen_rapidjson, 1);
    lua_pop(L, 1);
    Run(("package.path = '" + kScriptDir + "/?.lua;' .. package.path").c_str());
  }

  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0) << "unbalanced stack";
    lua_close(L);
    EXPECT_EQ(budget.used, 0u);
  }

  // Runs a chunk; returns its error message, or "" on success.
  std::string Run(const char* chunk) {
    std::string error;
    if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 0, 0) != LUA_OK) {
      error = lua_tostring(L, -1);
      lua_pop(L, 1);
    }
    return error;
  }

  // Calls rapidjson.<name> with the given pushed arguments under pcall; leaves results on the stack.
  int Call(const char* name, int nargs, int nresults) {
    lua_getglobal(L, "rapidjson");
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    // The function lies on top of its arguments, but lua_pcall wants it below them. With two
    // arguments, a1 a2 f becomes f a1 a2.
    lua_insert(L, -(nargs + 1));
    return lua_pcall(L, nargs, nresults, 0);
  }

  Budget budget;
  lua_State* L = nullptr;
};

class RapidJsonScripts : public RapidJson, public ::testing::WithParamInterface<std::string> {};

TEST_P(RapidJsonScripts, Pass) {
  const std::string path = kScriptDir + "/" + GetParam() + ".lua";
  ASSERT_EQ(luaL_loadfile(L, path.c_str()), LUA_OK) << lua_tostring(L, -1);
  const int status = lua_pcall(L, 0, 0, 0);
  std::string message = status == LUA_OK ? "" : lua_tostring(L, -1);
  if (status != LUA_OK) lua_pop(L, 1);
  EXPECT_EQ(status, LUA_OK) << message;
}

std::vector<std::string> Scripts() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kScriptDir)) {
    const std::string name = entry.path().filename().string();
    // "_test.lua" has 9 characters, so a file with nothing before the suffix is left out. The stem
    // also becomes the test's name, where GoogleTest accepts only letters, digits and underscores.
    if (name.size() > 9 && name.ends_with("_test.lua")) names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Lua, RapidJsonScripts, ::testing::ValuesIn(Scripts()),
                         [](const auto& info) { return info.param; });

TEST_F(RapidJson, DecodeOfAPointerStopsAtItsLength) {
  // No terminating NUL, and bytes past the length that would change the result.
  const std::vector<char> buffer{'[', '1', ',', '2', ']', ']', '"'};

  lua_pushlightuserdata(L, const_cast<char*>(buffer.data()));
  // Five of the seven bytes form [1,2]; the bracket and quote after them would be an error if they
  // were read.
  lua_pushinteger(L, 5);
  ASSERT_EQ(Call("decode", 2, 1), LUA_OK);
  ASSERT_TRUE(lua_istable(L, -1));
  EXPECT_EQ(lua_rawlen(L, -1), 2u);
  lua_pop(L, 1);

  const std::vector<char> open{'"', 'a', 'b', 'c', '"'};
  lua_pushlightuserdata(L, const_cast<char*>(open.data()));
  // The closing quote at offset 4 is just outside the given length, so the string is unterminated
  // and the error carries that offset.
  lua_pushinteger(L, 4);
  ASSERT_EQ(Call("decode", 2, 2), LUA_OK);
  EXPECT_TRUE(lua_isnil(L, -2));
  EXPECT_STREQ(lua_tostring(L, -1), "Missing a closing quotation mark in string. (4)");
  lua_pop(L, 2);
}

TEST_F(RapidJson, EncodeRejectsLightUserdataOtherThanNull) {
  int anything = 0;
  lua_pushlightuserdata(L, &anything);
  ASSERT_NE(Call("encode", 1, 1), LUA_OK);
  EXPECT_STREQ(lua_tostring(L, -1), "unsupported value type : userdata");
  lua_pop(L, 1);
}

TEST_F(RapidJson, AllocationFailuresLeaveTheModuleWorking) {
  ASSERT_EQ(Run(R"(
    local json = rapidjson
    local parts = {}
    for i = 1, 300 do
      parts[#parts + 1] = string.format('{"id":%d,"name":"item %d","tags":["a","b"],"x":%d.5}', i, i, i)
    end
    text = "[" .. table.concat(parts, ",") .. "]"
    value = json.decode(text)
    expected = json.encode(value, { sort_keys = true })
    collectgarbage()
  )"),
            "");
  // Measured after the collection, so the limit starts at what the kept globals and the module
  // really need.
  const size_t base = budget.used;
  int failures = 0;
  // Each round allows 4096 bytes more than the last, which moves the point of failure through
  // decoding and encoding. The first round allows no growth beyond the base at all.
  for (size_t extra = 0; extra < 400000; extra += 4096) {
    budget.limit = base + extra;
    const std::string error = Run(R"(
      local ok1 = pcall(rapidjson.decode, text)
      local ok2 = pcall(rapidjson.encode, value, { sort_keys = true })
      local ok3 = pcall(rapidjson.decode, '[' .. string.rep('"long string key number one two three four",', 50) .. '1]')
      if not (ok1 and ok2 and ok3) then error("ran out") end
    )");
    // The limit is lifted before the check, which needs memory itself and must show that the same
    // state still works after the failure.
    budget.limit = 0;
    if (!error.empty()) ++failures;
    ASSERT_EQ(Run(R"(
      collectgarbage()
      local again = rapidjson.encode(rapidjson.decode(text), { sort_keys = true })
      assert(again == expected, "decode/encode differ after an allocation failure")
    )"),
              "");
  }
  EXPECT_GT(failures, 0) << "the budget never ran out; the test exercised nothing";
  Run("text, value, expected = nil");
}

}  // namespace
