// The update pipeline: the component on the manager host that brings the local content up to date at
// start and then enters the lobby module; afterwards it serves module entries, scene changes, module
// downloads and late-bound atlas requests for the scripts.
//
// Start-up is a chain of stages, each a task resumed by the frame loop; every stage is published as
// event 7000 before its task starts:
//
//   hot update on:   loadFiles -> checkUpdate -> extractFiles -> downLoad -> [loadingWait ->] loadSucess
//   hot update off:  extractFiles -> loadSucess          (catalogue from the built-in ini/ copies)
//
// loadFiles fetches the four catalogue files from GameConfig::GetWebAddress() into the settings store;
// checkUpdate reads the version record and applies a cache reset; extractFiles copies the packaged
// content (AppConfig::AppContentPath() + OsDir + "/") into the data folder on a first run or after an
// application update; downLoad hands the lobby's outdated files to the module downloader; loadSucess
// loads the lobby's bundles and calls the first-load callback (the game starts there).
//
// Every frame the downloader's notices are drained: file MD5s go to the settings store, 7006/7007 are
// dropped, the rest are published (7008 after the network-error dialog is shown).
//
// Failures never leave the user on the loading screen without a word: a failed catalogue fetch, a
// version record that does not parse and retries used up by the downloader each show a dialog (see
// SetDialogs), and each is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/Value.h"
#include "shell/UpdateType.h"

namespace velora {

class HttpRequest;
class SceneLoadOperation;
class SpriteAtlas;

class ResUpdateManager : public Component, public ResUpdateManagerTypes {
public:

    using LoadEndCallFunc = std::function<void()>;
    using Action = std::function<void()>;

    // The dialogs the pipeline opens; the UI layer fills them in at start-up. Unset ones are logged.
    struct Dialogs {
        std::function<void(const std::string& text, Action retry)> ShowNetWorkError;
        std::function<void()> HideSysPrompt;
        std::function<void(const std::string& text, Action ok, Action cancel)> OpenConfirCancleDialog;
    };
    static void SetDialogs(Dialogs dialogs);

    static ResUpdateManager* Instance() { return _instance; }

    // Fields the scripts see.
    LoadEndCallFunc firstLoadCallFunc;
    std::string localAppVersion = "1";
    std::string netResVersion = "1.0.0";
    std::string appVersion = "1";
    std::string hotfixVersion1 = "0";
    std::string hotfixVersion2 = "1";
    std::string netVersion = "1";
    bool isClearCache = false;
    std::string downLoadUrl;
    UpdateType loadStage = none;
    int timeOut = 3;
    int loadFileFaildWaitTime = 1;
    bool loadFileFaild = false;
    std::shared_ptr<SceneLoadOperation> async;
    std::string localClientHotFixVersion;
    std::vector<std::string> loadingFileName{"version.json", "gamelist.json", "files.txt", "spriteAtlas.txt"};

    // Starts the pipeline (the boot component calls it once).
    void Init();
    // Publishes the current stage and starts its task.
    void NexStep();
    // The module-entry task for any module; callFunc may be empty.
    void LoadIntoMoudle(std::int32_t moudleId, LoadEndCallFunc callFunc);
    void LoadModule();  // module 1 with firstLoadCallFunc
    // Starts the game, then the shared and the lobby packages' init objects.
    void FirstLoadCallFunc();
    // Stops every task of this component, then changes the scene (activation held until loaded). An
    // empty name loads nothing but still releases the entered module's resources.
    void LoadScene(const std::string& sceneName);
    void OverUpdate(const ValueList& args);  // event 7004 while waiting for the download
    // 2 while the downloader holds the module, else 1 when it needs files, else 0.
    int GetDownLoadStatus(std::int32_t productId);
    void AddDownLoadModule(std::int32_t productId);
    // The late-bound atlas request: loads the atlas and hands it to `deliver` (nothing when missing).
    void OnAtlasRequested(const std::string& atlasName, std::function<void(SpriteAtlas*)> deliver);

    // Why the stage chain stopped, empty while it runs or after it finished (for the scripts and tools).
    const std::string& FailureText() const { return failure_; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    Task Itor_LoadFiles();
    std::shared_ptr<HttpRequest> SendFetch(const std::string& name);     // one catalogue file, logged
    void StoreFetch(const std::string& name, const HttpRequest& request);  // stored, or loadFileFaild
    Task Itor_CheckUpdate();
    Task Itor_ExtractFile();
    Task Itor_DownLoad();
    Task Itor_LoadingWait();
    Task Itor_LoadSucess();
    Task Itor_SkipFilesOperation();
    Task Itor_LoadMoudle(std::int32_t moudleId, LoadEndCallFunc callFunc);
    Task Itor_LoadScene(std::string sceneName);
    Task Itor_LoadAtlas(std::string atlasName, std::function<void(SpriteAtlas*)> deliver);

    void StartDownload();
    void Stop(const std::string& why);  // the stage chain ends here: logged, and a dialog
    void DrainNotices();

    static inline ResUpdateManager* _instance = nullptr;
    int atlasHandler_ = 0;
    std::string failure_;
};

// Registers the component type and the pipeline's slot on the manager host, and wires the boot
// component's start and the module manager's load and scene operations to it.
void RegisterResUpdateManager();

}  // namespace velora
