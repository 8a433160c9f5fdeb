// `velora lua`. Each chunk (the file, or one prompt entry) runs in a coroutine of its own so that a
// `coroutine.yield()` hands control back here: one paced frame runs (Update, tasks, network pump,
// everything `velora run` would do) and the chunk resumes. The coroutine is anchored in the registry,
// not on the main Lua stack, which the frame calls expect to find at rest.
//
// A count hook lets SIGINT/SIGTERM stop a script that never yields: the host's signal handler only
// sets a flag, and the hook raises "interrupted!" once it sees the flag.
#include "app/LuaConsole.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/Host.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "lua/LuaManager.h"
#include "lua/bind/LuaBind.h"
#include "shell/GameManager.h"

namespace velora {

namespace {

constexpr const char* kCommand = "velora lua";
constexpr int kInterruptCheckInstructions = 10000;

void InterruptHook(lua_State* L, lua_Debug*) {
    if (Host::StopRequested()) luaL_error(L, "interrupted!");
}

// Protected helper: (error value, thread) -> message, traceback of the thread. __tostring of an error
// object may itself raise, so this never runs unprotected.
int DescribeError(lua_State* L) {
    lua_State* co = lua_tothread(L, 2);
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_pushstring(L, lua_tostring(L, 1));
    } else if (!luaL_callmeta(L, 1, "__tostring")) {
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    } else if (lua_type(L, -1) != LUA_TSTRING) {
        lua_pop(L, 1);
        lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, co != nullptr ? co : L, nullptr, 0);
    return 2;
}

// Protected helper: print(...) with the values on the stack, through the scripts' own print.
int CallPrint(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checkstack(L, 1, "too many results to print");
    lua_getglobal(L, "print");
    if (!lua_isfunction(L, -1)) return luaL_error(L, "error calling 'print' (not a function)");
    lua_insert(L, 1);
    lua_call(L, n, 0);
    return 0;
}

bool Incomplete(lua_State* L) {
    std::size_t n = 0;
    const char* msg = lua_tolstring(L, -1, &n);
    constexpr std::string_view eof = "<eof>";
    return msg != nullptr && n >= eof.size() && std::string_view(msg + n - eof.size(), eof.size()) == eof;
}

class Console {
public:
    Console(Host& host, LuaManager& manager, const HostOptions& options)
        : host_(host), L_(manager.GetLuaEnv()->State()), options_(options) {
        Engine& engine = host_.GetEngine();
        next_ = engine.GetClock().Now();
        start_ = engine.RealtimeSinceStartup();
        lua_sethook(L_, InterruptHook, LUA_MASKCOUNT, kInterruptCheckInstructions);
    }

    int RunFile(const std::string& file, const std::vector<std::string>& args) {
        SetArg(file, args);
        // "-" reads the chunk from stdin; a first line starting with '#' is skipped either way.
        const int status = luaL_loadfilex(L_, file == "-" ? nullptr : file.c_str(), nullptr);
        if (status != LUA_OK) {
            std::cerr << kCommand << ": " << Text(-1) << "\n";
            lua_pop(L_, 1);
            return 1;
        }
        if (!lua_checkstack(L_, static_cast<int>(args.size()) + LUA_MINSTACK)) {
            std::cerr << kCommand << ": too many arguments for the script\n";
            lua_pop(L_, 1);
            return 1;
        }
        for (const std::string& a : args) lua_pushlstring(L_, a.data(), a.size());
        int results = 0;
        switch (Run(static_cast<int>(args.size()), results)) {
            case Outcome::Returned: lua_pop(L_, results); return 0;
            case Outcome::Raised: return 1;
            case Outcome::Stopped: break;
        }
        return StopCode(file);
    }

    int Prompt() {
        const bool tty = ::isatty(STDIN_FILENO) == 1;
        SetArg("", {});
        while (!Host::StopRequested() && !Application::QuitRequested()) {
            if (tty) std::cout << "> " << std::flush;
            std::string line;
            if (!std::getline(std::cin, line)) break;
            if (!Load(line, tty)) continue;
            int results = 0;
            const Outcome outcome = Run(0, results);
            if (outcome == Outcome::Stopped) return StopCode("the entry");
            if (outcome == Outcome::Returned && results > 0) Print(results);
        }
        if (tty) std::cout << "\n";
        return Host::StopRequested() ? 130 : 0;
    }

private:
    enum class Outcome { Returned, Raised, Stopped };

