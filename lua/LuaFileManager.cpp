/*
 * Supplies script bytes from packed bundles or loose files, and undoes the scrambling of packed
 * entries. A packed read turns the name into a bundle key and an entry name, finds the key in
 * zipMap, takes the entry's bytes and passes them through Unscramble. A loose read tries the
 * patterns in searchPaths in order until one names a regular file. The current manager sits in an
 * atomic slot; slotMutex guards its creation and retirement, while zipMap and searchPaths have no
 * lock.
 */
#include "lua/LuaFileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "engine/Ascii.h"
#include "shell/AppConfig.h"
#include "engine/Utf8.h"
#include "util/Util.h"

namespace velora {

namespace {

// Null means the next Instance() creates a manager. The release store pairs with the acquire load,
// so a thread that sees the pointer also sees the finished object.
std::atomic<LuaFileManager*> slot{nullptr};
std::mutex slotMutex;
// Retired instances stay allocated for the rest of the process: scripts and host code may still
// hold them.
std::vector<std::unique_ptr<LuaFileManager>>& Retired() {
    // Growth of the vector moves only the owning pointers; the managers keep their addresses.
    static std::vector<std::unique_ptr<LuaFileManager>> retired;
    return retired;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test has to come first: for a shorter string the subtraction would wrap and substr
    // would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes; a folder or a missing path
    // does not.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void Retire(LuaFileManager* manager) {
    // Called with slotMutex held.
    if (slot.load(std::memory_order_relaxed) == manager) slot.store(nullptr, std::memory_order_release);
    // Takes ownership of the raw pointer, so a manager may be retired only once. Callers pass the
    // one taken from slot, which is cleared first.
    Retired().emplace_back(manager);
}

// ---- unscrambling -----------------------------------------------------------------------------------

// Lenient UTF-8 to UTF-16: one U+FFFD per maximal invalid subpart. Three-byte encodings of surrogates
// are read as the code unit they carry: the scrambler writes a combined unit that lands on a lone
// surrogate that way, and reading it back is what makes the scheme exact for any key.
void DecodeLenient(const std::uint8_t* p, std::size_t n, std::u16string& out) {
    out.resize(n);  // never more units than bytes
    char16_t* o = out.data();
    std::size_t i = 0;
    while (i < n) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, p + i, 8);
            // The mask tests the top bit of all eight bytes at once. One non-ASCII byte sends the
            // block to the one-character path below, after which the fast loop gets another try.
            if (w & 0x8080808080808080ull) break;
            for (int k = 0; k < 8; ++k) o[k] = p[i + k];
            o += 8;
            i += 8;
        }
        // The fast loop may end exactly at n, leaving no byte to decode.
        if (i >= n) break;
        const char32_t cp = utf8::DecodeAt<true>(p, n, i);
        utf8::PutUtf16(cp == utf8::kInvalid ? utf8::kReplacement : cp, [&](char16_t u) { *o++ = u; });
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

// UTF-16 to UTF-8; a lone surrogate is written in its three-byte form (see DecodeLenient).
void Encode(std::u16string_view units, Bytes& out) {
    // Three bytes per unit is the worst case: a surrogate pair needs four for its two units. The
    // surplus is cut off at the end.
    out.resize(units.size() * 3);
    std::uint8_t* o = out.data();
    const std::size_t n = units.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t u = units[i];
        if (u < 0x80) {
            *o++ = static_cast<std::uint8_t>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<std::uint8_t>(0xC0 | (u >> 6));
            *o++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
            // 80.
            const char32_t cp = 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            *o++ = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
            *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
            // The low half is already part of cp; without this step it would be written again as a
            // lone surrogate.
            ++i;
        } else {
            *o++ = static_cast<std::uint8_t>(0xE0 | (u >> 12));
            *o++ = static_cast<std::uint8_t>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<std::uint8_t>(0x80 | (u & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace

// ---- the singleton ------------------------------------------------------------------------------------

LuaFileManager& LuaFileManager::Instance() {
    LuaFileManager* p = slot.load(std::memory_order_acquire);
    if (p) return *p;
    std::lock_guard lock(slotMutex);
    // Checked again because another thread may have created the manager while this one waited.
    // Relaxed is enough, as the mutex orders the access.
    p = slot.load(std::memory_order_relaxed);
    if (!p) {
        p = new LuaFileManager();
        slot.store(p, std::memory_order_release);
    }
    return *p;
}

bool LuaFileManager::HasInstance() { return slot.load(std::memory_order_acquire) != nullptr; }

void LuaFileManager::ResetForTests() {
    // The clean-up is written out here because Dispose() takes slotMutex itself, and a std::mutex
    // must not be locked twice by one thread.
    std::lock_guard lock(slotMutex);
    if (LuaFileManager* p = slot.load(std::memory_order_relaxed)) {
        p->disposed_ = true;
        for (auto& [key, bundle] : p->zipMap)
            if (bundle) bundle->Unload(true);
        p->zipMap.clear();
        p->searchPaths.clear();
        Retire(p);
    }
}

// ---- bundles --------------------------------------------------------------------------------------

void LuaFileManager::AddBundle(const std::string& bundleName) {
    std::string name = AsciiLower(bundleName);
    const std::string path = AppConfig::DataPath() + AppConfig::OsDir() + "/" + name;
    if (!IsRegularFile(path)) return;
    std::shared_ptr<Bundle> bundle = Bundle::LoadFromFile(path);
    if (!bundle) return;
    // The file is looked up before the extension is cut: "LuaMain.bundle" reads luamain.bundle and
    // registers the key "luamain".
    if (EndsWith(name, AppConfig::ExtName)) name.resize(name.size() - AppConfig::ExtName.size());
    zipMap[name] = std::move(bundle);
}

void LuaFileManager::AddBundle(const std::string& bundleName, std::shared_ptr<Bundle> bundle) {
    if (!bundle) return;
    zipMap[AsciiLower(bundleName)] = std::move(bundle);
}

void LuaFileManager::AddSearchBundle(const std::string& name, std::shared_ptr<Bundle> bundle) {
    if (!bundle) {
        zipMap.erase(name);
        return;
    }
    zipMap[name] = std::move(bundle);
}

void LuaFileManager::Dispose(const std::string& bundleName) {
    if (disposed_) return;
    for (auto it = zipMap.begin(); it != zipMap.end();) {
        // The comparison is case-sensitive, so bundleName must be in lower case to match keys made
        // by AddBundle.
        if (bundleName.find(it->first) != std::string::npos) {
            if (it->second) it->second->Unload(true);
            it = zipMap.erase(it);
        } else {
            ++it;
        }
    }
}

void LuaFileManager::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    searchPaths.clear();
    for (auto& [key, bundle] : zipMap)
        if (bundle) bundle->Unload(true);
    zipMap.clear();
    std::lock_guard lock(slotMutex);
    // Only the manager in slot is handed to the retired list; another instance keeps its present
    // owner.
    if (slot.load(std::memory_order_relaxed) == this) Retire(this);
}

// ---- loose files ------------------------------------------------------------------------------------

bool LuaFileManager::AddSearchPath(const std::string& path, bool front) {
    // A known path keeps its position, even when front is requested.
    if (std::find(searchPaths.begin(), searchPaths.end(), path) != searchPaths.end()) return false;
    if (front) {
        searchPaths.insert(searchPaths.begin(), path);
    } else {
        searchPaths.push_back(path);
    }
    return true;
}

bool LuaFileManager::RemoveSearchPath(const std::string& path) {
    auto it = std::find(searchPaths.begin(), searchPaths.end(), path);
    if (it == searchPaths.end()) return false;
    searchPaths.erase(it);
    return true;
}

std::optional<std::string> LuaFileManager::FindFile(const std::string& fileName) const {
    if (fileName.empty()) return std::string();
    if (fileName.front() == '/') return EndsWith(fileName, ".lua") ? fileName : fileName + ".lua";
    std::string name = fileName;
    // The pattern brings the extension: "ui/Main.lua" with "/data/?.lua" gives
    // "/data/ui/Main.lua". Dots inside the name stay, unlike in ResolveZipName.
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    for (const std::string& pattern : searchPaths) {
        std::string candidate;
        for (char c : pattern) {
            if (c == '?') {
                candidate += name;
            } else {
                candidate += c;
            }
        }
        if (IsRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<Bytes> LuaFileManager::ReadFile(const std::string& fileName) {
    if (beZip) return ReadZipFile(fileName);
    std::optional<std::string> path = FindFile(fileName);
    // FindFile returns rooted names unchecked and "" for an empty name, so both are tested here.
    if (!path || path->empty() || !IsRegularFile(*path)) return std::nullopt;
    return Util::GetFileBytes(*path);
}

LuaFileManager::ZipName LuaFileManager::ResolveZipName(std::string_view fileName) {
    // The extension is set aside so that its dot survives the change of dots to slashes.
    std::string_view ext;
    if (EndsWith(fileName, ".json")) {
        ext = ".json";
    } else if (EndsWith(fileName, ".pb")) {
        ext = ".pb";
    } else if (EndsWith(fileName, ".lua")) {
        ext = ".lua";
    }
    std::string name(fileName);
    if (!ext.empty()) name.resize(name.find(ext));
    std::replace(name.begin(), name.end(), '.', '/');
    name += ext;

    ZipName out;
    const auto last = name.rfind('/');
    if (last != std::string::npos && last > 0) {
        // The first part names the bundle and the last the entry; folders between are dropped.
        // "Game.ui.Main" gives key "game" and entry "Main.lua".
        out.key = AsciiLower(name.substr(0, name.find('/')));
        out.entry = name.substr(last + 1);
    } else {
        // A bare name ("LuaMain") is a script directly below the content's lua/ folder, packed as a
        // bundle of its own keyed by its lower-cased name.
        const auto dot = name.find('.');
        if (name.empty() || dot == 0)
            throw std::invalid_argument("cannot find a Lua bundle for '" + std::string(fileName) +
                                        "': the name is empty");
        out.key = AsciiLower(name.substr(0, dot));
        // A slash can remain only at the front: ".Main" became "/Main", which gives the key
        // "_main".
        std::replace(out.key.begin(), out.key.end(), '/', '_');
        out.entry = name;
    }
    // Other extensions were split like folders: "data.txt" ends as key "data" and entry "txt.lua".
    if (!EndsWith(out.entry, ".json") && !EndsWith(out.entry, ".pb") && !EndsWith(out.entry, ".lua"))
        out.entry += ".lua";
    return out;
}

std::optional<Bytes> LuaFileManager::ReadZipFile(const std::string& fileName) {
    const ZipName zipName = ResolveZipName(fileName);
    auto it = zipMap.find(zipName.key);
    // A bundle that is registered but no longer loaded counts as not found.
    if (it == zipMap.end() || !it->second || !it->second->IsLoaded()) return std::nullopt;
    std::optional<Bytes> bytes = it->second->ReadBytes(zipName.entry);
    if (!bytes) return std::nullopt;
    return Unscramble(std::move(*bytes));
}

std::optional<Bytes> LuaFileManager::LoadPBFile(const std::string& pbPath) {
    // The mode comes from the configuration here, not from beZip as in ReadFile.
    if (AppConfig::LuaBundleMode) return ReadZipFile(pbPath);
    return Util::GetFileBytes(AppConfig::LuaAssetsDir() + pbPath);
}

// ---- unscrambling ---------------------------------------------------------------------------------

Bytes LuaFileManager::Unscramble(Bytes bytes) {
    if (bytes.size() < 3 || bytes[0] != 'A' || bytes[1] != 'K' || bytes[2] != 'L') return bytes;
    return Unscramble(std::span<const std::uint8_t>(bytes), AppConfig::EncryptKey);
}

Bytes LuaFileManager::Unscramble(std::span<const std::uint8_t> bytes, std::span<const char16_t> key) {
    // The first three units are A, K, L exactly when the first three bytes are: each is one ASCII byte.
    constexpr std::size_t m = AppConfig::EncryptHead.size();
    if (bytes.size() < m || bytes[0] != 'A' || bytes[1] != 'K' || bytes[2] != 'L' || key.size() < m)
        return Bytes(bytes.begin(), bytes.end());
    std::u16string units;
    // The mask applies to UTF-16 units, not bytes, so the text is decoded first. The marker is
    // skipped and does not reach the result.
    DecodeLenient(bytes.data() + m, bytes.size() - m, units);
    char16_t mask[m];
    // Each mask unit combines a key unit with its mirror among the first m. With m = 3, the key
    // units 0x61, 0x62, 0x64 give the mask 5, 0, 5.
    for (std::size_t r = 0; r < m; ++r) mask[r] = static_cast<char16_t>(key[r] ^ key[m - 1 - r]);
    const std::size_t n = units.size();
    std::size_t i = 0;
    for (; i + m <= n; i += m)
        for (std::size_t r = 0; r < m; ++r) units[i + r] ^= mask[r];
    // Here i is a multiple of m, so the mask restarts at 0: of five units, the last two take
    // mask[0] and mask[1].
    for (std::size_t r = 0; i < n; ++i, ++r) units[i] ^= mask[r];
    Bytes out;
    Encode(units, out);
    return out;
}

}  // namespace velora
