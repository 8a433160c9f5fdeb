// `velora lua` as a process: exit codes, the script's arguments, frames while the script yields, errors
// with their traceback on stderr, the interactive prompt fed through a pipe, and stopping by signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BareApp.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace velora {
namespace {

using namespace std::chrono_literals;

struct Package {
    test::TempFolder dir{"lua-cli"};
    const fs::path root = dir.Path();

    // The bare package, and a Lua folder whose base script counts frames.
    Package() {
        test::WriteBareApp(dir);
        dir.Write("app/Lua/FrameWork/Base/BaseRequire.lua", "updates = 0\nfunction Update() updates = updates + 1 end\n");
        dir.Write("app/Lua/FrameWork/Base/LuaDispose.lua", "");
        dir.Write("app/Lua/tools/helper.lua", "return {twice = function(x) return 2 * x end}\n");
    }
    std::string Script(const std::string& name, const std::string& text) const { return dir.Write(name, text); }
    // `velora lua` with the package's folders, then the rest.
    std::vector<std::string> Lua(std::vector<std::string> rest) const {
        std::vector<std::string> args{"lua", "--app", (root / "app").string(), "--data", (root / "data").string()};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    }
};

using Result = test::Finished;

// Runs the executable to its end with `input` as the whole of its stdin.
Result Velora(const std::vector<std::string>& args, const std::string& input = "") {
    return test::RunToEnd(VELORA_EXE, args, {.input = input});
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every test needs the subcommand; without it the failures below would only say "exit 2".
bool HasLuaCommand() {
    static const bool has = Velora({"lua", "--help"}).code == 0;
    return has;
}

TEST(VeloraLua, AScriptGetsItsArgumentsAndExitsZeroWhenItReturns) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string file = p.Script("scripts/args.lua", R"(
        local helper = require("tools.helper")
        print("arg0=" .. arg[0], "n=" .. #arg, "1=" .. arg[1], "2=" .. arg[2], "3=" .. arg[3])
        print("dots=" .. select("#", ...) .. ":" .. table.concat({...}, ","))
        print("helper=" .. helper.twice(21))
        return 5)");
    // Options after FILE belong to the script.
    Result r = Velora(p.Lua({file, "one", "--frames", "two words"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "arg0=" + file + "\tn=3\t1=one\t2=--frames\t3=two words")) << r.out;
    EXPECT_TRUE(Has(r.out, "dots=3:one,--frames,two words")) << r.out;
    EXPECT_TRUE(Has(r.out, "helper=42")) << r.out;
    EXPECT_EQ(r.err, "");

    // The same chunk from stdin.
    r = Velora(p.Lua({"-", "x"}), "print('from stdin', arg[0], ...)");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "from stdin\t-\tx")) << r.out;
}

TEST(VeloraLua, AYieldLetsOneFramePass) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string file = p.Script("scripts/frames.lua", R"(
        local start, updatesBefore = Time.frameCount, updates
        coroutine.yield()
        local one = Time.frameCount
        coroutine.yield()
        print("frames", one - start, Time.frameCount - start, "updates", updates - updatesBefore)
    )");
    const Result r = Velora(p.Lua({"--frames", "50", file}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "frames\t1\t2\tupdates\t2")) << r.out;
}

TEST(VeloraLua, ErrorsExitOneWithTheMessageAndTracebackOnStderr) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    struct Case {
        std::string name;
        std::string script;  // empty: no such file
        std::vector<std::string> err;
    };
    const std::vector<Case> cases = {
        {"runtime.lua", "local function inner() error('boom') end\ninner()\n",
         {"velora lua: ", "runtime.lua:1: boom", "stack traceback:", "inner"}},
        {"after_yield.lua", "coroutine.yield()\nlocal t = nil\nprint(t.field)\n",
         {"after_yield.lua:3: attempt to index a nil value", "stack traceback:"}},
        {"host_call.lua", "SceneObject.Create('x'):SetActive('not a bool')\n",
         {"bad argument", "stack traceback:"}},
        {"object.lua", "error({code = 3})\n", {"(error object is a table value)"}},
        {"syntax.lua", "local = 1\n", {"velora lua: ", "syntax.lua:1:"}},
        {"missing.lua", "", {"velora lua: cannot open"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = c.script.empty() ? (p.root / c.name).string() : p.Script(c.name, c.script);
        const Result r = Velora(p.Lua({"--frames", "50", file}));
        EXPECT_EQ(r.code, 1) << r.err;
        for (const std::string& part : c.err) EXPECT_TRUE(Has(r.err, part)) << r.err;
    }
}

TEST(VeloraLua, ThePromptPrintsResultsAndGoesOnAfterErrors) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string input =
        "1 + 1\n"
        "x = 10\n"
        "x * 2\n"
        "error('oops')\n"
        "x = = 1\n"
        "for i = 1, 2 do\n"
        "  print('loop', i)\n"
        "end\n"
        "return 'a', nil, 'b'\n"
        "f0 = Time.frameCount; coroutine.yield(); print('passed', Time.frameCount - f0)\n"
        "print('last')\n";
    const Result r = Velora(p.Lua({}), input);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "2\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "20\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "loop\t1\nloop\t2\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "a\tnil\tb\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "passed\t1\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "last\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "> ")) << "no prompt when stdin is not a terminal";
    EXPECT_TRUE(Has(r.err, "oops")) << r.err;
    EXPECT_TRUE(Has(r.err, "stdin:1:")) << r.err;

    // An entry cut off by the end of input is reported; the session still ends with 0.
    const Result cut = Velora(p.Lua({}), "if true then\n");
    EXPECT_EQ(cut.code, 0) << cut.err;
    EXPECT_TRUE(Has(cut.err, "<eof>")) << cut.err;
}