    // Runs the function below `nargs` arguments on top of the main stack in a coroutine, running
    // frames while it yields. Returned: its results replace function and arguments on the main stack.
    // Raised: the error is printed, nothing is left. Stopped: a signal, a quit or a limit ended it.
    Outcome Run(int nargs, int& results) {
        lua_State* co = lua_newthread(L_);
        const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
        struct Anchor {
            lua_State* L;
            int ref;
            ~Anchor() { luaL_unref(L, LUA_REGISTRYINDEX, ref); }
        } anchor{L_, ref};
        lua_xmove(L_, co, nargs + 1);

        int nres = 0;
        int status = lua_resume(co, L_, nargs, &nres);
        while (status == LUA_YIELD) {
            lua_pop(co, nres);
            if (!Frame()) return Outcome::Stopped;
            status = lua_resume(co, L_, 0, &nres);
        }
        if (status == LUA_OK) {
            if (!lua_checkstack(L_, nres + LUA_MINSTACK)) {
                lua_pop(co, nres);
                nres = 0;
            }
            lua_xmove(co, L_, nres);
            results = nres;
            return Outcome::Returned;
        }
        if (Host::StopRequested()) return Outcome::Stopped;
        ReportError(co);
        return Outcome::Raised;
    }

    // One frame paced at the engine's target rate; false when the run has to end instead.
    bool Frame() {
        if (Host::StopRequested() || Application::QuitRequested()) return false;
        if (LimitReached()) {
            limitHit_ = true;
            return false;
        }
        Engine& engine = host_.GetEngine();
        if (const int fps = engine.TargetFrameRate(); fps > 0) {
            const double period = 1.0 / fps;
            const double now = engine.GetClock().Now();
            if (now - next_ > period) next_ = now;  // fell behind: a fresh schedule, no racing to catch up
            engine.GetClock().SleepUntil(next_);
            next_ += period;
        }
        engine.Step();
        ++frames_;
        if (!host_.AfterFrame()) return false;
        return !Host::StopRequested() && !Application::QuitRequested();
    }

    bool LimitReached() const {
        if (options_.frames && frames_ >= *options_.frames) return true;
        return options_.seconds && host_.GetEngine().RealtimeSinceStartup() - start_ >= *options_.seconds;
    }

    int StopCode(const std::string& what) const {
        if (Host::StopRequested()) {
            std::cerr << kCommand << ": interrupted\n";
            return 130;
        }
        if (limitHit_) {
            std::cerr << kCommand << ": " << (what.empty() ? std::string("the script") : what)
                      << " was still running when the " << (options_.frames ? "--frames" : "--seconds")
                      << " limit ended the run\n";
        }
        return 0;
    }

    // Compiles a prompt entry: as an expression first (so `1+1` prints 2), else as statements,
    // reading further lines while they are incomplete. False (error printed) when it does not compile.
    bool Load(const std::string& line, bool tty) {
        const std::string expression = "return " + line;
        if (luaL_loadbuffer(L_, expression.data(), expression.size(), "=stdin") == LUA_OK) return true;
        lua_pop(L_, 1);
        std::string chunk = line;
        while (true) {
            const int status = luaL_loadbuffer(L_, chunk.data(), chunk.size(), "=stdin");
            if (status == LUA_OK) return true;
            if (status == LUA_ERRSYNTAX && Incomplete(L_)) {
                if (tty) std::cout << ">> " << std::flush;
                std::string more;
                if (std::getline(std::cin, more)) {
                    lua_pop(L_, 1);
                    chunk += "\n" + more;
                    continue;
                }
            }
            std::cerr << Text(-1) << "\n";
            lua_pop(L_, 1);
            return false;
        }
    }

    void Print(int n) {
        lua_pushcfunction(L_, CallPrint);
        lua_insert(L_, -(n + 1));
        if (lua_pcall(L_, n, 0, 0) != LUA_OK) {
            std::cerr << Text(-1) << "\n";
            lua_pop(L_, 1);
        }
    }

    void ReportError(lua_State* co) {
        lua_pushcfunction(L_, DescribeError);
        lua_xmove(co, L_, 1);
        lua_pushthread(co);
        lua_xmove(co, L_, 1);
        if (lua_pcall(L_, 2, 2, 0) != LUA_OK) {
            std::cerr << kCommand << ": " << Text(-1) << "\n";
            lua_pop(L_, 1);
            return;
        }
        std::cerr << kCommand << ": " << Text(-2) << "\n" << Text(-1) << "\n";
        lua_pop(L_, 2);
    }

