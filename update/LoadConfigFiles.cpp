#include "update/LoadConfigFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string_view>

#include <dirent.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "engine/Ascii.h"
#include "engine/Log.h"
#include "engine/LogText.h"
#include "engine/Settings.h"
#include "update/ContentPath.h"
#include "update/ContentRecords.h"
#include "update/PartialDownloads.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

std::mutex updateFilesLock;
LoadConfigFiles::UpdateFilesMap updateFilesTable;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Outside text inside a log line: quoted, control characters escaped, long text cut.
std::string Quote(std::string_view s) { return QuoteForLog(s); }

// Calls each(lineNumber, line) for every line that holds more than white space.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++number;
        std::string_view line = text.substr(start, end - start);
        if (!Trim(line).empty()) each(number, line);
        start = end + 1;
    }
}

// Splits at "|" into at most `max` views; the last one keeps the rest of the line.
int Split(std::string_view line, std::string_view* out, int max) {
    int n = 0;
    std::size_t start = 0;
    while (n < max) {
        std::size_t bar = line.find('|', start);
        if (bar == std::string_view::npos || n == max - 1) {
            out[n++] = line.substr(start);
            break;
        }
        out[n++] = line.substr(start, bar - start);
        start = bar + 1;
    }
    return n;
}

std::optional<std::int64_t> ParseSize(std::string_view s) {
    s = Trim(s);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
    return value;
}

void Publish(LoadConfigFiles::UpdateFilesMap table) {
    LoadConfigFiles::UpdateFilesMap old;
    {
        std::lock_guard lock(updateFilesLock);
        old.swap(updateFilesTable);
        updateFilesTable.swap(table);
    }
    // `old` is released here, outside the lock.
}

// What the data folder holds, read one folder at a time: a manifest of many thousand entries lies in a
// handful of folders, and one listing of each is far cheaper than a stat per entry. A folder that does
// not exist holds nothing; it is not created here (the downloader makes it when it writes a file).
class FolderListing {
public:
    enum Kind { Missing, File, Folder };

    Kind Find(std::string_view folder, std::string_view name, int line) {
        if (!last_ || folder != last_->path) {
            auto it = std::find_if(folders_.begin(), folders_.end(),
                                   [&](const std::unique_ptr<Listing>& l) { return l->path == folder; });
            if (it == folders_.end()) {
                folders_.push_back(std::make_unique<Listing>());
                folders_.back()->path = folder;
                Read(*folders_.back(), line);
                it = folders_.end() - 1;
            }
            last_ = it->get();
        }
        auto it = last_->entries.find(name);
        if (it == last_->entries.end()) return Missing;
        if (it->second == DT_UNKNOWN) {  // file systems that do not report types, and links
            struct stat st;
            const std::string path = last_->path + "/" + std::string(name);
            it->second = ::stat(path.c_str(), &st) != 0 ? DT_UNKNOWN : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            if (it->second == DT_UNKNOWN) return Missing;
        }
        return it->second == DT_DIR ? Folder : File;
    }

    // After a deletion, so a repeated line sees the file gone.
    void Forget(std::string_view folder, std::string_view name) {
        for (auto& l : folders_)
            if (l->path == folder) l->entries.erase(name);
    }

private:
    struct Listing {
        std::string path;
        std::deque<std::string> names;  // owns the text the keys view; a deque never moves it
        std::unordered_map<std::string_view, unsigned char> entries;
    };

    static void Read(Listing& listing, int line) {
        DIR* dir = ::opendir(listing.path.c_str());
        if (!dir) {
            if (errno != ENOENT)
                Log::Warning(fmt::format("files.txt line {}: cannot list the folder {}: {}", line, listing.path,
                                         std::strerror(errno)));
            return;
        }
        std::vector<unsigned char> types;
        while (const dirent* e = ::readdir(dir)) {
            listing.names.emplace_back(e->d_name);
            // A link counts as what it points to (a dangling one as missing): resolved when asked for.
            types.push_back(e->d_type == DT_LNK ? static_cast<unsigned char>(DT_UNKNOWN) : e->d_type);
        }
        ::closedir(dir);
        listing.entries.reserve(types.size());
        for (std::size_t i = 0; i < types.size(); ++i) listing.entries.emplace(listing.names[i], types[i]);
    }

