// Lua exposure of the update subsystem.
//
// The LoadConfigFiles tables reach scripts as copies taken at each read (`LoadConfigFiles.updateFiles`
// is the locked snapshot, since the download thread edits that table); assigning to them is refused.
// Manifest entries are the host's own FileItem objects, so an entry listed for two modules is one
// userdata in both lists. Their fields are read-only: the download thread reads them without a lock,
// trusting that nobody changes an entry once it is published.
//
// The catalogue types are values: reading `list.gameitem` or calling GetGameItem gives copies, and the
// host's catalogue (`LoadConfigFiles.gamelist`, GetMoudleFileList) is handed out as a copy too, so no
// script can rewrite the modules the host has parsed. Scripts change a catalogue they own by assigning
// whole fields (`item.file = details`).
//
// The downloader's notice queue is the live host queue (`ResDownLoadManager.Instance.NotifyQueue`):
// the update pipeline drains it every frame, so a script that takes notices from it hides them from
// the pipeline. ResQueueItem and ResDownLoadItem are exposed as records a script can read and build.
#include "update/update_lua.h"

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lua/bind/LuaBind.h"
#include "shell/GameEventType.h"
#include "update/FileItem.h"
#include "update/GameList.h"
#include "update/LoadConfigFiles.h"

namespace velora {

namespace {

// A catalogue parse error as a Lua error naming the call (and, for Init, the record).
template <class F>
auto CatalogueCall(const char* prefix, F&& f) {
    try {
        return f();
    } catch (const GameListError& e) {
        throw LuaCallError(std::string(prefix) + e.what());
    }
}

// Notice arguments are std::any of the types the downloader documents (module ids, sizes, the
// fraction, names); arguments a script put there are Values already.
Value NoticeArg(const std::any& a) {
    if (!a.has_value()) return {};
    if (const auto* v = std::any_cast<Value>(&a)) return *v;
    if (const auto* i = std::any_cast<std::int32_t>(&a)) return Value(*i);
    if (const auto* i = std::any_cast<std::int64_t>(&a)) return Value(*i);
    if (const auto* d = std::any_cast<double>(&a)) return Value(*d);
    if (const auto* f = std::any_cast<float>(&a)) return Value(*f);
    if (const auto* b = std::any_cast<bool>(&a)) return Value(*b);
    if (const auto* s = std::any_cast<std::string>(&a)) return Value(*s);
    if (const auto* e = std::any_cast<GameEventType>(&a)) return Value(static_cast<int>(*e));
    return Value::Host(a);  // a registered host type, or a clear error when it is pushed
}

void RegisterConfigFiles(lua_State* L) {
    ClassBuilder<FileItem>(L, "FileItem")
        .ReadOnlyField("isLua", &FileItem::isLua)
        .ReadOnlyField("fileName", &FileItem::fileName)
        .ReadOnlyField("fileSize", &FileItem::fileSize)
        .ReadOnlyField("md5", &FileItem::md5)
        .ReadOnlyField("sortid", &FileItem::sortid);

    using GameItem = GameList::GameItem;
    using FileDetail = GameList::FileDetail;

    ClassBuilder<GameList>(L, "GameList")
        .Constructor<>()
        .Field("gameitem", &GameList::gameitem)
        .Method("GetGameItem",
                [](const GameList& list, std::int32_t pkID) -> std::optional<GameItem> {
                    const GameItem* item = list.GetGameItem(pkID);
                    return item ? std::optional<GameItem>(*item) : std::nullopt;
                })
        .Method("ToString", &GameList::ToString)
        .MetaMethod("__tostring", &GameList::ToString)
        .Static("ToObject",
                [](std::string_view json) { return CatalogueCall("", [&] { return GameList::ToObject(json); }); });

    ClassBuilder<GameItem>(L, "GameList.GameItem")
        .Constructor<>()
        .Field("id", &GameItem::id)
        .Field("loadscene", &GameItem::loadscene)
        .Field("luapackage", &GameItem::luapackage)
        .Field("file", &GameItem::file)
        .Method("GetFileInfo",
                [](const GameItem& item, std::string_view fileName) -> std::optional<FileDetail> {
                    const FileDetail* detail = item.GetFileInfo(fileName);
                    return detail ? std::optional<FileDetail>(*detail) : std::nullopt;
                })
        .Method("ToString", &GameItem::ToString)
        .MetaMethod("__tostring", &GameItem::ToString)
        .Static("ToObject",
                [](std::string_view json) { return CatalogueCall("", [&] { return GameItem::ToObject(json); }); });

    ClassBuilder<FileDetail>(L, "GameList.FileDetail")
        .Constructor<>()
        .Field("lua", &FileDetail::lua)
        .Field("name", &FileDetail::name)
        .Method("ToString", &FileDetail::ToString)
        .MetaMethod("__tostring", &FileDetail::ToString)
        .Static("ToObject",
                [](std::string_view json) { return CatalogueCall("", [&] { return FileDetail::ToObject(json); }); });

    ClassBuilder<LoadConfigFiles>(L, "LoadConfigFiles")
        .ReadOnlyStaticField("updateFilesTxt", &LoadConfigFiles::updateFilesTxt)
        .ReadOnlyStaticField("fileListItems", &LoadConfigFiles::fileListItems)
        .StaticProperty("updateFiles", &LoadConfigFiles::UpdateFilesSnapshot)
        .StaticProperty("gamelist",
                        []() -> std::optional<GameList> {
                            if (!LoadConfigFiles::gamelist) return std::nullopt;
                            return *LoadConfigFiles::gamelist;
                        })
        .ReadOnlyStaticField("spriteAtlasMaping", &LoadConfigFiles::spriteAtlasMaping)
        .ReadOnlyStaticField("spriteAtlasReverseMaping", &LoadConfigFiles::spriteAtlasReverseMaping)
        // A broken catalogue fails the call; the host has logged it already.
        .Static("Init", [] { CatalogueCall("gamelist.json: ", [] { LoadConfigFiles::Init(); }); })
        .Static("CheckNeedUpdate", &LoadConfigFiles::CheckNeedUpdate)
        .Static("GetNeedUpdateSize", &LoadConfigFiles::GetNeedUpdateSize)
        .Static("CheckUpdateList", &LoadConfigFiles::CheckUpdateList)
        .Static("MoudleUpdateFinish", &LoadConfigFiles::MoudleUpdateFinish)
        .Static("GetMoudleFileList",
                [](std::int32_t moudleID) -> std::optional<GameItem> {
                    auto item = LoadConfigFiles::GetMoudleFileList(moudleID);
                    return item ? std::optional<GameItem>(*item) : std::nullopt;
                })
        .Static("AddNeedUpdateModule", &LoadConfigFiles::AddNeedUpdateModule)
        .Static("GetSpriteAtlasBundleName", &LoadConfigFiles::GetSpriteAtlasBundleName)
        .Static("GetBundleSpriteAtlas", &LoadConfigFiles::GetBundleSpriteAtlas);
}

void RegisterDownloader(lua_State* L) {
    ClassBuilder<ResQueueItem>(L, "ResQueueItem")
        .Constructor<>()
        .Field("eventType", &ResQueueItem::eventType)
        .Property(
            "args",
            [](const ResQueueItem& item) {
                ValueList out;
                out.reserve(item.args.size());
                for (const std::any& a : item.args) out.push_back(NoticeArg(a));
                return out;
            },
            [](ResQueueItem& item, ValueList args) {
                item.args.clear();
                item.args.reserve(args.size());
                for (Value& v : args) item.args.emplace_back(std::move(v));
            });

    ClassBuilder<ResDownLoadItem>(L, "ResDownLoadItem")
        .Constructor<>()
        .Field("filesItem", &ResDownLoadItem::filesItem)
        .Field("downLoadIndex", &ResDownLoadItem::downLoadIndex)
        .Field("downLoadSize", &ResDownLoadItem::downLoadSize)
        .Field("downLoaingSize", &ResDownLoadItem::downLoaingSize)
        .Method("GetFileItemByIndex", &ResDownLoadItem::GetFileItemByIndex);

    ClassBuilder<ResDownLoadManager>(L, "ResDownLoadManager")
        .StaticProperty("Instance", [] { return &ResDownLoadManager::Instance(); })
        .Method("Init", &ResDownLoadManager::Init)
        .Method("AddDownLoadModule", &ResDownLoadManager::AddDownLoadModule)
        .Method("IsDownLoading", &ResDownLoadManager::IsDownLoading)
        .Method("ResumeDownload", &ResDownLoadManager::ResumeDownload)
        .Method("Abort", &ResDownLoadManager::Abort)
        .Property("DownLoadSavePath", &ResDownLoadManager::DownLoadSavePath)
        // The downloader lives for the whole process: the userdata refers to its queue without owning it.
        .Property("NotifyQueue", [](ResDownLoadManager& m) {
            return std::shared_ptr<GameQueue>(std::shared_ptr<void>(), &m.NotifyQueue());
        });
}

}  // namespace

void RegisterUpdateLua(lua_State* L) {
    RegisterConfigFiles(L);
    RegisterDownloader(L);
}

}  // namespace velora
