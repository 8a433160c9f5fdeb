/*
 * Opens zip archives as bundles, indexes their entries by name and turns entries into assets on
 * demand. Each open path ends in FromArchive, which builds the name maps; lookups then go through
 * IndexOf to a zip index, ReadBytes unpacks that entry, and LoadAsset passes the bytes to the
 * factory registered for the extension and caches the result. Asynchronous loads open the archive
 * on one worker thread, and a frame hook on the main loop collects the result. Unload closes the
 * archive, after which lookups find nothing.
 */
#include "engine/Bundle.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/Ascii.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ZipLibrary.h"

namespace velora {

namespace {

std::string FileNameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Words two common failures directly and leaves the rest to libzip. The text is copied before
// error_fini, which frees the string held by the error.
std::string ZipErrorText(int code) {
    if (code == ZIP_ER_NOENT) return "file not found";
    if (code == ZIP_ER_NOZIP) return "not a zip archive";
    zip_error_t error;
    Zip().error_init_with_code(&error, code);
    std::string text = Zip().error_strerror(&error);
    Zip().error_fini(&error);
    return text;
}

// Keys are lower case with the dot. The map has no lock, so registering and loading must not
// overlap on different threads.
std::unordered_map<std::string, Bundle::AssetFactory>& AssetTypes() {
    static std::unordered_map<std::string, Bundle::AssetFactory> types;
    return types;
}

// One worker thread opens archives for the asynchronous loads, in the order they were asked for.
// Opening reads the central directory, which can take a while for a large bundle on a slow card.
class BundleWorker {
public:
    static BundleWorker& Get() {
        static BundleWorker worker;
        return worker;
    }
    void Run(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            // The thread starts with the first job, so a program that never loads asynchronously
            // has no worker.
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_one();
    }
    // Jobs not yet started are dropped, but one already running is waited for, so shutdown can
    // take as long as one archive open.
    ~BundleWorker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            jobs_.clear();
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Stop is tested before the queue, so a wake-up for shutdown never takes another job.
            if (stop_) return;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            // The job runs without the lock, so Run can queue more work without waiting for an
            // archive to open.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool stop_ = false;
};

// What the worker hands back to the main loop.
struct PendingOpen {
    std::mutex mutex;
    std::atomic<bool> ready{false};
    std::shared_ptr<Bundle> bundle;
    std::string error;
};

}  // namespace

// Takes over the archive, which Unload later discards. For a bundle opened from memory it also
// keeps the buffer, because libzip reads from it for as long as the archive is open.
std::shared_ptr<Bundle> Bundle::FromArchive(zip* archive, std::string name, std::string path,
                                            std::shared_ptr<Bytes> memory) {
    std::shared_ptr<Bundle> bundle(new Bundle());
    bundle->archive_ = archive;
    bundle->memory_ = std::move(memory);
    bundle->name_ = std::move(name);
    bundle->path_ = std::move(path);
    const zip_int64_t count = Zip().get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = Zip().get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (raw == nullptr) continue;
        std::string entry = raw;
        if (entry.empty() || entry.back() == '/') continue;  // folders
        // Maps hold the zip index, not the position in entries_, since skipped folders make the
        // two differ. For "ui/", "ui/a.png", "b/a.png", entries_ has two names, byPath_ gives 1
        // and 2, and byFile_ maps "a.png" to 1.
        const auto index = static_cast<std::uint64_t>(i);
        bundle->entries_.push_back(entry);
        bundle->byPath_.emplace(AsciiLower(entry), index);  // the first of duplicate names wins
        bundle->byFile_.emplace(AsciiLower(FileNameOf(entry)), index);
    }
    return bundle;
}

// Reports failure only through *error and leaves logging to the callers, because it also runs on
// the worker thread.
std::shared_ptr<Bundle> Bundle::Open(const std::string& path, std::string* error) {
    std::string why;
    // The zip library is looked up first, since the Zip() calls below depend on it.
    if (ZipLibrary::Find(why) == nullptr) {
        *error = "cannot load bundle " + path + ": " + why;
        return nullptr;
    }
    int code = 0;
    zip* archive = Zip().open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        *error = "cannot load bundle " + path + ": " + ZipErrorText(code);
        return nullptr;
    }
    return FromArchive(archive, FileNameOf(path), path, nullptr);
}

std::shared_ptr<Bundle> Bundle::LoadFromFile(const std::string& path) {
    std::string error;
    std::shared_ptr<Bundle> bundle = Open(path, &error);
    if (!bundle) Log::Error(error);
    return bundle;
}

