// Where script bytes come from: the Lua bundles of the module folder (release) or loose files found
// through search patterns. Bundle entries are unscrambled with the key from the configuration.
//
// The manager is a process-long singleton. Dispose() retires the current instance (it stays valid,
// and does nothing any more) and the next Instance() makes a fresh one, so a pointer held by a script
// never dangles. Main loop only, except Instance().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Bundle.h"
#include "lua/bind/HandleTraits.h"

namespace velora {

class LuaFileManager {
public:
    static LuaFileManager& Instance();
    static bool HasInstance();
    static void ResetForTests();  // a fresh instance next time; earlier ones stay valid

    // true: ReadFile reads from the Lua bundles; false: from loose files found through searchPaths.
    bool beZip = true;
    // File-path patterns; "?" stands for the module name.
    std::vector<std::string> searchPaths;
    // Lua bundles by key (lower case when registered through AddBundle).
    std::map<std::string, std::shared_ptr<Bundle>> zipMap;

    // Loads <DataPath><OsDir>/<lower-cased bundleName> when that file exists and registers it under the
    // lower-cased name without ".bundle". A missing file does nothing; a file that is not a bundle is
    // logged by the bundle loader and does nothing else.
    void AddBundle(const std::string& bundleName);
    // Registers an already loaded bundle under the lower-cased name; a null bundle is ignored.
    void AddBundle(const std::string& bundleName, std::shared_ptr<Bundle> bundle);
    // Stores the bundle under `name` as given, replacing any previous entry (null removes it).
    void AddSearchBundle(const std::string& name, std::shared_ptr<Bundle> bundle);
    // Unloads (with everything loaded from them) and removes every bundle whose key occurs inside
    // bundleName: "package_game3.bundle" also drops a bundle keyed "package_game".
    void Dispose(const std::string& bundleName);
    // Retires this instance: search paths emptied, every bundle unloaded and dropped.
    void Dispose();
    bool IsDisposed() const { return disposed_; }

    bool AddSearchPath(const std::string& path, bool front);
    bool RemoveSearchPath(const std::string& path);
    // "" for "", a rooted name as is (with ".lua" ensured, not checked), else the first pattern whose
    // candidate file exists; nothing when none does.
    std::optional<std::string> FindFile(const std::string& fileName) const;

    virtual std::optional<Bytes> ReadFile(const std::string& fileName);
    // One script, JSON or .pb entry from the Lua bundles, unscrambled. A bare name ("LuaMain") is the
    // entry "LuaMain.lua" of the bundle "luamain"; an empty name throws std::invalid_argument (a failed
    // require in Lua).
    std::optional<Bytes> ReadZipFile(const std::string& fileName);
    std::optional<Bytes> LoadPBFile(const std::string& pbPath);

    // The bundle key and entry name ReadZipFile uses for a name; throws like ReadZipFile.
    struct ZipName {
        std::string key;
        std::string entry;
    };
    static ZipName ResolveZipName(std::string_view fileName);

    // Undoes the content build's scrambling of an entry (with AppConfig::EncryptKey, or the given key
    // of at least three units). Bytes that do not start with the marker "AKL" come back unchanged;
    // invalid UTF-8 decodes leniently (U+FFFD), never fails.
    static Bytes Unscramble(Bytes bytes);
    static Bytes Unscramble(std::span<const std::uint8_t> bytes, std::span<const char16_t> key);

    virtual ~LuaFileManager() = default;

protected:
    LuaFileManager() = default;

private:
    bool disposed_ = false;
};

// The instance outlives every Lua environment (retired instances are kept): scripts hold it by pointer.
template <>
struct HandleTraits<LuaFileManager> : UnownedHandle<LuaFileManager> {};

}  // namespace velora
