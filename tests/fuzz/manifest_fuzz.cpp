// libFuzzer target: the stored manifest ("files.txt") and atlas map ("spriteAtlas.txt") through the
// reader the host runs at every start. The first byte picks the record the rest replaces (the other
// one keeps a small valid text); then the module lists are asked for. The data folder is a scratch
// folder of its own, with one bundle on disk so that local-file checks run too.
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "shell/AppConfig.h"
#include "update/ContentRecords.h"
#include "update/LoadConfigFiles.h"

namespace {

constexpr const char* kManifest = "/Android/lobby_ui.bundle|0cc175b9c0f1b6a831c399e269772661|1\n";
constexpr const char* kAtlas = "lobby_common|lobby_atlas.bundle\n";
constexpr const char* kCatalogue =
    R"({"gameitem":[{"id":1,"file":[{"lua":0,"name":"lobby_ui.bundle"},{"lua":1,"name":"lua_lobby.bundle"}]}]})";

// The scratch folder, removed when the fuzzer exits.
struct Scratch {
    std::string path;
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void SetUpOnce() {
    using namespace velora;
    static Scratch scratch;
    std::string tmpl = (std::filesystem::temp_directory_path() / "velora-fuzz-manifest-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    scratch.path = tmpl;
    Log::SetConsole(false);
    Log::SetMainThread();
    Application::SetPersistentDataFolder(tmpl);
    if (!Settings::Open()) std::abort();  // in memory
    const std::filesystem::path bundle = std::filesystem::path(AppConfig::DataPath()) / "Android" / "lobby_ui.bundle";
    std::filesystem::create_directories(bundle.parent_path());
    std::ofstream(bundle) << "a";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velora;
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    if (size < 1) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const bool manifest = data[0] % 2 == 0;
    Settings::SetString(ContentRecords::FilesTxt, manifest ? text : kManifest);
    Settings::SetString(ContentRecords::SpriteAtlasTxt, manifest ? kAtlas : text);
    Settings::SetString(ContentRecords::GameListJson, kCatalogue);
    LoadConfigFiles::Init();
    for (std::int32_t id : {1, 2}) {
        // The size is asked for only for a module with a download list, as the pipeline does.
        if (LoadConfigFiles::CheckUpdateList(id)) (void)LoadConfigFiles::GetNeedUpdateSize(id);
    }
    (void)LoadConfigFiles::GetSpriteAtlasBundleName("lobby_common");
    (void)LoadConfigFiles::GetBundleSpriteAtlas("lobby_atlas.bundle");
    return 0;
}
