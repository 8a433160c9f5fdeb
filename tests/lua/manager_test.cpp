// The environment's life on the manager host: start-up and its failures, safe execution and its log
// entry, the per-frame calls and their errors, the login hand-over, and the manager-host wiring.
#include <stdexcept>

#include "engine/Scene.h"
#include "lua/LuaManagerInternal.h"
#include "lua_fixture.h"
#include "shell/GameManager.h"

namespace velora {
namespace {

using test::LuaHostTest;

// Starts the Lua environment on a manager object and checks what scripts, host and log see of each
// other. A test writes its scripts first, because starting the environment runs the base script
// and looks up its frame functions; it then steps the engine with Frame and reads Lua globals back
// through Eval. Failures are judged by the entries that the fixture's log subscription collects in
// errors, so tests clear that list before the step they measure. Lines splits such an entry at its
// line breaks, so that message and traceback can be compared separately.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto nl = s.find('\n', start);
        // On the last line nl is npos, and npos - start still exceeds what is left, so substr
        // stops at the end of the text. "a\n" gives "a" and an empty string, and an empty text
        // gives one empty line.
        out.push_back(s.substr(start, nl - start));
        if (nl == std::string::npos) return out;
        start = nl + 1;
    }
}

class ManagerTest : public LuaHostTest {
protected:
    // A base script with the three frame functions, recording what they were given.
    void WriteFrameScripts() {
        WriteScript("FrameWork/Base/BaseRequire.lua", R"(
            frames, lates, fixeds = {}, 0, {}
            failUpdate, failLate, failFixed = false, false, false
            function Update(dt, unscaledDt)
                frames[#frames + 1] = {dt, unscaledDt}
                if failUpdate then error("update broke") end
            end
            function LateUpdate()
                lates = lates + 1
                if failLate then error("late broke") end
            end
            function FixedUpdate(dt)
                fixeds[#fixeds + 1] = dt
                if failFixed then error({}) end
            end
        )");
    }
};

TEST_F(ManagerTest, SafeDoStringReturnsValuesOrLogsOneThreeLineEntry) {
    EXPECT_EQ(manager->SafeDoString("return 1"), std::nullopt);  // no environment yet
    EXPECT_TRUE(errors.empty());
    WriteScript("FrameWork/Base/BaseRequire.lua", "function Boom() error('deep') end");
    Init();
    auto values = manager->SafeDoString("return 1, 'two'");
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[1].AsString(), "two");

    // The position in the message belongs to the code that raised the error: Boom is called from
    // the chunk but fails in the base script, so that file is named. The third script fails while
    // it is compiled and must give the same kind of entry as the runtime errors.
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"error('boom')", " [string \"chunk\"]:1: boom"},
        {"Boom()", " FrameWork/Base/BaseRequire.lua:1: deep"},
        {"local x = = 1", " [string \"chunk\"]:1: unexpected symbol near '='"},
        {"return nil .. 'x'", " [string \"chunk\"]:1: attempt to concatenate a nil value"},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(manager->SafeDoString(c.script), std::nullopt) << c.script;
        ASSERT_EQ(errors.size(), 1u) << c.script;
        const auto lines = Lines(errors[0]);
        ASSERT_GE(lines.size(), 3u) << errors[0];
        EXPECT_EQ(lines[0], std::string("Lua script exception : ") + c.script);
        EXPECT_EQ(lines[1].substr(0, std::string(c.message).size()), c.message) << errors[0];
        // A space and "stack traceback:" make 17 characters. The frames that follow are left
        // unchecked.
        EXPECT_EQ(lines[2].substr(0, 17), " stack traceback:") << errors[0];
    }
}

TEST_F(ManagerTest, FrameFunctionsGetTheTimeStepsAndTheirErrorsNeverStopTheLoop) {
    WriteFrameScripts();
    Init();
    Frame();  // the component starts; fixed steps come from the next frame on
    // At half speed a frame of 0.1 s is 0.05 s of scaled time, the first argument of Update, while
    // the second stays 0.1. Two fixed steps of 0.02 fit into 0.05, which is why at least two are
    // expected below.
    engine->MutableTime().timeScale = 0.5;
    Frame(0.1);
    EXPECT_EQ(Eval("#frames").AsInt(), 2);
    EXPECT_DOUBLE_EQ(Eval("frames[2][1]").AsDouble(), 0.05);
    EXPECT_DOUBLE_EQ(Eval("frames[2][2]").AsDouble(), 0.1);
    EXPECT_EQ(Eval("lates").AsInt(), 2);
    EXPECT_GE(Eval("#fixeds").AsInt(), 2);
    EXPECT_DOUBLE_EQ(Eval("fixeds[1]").AsDouble(), 0.02);

    manager->SafeDoString("failUpdate, failLate, failFixed = true, true, true");
    errors.clear();
    // Three frames of 1/30 s at half speed add up to 0.05 s of scaled time. Update and LateUpdate
    // therefore fail exactly three times, while for the fixed steps only a lower bound of one is
    // checked.
    for (int i = 0; i < 3; ++i) Frame(1.0 / 30);
    EXPECT_EQ(Eval("#frames").AsInt(), 5);  // called again every frame
    EXPECT_EQ(Eval("lates").AsInt(), 5);
    EXPECT_EQ(CountLogged("luaUpdate err : "), 3);
    EXPECT_EQ(CountLogged("luaLateUpdate err : "), 3);
    EXPECT_GE(CountLogged("luaFixedUpdate err : "), 1);
    // Entries of the three functions are mixed in the list, so the first one from Update has to be
    // searched for.
    const auto first = std::find_if(errors.begin(), errors.end(),
                                    [](const std::string& e) { return e.starts_with("luaUpdate err : "); });
    ASSERT_NE(first, errors.end());
    const auto lines = Lines(*first);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "luaUpdate err : FrameWork/Base/BaseRequire.lua:6: update broke");
    EXPECT_EQ(lines[1], "stack traceback:");
    // error({}) raises a table without a string form, so the entry names the type of the error
    // object instead of a message.
    EXPECT_TRUE(Logged("luaFixedUpdate err : (error object is a table value)"));
    EXPECT_EQ(Time::FrameCount(), 5);
}