    std::string Text(int idx) const {
        std::size_t n = 0;
        const char* s = lua_type(L_, idx) == LUA_TSTRING ? lua_tolstring(L_, idx, &n) : nullptr;
        return s != nullptr ? std::string(s, n) : std::string("(error object is not a string)");
    }

    // arg[0] is the file (none at the prompt), arg[1..] its arguments; written raw, past any guard
    // the scripts put on _G.
    void SetArg(const std::string& file, const std::vector<std::string>& args) {
        lua_pushglobaltable(L_);
        lua_createtable(L_, static_cast<int>(args.size()), 1);
        if (!file.empty()) {
            lua_pushlstring(L_, file.data(), file.size());
            lua_rawseti(L_, -2, 0);
        }
        lua_Integer i = 0;
        for (const std::string& a : args) {
            lua_pushlstring(L_, a.data(), a.size());
            lua_rawseti(L_, -2, ++i);
        }
        lua_pushliteral(L_, "arg");
        lua_insert(L_, -2);
        lua_rawset(L_, -3);
        lua_pop(L_, 1);
    }

    Host& host_;
    lua_State* L_;
    const HostOptions& options_;
    double next_ = 0;
    double start_ = 0;
    long frames_ = 0;
    bool limitHit_ = false;
};

// The booted host's Lua manager with its environment started, or null (the reason is logged).
LuaManager* StartLua(Host& host) {
    GameManager& gm = GameManager::Instance();
    // A first scene without the boot component has attached nothing yet.
    if (!gm.luaMar()) gm.Init();
    LuaManager* manager = gm.luaMar().Get();
    if (manager == nullptr) return nullptr;
    // The managers' first frame, as in a run: the log forwarder subscribes in its Start.
    host.GetEngine().Step();
    // The script runs at once, while the update pipeline may still be at work. When the pipeline
    // starts the game later (its content's bundles loaded by then), the network stays as it is and
    // the content's base script runs in this same environment.
    if (manager->GetLuaEnv() == nullptr) gm.StartGame();
    GameManager::SetNetworkStart([] {});
    GameManager::SetLuaStart([](GameManager& g) {
        if (LuaManager* m = g.luaMar().Get()) m->RunBaseScript();
    });
    return manager->GetLuaEnv() != nullptr ? manager : nullptr;
}

}  // namespace

CLI::App* AddLuaCommand(CLI::App& app, LuaCommandOptions& options) {
    CLI::App* cmd = app.add_subcommand("lua", "Run a Lua script, or a prompt, inside the booted host");
    AddHostOptions(*cmd, options.host);
    // Parsing stops at FILE: whatever follows belongs to the script, options included.
    cmd->prefix_command();
    cmd->footer(
        "Usage: velora lua [OPTIONS] [FILE [ARGS...]]\n"
        "FILE runs as a chunk with ARGS in the global 'arg' (arg[0] = FILE) and as '...'; '-' reads it "
        "from stdin. Without FILE, an interactive prompt prints what each entry returns. A script may "
        "call coroutine.yield() to let one frame pass.");
    cmd->callback([cmd, &options] {
        std::vector<std::string> rest = cmd->remaining();
        // An option this command does not know would otherwise pass for the file name.
        if (!rest.empty() && rest.front().size() > 1 && rest.front().front() == '-') {
            throw CLI::ExtrasError("velora lua", {rest.front()});
        }
        options.file = rest.empty() ? std::string() : rest.front();
        options.args.assign(rest.empty() ? rest.end() : rest.begin() + 1, rest.end());
    });
    return cmd;
}

int RunLuaCommand(const HostOptions& options, const std::string& file, const std::vector<std::string>& args) {
    Host::InstallSignalHandlers();
    Host host;
    std::string error;
    if (const int code = host.Boot(options, error); code != 0) {
        std::cerr << kCommand << ": " << error << "\n";
        return code;
    }
    LuaManager* manager = StartLua(host);
    if (manager == nullptr) {
        std::cerr << kCommand << ": the Lua environment did not start (see the log)\n";
        host.Shutdown();
        return 1;
    }
    int code = 0;
    {
        Console console(host, *manager, options);
        code = file.empty() ? console.Prompt() : console.RunFile(file, args);
    }
    if (std::string shotError; code == 0 && !host.WriteScreenshot(shotError)) {
        std::cerr << kCommand << ": " << shotError << "\n";
        code = 1;
    }
    host.Shutdown();
    return code;
}

}  // namespace velora
