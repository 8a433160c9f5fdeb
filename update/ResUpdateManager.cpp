#include "update/ResUpdateManager.h"

#include <any>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "assets/MoudleManager.h"
#include "assets/ResouseManager.h"
#include "engine/Ascii.h"
#include "engine/Application.h"
#include "engine/Bundle.h"
#include "engine/ComponentRegistry.h"
#include "engine/HttpRequest.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneLoader.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/SpriteAtlasManager.h"
#include "lua/LuaFileManager.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "shell/GameEvent.h"
#include "shell/GameManager.h"
#include "shell/MainGame.h"
#include "shell/Multiple.h"
#include "update/ContentPath.h"
#include "update/ContentRecords.h"
#include "update/LoadConfigFiles.h"
#include "update/ResDownLoadManager.h"
#include "update/VersionRecord.h"
#include "util/Util.h"

namespace velora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNetworkText = "请确认互联网连接";
constexpr const char* kOverUpdateModule = "ResUpdate";

ResUpdateManager::Dialogs& DialogHooks() {
    static ResUpdateManager::Dialogs d;
    return d;
}

void ShowNetWorkError(const std::string& text, ResUpdateManager::Action retry) {
    if (DialogHooks().ShowNetWorkError) {
        DialogHooks().ShowNetWorkError(text, std::move(retry));
        return;
    }
    Log::Warning("network-error dialog (no UI to show it): " + text);
}


