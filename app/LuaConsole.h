// `velora lua`: the content developer's console. Boots the host the way `velora run` does (options,
// configuration, first scene, managers), starts the Lua environment with every binding, then runs a
// script file or an interactive prompt inside it.
#pragma once

#include <string>
#include <vector>

#include "app/HostOptions.h"

namespace CLI { class App; }

namespace velora {

struct LuaCommandOptions {
    HostOptions host;
    std::string file;               // empty: the interactive prompt; "-": the script comes from stdin
    std::vector<std::string> args;  // everything after FILE, for the script
};

// Adds the `lua` subcommand to the application: the host options, then FILE; every argument after
// FILE goes to the script untouched (options included). Parsing fills `options`; an unknown option
// before FILE is a parse error.
CLI::App* AddLuaCommand(CLI::App& app, LuaCommandOptions& options);

// Runs FILE as a chunk (its arguments in the global `arg`, arg[0] = FILE, and as `...`) in a
// coroutine; while it yields, frames run at the engine's target rate. Exit codes: 0 when the chunk
// returns (or the application quits, or --frames/--seconds end the run), 1 when it raises (the
// error and its traceback on stderr) or cannot be loaded, 2 for bad options or configuration, 130
// after SIGINT/SIGTERM. Without FILE, reads chunks from stdin and prints what they return.
int RunLuaCommand(const HostOptions& options, const std::string& file, const std::vector<std::string>& args);

}  // namespace velora