std::shared_ptr<Bundle> Bundle::LoadFromMemory(Bytes data, std::string name) {
    if (std::string why; ZipLibrary::Find(why) == nullptr) {
        Log::Error("cannot load bundle " + name + ": " + why);
        return nullptr;
    }
    // The bytes live behind a shared pointer so that their address stays the same when ownership
    // passes to the bundle. The 0 given to source_buffer_create tells libzip not to free them.
    auto memory = std::make_shared<Bytes>(std::move(data));
    zip_error_t error;
    Zip().error_init(&error);
    zip_source_t* source = Zip().source_buffer_create(memory->data(), memory->size(), 0, &error);
    zip* archive = source != nullptr ? Zip().open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr) {
        const int code = Zip().error_code_zip(&error);
        // A successful open takes ownership of the source; after a failed one it still belongs to
        // this function. The error code is read above, before the error is released.
        if (source != nullptr) Zip().source_free(source);
        Zip().error_fini(&error);
        Log::Error("cannot load bundle " + name + ": " + ZipErrorText(code));
        return nullptr;
    }
    Zip().error_fini(&error);
    return FromArchive(archive, std::move(name), {}, std::move(memory));
}

std::shared_ptr<BundleLoadOperation> Bundle::LoadFromFileAsync(const std::string& path) {
    auto op = std::make_shared<BundleLoadOperation>(path);
    Engine* engine = Engine::Current();
    // Without an engine there is no main loop to poll, so the archive is opened right here and the
    // operation is already complete when returned.
    if (engine == nullptr) {
        std::string error;
        std::shared_ptr<Bundle> bundle = Open(path, &error);
        if (!bundle) Log::Error(error);
        op->Finish(std::move(bundle), std::move(error));
        return op;
    }
    // Shared by the worker's job and the frame hook, so it lives until both have let go. The
    // hook's id is shared too, because the hook needs it to remove itself but it is known only
    // after AddFrameHook returns.
    auto pending = std::make_shared<PendingOpen>();
    BundleWorker::Get().Run([pending, path] {
        std::string error;
        std::shared_ptr<Bundle> bundle = Open(path, &error);
        std::lock_guard lock(pending->mutex);
        pending->bundle = std::move(bundle);
        pending->error = std::move(error);
        pending->ready.store(true, std::memory_order_release);
    });
    // Polled once per frame on the main loop; the hook goes with its engine if that ends first.
    auto hookId = std::make_shared<int>(0);
    *hookId = engine->AddFrameHook(FramePhase::Messages, [op, pending, hookId, engine] {
        if (!pending->ready.load(std::memory_order_acquire)) return;
        std::shared_ptr<Bundle> bundle;
        std::string error;
        {
            std::lock_guard lock(pending->mutex);
            // Results are moved to locals so that the lock is released before Finish runs
            // completion callbacks, which may take long or start other loads.
            bundle = std::move(pending->bundle);
            error = std::move(pending->error);
        }
        // The hook is removed before finishing, so the operation is not completed again on the
        // next frame.
        engine->RemoveFrameHook(*hookId);
        if (!bundle) Log::Error(error);
        op->Finish(std::move(bundle), std::move(error));
    });
    return op;
}

void BundleLoadOperation::Finish(std::shared_ptr<Bundle> bundle, std::string error) {
    // Set before Complete, which runs the callbacks: they must already find the bundle.
    bundle_ = std::move(bundle);
    Complete(std::move(error));
}

// A later registration replaces an earlier one, and an empty factory removes it, so such entries
// load as text again. Assets a bundle has already cached are not affected.
void Bundle::RegisterAssetType(std::string extension, AssetFactory factory) {
    extension = AsciiLower(extension);
    if (factory) {
        AssetTypes()[extension] = std::move(factory);
    } else {
        AssetTypes().erase(extension);
    }
}

Bundle::~Bundle() { Unload(true); }

// Names come in archive order and in lower case. Duplicates each appear, though a lookup reaches
// only the first.
std::vector<std::string> Bundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const std::string& e : entries_) names.push_back(AsciiLower(e));
    return names;
}

// Tries the full path first, then the bare file name if the request has no slash. With "ui/a.png"
// and "b/a.png", "A.PNG" finds the first one, while "x/a.png" finds nothing. An entry "a.png" at
// the root wins over both, wherever it stands in the archive.
std::optional<std::uint64_t> Bundle::IndexOf(std::string_view name) const {
    if (archive_ == nullptr || name.empty()) return std::nullopt;
    const std::string key = AsciiLower(name);
    if (auto it = byPath_.find(key); it != byPath_.end()) return it->second;
    if (key.find('/') == std::string::npos)
        if (auto it = byFile_.find(key); it != byFile_.end()) return it->second;
    return std::nullopt;
}

