// The Lua host driven from a script, as content scripts drive it.
#include "lua_fixture.h"

namespace velora {
namespace {

// Lets a Lua script exercise the loader and the manager from inside, with bundles and loose files
// prepared here. The framework bundle is added before Init because the base script comes from it;
// the script learns the folders through two globals and answers "ok".
class HostScript : public test::LuaHostTest {};

TEST_F(HostScript, ContentScriptsDriveTheLoaderAndTheManager) {
    AppConfig::LuaBundleMode = true;
    WriteBundle("framework.bundle", {{"BaseRequire.lua", "function Update(dt, unscaledDt) end"}});
    WriteBundle("package_lobby.bundle",
                {{"mconfig.json", R"({"init":"LobbyInit"})"}, {"LobbyInit.lua", "return {name = 'lobby'}"}});
    WriteBundle("package_game.bundle", {{"GameMain.lua", "return 7"}});
    // WriteZip stores the data as given, unlike WriteBundle, which scrambles each entry.
    test::WriteZip(ModuleDir() + "proto.bundle", {{"login.pb", "\x0a\x05login"}});
    WriteFile((root / "loose" / "tool.lua").string(), "return 'tool'");
    LuaFileManager::Instance().AddBundle("framework.bundle");
    LuaFileManager::Instance().AddBundle("proto.bundle");
    Init();
    ASSERT_TRUE(errors.empty()) << errors.front();
    SetGlobal(State(), "ModuleDir", ModuleDir());
    SetGlobal(State(), "LooseDir", (root / "loose").string());

    auto result = manager->LoadOutsideFile(VELORA_SOURCE_DIR "/tests/lua/scripts/host_test.lua");
    ASSERT_TRUE(result) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(result->at(0).AsString(), "ok");
    // An exact count, so an additional error logged by the script fails the test.
    ASSERT_EQ(errors.size(), 2u);  // the two errors the script asks for
    EXPECT_NE(errors[0].find("expected by the test"), std::string::npos);
    EXPECT_NE(errors[1].find("module 'package_lobby/Missing' not found"), std::string::npos);
}

}  // namespace
}  // namespace velora