TEST_F(ManagerTest, FrameFunctionsAreFetchedOnceAtStartUp) {
    WriteScript("FrameWork/Base/BaseRequire.lua", "count = 0 function Update() count = count + 1 end");
    Init();
    // Both globals are replaced after start-up. The new Update would raise count by 100 a frame,
    // so a count of 2 after two frames shows that the first function is still the one called. The
    // new LateUpdate would log an error if it were ever fetched.
    manager->SafeDoString("function Update() count = count + 100 end function LateUpdate() error('x') end");
    Frame();
    Frame();
    EXPECT_EQ(Eval("count").AsInt(), 2);
    EXPECT_FALSE(manager->luaLateUpdate);
    EXPECT_TRUE(errors.empty());
}

TEST_F(ManagerTest, ABrokenBaseScriptIsLoggedAndStartUpGoesOn) {
    // The assignments come before the error, so both globals exist although the script fails.
    // Start-up still looks at them: the number is reported and leaves luaUpdate empty, while the
    // function is taken into luaLateUpdate.
    WriteScript("FrameWork/Base/BaseRequire.lua", "Update = 5 LateUpdate = function() end error('half way')");
    Init();
    EXPECT_TRUE(Logged("Lua script exception : require('FrameWork/Base/BaseRequire')"));
    EXPECT_TRUE(Logged("half way"));
    EXPECT_TRUE(Logged("global Update is not a function"));
    EXPECT_FALSE(manager->luaUpdate);
    EXPECT_TRUE(manager->luaLateUpdate);
    Frame();
}

TEST_F(ManagerTest, InitLuaEnvFailureIsLoggedAndLeavesNoEnvironment) {
    SetLuaEnvFactoryForTests([] { return std::unique_ptr<LuaEnv>(); });
    manager->InitLuaEnv();
    // The factory is not part of the fixture's reset, so it is put back here; otherwise the next
    // environment would be made by the null factory too.
    SetLuaEnvFactoryForTests({});
    EXPECT_EQ(errors, (std::vector<std::string>{"InitLuaEnv failed!"}));
    EXPECT_EQ(manager->GetLuaEnv(), nullptr);
    EXPECT_EQ(manager->LoadScript("anything"), std::nullopt);
    // A frame without an environment must pass silently: the error count stays at the one entry
    // from InitLuaEnv.
    Frame();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(ManagerTest, RegistrationsRunInOrderBeforeTheBaseScriptAndAFailingOneIsContained) {
    std::vector<std::string> order;
    LuaManager::AddBindings([&](lua_State* L) {
        order.push_back("first");
        RegisterFunction(L, "Twice", [](int x) { return 2 * x; });
    });
    LuaManager::AddBindings([&](lua_State*) {
        order.push_back("broken");
        throw std::runtime_error("class path taken");
    });
    LuaManager::AddBindings([&](lua_State* L) {
        order.push_back("third");
        RegisterValue(L, "Third", 3);
    });
    // The script needs the first and the third registration: Twice(Third) is 2 * 3 = 6 only if
    // both ran before it and the exception between them did not end the sequence.
    WriteScript("FrameWork/Base/BaseRequire.lua", "seen = Twice(Third)");
    Init();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "broken", "third"}));
    EXPECT_EQ(Eval("seen").AsInt(), 6);
    EXPECT_EQ(errors, (std::vector<std::string>{"Lua binding registration failed: class path taken"}));
}