std::string ReplaceFirst(std::string text, std::string_view what, const std::string& with) {
    if (auto at = text.find(what); at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

std::string BuiltinText(const char* path) {
    if (auto* asset = dynamic_cast<TextAsset*>(Resources::Load(path))) return std::string(asset->text());
    Log::Warning(std::string("built-in copy '") + path + "' is missing; using an empty one");
    return {};
}

// A downloader notice argument as the value the bus carries.
Value NoticeValue(const std::any& a) {
    if (const auto* i = std::any_cast<std::int32_t>(&a)) return Value(*i);
    if (const auto* l = std::any_cast<std::int64_t>(&a)) return Value(*l);
    if (const auto* d = std::any_cast<double>(&a)) return Value(*d);
    if (const auto* s = std::any_cast<std::string>(&a)) return Value(*s);
    if (const auto* v = std::any_cast<Value>(&a)) return *v;
    return {};
}

std::string ArgText(const std::vector<std::any>& args, std::size_t i) {
    if (i >= args.size()) return {};
    Value v = NoticeValue(args[i]);
    return v.IsString() ? v.AsString() : std::string();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    fs::remove(to, ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) Log::Error("cannot copy '" + from + "' to '" + to + "': " + ec.message());
    return !ec;
}

bool WriteBytes(const std::string& to, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Log::Error("cannot write '" + to + "'");
    return static_cast<bool>(out);
}

}  // namespace

void ResUpdateManager::SetDialogs(Dialogs dialogs) { DialogHooks() = std::move(dialogs); }

void ResUpdateManager::Awake() {
    _instance = this;
    firstLoadCallFunc = [this] { FirstLoadCallFunc(); };
    atlasHandler_ = SpriteAtlasManager::SetAtlasRequested(
        [this](const std::string& name, SpriteAtlasManager::Deliver deliver) { OnAtlasRequested(name, std::move(deliver)); });
}

void ResUpdateManager::OnDestroy() {
    ResDownLoadManager::Instance().Abort();
    GameEvent::RemoveEvent(kOverUpdateModule);
    SpriteAtlasManager::RemoveAtlasRequested(atlasHandler_);
    if (_instance == this) _instance = nullptr;
}

// --- start-up ------------------------------------------------------------------------------------

void ResUpdateManager::Init() {
    if (AppConfig::NeedHotFix) {
        loadStage = loadFiles;
    } else {
        Settings::SetString(ContentRecords::GameListJson, BuiltinText(ContentRecords::BuiltinGameList));
        Settings::SetString(ContentRecords::FilesTxt, BuiltinText(ContentRecords::BuiltinFiles));
        Settings::SetString(ContentRecords::SpriteAtlasTxt, BuiltinText(ContentRecords::BuiltinSpriteAtlas));
        try {
            LoadConfigFiles::Init();
        } catch (const std::exception& e) {
            Stop(std::string("the built-in module catalogue cannot be read: ") + e.what());
            return;
        }
        loadStage = extractFiles;
    }
    downLoadUrl = GameConfig::GetWebAddress();
    ResDownLoadManager::Instance().Init();
    NexStep();
}

void ResUpdateManager::NexStep() {
    GameEvent::SendEvent(Res_UpdateStatus, ValueList{Value(static_cast<int>(loadStage))});
    switch (loadStage) {
        case skipFilesOperation: StartTask(Itor_SkipFilesOperation()); break;
        case loadFiles: StartTask(Itor_LoadFiles()); break;
        case extractFiles: StartTask(Itor_ExtractFile()); break;
        case checkUpdate: StartTask(Itor_CheckUpdate()); break;
        case downLoad: StartTask(Itor_DownLoad()); break;
        case loadSucess: StartTask(Itor_LoadSucess()); break;
        case loadingWait: StartTask(Itor_LoadingWait()); break;
        default: break;
    }
}

void ResUpdateManager::Stop(const std::string& why) {
    failure_ = why;
    Log::Error("update stopped at stage " + std::string(UpdateTypeName(loadStage)) + ": " + why);
    // The user's retry fetches the catalogue again: the server may have been fixed meanwhile.
    ShowNetWorkError(kNetworkText, [this] {
        failure_.clear();
        if (AppConfig::NeedHotFix) {
            loadStage = loadFiles;
            NexStep();
        } else {
            Init();
        }
    });
}

// The four requests go out together, so the stage costs one round trip (one frame) instead of four;
// they are still taken in order, and the first failure ends the stage before any later file is stored.
Task ResUpdateManager::Itor_LoadFiles() {
    Log::Info("---------------加载配置文件");
    if (DialogHooks().HideSysPrompt) DialogHooks().HideSysPrompt();
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (const std::string& name : loadingFileName) {
        Log::Info("正在加载 " + name);
        requests.push_back(SendFetch(name));
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        loadFileFaild = false;
        co_await requests[i];
        StoreFetch(loadingFileName[i], *requests[i]);
        if (loadFileFaild) {
            for (std::size_t j = i + 1; j < requests.size(); ++j) requests[j]->Abort();
            // Retry starts over from the first file, without a new stage event.
            ShowNetWorkError(kNetworkText, [this] { StartTask(Itor_LoadFiles()); });
            co_return;
        }
    }
    loadStage = checkUpdate;
    NexStep();
}

std::shared_ptr<HttpRequest> ResUpdateManager::SendFetch(const std::string& name) {
    const std::string url = downLoadUrl + name;
    Log::Info(url);
    auto request = HttpRequest::Get(url);
    request->SetTimeoutSeconds(timeOut);
    request->Send();
    return request;
}

void ResUpdateManager::StoreFetch(const std::string& name, const HttpRequest& request) {
    if (request.Result() != HttpResult::Success) {
        loadFileFaild = true;
        Log::Warning("catalogue file " + request.Url() + " failed: " + request.Error());
        return;
    }
    Settings::DeleteKey(name);
    Settings::SetString(name, request.Text());
}

Task ResUpdateManager::Itor_CheckUpdate() {
    std::string error;
    std::optional<VersionRecord> record = VersionRecord::Parse(Settings::GetString(ContentRecords::VersionJson), &error);
    if (!record) {
        Stop("version.json cannot be used: " + error);
        co_return;
    }
    if (record->resVersion) netResVersion = *record->resVersion;
    if (record->netVersion) netVersion = *record->netVersion;
    const std::string stored = Settings::GetString(ContentRecords::ClearCache);
    isClearCache = !stored.empty() && stored != record->clearCache;
    Settings::SetString(ContentRecords::ClearCache, record->clearCache);

    const std::vector<std::string> parts = VersionRecord::SplitVersion(netResVersion);
    if (parts.size() > 0) appVersion = parts[0];
    if (parts.size() > 1) hotfixVersion1 = parts[1];
    if (parts.size() > 2) hotfixVersion2 = parts[2];

    if (isClearCache) {
        std::error_code ec;
        const std::string data = AppConfig::DataPath();
        for (auto it = fs::recursive_directory_iterator(data, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code fileEc;
            if (it->is_regular_file(fileEc) || it->is_symlink(fileEc)) fs::remove(it->path(), fileEc);
        }
        Log::Info("清除缓存");
    }
    loadStage = extractFiles;
    NexStep();
}

Task ResUpdateManager::Itor_ExtractFile() {
    const std::string data = AppConfig::DataPath();
    const std::string packageRoot = AppConfig::AppContentPath() + AppConfig::OsDir() + "/";
    const std::string sourceManifest = packageRoot + "files.txt";
    const std::string targetManifest = data + "files.txt";
    const std::string extracted = Settings::GetString(ContentRecords::ExtractFileVersion);
    const std::string& version = Application::Version();
    Log::Info("extractFiles: application version " + version + ", extracted " +
              (extracted.empty() ? std::string("none") : extracted));

    // Android reads the package through the file-request facility (it is an archive there).
    const bool viaRequest = IsFileRequestTarget(packageRoot) && packageRoot.starts_with("jar:");
    std::string manifestText;
    bool probed = false;
    if (viaRequest) {
        auto probe = HttpRequest::File(sourceManifest);
        probe->Send();
        co_await probe;
        probed = probe->Result() == HttpResult::Success;
        if (probed) manifestText = probe->Text();
    } else {
        std::error_code ec;
        probed = fs::is_regular_file(sourceManifest, ec);
    }

    if (probed && extracted != version) {
        Log::Info("extracting the packaged content into " + data);
        std::error_code ec;
        fs::remove_all(data, ec);
        fs::create_directories(data, ec);
        Log::Info("正在解包文件:>files.txt");
        if (viaRequest) {
            WriteBytes(targetManifest, manifestText);
            co_await NextFrame();
        } else {
            CopyFile(sourceManifest, targetManifest);
        }
        co_await EndOfFrame();

        std::ifstream in(targetManifest, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        int line = 0;
        for (const std::string& entry : Lines(text.str())) {
            ++line;
            const auto bar = entry.find('|');
            if (bar == std::string::npos || bar == 0) {
                Log::Warning("packaged files.txt line " + std::to_string(line) + " skipped: " +
                             (bar == std::string::npos ? "no \"|\"" : "empty path"));
                continue;
            }
            const std::string path = entry.substr(0, bar);
            if (std::string_view why = ContentPath::CheckManifestPath(path); !why.empty()) {
                Log::Warning("packaged files.txt line " + std::to_string(line) + " skipped: " + std::string(why));
                continue;
            }
            const std::string rel = path.substr(1);
            const std::string source = packageRoot + rel;
            const std::string destination = data + rel;
            Log::Info("正在解包文件:>" + source);
            if (viaRequest) {
                auto request = HttpRequest::File(source);
                request->Send();
                co_await request;
                if (request->Result() == HttpResult::Success) WriteBytes(destination, request->Text());
                else Log::Error("cannot read packaged file " + source + ": " + request->Error());
                co_await NextFrame();
            } else {
                CopyFile(source, destination);
            }
            co_await NextFixedStep();
            const auto bar2 = entry.find('|', bar + 1);
            std::string md5 = entry.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
            md5 = Trimmed(md5);
            ContentRecords::SetFileMd5(path.substr(path.rfind('/') + 1), md5);
        }
        Settings::SetString(ContentRecords::ExtractFileVersion, version);
        Log::Info("---------------Itor_ExtractFile");
    }
    loadStage = AppConfig::NeedHotFix ? downLoad : loadSucess;
    NexStep();
}

Task ResUpdateManager::Itor_DownLoad() {
    Log::Info("---------------Itor_DownLoad");
    try {
        LoadConfigFiles::Init();
    } catch (const std::exception& e) {
        Stop(std::string("gamelist.json cannot be used: ") + e.what());
        co_return;
    }
    if (!LoadConfigFiles::CheckNeedUpdate(1)) {
        loadStage = loadSucess;
        NexStep();
        co_return;
    }
    const std::string size = LoadConfigFiles::GetNeedUpdateSize(1);
    const std::string question = ReplaceFirst(Multiple::GetTextByKey("download_ask"), "{0}", size);
    const std::string& ask = GameConfig::HotfixAsk;
    bool asking = false;
    if (ask.find('1') != std::string::npos) asking = false;
    else if (ask.find('2') != std::string::npos) asking = true;
    else asking = Util::GetNetworkStatus() == 2;
    if (asking && DialogHooks().OpenConfirCancleDialog) {
        DialogHooks().OpenConfirCancleDialog(question, [this] { StartDownload(); }, [] { Application::Quit(); });
        co_return;
    }
    if (asking) Log::Warning("download question (no UI to ask it), downloading: " + question);
    StartDownload();
}

void ResUpdateManager::StartDownload() {
    ResDownLoadManager::Instance().AddDownLoadModule(1);
    loadStage = loadingWait;
    NexStep();
}

Task ResUpdateManager::Itor_LoadingWait() {
    GameEvent::RegisterEvent(kOverUpdateModule, Res_OverUpdate, [this](const ValueList& args) { OverUpdate(args); });
    co_return;
}

void ResUpdateManager::OverUpdate(const ValueList&) {
    GameEvent::RemoveEvent(kOverUpdateModule);
    loadStage = loadSucess;
    NexStep();
}

Task ResUpdateManager::Itor_LoadSucess() {
    Settings::SetString(GameConfig::ClientHotFixVersionKey, GameConfig::ClientHotFixVersion);
    LoadIntoMoudle(1, firstLoadCallFunc);
    co_return;
}

Task ResUpdateManager::Itor_SkipFilesOperation() {
    try {
        LoadConfigFiles::Init();
    } catch (const std::exception& e) {
        Stop(std::string("gamelist.json cannot be used: ") + e.what());
        co_return;
    }
    loadStage = loadSucess;
    NexStep();
}

void ResUpdateManager::FirstLoadCallFunc() {
    GameManager::Instance().StartGame();
    MoudleManager::DoModuleInit("package_share");
    MoudleManager::DoModuleInit("package_lobby");
}

// --- serving the scripts -------------------------------------------------------------------------

void ResUpdateManager::LoadIntoMoudle(std::int32_t moudleId, LoadEndCallFunc callFunc) {
    StartTask(Itor_LoadMoudle(moudleId, std::move(callFunc)));
}

void ResUpdateManager::LoadModule() { LoadIntoMoudle(1, firstLoadCallFunc); }

Task ResUpdateManager::Itor_LoadMoudle(std::int32_t m, LoadEndCallFunc c) {
    auto item = LoadConfigFiles::GetMoudleFileList(m);
    if (!item) {
        Log::Warning("module " + std::to_string(m) + " is not in the catalogue; not entered");
        co_return;
    }
    if (AppConfig::ResBundleMode) {
        const std::string folder = AppConfig::DataPath() + AppConfig::OsDir() + "/";
        for (const GameList::FileDetail& detail : item->file) {
            if (!ContentPath::CheckFileName(detail.name).empty()) continue;
            const std::string path = folder + AsciiLower(detail.name);
            std::error_code ec;
            if (!fs::is_regular_file(path, ec)) continue;  // a missing file is skipped; the module still enters
            auto load = Bundle::LoadFromFileAsync(path);
            co_await load;
            std::shared_ptr<Bundle> bundle = load->GetBundle();
            if (!bundle) continue;
            const std::string key = bundle->Name();
            if (detail.lua != 1) {
                ResouseManager::AddBundle(key, bundle, m == 1, m);
            } else {
                std::string luaKey = AsciiLower(key);
                if (luaKey.ends_with(".bundle")) luaKey.resize(luaKey.size() - 7);
                LuaFileManager::Instance().AddBundle(luaKey, bundle);
            }
        }
    }
    if (c) c();
    MoudleManager::DoModuleInit(item->luapackage);
    if (!item->loadscene.empty()) SceneLoader::LoadScene(item->loadscene);
}

void ResUpdateManager::LoadScene(const std::string& sceneName) {
    StopAllTasks();
    StartTask(Itor_LoadScene(sceneName));
}

Task ResUpdateManager::Itor_LoadScene(std::string sceneName) {
    if (!sceneName.empty()) {
        async = SceneLoader::LoadSceneAsync(sceneName);
        async->SetAllowSceneActivation(false);
        while (!async->IsDone()) {
            if (async->Progress() < 0.9f) {
                co_await EndOfFrame();
                continue;
            }
            async->SetAllowSceneActivation(true);
            co_await NextFrame();
        }
        co_await EndOfFrame();
    }
    ResouseManager::Release();
    MoudleManager::ReleaseModuleInit();
    co_await NextFrame();
}

int ResUpdateManager::GetDownLoadStatus(std::int32_t productId) {
    if (ResDownLoadManager::Instance().IsDownLoading(productId)) return 2;
    return LoadConfigFiles::CheckNeedUpdate(productId) ? 1 : 0;
}

void ResUpdateManager::AddDownLoadModule(std::int32_t productId) {
    ResDownLoadManager::Instance().AddDownLoadModule(productId);
}

void ResUpdateManager::OnAtlasRequested(const std::string& atlasName, std::function<void(SpriteAtlas*)> deliver) {
    StartTask(Itor_LoadAtlas(atlasName, std::move(deliver)));
}

Task ResUpdateManager::Itor_LoadAtlas(std::string name, std::function<void(SpriteAtlas*)> deliver) {
    if (!AppConfig::ResBundleMode) {
        auto* atlas = Resources::Load<SpriteAtlas>("Atlas/" + name);
        if (deliver) deliver(atlas);
        Log::Info("获取图集成功 " + name);
        co_return;
    }
    std::optional<std::string> bundle = LoadConfigFiles::GetSpriteAtlasBundleName(name);
    if (!bundle) {
        Log::Error("获取图集失败 " + name);
        co_return;
    }
    SpriteAtlas* atlas = ResouseManager::LoadSpriteAtlas(name, *bundle);
    if (!atlas) {
        Log::Error("获取图集失败 " + name + "\t" + *bundle);
        co_return;
    }
    Log::Info("获取图集成功 " + name);
    if (deliver) deliver(atlas);
}

// --- the downloader's notices --------------------------------------------------------------------

void ResUpdateManager::Update() { DrainNotices(); }

void ResUpdateManager::DrainNotices() {
    GameQueue& queue = ResDownLoadManager::Instance().NotifyQueue();
    while (queue.Count() > 0) {
        ResQueueItem notice = queue.Get<ResQueueItem>();
        switch (notice.eventType) {
            case Res_DownLoadError:
            case Res_RecoverDownLoad: continue;
            case Res_ItemUpdateOver:
                ContentRecords::SetFileMd5(ArgText(notice.args, 0), ArgText(notice.args, 1));
                continue;
            case Res_ManualRecoverDownLoad:
                ShowNetWorkError(kNetworkText, [] { ResDownLoadManager::Instance().ResumeDownload(); });
                break;
            default: break;
        }
        ValueList args;
        for (const std::any& a : notice.args) args.push_back(NoticeValue(a));
        GameEvent::SendEvent(notice.eventType, args);
    }
}

// --- registration --------------------------------------------------------------------------------

void RegisterResUpdateManager() {
    ComponentRegistry::Global().Register<ResUpdateManager>("ResUpdateManager");
    GameManager::RegisterManager(ManagerSlot::ResUpdateManager, [](GameManager& gm, SceneObject& host) {
        ResUpdateManager* added = gm.AddOnecComponent<ResUpdateManager>();
        gm._resMar = added != nullptr ? added : host.GetComponent<ResUpdateManager>();
    });
    MainGame::SetUpdateStart([] {
        if (ResUpdateManager* pipeline = ResUpdateManager::Instance()) pipeline->Init();
    });
    MoudleManager::SetPipeline(
        [](std::int32_t id, MoudleManager::Action done) {
            if (ResUpdateManager* pipeline = ResUpdateManager::Instance()) pipeline->LoadIntoMoudle(id, std::move(done));
        },
        [](const std::string& scene) {
            if (ResUpdateManager* pipeline = ResUpdateManager::Instance()) pipeline->LoadScene(scene);
        });
}

}  // namespace velora
