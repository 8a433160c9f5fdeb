// Runs every pb test script inside a lua_State of our own with the static library registered the
// way the host registers it, so sanitizers (LeakSanitizer above all) see the module's memory.
#include <gtest/gtest.h>
#include <lua5.4/lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lua/modules/pb/pb.h"

namespace velora {
namespace {

const std::string kScriptDir = VELORA_SOURCE_DIR "/tests/lua/modules/pb";

std::vector<std::string> ScriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(kScriptDir))
    if (entry.path().extension() == ".lua") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}

class PbScript : public ::testing::TestWithParam<std::string> {};

TEST_P(PbScript, PassesInEmbeddedHost) {
  setenv("PB_TEST_PROTO_DIR", VELORA_BINARY_DIR "/tests/lua/modules/pb/proto", 1);
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  luaL_openlibs(L);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_pushcfunction(L, luaopen_pb);
  lua_setfield(L, -2, "pb");
  lua_pop(L, 1);
  lua_getglobal(L, "package");
  lua_pushstring(L, (kScriptDir + "/lib/?.lua").c_str());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);

  std::string path = kScriptDir + "/" + GetParam() + ".lua";
  int rc = luaL_dofile(L, path.c_str());
  std::string error = rc == LUA_OK ? "" : lua_tostring(L, -1);
  lua_settop(L, 0);
  lua_close(L);
  EXPECT_EQ(rc, LUA_OK) << error;
}

INSTANTIATE_TEST_SUITE_P(PbLua, PbScript, ::testing::ValuesIn(ScriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace velora