    std::vector<std::unique_ptr<Listing>> folders_;
    Listing* last_ = nullptr;
};

}  // namespace

LoadConfigFiles::UpdateFilesMap LoadConfigFiles::UpdateFilesSnapshot() {
    std::lock_guard lock(updateFilesLock);
    return updateFilesTable;
}

void LoadConfigFiles::Init() {
    updateFilesTxt.clear();
    fileListItems.clear();
    Publish({});
    InitFileTxt();
    InitGameList();
    InitSpriteAtlasMaping();
}

void LoadConfigFiles::InitFileTxt() {
    fileListItems.clear();
    const std::string text = Settings::GetString(ContentRecords::FilesTxt);
    FolderListing folders;
    // Line of each entry of fileListItems, for the rare repeated name.
    std::vector<std::pair<FileItemPtr, int>> lineOf;
    bool dropped = false;
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    fileListItems.reserve(lines);
    lineOf.reserve(lines);

    auto skip = [](int line, const std::string& why) {
        Log::Warning(fmt::format("files.txt line {}: {}; entry skipped", line, why));
    };

    ForEachLine(text, [&](int number, std::string_view line) {
        std::string_view fields[3];
        if (Split(line, fields, 3) < 3) {
            skip(number, fmt::format("expected \"path|md5|size\", found {}", Quote(Trim(line))));
            return;
        }
        const std::string_view path = Trim(fields[0]);
        if (std::string_view why = ContentPath::CheckManifestPath(path); !why.empty()) {
            skip(number, fmt::format("path {} refused ({})", Quote(path), why));
            return;
        }
        // Fields after the third are ignored.
        std::string_view sizeField = fields[2].substr(0, fields[2].find('|'));
        std::optional<std::int64_t> size = ParseSize(sizeField);
        if (!size) {
            skip(number, fmt::format("size {} is not a whole number of bytes", Quote(Trim(sizeField))));
            return;
        }
        const std::string name(path.substr(path.rfind('/') + 1));
        if (ContentRecords::IsReservedName(name)) {
            skip(number, fmt::format("file name {} is the name of a catalogue record", Quote(name)));
            return;
        }
        const std::string md5(Trim(fields[1]));
        const std::string local = ContentPath::LocalCopy(name);

        const std::size_t slash = local.rfind('/');
        const std::string_view folder = std::string_view(local).substr(0, slash);
        const std::string_view leaf = std::string_view(local).substr(slash + 1);
        const FolderListing::Kind kind = folders.Find(folder, leaf, number);
        if (kind == FolderListing::Folder) {
            skip(number, fmt::format("{} is a folder", Quote(local)));
            return;
        }
        bool listed = false;
        if (kind == FolderListing::Missing) {
            listed = true;
        } else if (ContentRecords::FileMd5(name) != md5) {
            listed = true;
            std::optional<std::string> owner = PartialDownloads::Owner(name);
            if (!owner || *owner != md5) {
                std::error_code ec;
                fs::remove(local, ec);
                folders.Forget(folder, leaf);
                if (ec)
                    Log::Error(fmt::format("files.txt line {}: cannot delete the outdated {}: {}", number, local,
                                           ec.message()));
                if (owner) PartialDownloads::Clear(name);
            }
        }

        FileItemPtr entry = std::make_shared<FileItem>(FileItem{false, name, *size, md5, 0});
        auto [it, first] = fileListItems.try_emplace(name, entry);
        if (!first) {
            // A later line with the same name replaces the earlier one in both tables.
            const FileItemPtr& earlier = it->second;  // clang 14 cannot capture a structured binding
            auto seen = std::find_if(lineOf.begin(), lineOf.end(), [&](const auto& p) { return p.first == earlier; });
            Log::Warning(fmt::format("files.txt line {}: file name {} repeats line {}; the later line wins", number,
                                     Quote(name), seen == lineOf.end() ? 0 : seen->second));
            for (FileItemPtr& listedItem : updateFilesTxt) {
                if (listedItem && listedItem->fileName == name) {
                    listedItem.reset();
                    dropped = true;
                }
            }
            it->second = entry;
        }
        lineOf.emplace_back(entry, number);
        if (listed) updateFilesTxt.push_back(std::make_shared<FileItem>(*entry));
    });

    if (dropped)
        updateFilesTxt.erase(std::remove(updateFilesTxt.begin(), updateFilesTxt.end(), nullptr), updateFilesTxt.end());
}