TEST(VeloraLua, QuitLimitsAndSignalsEndTheRun) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string quit = p.Script("quit.lua", "Application.Quit()\ncoroutine.yield()\nprint('not reached')\n");
    Result r = Velora(p.Lua({quit}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Has(r.out, "not reached"));

    const std::string forever = p.Script("forever.lua", "while true do coroutine.yield() end\n");
    r = Velora(p.Lua({"--frames", "3", forever}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "--frames")) << r.err;

    // A script that never yields still stops on SIGTERM.
    const std::string spin = p.Script("spin.lua", "print('spinning')\nio.stdout:flush()\nwhile true do end\n");
    test::ChildProcess spinning(VELORA_EXE, p.Lua({spin}));
    EXPECT_TRUE(spinning.WaitForText("spinning", 60s)) << spinning.Stderr();
    spinning.Signal(SIGTERM);
    EXPECT_EQ(spinning.Finish(60s), 130) << spinning.Stderr();
    EXPECT_TRUE(Has(spinning.Stderr(), "interrupted")) << spinning.Stderr();
}

TEST(VeloraLua, BadOptionsGiveOneLineAndExitTwo) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string file = p.Script("ok.lua", "return\n");
    for (const std::vector<std::string>& args :
         {p.Lua({"--bogus", file}), p.Lua({"--screen", "big", file}), p.Lua({"--frames", "many", file})}) {
        const Result r = Velora(args);
        EXPECT_EQ(r.code, 2) << args[5];
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Each --set takes one value, so the script's name after it stays the script's.
TEST(VeloraLua, SetOptionsBeforeTheFileTakeOneValueEach) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string file = p.Script("cdn.lua", "print(GameConfig.GetWebAddress, ...)\n");
    const Result r = Velora(p.Lua({"--set", "hotfixCdn=http://127.0.0.1:9", "--set", "k=v", file, "x"}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "http://127.0.0.1:9/Hotfix/")) << r.out;
    EXPECT_TRUE(Has(r.out, "\tx")) << r.out;
}

// The shipped application package (no --app): a hostile catalogue record planted in the settings
// store is a clear error when it is read, and never a crash of a later start: the start-up replaces
// the record with the packaged copy before the scripts read it.
TEST(VeloraLua, AHostileStoredCatalogueIsAnErrorAtEveryStart) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string data = (p.root / "data").string();
    const std::string plant = p.Script("plant.lua", R"(
        Settings.SetString("gamelist.json", string.rep("[", 200000))
        Settings.Save()
        print(pcall(LoadConfigFiles.Init)))");
    const std::string read = p.Script("read.lua", R"(
        LoadConfigFiles.Init()
        print("stored", #Settings.GetString("gamelist.json")))");
    const std::string message = "gamelist.json: not valid JSON at offset 512: nested deeper than 512 levels";
    Result r = Velora({"lua", "--data", data, "--quiet", plant});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "false\tLoadConfigFiles.Init: " + message)) << r.out;
    for (int start = 0; start < 2; ++start) {
        r = Velora({"lua", "--data", data, "--quiet", read});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(Has(r.out, "stored\t200000")) << r.out;
    }
}

}  // namespace
}  // namespace velora

namespace velora {
namespace {

// The shipped package's host: the downloader's live notice queue, the receive ring and the locked
// queue, the environment, and the helpers that take a missing text.
TEST(VeloraLua, TheShippedHostExposesQueuesRingsAndTheEnvironment) {
    ASSERT_TRUE(HasLuaCommand()) << VELORA_EXE " has no 'lua' subcommand";
    Package p;
    const std::string file = p.Script("scripts/expose.lua", R"(
        local q = ResDownLoadManager.Instance.NotifyQueue
        q:Add("probe")
        print("notify", ResDownLoadManager.Instance.NotifyQueue.Count, q:Get())
        local cb = CycleBuf(4)
        print("ring", cb:addBuf("abc"), cb:addBuf("de"), cb.len, cb.buflen, cb:getBuf(2))
        print("ring2", cb:addBuf("xyz", 1, 2), cb:getLength(), cb.l, cb.r, select(2, cb:getBuf(8)))
        local tq = ThreadSafeQueue.InitFromArray({1, "two"})
        tq:Enqueue(true)
        print("queue", tq.Count, tq:Peek(), tq:Dequeue(), #tq:CopyToArray(), ThreadSafeQueue():Dequeue())
        print("env", LuaManager.Instance:GetLuaEnv().Global == _G)
        print("nil", GameHelpUtil.Path2BundleName(nil), GameHelpUtil.RemoveCloneStr(nil))
    )");
    std::vector<std::string> args{"lua", "--app", std::string(VELORA_BINARY_DIR) + "/app/app-package", "--data",
                                  (p.root / "data").string(), file};
    const Result r = Velora(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "notify\t1\tprobe\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "ring\ttrue\tfalse\t3\t4\t2\tab\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "ring2\ttrue\t3\t2\t1\tcyz\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "queue\t3\t1\t1\t2\tnil\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "env\ttrue\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "nil\tnil\tnil\n")) << r.out;
}

}  // namespace
}  // namespace velora
