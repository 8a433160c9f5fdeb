// The velora executable: one binary, one subcommand per job.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <string>

#include "app/Host.h"
#include "app/HostOptions.h"

using namespace velora;

namespace {

int RunCommand(const HostOptions& options) {
    Host::InstallSignalHandlers();
    Host host;
    std::string error;
    if (int code = host.Boot(options, error); code != 0) {
        std::cerr << "velora run: " << error << "\n";
        return code;
    }
    host.Run();
    host.Shutdown();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Velora host: runs the Lua content application and its content tools"};
    app.require_subcommand(1);
    app.set_help_all_flag("--help-all", "Show the help of every subcommand");

    HostOptions runOptions;
    CLI::App* run = app.add_subcommand("run", "Boot the host and run the application");
    AddHostOptions(*run, runOptions);

    auto known = [&](const std::string& name) {
        for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; }))
            if (sub->get_name() == name) return true;
        return false;
    };
    if (argc > 1 && argv[1][0] != '-' && !known(argv[1])) {
        std::cerr << "velora: unknown subcommand '" << argv[1] << "' (see velora --help)\n";
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (what.empty()) what = e.get_name();
        std::cerr << "velora: " << what << " (see velora --help)\n";
        return 2;
    }

    if (*run) return RunCommand(runOptions);
    return 2;
}