TEST_F(ManagerTest, LoginHandOverRunsTheCallbackOnce) {
    WriteScript("LuaMain.lua", R"(
        function LuaMain()
            LuaManager.Instance:OnLoginOk()
            LuaManager.Instance:OnLoginOk()
        end
    )");
    Init();
    errors.clear();  // no base script here
    int calls = 0;
    infos.clear();
    // The callback has already run when StartLogin returns. LuaMain reports the login twice: each
    // report writes the log line, hence two entries, but the first one uses up the stored
    // callback, hence one call.
    manager->StartLogin([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(manager->onLoginOk);
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "LuaManager.OnLoginOk: running the login-complete callback"), 2);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // A Lua callback handed over by the scripts, reported twice.
    manager->SafeDoString("logins = 0 LuaManager.Instance:StartLogin(function() logins = logins + 1 end)");
    EXPECT_EQ(Eval("logins").AsInt(), 1);
}

TEST_F(ManagerTest, ScriptNamesStayOneStringLiteral) {
    Init();
    errors.clear();
    // An unescaped quote in the name would close the literal in require('...') and let the rest
    // run as code. The logged chunk shows it as \', so the whole text remains the name of a module
    // that cannot be loaded.
    EXPECT_FALSE(manager->LoadScript("x') Injected = true --"));
    EXPECT_TRUE(Eval("Injected").IsNil());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(Lines(errors[0])[0], "Lua script exception : require('x\\') Injected = true --')");
}

TEST_F(ManagerTest, LoadOutsideFileRunsTextFilesAndLogsUnreadableOnes) {
    Init();
    const std::string file = (root / "outside.lua").string();
    // The file starts with a UTF-8 byte order mark, which is no Lua code; getting 'outside' back
    // shows that it does not reach the parser.
    WriteFile(file, "\xef\xbb\xbfreturn 'outside', ...");
    auto values = manager->LoadOutsideFile(file);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at(0).AsString(), "outside");
    errors.clear();
    EXPECT_EQ(manager->LoadOutsideFile((root / "absent.lua").string()), std::nullopt);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "LoadOutsideFile: cannot read " + (root / "absent.lua").string() + ": No such file or directory");
}

TEST_F(ManagerTest, ASecondStartFromInsideTheScriptsLeavesTheRunningOneAlive) {
    WriteScript("FrameWork/Base/BaseRequire.lua", "generation = (generation or 0) + 1 function Update() end");
    Init();
    lua_State* first = State();
    // The call returns into the first environment after the second one has started.
    auto values = manager->SafeDoString("LuaManager.Instance:InitLuaEnv() return generation");
    ASSERT_TRUE(values);
    // This value was read in the first environment, where the base script ran once. A 2 would mean
    // that it had run again in the same state.
    EXPECT_EQ(values->at(0).AsInt(), 1);
    EXPECT_NE(State(), first);
    EXPECT_EQ(Eval("generation").AsInt(), 1);  // a fresh environment ran the base script again
    EXPECT_TRUE(manager->luaUpdate);
    // The baseline taken by Init belongs to the first environment; the leak check in teardown will
    // look at the second one, so it needs a new count.
    baseRefs = manager->GetLuaEnv()->LiveRefs();
    Frame();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(ManagerTest, DisableRunsTheDisposeScriptAndDestroyRunsTheHook) {
    WriteScript("FrameWork/Base/LuaDispose.lua", "disposed = (disposed or 0) + 1");
    Init();
    int destroyed = 0;
    LuaManager::SetOnDestroy([&] { ++destroyed; });
    manager->SetEnabled(false);
    EXPECT_EQ(Eval("disposed").AsInt(), 1);
    EXPECT_EQ(destroyed, 0);
    manager->SetEnabled(true);
    // DestroyImmediate leaves the fixture's pointer dangling, and TearDown reads through it. The
    // check is switched off before that, and the pointer is set to null at the end.
    checkRefs = false;
    Object::DestroyImmediate(manager);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(LuaManager::Instance(), nullptr);
    manager = nullptr;
}

TEST_F(ManagerTest, TheManagerHostAttachesAndStartsIt) {
    GameManager::ResetForTests();
    GameManager::ClearRegistrations();
    RegisterLuaHost();
    WriteScript("FrameWork/Base/BaseRequire.lua", "started = true");
    GameManager& gm = GameManager::Instance();
    ASSERT_EQ(gm.gameManager(), host);  // the fixture's object named "GameManager"
    gm.Init();                          // it already carries a LuaManager: nothing attached...
    EXPECT_EQ(gm.luaMar().Get(), manager);  // ...and the field still names it
    EXPECT_EQ(host->GetComponents<LuaManager>().size(), 1u);
    gm.StartGame();
    ASSERT_NE(manager->GetLuaEnv(), nullptr);
    EXPECT_EQ(Eval("started").AsBool(), true);
    // StartGame started this environment, not the fixture's Init, so baseRefs is still 0 and
    // teardown would report the start-up references as leaks.
    baseRefs = manager->GetLuaEnv()->LiveRefs();
    GameManager::ResetForTests();
    GameManager::ClearRegistrations();
}

}  // namespace
}  // namespace velora
