// A process that runs the module downloader the way the application does, so a test can kill it in the
// middle of a file: DownloadChild DATA_FOLDER WEB_ADDRESS FILES_TXT GAMELIST_JSON MODULE_ID.
// Exit 0 when the module finished, 2 when the downloader paused after its retries, 1 on bad arguments.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/Application.h"
#include "engine/Settings.h"
#include "shell/GameConfig.h"
#include "update/LoadConfigFiles.h"
#include "update/ResDownLoadManager.h"

namespace {

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velora;
    if (argc != 6) {
        std::cerr << "usage: DownloadChild DATA_FOLDER WEB_ADDRESS FILES_TXT GAMELIST_JSON MODULE_ID\n";
        return 1;
    }
    Application::SetPersistentDataFolder(argv[1]);
    GameConfig::webAddress = argv[2];
    Settings::SetString("files.txt", Slurp(argv[3]));
    Settings::SetString("gamelist.json", Slurp(argv[4]));
    LoadConfigFiles::Init();
    const int module = std::atoi(argv[5]);

    ResDownLoadManager& manager = ResDownLoadManager::Instance();
    manager.AddDownLoadModule(module);
    manager.Init();
    for (;;) {
        while (manager.NotifyQueue().Count() > 0) {
            ResQueueItem item = manager.NotifyQueue().Get<ResQueueItem>();
            if (item.eventType == Res_OverUpdate) {
                manager.Abort();
                return 0;
            }
            if (item.eventType == Res_ManualRecoverDownLoad) {
                manager.Abort();
                return 2;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a frame, more or less
    }
}
