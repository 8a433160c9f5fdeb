// Lua exposure of the update pipeline: ResUpdateManager with its stage ids (ResUpdateManager.UpdateType),
// version fields and the operations the scripts use to enter modules, change scenes and queue downloads.
#include "update/pipeline_lua.h"

#include <functional>
#include <optional>
#include <string>

#include "engine/SceneLoader.h"
#include "engine/SpriteAtlasManager.h"
#include "lua/bind/LuaBind.h"
#include "update/ResUpdateManager.h"

namespace velora {

void RegisterPipelineLua(lua_State* L) {
    using R = ResUpdateManager;
    ClassBuilder<ResUpdateManager>(L, "ResUpdateManager")
        .Base<Component>()
        .StaticProperty("Instance", [] { return R::Instance(); })
        .Enum<int>("UpdateType", {{"none", R::none},
                                  {"skipFilesOperation", R::skipFilesOperation},
                                  {"loadFiles", R::loadFiles},
                                  {"extractFiles", R::extractFiles},
                                  {"checkUpdate", R::checkUpdate},
                                  {"downLoad", R::downLoad},
                                  {"loadSucess", R::loadSucess},
                                  {"loadingWait", R::loadingWait},
                                  {"Hotfix", R::Hotfix},
                                  {"LoginServer", R::LoginServer},
                                  {"CdnConfig", R::CdnConfig},
                                  {"LoadingSuc", R::LoadingSuc},
                                  {"max", R::max}})
        .Field("localAppVersion", &R::localAppVersion)
        .Field("netResVersion", &R::netResVersion)
        .Field("appVersion", &R::appVersion)
        .Field("hotfixVersion1", &R::hotfixVersion1)
        .Field("hotfixVersion2", &R::hotfixVersion2)
        .Field("netVersion", &R::netVersion)
        .Field("isClearCache", &R::isClearCache)
        .Field("downLoadUrl", &R::downLoadUrl)
        .Property("loadStage", [](const R& r) { return static_cast<int>(r.loadStage); })
        .Field("timeOut", &R::timeOut)
        .Field("loadFileFaild", &R::loadFileFaild)
        .Field("loadingFileName", &R::loadingFileName)
        .Property("FailureText", &R::FailureText)
        .Method("Init", &R::Init)
        .Method("NexStep", &R::NexStep)
        .Method("LoadIntoMoudle", [](R& r, std::int32_t id, std::function<void()> callFunc) { r.LoadIntoMoudle(id, callFunc); })
        .Method("LoadModule", &R::LoadModule)
        .Method("LoadScene", &R::LoadScene)
        .Method("FirstLoadCallFunc", &R::FirstLoadCallFunc)
        .Method("OverUpdate", [](R& r) { r.OverUpdate({}); })
        .Method("GetDownLoadStatus", &R::GetDownLoadStatus)
        .Method("AddDownLoadModule", &R::AddDownLoadModule);
}

}  // namespace velora