void LoadConfigFiles::InitGameList() {
    const std::string text = Settings::GetString(ContentRecords::GameListJson);
    if (text.empty()) return;

    GameList parsed;
    try {
        parsed = GameList::ToObject(text);
    } catch (const GameListError& e) {
        Log::Error(std::string("gamelist.json: ") + e.what());
        throw;
    }

    // Refused entries go before the catalogue is published, so nothing downstream meets them.
    std::vector<GameList::GameItem> kept;
    std::unordered_map<std::int32_t, std::size_t> firstOfId;
    for (std::size_t i = 0; i < parsed.gameitem.size(); ++i) {
        GameList::GameItem& item = parsed.gameitem[i];
        const std::string where = fmt::format("gamelist.json: gameitem[{}]", i);
        if (auto [it, first] = firstOfId.try_emplace(item.id, i); !first) {
            Log::Warning(fmt::format("{}: id {} repeats gameitem[{}]; item ignored", where, item.id, it->second));
            continue;
        }
        // Both name places below the content folders (the Lua package folder, the scene to load).
        bool refused = false;
        for (auto [field, value] : {std::pair{"luapackage", &item.luapackage}, std::pair{"loadscene", &item.loadscene}}) {
            if (std::string_view why = ContentPath::CheckRelativePath(*value); !why.empty() && !refused) {
                Log::Warning(fmt::format("{}: {} {} refused ({}); item skipped", where, field, Quote(*value), why));
                refused = true;
            }
        }
        if (refused) {
            firstOfId.erase(item.id);
            continue;
        }
        std::vector<GameList::FileDetail> details;
        for (std::size_t d = 0; d < item.file.size(); ++d) {
            if (std::string_view bad = ContentPath::CheckFileName(item.file[d].name); !bad.empty()) {
                Log::Warning(fmt::format("{}.file[{}]: name {} refused ({}); entry skipped", where, d,
                                         Quote(item.file[d].name), bad));
                continue;
            }
            details.push_back(std::move(item.file[d]));
        }
        item.file = std::move(details);
        kept.push_back(std::move(item));
    }
    parsed.gameitem = std::move(kept);
    gamelist = std::make_shared<GameList>(std::move(parsed));

    // A detail names a manifest entry by its whole file name: "lobby.bundle" is not "lua_lobby.bundle".
    // Names are unique in updateFilesTxt (a repeated manifest line replaces the earlier one).
    std::unordered_map<std::string_view, std::size_t> byName;
    byName.reserve(updateFilesTxt.size());
    for (std::size_t i = 0; i < updateFilesTxt.size(); ++i) byName.emplace(updateFilesTxt[i]->fileName, i);
    UpdateFilesMap table;
    for (const GameList::GameItem& item : gamelist->gameitem) {
        FileItemList list;
        for (const GameList::FileDetail& detail : item.file) {
            auto found = byName.find(detail.name);
            if (found == byName.end()) continue;
            const FileItemPtr& entry = updateFilesTxt[found->second];
            entry->isLua = detail.lua == 1;
            list.push_back(entry);
        }
        if (!list.empty()) table.emplace(item.id, std::move(list));
    }
    Publish(std::move(table));
}

void LoadConfigFiles::InitSpriteAtlasMaping() {
    spriteAtlasMaping.clear();
    spriteAtlasReverseMaping.clear();
    const std::string text = Settings::GetString(ContentRecords::SpriteAtlasTxt);
    ForEachLine(text, [](int number, std::string_view line) {
        std::string_view fields[3];
        if (Split(line, fields, 3) < 2) {
            Log::Warning(fmt::format("spriteAtlas.txt line {}: expected \"atlas|bundle\", found {}; entry skipped",
                                     number, Quote(Trim(line))));
            return;
        }
        std::string bundle;
        for (char c : fields[1].substr(0, fields[1].find('|')))
            if (c != '\r') bundle += c;
        bundle = AsciiLower(bundle);
        const std::string atlas(fields[0]);
        std::string_view why = atlas.empty() ? std::string_view("empty atlas name") : ContentPath::CheckFileName(bundle);
        if (!why.empty()) {
            Log::Warning(fmt::format("spriteAtlas.txt line {}: {} refused ({}); entry skipped", number,
                                     Quote(Trim(line)), why));
            return;
        }
        spriteAtlasMaping[atlas] = bundle;
        spriteAtlasReverseMaping[bundle].push_back(atlas);
    });
}

