// Turns the stored catalogue texts (settings records "files.txt", "gamelist.json", "spriteAtlas.txt")
// into the tables the update pipeline, the module downloader, the module manager and the bundle
// registry query. A local file counts as current when the MD5 recorded for its name equals the
// manifest's; the host never hashes local files here.
//
// Threads. Everything runs on the main loop except what is marked "any thread" below. The module table
// (updateFiles) is the one thing the download thread shares: it sits behind an internal mutex that every
// function touching it takes, and none of them calls out (logging, settings, callbacks) while holding
// it. Readers on other threads get copies (CheckUpdateList, UpdateFilesSnapshot); the FileItem objects
// in those copies are shared, and are never changed once published (see FileItem.h), so they need no
// lock. Init and AddNeedUpdateModule build their tables first and publish them in one step.
//
// Outside input. Every manifest path, catalogue name and atlas bundle name is checked (ContentPath.h)
// before it touches the file system, and a manifest file name that is one of the store's own record
// names is refused (ContentRecords::IsReservedName); a refused or malformed entry is logged with its
// file and line (or catalogue position) and skipped. Catalogue names match manifest file names whole. Only a catalogue that is not valid JSON or holds wrong JSON types
// fails Init as a whole.
//
// Partial downloads. A partly downloaded file keeps its prefix for a range request, and the manifest
// reader must not delete it just because no MD5 is recorded for it yet. The downloader records which
// manifest MD5 a partial file belongs to (PartialDownloads.h). The manifest reader, for a local file
// whose recorded MD5 differs from the manifest:
//   - owner == manifest MD5: keeps the file and lists the entry for download (the range request then
//     continues it; a kept file may already be complete, so the downloader verifies it and posts its
//     MD5 notice instead of taking "offset == size" as done without one);
//   - no owner or another owner: deletes the file and its owner record and lists the entry, as for any
//     stale copy.
// A file whose recorded MD5 matches is current whatever its owner record says.
//
// Local copies. Every entry's local copy is ContentPath::LocalCopy(file name), the same file the
// downloader writes; the reader creates no folders (the writer makes them with the first file).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "update/FileItem.h"
#include "update/GameList.h"

namespace velora {

class LoadConfigFiles {
public:
    using UpdateFilesMap = std::map<std::int32_t, FileItemList>;

    // --- Tables (main loop) ---
    // Manifest entries whose local copy is missing or outdated, in manifest order.
    static inline FileItemList updateFilesTxt;
    // Every manifest entry by file name (items separate from those in updateFilesTxt).
    static inline std::unordered_map<std::string, FileItemPtr> fileListItems;
    // The parsed catalogue, or none.
    static inline std::shared_ptr<GameList> gamelist;
    // Atlas name -> bundle name (lower case); bundle name -> atlas names in map order.
    static inline std::unordered_map<std::string, std::string> spriteAtlasMaping;
    static inline std::unordered_map<std::string, std::vector<std::string>> spriteAtlasReverseMaping;

    // The module table updateFiles: module id -> files still to download for it (only modules with at
    // least one file). A copy taken under the lock. Any thread.
    static UpdateFilesMap UpdateFilesSnapshot();

    // Empties updateFilesTxt, updateFiles and fileListItems, then reads the manifest, the catalogue and
    // the atlas map, in that order. A catalogue that is not valid JSON or has wrong JSON types is logged
    // as an error and thrown as GameListError; the manifest has been read by then, updateFiles stays
    // empty, the previous catalogue and atlas maps stay.
    static void Init();

    // --- Module queries ---
    static bool CheckNeedUpdate(std::int32_t moudleID);  // any thread
    // Download size of the module's list: "<n>KB" (whole kilobytes, up to 1000) or "<x.xx>MB". Throws
    // std::out_of_range when the module has no list (test CheckNeedUpdate first). Any thread.
    static std::string GetNeedUpdateSize(std::int32_t moudleID);
    // A copy of the module's list, or nullopt. Any thread.
    static std::optional<FileItemList> CheckUpdateList(std::int32_t moudleID);
    // Removes the module from updateFiles. Any thread (the download thread calls it).
    static void MoudleUpdateFinish(std::int32_t moudleID);
    // The catalogue item of that id (the first one), or none. Keeps the catalogue it came from alive.
    static std::shared_ptr<const GameList::GameItem> GetMoudleFileList(std::int32_t moudleID);
    // Marks a module for download again after its files were deleted: a new FileItem for each detail of
    // the module's catalogue item whose name is in fileListItems (isLua from the detail), and the MD5
    // record of each of those names deleted. A non-empty result replaces the module's list.
    static void AddNeedUpdateModule(std::int32_t moudleId);

    // --- Atlas map ---
    static std::optional<std::string> GetSpriteAtlasBundleName(const std::string& atlasName);
    static std::optional<std::vector<std::string>> GetBundleSpriteAtlas(const std::string& bundleName);

    // Every table back to empty (tests).
    static void ResetForTests();

private:
    static void InitFileTxt();
    static void InitGameList();
    static void InitSpriteAtlasMaping();
};

}  // namespace velora
