// The velora executable: one binary, one subcommand per job.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/ConsoleProgress.h"
#include "app/Demo.h"
#include "app/Host.h"
#include "app/HostOptions.h"
#include "app/LuaConsole.h"
#include "app/OptionErrors.h"
#include "engine/Config.h"
#include "engine/Log.h"
#include "tools/gameserver/GameServer.h"
#include "tools/serve/ContentServer.h"
#include "tools/pack/ContentBuild.h"

using namespace velora;

namespace {

// The result is the process exit code: the host's own code when booting fails, 1 when the
// screenshot cannot be written, otherwise 0. After a successful boot both ways out go through
// Shutdown.
int RunCommand(const HostOptions& options) {
    // Installed before the host is built, so a signal that arrives during boot already meets the
    // handlers.
    Host::InstallSignalHandlers();
    Host host;
    std::string error;
    if (int code = host.Boot(options, error); code != 0) {
        std::cerr << "velora run: " << error << "\n";
        return code;
    }
    ConsoleProgress progress;
    // The progress display stays off for JSON logs and quiet runs, whose output it would mix with.
    if (!options.logJson && !options.quiet) progress.Attach();
    host.Run();
    // Called whether or not Attach ran, and before the error text below is printed.
    progress.Detach();
    // Has to come before Shutdown, while the host is still up.
    if (!host.WriteScreenshot(error)) {
        std::cerr << "velora run: " << error << "\n";
        host.Shutdown();
        return 1;
    }
    host.Shutdown();
    return 0;
}

// Options of the tools that read the deployment settings without booting the host.
struct ToolOptions {
    std::string configFile;
    std::vector<std::string> settings;
    int port = 0;
};

// The parser keeps references to the fields of o and fills them during parse, so o must outlive
// that call; main therefore declares its option structs beside the parser.
void AddToolOptions(CLI::App& cmd, ToolOptions& o) {
    cmd.add_option("--port", o.port, "Port on 127.0.0.1 (0 picks a free one, printed on start)")
        ->check(CLI::Range(0, 65535));
    cmd.add_option("--config", o.configFile, "Deployment settings file (default: the package's app.json)");
    AddSetOption(cmd, o.settings);
}

// Prints its own error and returns false, which the callers turn into exit code 2.
bool LoadToolConfig(const ToolOptions& o, const char* command) {
    const std::string file = o.configFile.empty() ? DefaultAppFolder() + "/app.json" : o.configFile;
    std::string error;
    // The file is read first and the overrides are applied on top, so a setting given on the
    // command line wins. If the file fails, the overrides are not tried and the error is the
    // file's.
    if (!Config::Load(file, &error) || !ApplySettingOverrides(o.settings, error)) {
        std::cerr << "velora " << command << ": " << error << "\n";
        return false;
    }
    Log::SetConsole(true);
    return true;
}

}  // namespace

// Wrong usage and unusable settings end with 2; otherwise the chosen command's own result is
// returned.
int main(int argc, char** argv) {
    CLI::App app{"Velora host: runs the Lua content application and its content tools"};
    // Exactly one subcommand must be given; none at all is a parse error.
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");

    HostOptions runOptions;
    CLI::App* run = app.add_subcommand("run", "Boot the host and run the application");
    AddHostOptions(*run, runOptions);

    DemoOptions demoOptions;
    CLI::App* demo = AddDemoCommand(app, demoOptions);

    LuaCommandOptions luaOptions;
    CLI::App* lua = AddLuaCommand(app, luaOptions);

    ToolOptions gameServerOptions;
    CLI::App* gameserver = app.add_subcommand("gameserver", "Run the sample game server on loopback");
    AddToolOptions(*gameserver, gameServerOptions);

    std::string serveDir, serveBind = "127.0.0.1";
    int servePort = 0;
    CLI::App* serve = app.add_subcommand("serve", "Serve a content tree over HTTP on loopback");
    serve->add_option("DIR", serveDir, "Content tree (the output of velora pack)")->required();
    serve->add_option("--port", servePort, "Port (0 picks a free one, printed on start)")->check(CLI::Range(0, 65535));
    serve->add_option("--bind", serveBind, "Address to listen on");

    ToolOptions packToolOptions;
    PackOptions packOptions;
    std::string packSrc, packOut, packKey;
    CLI::App* pack = app.add_subcommand("pack", "Build a content tree from a content source");
    pack->add_option("SRC", packSrc, "Content source folder")->required();
    pack->add_option("OUT", packOut, "Content tree to write (replaced as a whole)")->required();
    pack->add_option("--package", packOptions.packageDir, "Also write the packaged copy for an application package");
    pack->add_option("--package-modules", packOptions.packageModules, "Modules the packaged copy holds (e.g. 1,2)")
        ->delimiter(',');
    pack->add_option("--builtin", packOptions.builtinDir, "Write the ini/ records for runs without hot update");
    pack->add_option("--key", packKey, "Script key (default: the scriptKey setting)");
    pack->add_option("--config", packToolOptions.configFile, "Deployment settings file (default: the package's app.json)");
    AddSetOption(*pack, packToolOptions.settings);

    // The filter that accepts everything makes CLI11 list all declared subcommands; without a
    // filter it would list just the parsed ones, and nothing is parsed yet.
    auto known = [&](const std::string& name) {
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == name) return true;
        return false;
    };
    // Checked ahead of the parser so that a mistyped first word is named in the message: "velora
    // pakc" stops here with 2. Words starting with a dash, such as --help, go on to the parser.
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        std::cerr << "velora: unknown subcommand '" << argv[1] << "' (see velora --help)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // Both help requests derive from ParseError, so their handlers must stand before the
        // general one, or asking for help would be reported as an error.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "velora: " << OptionErrorText(e, app) << " (see velora --help)\n";
        return 2;
    }

    // A subcommand converts to true once it was parsed.
    if (*run) return RunCommand(runOptions);
    if (*demo) return RunDemoCommand(demoOptions);
    if (*lua) return RunLuaCommand(luaOptions.host, luaOptions.file, luaOptions.args);
    if (*serve) {
        // This command reads no deployment settings, so it turns on console logging itself; the
        // other two tools get that from LoadToolConfig.
        Log::SetConsole(true);
        return RunServeCommand(serveDir, servePort, serveBind);
    }
    if (*pack) {
        if (!LoadToolConfig(packToolOptions, "pack")) return 2;
        // An empty value leaves the key in the options untouched, so the default described in the
        // option's help can apply.
        if (!packKey.empty()) packOptions.key = packKey;
        return RunPackCommand(packSrc, packOut, packOptions, std::cout, std::cerr);
    }
    if (*gameserver) {
        if (!LoadToolConfig(gameServerOptions, "gameserver")) return 2;
        return RunGameServerCommand(gameServerOptions.port, std::cout, std::cerr);
    }
    return 2;
}