bool LoadConfigFiles::CheckNeedUpdate(std::int32_t moudleID) {
    std::lock_guard lock(updateFilesLock);
    auto it = updateFilesTable.find(moudleID);
    return it != updateFilesTable.end() && !it->second.empty();
}

std::string LoadConfigFiles::GetNeedUpdateSize(std::int32_t moudleID) {
    float sum = 0;
    {
        std::lock_guard lock(updateFilesLock);
        auto it = updateFilesTable.find(moudleID);
        if (it == updateFilesTable.end())
            throw std::out_of_range(fmt::format("GetNeedUpdateSize: module {} has no download list", moudleID));
        // Accumulated in single precision on purpose: the texts shown must match the content tools'.
        for (const FileItemPtr& item : it->second) sum += static_cast<float>(item->fileSize);
    }
    const float kilobytes = sum / 1024;
    if (kilobytes > 1000) return fmt::format("{:.2f}MB", sum / 1024 / 1024);
    return fmt::format("{}KB", static_cast<std::int64_t>(kilobytes));
}

std::optional<FileItemList> LoadConfigFiles::CheckUpdateList(std::int32_t moudleID) {
    std::lock_guard lock(updateFilesLock);
    auto it = updateFilesTable.find(moudleID);
    if (it == updateFilesTable.end()) return std::nullopt;
    return it->second;
}

void LoadConfigFiles::MoudleUpdateFinish(std::int32_t moudleID) {
    FileItemList released;
    std::lock_guard lock(updateFilesLock);
    auto it = updateFilesTable.find(moudleID);
    if (it == updateFilesTable.end()) return;
    released.swap(it->second);
    updateFilesTable.erase(it);
}

std::shared_ptr<const GameList::GameItem> LoadConfigFiles::GetMoudleFileList(std::int32_t moudleID) {
    if (!gamelist) return nullptr;
    const GameList::GameItem* item = gamelist->GetGameItem(moudleID);
    if (!item) return nullptr;
    return std::shared_ptr<const GameList::GameItem>(gamelist, item);
}

void LoadConfigFiles::AddNeedUpdateModule(std::int32_t moudleId) {
    std::shared_ptr<const GameList::GameItem> item = GetMoudleFileList(moudleId);
    if (!item) return;
    FileItemList list;
    for (const GameList::FileDetail& detail : item->file) {
        auto it = fileListItems.find(detail.name);
        if (it == fileListItems.end()) continue;
        const FileItem& entry = *it->second;
        list.push_back(std::make_shared<FileItem>(FileItem{detail.lua == 1, entry.fileName, entry.fileSize, entry.md5, 0}));
        ContentRecords::DeleteFileMd5(detail.name);
    }
    if (list.empty()) return;
    FileItemList old;
    std::lock_guard lock(updateFilesLock);
    FileItemList& slot = updateFilesTable[moudleId];
    old.swap(slot);
    slot = std::move(list);
}

std::optional<std::string> LoadConfigFiles::GetSpriteAtlasBundleName(const std::string& atlasName) {
    auto it = spriteAtlasMaping.find(atlasName);
    if (it == spriteAtlasMaping.end()) return std::nullopt;
    return it->second;
}

std::optional<std::vector<std::string>> LoadConfigFiles::GetBundleSpriteAtlas(const std::string& bundleName) {
    auto it = spriteAtlasReverseMaping.find(bundleName);
    if (it == spriteAtlasReverseMaping.end()) return std::nullopt;
    return it->second;
}

void LoadConfigFiles::ResetForTests() {
    updateFilesTxt.clear();
    fileListItems.clear();
    gamelist.reset();
    spriteAtlasMaping.clear();
    spriteAtlasReverseMaping.clear();
    Publish({});
}

}  // namespace velora