bool Bundle::Contains(std::string_view name) const { return IndexOf(name).has_value(); }

std::optional<std::string> Bundle::FindEntry(std::string_view name) const {
    const auto index = IndexOf(name);
    if (!index) return std::nullopt;
    // Returns the spelling stored in the archive, not the lower-case key.
    return std::string(Zip().get_name(archive_, *index, 0));
}

std::optional<Bytes> Bundle::ReadBytes(std::string_view name) const {
    const auto index = IndexOf(name);
    if (!index) return std::nullopt;
    const auto fail = [&](const std::string& why) -> std::optional<Bytes> {
        Log::Error("cannot read " + std::string(Zip().get_name(archive_, *index, 0)) + " from bundle " +
                   (path_.empty() ? name_ : path_) + ": " + why);
        return std::nullopt;
    };
    zip_stat_t st;
    Zip().stat_init(&st);
    if (Zip().stat_index(archive_, *index, 0, &st) != 0) return fail(Zip().strerror(archive_));
    zip_file_t* file = Zip().fopen_index(archive_, *index, 0);
    if (file == nullptr) return fail(Zip().strerror(archive_));
    Bytes data;
    // The recorded size is a hint only: a damaged archive may claim anything.
    constexpr zip_uint64_t kMaxReserve = 64u << 20;
    // Reserves at most 64 MiB up front. A larger entry is still read in full, with the vector
    // growing as data arrives.
    if (st.valid & ZIP_STAT_SIZE) data.reserve(static_cast<std::size_t>(std::min(st.size, kMaxReserve)));
    std::uint8_t chunk[64 * 1024];
    while (true) {
        const zip_int64_t n = Zip().fread(file, chunk, sizeof chunk);
        if (n < 0) {
            // The message belongs to the open file, so it is copied before the file is closed.
            std::string why = Zip().file_strerror(file);
            Zip().fclose(file);
            return fail(why);
        }
        if (n == 0) break;
        data.insert(data.end(), chunk, chunk + n);
    }
    Zip().fclose(file);
    return data;
}

// The bundle owns the asset; the pointer stays valid until Unload(true) or the bundle's
// destruction.
BundleAsset* Bundle::LoadAsset(std::string_view name) {
    const auto index = IndexOf(name);
    if (!index) return nullptr;
    // The cache is keyed by zip index, so a full path, a bare file name and any letter case give
    // the same object for one entry. Failures are not cached, so the next call reads the entry
    // again.
    if (auto it = assets_.find(*index); it != assets_.end()) return it->second.get();
    std::optional<Bytes> data = ReadBytes(name);
    if (!data) return nullptr;
    std::string entry = Zip().get_name(archive_, *index, 0);
    // The folder part is cut off first, so a dot in a folder name is not taken for an extension.
    const std::string file = FileNameOf(entry);
    const auto dot = file.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : AsciiLower(file.substr(dot));
    std::unique_ptr<BundleAsset> asset;
    auto type = AssetTypes().find(extension);
    if (type != AssetTypes().end()) {
        std::string error;
        asset = type->second(entry, std::move(*data), &error);
        if (!asset) {
            Log::Error("cannot load " + entry + " from bundle " + name_ + ": " + (error.empty() ? "bad data" : error));
            return nullptr;
        }
    } else {
        asset = std::make_unique<TextAsset>(entry, std::move(*data));
    }
    BundleAsset* raw = asset.get();
    assets_.emplace(*index, std::move(asset));
    return raw;
}

void Bundle::Unload(bool unloadAllLoadedObjects) {
    if (archive_ != nullptr) {
        // Discard closes the archive without writing anything. It has to come before memory_ is
        // released, because an archive opened from memory still refers to that buffer.
        Zip().discard(archive_);
        archive_ = nullptr;
    }
    memory_.reset();
    entries_.clear();
    byPath_.clear();
    byFile_.clear();
    if (unloadAllLoadedObjects) {
        assets_.clear();
        detached_.clear();
    } else {
        // Moving the owning pointers leaves the assets where they are, so pointers already handed
        // out remain valid. A later Unload(true) or the destructor frees them.
        for (auto& [index, asset] : assets_) detached_.push_back(std::move(asset));
        assets_.clear();
    }
}

std::string BundleAsset::StemOf(const std::string& entry) {
    const auto slash = entry.rfind('/');
    std::string file = slash == std::string::npos ? entry : entry.substr(slash + 1);
    const auto dot = file.rfind('.');
    // Only the last extension goes: "ui/icon.large.png" gives "icon.large". A leading dot is part
    // of the name, so ".hidden" stays whole.
    if (dot != std::string::npos && dot > 0) file.resize(dot);
    return file;
}

}  // namespace velora
