// Bundles: zip archives named "<name>.bundle" that carry scripts and assets. Lua bundles hold their
// entries by file name ("BaseRequire.lua"); resource bundles hold them at full asset paths
// ("Assets/ResProject/lobby/Resources/ui/bg.png"). Lookups ignore ASCII letter case and accept either
// the full entry path or, for a name without "/", the file name of an entry.
//
// A Bundle keeps its archive open until it is unloaded or destroyed and reads entries on demand.
// Assets loaded from it (LoadAsset) are engine Objects owned by the bundle: Unload(true) destroys them,
// so every Handle to one reads as empty afterwards. Typed assets (textures, templates...) plug in by
// extension through RegisterAssetType; anything else loads as a TextAsset.
//
// Threads: a bundle is used on the main loop only. LoadFromFileAsync opens the archive on a worker
// thread and completes its operation on the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/AsyncOperation.h"
#include "engine/Object.h"

struct zip;

namespace velora {

using Bytes = std::vector<std::uint8_t>;

class Bundle;

// Something loaded from a bundle. Lives until its bundle unloads its objects (or is destroyed).
class BundleAsset : public Object {
public:
    const std::string& EntryName() const { return entryName_; }  // as stored in the archive
    // An entry's file name without its extension ("ui/bg.png" -> "bg"): the name assets are given.
    static std::string StemOf(const std::string& entry);

protected:
    explicit BundleAsset(std::string entryName) : entryName_(std::move(entryName)) {}

private:
    std::string entryName_;
};

// Any entry without a more specific type: its bytes, and the same bytes viewed as text.
class TextAsset final : public BundleAsset {
public:
    TextAsset(std::string entryName, Bytes bytes) : BundleAsset(std::move(entryName)), bytes_(std::move(bytes)) {}
    std::string TypeName() const override { return "TextAsset"; }
    const Bytes& bytes() const { return bytes_; }
    std::string_view text() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

private:
    Bytes bytes_;
};

class BundleLoadOperation;

class Bundle {
public:
    // Makes an asset of an entry; nullptr with *error set when the bytes are not what the type needs.
    using AssetFactory =
        std::function<std::unique_ptr<BundleAsset>(const std::string& entryName, Bytes data, std::string* error)>;

    // Blocking load. A missing file or one that is not a zip archive is logged as an error naming the
    // file, and gives nullptr.
    static std::shared_ptr<Bundle> LoadFromFile(const std::string& path);
    // The same from bytes in memory (packaged content read from an archive); `name` is the bundle's name.
    static std::shared_ptr<Bundle> LoadFromMemory(Bytes data, std::string name);
    // Opens the archive on a worker thread; the operation completes on the main loop (in the messages
    // phase of a later frame) with the bundle, or with an error that is also logged. Without an engine
    // the load happens at once and the operation is already done.
    static std::shared_ptr<BundleLoadOperation> LoadFromFileAsync(const std::string& path);

    // Entries whose lower-cased extension (".png") matches are made by the factory; main loop, before
    // bundles load such entries. A null factory removes the registration.
    static void RegisterAssetType(std::string extension, AssetFactory factory);

    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;
    ~Bundle();

    // The file name the bundle was loaded from, extension included ("lobby_ui.bundle").
    const std::string& Name() const { return name_; }
    const std::string& Path() const { return path_; }  // empty for a bundle loaded from memory
    bool IsLoaded() const { return archive_ != nullptr; }

    // Entry names as stored, and lower-cased (the asset-name list), in archive order; directory
    // entries are left out. Both are empty once the bundle is unloaded.
    const std::vector<std::string>& EntryNames() const { return entries_; }
    std::vector<std::string> GetAllAssetNames() const;
    bool Contains(std::string_view name) const;
    // The entry's name as stored, or nothing.
    std::optional<std::string> FindEntry(std::string_view name) const;

    // A copy of the entry's bytes; nothing when absent or unloaded. A damaged entry is logged.
    std::optional<Bytes> ReadBytes(std::string_view name) const;

    // The entry as an asset, made once and kept until the bundle unloads its objects; nullptr when
    // absent (silently) or when it cannot be made (logged). Keep a Handle, not the pointer, across
    // frames: Unload(true) frees it.
    BundleAsset* LoadAsset(std::string_view name);
    template <class T>
    T* LoadAsset(std::string_view name) {
        return dynamic_cast<T*>(LoadAsset(name));
    }
    std::size_t LoadedAssetCount() const { return assets_.size(); }

    // Closes the archive. With unloadAllLoadedObjects the assets loaded from it are destroyed (their
    // handles empty); without, they stay valid for as long as this Bundle object lives. Idempotent.
    void Unload(bool unloadAllLoadedObjects);

private:
    friend class BundleLoadOperation;
    struct Opened;
    Bundle() = default;
    static std::shared_ptr<Bundle> Open(const std::string& path, std::string* error);
    static std::shared_ptr<Bundle> FromArchive(zip* archive, std::string name, std::string path,
                                               std::shared_ptr<Bytes> memory);
    std::optional<std::uint64_t> IndexOf(std::string_view name) const;

    zip* archive_ = nullptr;
    std::shared_ptr<Bytes> memory_;  // the archive's bytes for a bundle loaded from memory
    std::string name_;
    std::string path_;
    std::vector<std::string> entries_;
    std::unordered_map<std::string, std::uint64_t> byPath_;  // lower-cased full name -> index
    std::unordered_map<std::string, std::uint64_t> byFile_;  // lower-cased file name -> first index
    std::unordered_map<std::uint64_t, std::unique_ptr<BundleAsset>> assets_;
    std::vector<std::unique_ptr<BundleAsset>> detached_;  // kept by Unload(false)
};

class BundleLoadOperation final : public AsyncOperation {
public:
    explicit BundleLoadOperation(std::string path) : path_(std::move(path)) {}
    const std::string& Path() const { return path_; }
    // The loaded bundle once done; nullptr while loading and after a failure.
    const std::shared_ptr<Bundle>& GetBundle() const { return bundle_; }

private:
    friend class Bundle;
    void Finish(std::shared_ptr<Bundle> bundle, std::string error);
    std::string path_;
    std::shared_ptr<Bundle> bundle_;
};

}  // namespace velora
