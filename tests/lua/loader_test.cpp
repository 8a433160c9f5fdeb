// How a script name becomes bytes: the bundle-entry name rules, the unscrambling, the loader in both
// modes, folder search patterns and the bundle registry of LuaFileManager, on real files and zips.
#include <stdexcept>

#include "lua_fixture.h"

namespace velora {
namespace {

using test::LuaHostTest;
using test::Text;
using test::ZipEntry;

Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(ZipNames, ExtensionFolderAndKeyRules) {
    struct Case {
        const char* name;
        const char* key;
        const char* entry;
    } cases[] = {
        {"FrameWork.Base.BaseRequire", "framework", "BaseRequire.lua"},
        {"FrameWork/Base/BaseRequire", "framework", "BaseRequire.lua"},
        {"FrameWork/Base/BaseRequire.lua", "framework", "BaseRequire.lua"},
        {"package_lobby/mconfig.json", "package_lobby", "mconfig.json"},
        {"proto/login.pb", "proto", "login.pb"},
        {"proto.login.pb", "proto", "login.pb"},
        {"LuaMain.lua", "luamain", "LuaMain.lua"},
        {"LuaMain", "luamain", "LuaMain.lua"},  // the main script: a bundle of its own
        {"/LuaMain.lua", "_luamain", "/LuaMain.lua"},  // a "/" only at position 0 joins the key
        {"ui/Panel", "ui", "Panel.lua"},
        {"UI.Login.LUA", "ui", "LUA.lua"},  // extensions are matched with their case
    };
    for (const Case& c : cases) {
        const auto n = LuaFileManager::ResolveZipName(c.name);
        EXPECT_EQ(n.key, c.key) << c.name;
        EXPECT_EQ(n.entry, c.entry) << c.name;
    }
    for (const char* bare : {"", ".lua"}) EXPECT_THROW(LuaFileManager::ResolveZipName(bare), std::invalid_argument);
}

TEST(Unscramble, MarkerCasesAndExactRoundTripForAnyKey) {
    const std::u16string tail = u"cdefghijklmnop";
    const std::u16string keys[] = {
        u"abcdefghijklmnop",                                     // ASCII: lengths never change
        std::u16string(test::kTestKey.begin(), test::kTestKey.end()),  // ASCII becomes lone surrogates
        std::u16string{0x0400, u'b', 0x0001} + tail,             // high and low surrogates swap
        std::u16string{0xffff, u'x', 0x0002} + tail,             // everything lands near U+FFFF
    };
    const std::string texts[] = {"", "a", "ab", "print('hi')", "local s = '\xe4\xb8\xad\xe6\x96\x87' -- \xf0\x9f\x98\x80\n",
                                 std::string("nul\0inside", 10), std::string(1000, 'x') + "\xc3\xa9"};
    for (const std::u16string& key : keys) {
        for (const std::string& text : texts) {
            const std::string scrambled = Scrambler::Scramble(text, key);
            EXPECT_EQ(scrambled.substr(0, 3), "AKL");
            if (text.size() > 2) {
                EXPECT_NE(scrambled.substr(3), text);
            }
            EXPECT_EQ(S(LuaFileManager::Unscramble(B(scrambled), key)), text);
        }
    }
    EXPECT_THROW(Scrambler::Scramble("\xff", keys[0]), std::invalid_argument);

    // Without the marker the bytes come back as they are, invalid UTF-8 included.
    for (std::string plain : {"", "A", "AK", "AKx", "akl", "AK\xff\xfe", "\xef\xbb\xbf" "AKL"})
        EXPECT_EQ(S(LuaFileManager::Unscramble(B(plain), keys[0])), plain) << plain;
    EXPECT_EQ(S(LuaFileManager::Unscramble(B("AKL"), keys[0])), "");
}

TEST(Unscramble, InvalidUtf8AfterTheMarkerDecodesToReplacementCharacters) {
    // Payload units at positions 1, 4, 7... are combined with K[1] twice, which cancels: a U+FFFD
    // there comes out as itself. "x\xffy" puts the bad byte at position 1.
    const std::u16string key = u"abcdefghijklmnop";
    const std::string clean = Scrambler::Scramble("x?y", key);
    std::string bad = clean;
    bad[4] = '\xff';
    EXPECT_EQ(S(LuaFileManager::Unscramble(B(bad), key)), "x\xef\xbf\xbdy");
    // Truncated and overlong sequences, lone continuation bytes: never a failure, never a crash.
    for (std::string tail : {"\xe4\xb8", "\xc0\xaf", "\x80\x80\x80", "\xf4\x90\x80\x80", "\xed\xa0"}) {
        const Bytes out = LuaFileManager::Unscramble(B("AKL" + tail), key);
        EXPECT_FALSE(out.empty()) << tail.size();
    }
}

class LoaderTest : public LuaHostTest {};

TEST_F(LoaderTest, DevelopmentModeReadsDottedNamesUnderTheLuaFolder) {
    WriteScript("ui/login.lua", "return 'login screen'");
    std::string name = "ui.login";
    EXPECT_EQ(Text(LuaManager::CustomLoader(name)), "return 'login screen'");
    EXPECT_EQ(name, "ui/login.lua");
    name = "ui/login.lua";  // becomes ui/login/lua.lua
    EXPECT_FALSE(LuaManager::CustomLoader(name));
    EXPECT_EQ(name, "ui/login/lua.lua");

    Init();
    EXPECT_EQ(Eval("require('ui.login')").AsString(), "login screen");
    EXPECT_FALSE(manager->LoadScript("ui.login.lua"));
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("module 'ui.login.lua' not found"), std::string::npos) << errors.back();
    EXPECT_NE(errors.back().find("no file 'ui/login/lua.lua'"), std::string::npos) << errors.back();
}

TEST_F(LoaderTest, BundleModeReadsOneEntryUnderEveryNameForm) {
    AppConfig::LuaBundleMode = true;
    // Entry names are matched without regard to case.
    WriteBundle("framework.bundle", {{"baserequire.lua", "Base = (Base or 0) + 1"}});
    LuaFileManager::Instance().AddBundle("FrameWork.bundle");
    for (std::string name : {"FrameWork.Base.BaseRequire", "FrameWork/Base/BaseRequire", "FrameWork/Base/BaseRequire.lua"}) {
        const std::string asked = name;
        EXPECT_EQ(Text(LuaManager::CustomLoader(name)), "Base = (Base or 0) + 1") << asked;
        EXPECT_EQ(name, asked);  // the name stays as it was given
    }
    Init();  // runs FrameWork/Base/BaseRequire from the bundle
    EXPECT_EQ(Eval("Base").AsInt(), 1);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(LoaderTest, BundleModeReadsAModuleFolderPathAsALooseUnscrambledFile) {
    AppConfig::LuaBundleMode = true;
    const std::string file = ModuleDir() + "package_game/Hot";
    WriteFile(file + ".lua", "return 'loose'");
    std::string name = file;
    EXPECT_EQ(Text(LuaManager::CustomLoader(name)), "return 'loose'");
    EXPECT_EQ(name, file + ".lua");
    WriteFile(file + ".lua", Scrambled("return 'loose'"));  // read as it is
    name = file;
    EXPECT_EQ(Text(LuaManager::CustomLoader(name)).substr(0, 3), "AKL");
}

TEST_F(LoaderTest, ReadZipFileFindsJsonAndPbEntriesInTheirBundles) {
    LuaFileManager& files = LuaFileManager::Instance();
    files.AddBundle("package_lobby", LoadBundle("package_lobby.bundle", {{"mconfig.json", R"({"init":"Init"})"}}));
    // .pb entries are binary: the content build leaves them unscrambled.
    test::WriteZip(ModuleDir() + "proto.bundle", {{"login.pb", std::string("\x0a\x05login\xff", 8)}});
    files.AddBundle("proto.bundle");
    EXPECT_EQ(Text(files.ReadZipFile("package_lobby/mconfig.json")), R"({"init":"Init"})");
    EXPECT_EQ(Text(files.ReadZipFile("proto/login.pb")), std::string("\x0a\x05login\xff", 8));
    EXPECT_EQ(Text(files.ReadZipFile("proto/other.pb")), "<nothing>");
    EXPECT_EQ(Text(files.ReadZipFile("nokey/mconfig.json")), "<nothing>");
    EXPECT_EQ(Text(files.ReadZipFile("LuaMain")), "<nothing>");  // no bundle "luamain" registered
}

TEST_F(LoaderTest, EntriesThatAreNotValidUtf8LoadSafely) {
    AppConfig::LuaBundleMode = true;
    // Plain entries are returned byte for byte; a scrambled one decodes with U+FFFD. Position 10 of the
    // payload is one whose two key units cancel: a U+FFFD there stays U+FFFD.
    std::string scrambled = Scrambled("return 'xy?'");
    scrambled[scrambled.find('?')] = '\xff';
    test::WriteZip(ModuleDir() + "bad.bundle", {{"Raw.lua", "return '\xff\xfe'"}, {"Mixed.lua", scrambled},
                                                  {"Broken.lua", "AKL\xff\xfe\xc0"}});
    LuaFileManager::Instance().AddBundle("bad.bundle");
    Init();
    errors.clear();
    EXPECT_EQ(Eval("require('bad/Raw')").AsString(), "\xff\xfe");
    EXPECT_EQ(Eval("require('bad/Mixed')").AsString(), "xy\xef\xbf\xbd");
    EXPECT_FALSE(manager->LoadScript("bad/Broken"));  // garbage that is not Lua: a syntax error, logged
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("error loading module 'bad/Broken'"), std::string::npos) << errors[0];
}

TEST_F(LoaderTest, MissingModulesAndBareNamesAreFailedRequiresNotCrashes) {
    AppConfig::LuaBundleMode = true;
    WriteBundle("framework.bundle", {{"BaseRequire.lua", "Loaded = true"}});
    LuaFileManager::Instance().AddBundle("framework.bundle");
    Init();
    errors.clear();
    EXPECT_FALSE(manager->LoadScript("FrameWork/Base/Absent"));
    EXPECT_FALSE(manager->LoadScript("LuaMain"));  // its bundle is not registered yet
    EXPECT_FALSE(manager->LoadScript(".lua"));
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("module 'FrameWork/Base/Absent' not found"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("module 'LuaMain' not found"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("cannot find a Lua bundle for '.lua'"), std::string::npos) << errors[2];
    EXPECT_EQ(Eval("Loaded").AsBool(), true);
    // pcall(require) sees the same errors as ordinary Lua errors.
    EXPECT_EQ(Eval("(select(2, pcall(require, '.lua')):match('cannot find a Lua bundle') ~= nil)").AsBool(), true);

    // Once the main script's own bundle is registered, the bare name finds it.
    WriteBundle("luamain.bundle", {{"LuaMain.lua", "function LuaMain() Started = true end"}});
    LuaFileManager::Instance().AddBundle("luamain.bundle");
    manager->StartLogin([] {});
    EXPECT_EQ(Eval("Started").AsBool(), true);
}

TEST_F(LoaderTest, AddBundleFromTheModuleFolder) {
    LuaFileManager& files = LuaFileManager::Instance();
    WriteBundle("package_lobby.bundle", {{"Init.lua", "return 1"}});
    files.AddBundle("Package_Lobby.bundle");  // the file name is lower-cased
    ASSERT_EQ(files.zipMap.count("package_lobby"), 1u);
    EXPECT_EQ(files.zipMap["package_lobby"]->Name(), "package_lobby.bundle");

    files.AddBundle("missing.bundle");
    test::LuaHostTest::WriteFile(ModuleDir() + "notzip.bundle", "plain text");
    files.AddBundle("notzip.bundle");
    EXPECT_EQ(files.zipMap.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);  // only the file that is there but not a bundle
    EXPECT_EQ(errors[0], "cannot load bundle " + ModuleDir() + "notzip.bundle: not a zip archive");

    files.AddBundle("Other", nullptr);  // an empty bundle is ignored
    EXPECT_EQ(files.zipMap.count("other"), 0u);
    auto replacement = LoadBundle("x.bundle", {{"Init.lua", "return 2"}});
    files.AddSearchBundle("Package_Lobby", replacement);  // the name as given
    files.AddBundle("PACKAGE_LOBBY", replacement);        // replaces the entry of that key
    EXPECT_EQ(files.zipMap.size(), 2u);
    EXPECT_EQ(Text(files.ReadZipFile("package_lobby/Init")), "return 2");
}

TEST_F(LoaderTest, DisposeBySubstringUnloadsAndTheFullDisposeRetiresTheInstance) {
    LuaFileManager& files = LuaFileManager::Instance();
    for (const char* key : {"package_game3", "package_game", "package_lobby"})
        files.AddBundle(key, LoadBundle(std::string(key) + ".bundle", {{"Main.lua", std::string("return '") + key + "'"}}));
    auto game = files.zipMap["package_game"];
    Handle<TextAsset> asset(game->LoadAsset<TextAsset>("Main.lua"));
    ASSERT_TRUE(asset);

    files.Dispose("package_game3.bundle");
    EXPECT_FALSE(game->IsLoaded());
    EXPECT_FALSE(asset);  // unloaded with everything loaded from it
    EXPECT_EQ(Text(files.ReadZipFile("package_game3/Main")), "<nothing>");
    EXPECT_EQ(Text(files.ReadZipFile("package_game/Main")), "<nothing>");
    EXPECT_EQ(Text(files.ReadZipFile("package_lobby/Main")), "return 'package_lobby'");
    EXPECT_EQ(files.zipMap.size(), 1u);

    auto lobby = files.zipMap["package_lobby"];
    files.AddSearchPath("/x/?.lua", false);
    files.Dispose();
    EXPECT_TRUE(files.IsDisposed());
    EXPECT_FALSE(lobby->IsLoaded());
    EXPECT_TRUE(files.zipMap.empty());
    EXPECT_TRUE(files.searchPaths.empty());
    files.Dispose();  // nothing more
    files.AddBundle("late", LoadBundle("late.bundle", {{"A.lua", "return 0"}}));
    files.Dispose("late");  // a disposed manager no longer disposes
    EXPECT_TRUE(files.zipMap.at("late")->IsLoaded());

    LuaFileManager& fresh = LuaFileManager::Instance();
    EXPECT_NE(&fresh, &files);
    EXPECT_TRUE(fresh.beZip);
    EXPECT_TRUE(fresh.zipMap.empty());
}

TEST_F(LoaderTest, SearchPatternsFindLooseFilesInOrder) {
    LuaFileManager& files = LuaFileManager::Instance();
    const std::string a = (root / "a").string() + "/?.lua";
    const std::string b = (root / "b").string() + "/?/init.lua";
    EXPECT_TRUE(files.AddSearchPath(a, false));
    EXPECT_TRUE(files.AddSearchPath(b, false));
    EXPECT_FALSE(files.AddSearchPath(a, true));  // already there: order unchanged
    EXPECT_EQ(files.searchPaths, (std::vector<std::string>{a, b}));
    EXPECT_FALSE(files.RemoveSearchPath("/nowhere/?.lua"));

    test::LuaHostTest::WriteFile((root / "b" / "ui" / "init.lua").string(), Scrambled("return 'b'"));
    EXPECT_EQ(files.FindFile(""), std::optional<std::string>(""));
    EXPECT_EQ(files.FindFile("/abs/path"), std::optional<std::string>("/abs/path.lua"));  // not checked
    EXPECT_EQ(files.FindFile("/abs/path.lua"), std::optional<std::string>("/abs/path.lua"));
    EXPECT_EQ(files.FindFile("ui.lua"), std::optional<std::string>((root / "b" / "ui" / "init.lua").string()));
    EXPECT_EQ(files.FindFile("nothing"), std::nullopt);

    test::LuaHostTest::WriteFile((root / "a" / "ui.lua").string(), "return 'a'");
    EXPECT_EQ(files.FindFile("ui"), std::optional<std::string>((root / "a" / "ui.lua").string()));
    EXPECT_TRUE(files.AddSearchPath((root / "b").string() + "/?/init.lua", true) == false);
    EXPECT_TRUE(files.RemoveSearchPath(a));
    files.beZip = false;
    EXPECT_EQ(Text(files.ReadFile("ui")).substr(0, 3), "AKL");  // loose files are never unscrambled
    EXPECT_EQ(Text(files.ReadFile("/abs/path")), "<nothing>");
}

TEST_F(LoaderTest, LoadPBFileFollowsTheBundleMode) {
    WriteScript("proto/login.pb", "loose-pb");
    LuaFileManager& files = LuaFileManager::Instance();
    EXPECT_EQ(Text(files.LoadPBFile("proto/login.pb")), "loose-pb");
    EXPECT_EQ(Text(files.LoadPBFile("proto/none.pb")), "<nothing>");
    AppConfig::LuaBundleMode = true;
    files.AddBundle("proto", LoadBundle("proto.bundle", {{"login.pb", "bundled-pb"}}));
    EXPECT_EQ(Text(files.LoadPBFile("proto/login.pb")), "bundled-pb");
    Init();
    EXPECT_EQ(Eval("GameHelpUtil.LoadPBFile('proto/login.pb')").AsString(), "bundled-pb");
}

TEST_F(LoaderTest, BuiltInModulesAnswerBeforeTheLoader) {
    // Loose files of the same names are never read.
    for (const char* name : {"lpeg", "pb", "rapidjson"}) WriteScript(std::string(name) + ".lua", "error('shadowed')");
    Init();
    EXPECT_EQ(Eval("require('lpeg').match(require('lpeg').C(require('lpeg').R('az')^1), 'velora42')").AsString(),
              "velora");
    EXPECT_EQ(Eval("require('rapidjson').decode('{\"a\":[1,2]}').a[2]").AsInt(), 2);
#ifdef VELORA_HAVE_PB
    EXPECT_EQ(Eval("type(require('pb').encode)").AsString(), "function");
#else
    EXPECT_FALSE(manager->LoadScript("pb"));
    EXPECT_TRUE(Logged("module 'pb' not found"));
#endif
    EXPECT_FALSE(Logged("shadowed"));
}

}  // namespace
}  // namespace velora
