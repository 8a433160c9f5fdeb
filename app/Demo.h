// `velora demo`: the whole life of the sample application in one command. It packs the sample into a
// temporary content tree (the story module left out of the packaged copy), serves the tree and runs
// the sample game server in this process on loopback, boots the host against both, and drives the
// sample like a reader would: boot, update, login, lobby, the story's download, the story, and back.
// Each stage has a time limit; the first one that is not reached ends the demo with its name.
#pragma once

#include <string>

namespace CLI { class App; }

namespace velora {

struct DemoOptions {
    std::string dataFolder;         // empty: a fresh temporary one, removed at the end
    std::string shotsFolder = "demo-shots";
    bool window = false;
    double stageSeconds = 20;       // limit of each stage
};

CLI::App* AddDemoCommand(CLI::App& app, DemoOptions& options);
// Returns the exit code: 0 when every stage was reached, 1 naming the failed stage, 2 for bad set-up.
int RunDemoCommand(const DemoOptions& options);

}  // namespace velora
