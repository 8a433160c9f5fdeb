// The download thread drives libcurl's multi interface itself (one easy handle, one connection per
// file) rather than calling curl_easy_perform: the poll loop is where the request and read time-outs
// are measured to the millisecond, and curl_multi_wakeup lets Abort end a transfer at once instead of
// at the next byte or time-out.
//
// Each chunk is written as it arrives, in one write, and handed to the hasher; the file on disk is a
// valid prefix after every write, which is all a later range request needs.
#include "update/ResDownLoadManager.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <utility>

#include "engine/CurlLibrary.h"
#include "engine/Log.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "update/ContentPath.h"
#include "update/LoadConfigFiles.h"
#include "update/PartialDownloads.h"
#include "update/PartialFile.h"
#include "update/StreamHasher.h"

namespace velora {
namespace {

using Clock = std::chrono::steady_clock;

const CurlLibrary& Curl() { return CurlLibrary::Get(); }

bool SameMd5(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::string N(std::int64_t v) { return std::to_string(v); }

}  // namespace

FileItemPtr ResDownLoadItem::GetFileItemByIndex() const {
    if (downLoadIndex < 0 || static_cast<std::size_t>(downLoadIndex) >= filesItem.size()) return nullptr;
    return filesItem[static_cast<std::size_t>(downLoadIndex)];
}

// State of one attempt, shared with the libcurl callbacks (all on the download thread). Members are
// destroyed in reverse order: the hasher lets go of the file before the file is closed.
struct ResDownLoadManager::Attempt {
    ResDownLoadManager* self = nullptr;
    ResDownLoadItem* item = nullptr;  // its counters are read and written under lockObject
    std::int32_t moduleId = 0;
    FileItemPtr file;
    std::string local;
    std::string url;
    PartialFile out;
    struct HashScope {
        StreamHasher* hasher = nullptr;
        ~HashScope() {
            if (hasher) hasher->Cancel();
        }
    } hash;
    bool hashInBackground = false;
    CURL* easy = nullptr;
    std::int64_t offset = 0;    // bytes on disk before the request
    std::int64_t sum = 0;       // bytes of the file on disk now
    std::int64_t received = 0;  // body bytes written by this attempt
    float reported = 0.0f;      // last fraction reported for this file
    long status = 0;
    bool responded = false;
    Clock::time_point lastByte;
    std::string writeError;

    StreamHasher& Hasher() { return *hash.hasher; }

    // Deletes the file and its owner record; the hasher lets go of the descriptor first.
    void Discard() {
        Hasher().Cancel();
        out.Close();
        PartialFile::Remove(local);
        PartialDownloads::Clear(file->fileName);
    }

    // Adds to the module's byte count; returns the count and the module's size.
    std::pair<std::int64_t, std::int64_t> Count(std::int64_t bytes) {
        std::lock_guard<std::mutex> guard(self->lockObject);
        item->downLoaingSize += bytes;
        return {item->downLoaingSize, item->downLoadSize};
    }

    static std::size_t OnHeader(char*, std::size_t size, std::size_t n, void* user) {
        auto* a = static_cast<Attempt*>(user);
        a->responded = true;
        a->lastByte = Clock::now();
        a->status = 0;  // a redirect's status is not the answer's; read it again at the first body byte
        return size * n;
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t n, void* user) {
        return static_cast<Attempt*>(user)->Body(data, size * n);
    }

    std::size_t Body(const char* data, std::size_t total) {
        lastByte = Clock::now();
        if (self->stopping_.load(std::memory_order_relaxed)) return 0;  // ends the transfer
        if (status == 0) Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300) return total;  // an error page is not the file
        if (status == 200 && offset > 0 && received == 0) RestartFromZero();
        if (!out.Append(data, total, writeError)) {
            writeError = local + ": " + writeError;
            return 0;
        }
        Hasher().Feed(data, total);
        received += static_cast<std::int64_t>(total);
        sum += static_cast<std::int64_t>(total);
        auto [done, whole] = Count(static_cast<std::int64_t>(total));
        const float f = static_cast<float>(done) / static_cast<float>(whole);
        if (reported < 1.0f && (f == 1.0f || f - reported >= 0.05f)) {
            reported = f;
            self->Post(Res_UpdateProgress, {static_cast<double>(f), moduleId, done, whole});
        }
        return total;
    }

    // The server ignored the range and sends the whole file: start the file over instead of appending
    // a second copy behind the prefix.
    void RestartFromZero() {
        if (!out.Truncate()) return;
        Count(-offset);
        offset = sum = 0;
        Hasher().Begin(out.Fd(), 0, hashInBackground);
    }
};

// A file received in full and as long as the manifest says, waiting for its MD5 verdict. A large file's
// digest completes on its hasher's worker while the next file transfers (`hasher` is set until then),
// so hashing costs the download no time of its own; the verdict is taken when that next attempt ends.
struct ResDownLoadManager::FileCheck {
    ResDownLoadManager* self = nullptr;
    ResDownLoadItem* item = nullptr;
    FileItemPtr file;
    std::string local;
    PartialFile out;
    StreamHasher* hasher = nullptr;
    std::int64_t added = 0;  // what the attempt counted for the file

    FileCheck() = default;
    FileCheck(const FileCheck&) = delete;
    FileCheck& operator=(const FileCheck&) = delete;
    ~FileCheck() {
        if (hasher) hasher->Cancel();  // before the descriptor it may still read closes
    }
    // Takes the bytes back out of the module's count (the file is counted again when next looked at).
    void Uncount() {
        std::lock_guard<std::mutex> guard(self->lockObject);
        item->downLoaingSize -= added;
    }
};

// The easy handle of one transfer, attached to the thread's multi handle; detached and freed on every
// way out.
class CurlRequest {
public:
    CurlRequest(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy), headers_(Curl().slist_append(nullptr, "Expect:")) {}
    ~CurlRequest() {
        if (attached_) Curl().multi_remove_handle(multi_, easy_);
        Curl().easy_cleanup(easy_);
        Curl().slist_free_all(headers_);
    }
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    CURL* Easy() const { return easy_; }
    curl_slist* Headers() const { return headers_; }
    char* ErrorBuffer() { return error_; }
    void Attach() { attached_ = Curl().multi_add_handle(multi_, easy_) == CURLM_OK; }

private:
    CURLM* multi_;
    CURL* easy_;
    curl_slist* headers_;
    bool attached_ = false;
    char error_[CURL_ERROR_SIZE] = {};
};

ResDownLoadManager::ResDownLoadManager() = default;

ResDownLoadManager::~ResDownLoadManager() { Abort(); }

void ResDownLoadManager::Init() {
    if (isDownLoadInit) return;
    downLoadSavePath = ContentPath::LocalFolder();
    std::error_code ec;
    std::filesystem::create_directories(downLoadSavePath, ec);
    if (ec) Log::Error("cannot create the download folder " + downLoadSavePath + ": " + ec.message());
    if (!downLoadThread.joinable()) {
        stopping_.store(false);
        downLoadThread = std::thread([this] { Run(); });
        isDownLoadInit = true;
    }
}

void ResDownLoadManager::AddDownLoadModule(std::int32_t moduleId) {
    {
        // The list is read under the lock too: otherwise the thread could finish the module (and drop it
        // from LoadConfigFiles) between the read and the check below, and it would be queued again.
        std::lock_guard<std::mutex> guard(lockObject);
        if (resDownLoad.count(moduleId)) return;
        std::optional<FileItemList> list = LoadConfigFiles::CheckUpdateList(moduleId);
        if (!list || list->empty()) return;
        ResDownLoadItem item;
        item.filesItem = std::move(*list);
        for (const FileItemPtr& f : item.filesItem) item.downLoadSize += f->fileSize;
        resDownLoad.emplace(moduleId, std::move(item));
        resDownLoadId.push_back(moduleId);
    }
    wake_.notify_all();
}

bool ResDownLoadManager::IsDownLoading(std::int32_t pid) {
    std::lock_guard<std::mutex> guard(lockObject);
    return resDownLoad.count(pid) != 0;
}

void ResDownLoadManager::ResumeDownload() {
    {
        std::lock_guard<std::mutex> guard(lockObject);
        PauseDownLoad = false;
    }
    wake_.notify_all();
    Log::Info("________________________________________________________ResumeDownload");
}

void ResDownLoadManager::Abort() {
    if (!downLoadThread.joinable()) return;
    {
        // Set under the lock so a wait that has just checked its condition cannot miss the wake-up.
        std::lock_guard<std::mutex> guard(lockObject);
        stopping_.store(true);
    }
    wake_.notify_all();
    {
        std::lock_guard<std::mutex> guard(multiLock_);
        if (multi_) Curl().multi_wakeup(static_cast<CURLM*>(multi_));
    }
    if (downLoadThread.get_id() == std::this_thread::get_id()) {
        downLoadThread.detach();
        return;
    }
    downLoadThread.join();
    downLoadThread = std::thread();
}

void ResDownLoadManager::Post(GameEventType type, std::vector<std::any> args) {
    _notifyQueue.Add(ResQueueItem{type, std::move(args)});
}

template <typename Pred>
bool ResDownLoadManager::WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds ms, Pred done) {
    auto ready = [&] { return stopping_.load() || done(); };
    if (ms.count() < 0) wake_.wait(lock, ready);
    else wake_.wait_for(lock, ms, ready);
    return !stopping_.load();
}

// The multi handle (and with it libcurl) is made when the first file is fetched: most runs fetch none.
void* ResDownLoadManager::OpenTransfers(std::string& failure) {
    try {
        CURLM* multi = Curl().multi_init();
        if (multi == nullptr) failure = "cannot create a transfer handle";
        std::lock_guard<std::mutex> guard(multiLock_);
        multi_ = multi;
        return multi;
    } catch (const std::exception& e) {
        failure = e.what();
        return nullptr;
    }
}

void ResDownLoadManager::Run() {
    CURLM* multi = nullptr;
    // Two hashers: one may still finish the last file's digest while the other takes the current file.
    StreamHasher hashers[2];
    std::unique_ptr<FileCheck> behind;  // the last file, its verdict still to come
    std::unique_lock<std::mutex> lock(lockObject);
    while (!stopping_.load()) {
        if (resDownLoadId.empty()) {
            WaitFor(lock, waitSleepTime, [&] { return !resDownLoadId.empty(); });
            continue;
        }
        curDownLoadId = resDownLoadId.front();
        auto found = resDownLoad.find(curDownLoadId);
        if (found == resDownLoad.end()) {
            resDownLoadId.erase(resDownLoadId.begin());
            continue;
        }
        const std::int32_t id = curDownLoadId;
        ResDownLoadItem& item = found->second;  // only this thread erases items, so the reference holds
        std::string begin = "Res Load Begin " + N(id) + "\t Size: " + N(item.downLoadSize) + "\t index: " +
                            N(item.downLoadIndex);
        lock.unlock();
        Log::Info(begin);
        Post(Res_BeginUpdate, {id});

        for (;;) {
            lock.lock();
            if (!WaitFor(lock, std::chrono::milliseconds(-1), [&] { return !PauseDownLoad; })) break;
            lock.unlock();
            std::string failure;
            if (multi == nullptr) multi = static_cast<CURLM*>(OpenTransfers(failure));
            if (multi == nullptr) Log::Error("cannot download module " + N(id) + ": " + failure);
            StreamHasher& hasher = behind && behind->hasher == &hashers[0] ? hashers[1] : hashers[0];
            std::unique_ptr<FileCheck> done = multi != nullptr ? DownLoadFile(id, multi, hasher) : nullptr;
            // The earlier file's verdict comes first: when its MD5 is wrong, it is the one fetched again.
            const bool earlierFailed = behind && !Conclude(*behind);
            behind.reset();
            lock.lock();
            const bool last = item.downLoadIndex + 1 >= static_cast<std::int32_t>(item.filesItem.size());
            lock.unlock();
            // Nothing stays pending across a retry or past the module's end.
            if (done && done->hasher && (earlierFailed || last || stopping_.load()) && !Conclude(*done)) done.reset();
            // Going back: this file is counted again when the next pass finds it complete.
            if (done && earlierFailed) done->Uncount();
            const bool ok = done != nullptr && !earlierFailed;
            if (ok && done->hasher) behind = std::move(done);
            lock.lock();
            if (stopping_.load()) break;  // an aborted attempt is neither a success nor a failure
            if (earlierFailed) --item.downLoadIndex;
            if (ok) {
                CurRetryCount = 0;
                ++item.downLoadIndex;
                if (item.GetFileItemByIndex()) {
                    lock.unlock();
                    continue;
                }
                resDownLoad.erase(id);
                resDownLoadId.erase(resDownLoadId.begin());
                LoadConfigFiles::MoudleUpdateFinish(id);
                Post(Res_EndUpdate, {id});
                lock.unlock();
                Log::Info("________________________________________________________  break DownLoad");
                lock.lock();
                break;
            }
            ++CurRetryCount;
            if (CurRetryCount > MaxRetryCount) {
                Post(Res_ManualRecoverDownLoad);
                PauseDownLoad = true;
            } else {
                Post(Res_DownLoadError);
                if (!WaitFor(lock, waitSleepTime * RetryTimeSpace, [] { return false; })) break;
            }
            lock.unlock();
        }
        // The lock is held here.
        if (stopping_.load()) break;
        if (resDownLoadId.empty()) Post(Res_OverUpdate);
    }
    lock.unlock();
    behind.reset();
    {
        std::lock_guard<std::mutex> guard(multiLock_);
        multi_ = nullptr;
    }
    if (multi != nullptr) Curl().multi_cleanup(multi);
}

std::unique_ptr<ResDownLoadManager::FileCheck> ResDownLoadManager::DownLoadFile(std::int32_t moduleId, void* multi,
                                                                                 StreamHasher& hasher) {
    Post(Res_RecoverDownLoad);
    Attempt a;
    a.self = this;
    a.moduleId = moduleId;
    {
        std::lock_guard<std::mutex> guard(lockObject);
        auto found = resDownLoad.find(moduleId);
        if (found == resDownLoad.end()) return nullptr;
        a.item = &found->second;
        a.file = a.item->GetFileItemByIndex();
    }
    if (!a.file || !OpenPrefix(a)) return nullptr;
    a.sum = a.offset;
    a.Count(a.offset);

    a.url = GameConfig::GetWebAddress() + AppConfig::OsDir() + "/" + a.file->fileName;
    Log::Info("开始下载");
    if (a.offset > 0) Log::Info("是续传：" + N(a.offset));
    // The kept prefix is hashed (on the worker, while the request goes out) before what arrives.
    a.hashInBackground = a.file->fileSize >= parallelHashBytes_;
    a.hash.hasher = &hasher;
    hasher.Begin(a.out.Fd(), a.offset, a.hashInBackground);
    // Already complete: verified without a request, and reported, since it is current only once its
    // MD5 is recorded.
    if (a.offset == a.file->fileSize) return Verify(a, a.offset);

    std::string failure;
    switch (Transfer(a, multi, failure)) {
    case Outcome::RangeNotSatisfiable:
        // The server has nothing past our prefix: the file is complete, if it is the right file.
        Log::Info("已经下载成功的跳过" + a.url + "\nHTTP 416 Range Not Satisfiable");
        return Verify(a, a.offset);
    case Outcome::Failed:
        // The prefix stays on disk, owned by this MD5, for the next attempt's range request.
        a.Count(-(a.offset + a.received));
        Log::Error(":::下载出错了：" + failure);
        return nullptr;
    case Outcome::Body:
        break;
    }
    Log::Info("Res Load Size " + N(a.Count(0).first));
    if (a.sum != a.file->fileSize) {
        a.Count(-a.sum);
        a.Discard();
        Log::Error(":::下载出错了：资源大小不一致    " + N(a.sum) + "     " + N(a.file->fileSize));
        return nullptr;
    }
    return Verify(a, a.sum);
}

// Prefix phase: opens the local file to continue, or a new one. A prefix is continued only when it can
// be one: a regular file (never through a link), owned by this manifest MD5 or by no recorded one, and
// not longer than the file.
bool ResDownLoadManager::OpenPrefix(Attempt& a) {
    const FileItem& file = *a.file;
    a.local = ContentPath::LocalCopy(file.fileName);
    Log::Info("SaveDownLoad Path " + a.local);
    if (std::string_view why = ContentPath::CheckFileName(file.fileName); !why.empty()) {
        Log::Error(":::下载出错了：" + std::string(why) + ": " + file.fileName);
        return false;
    }
    std::string error;
    std::optional<std::string> owner = PartialDownloads::Owner(file.fileName);
    PartialFile::Opened found = a.out.OpenExisting(a.local, error);
    if (found == PartialFile::Opened::NotRegular) {
        Log::Warning("refusing " + a.local + ": not a regular file; it is removed and fetched anew");
        if (!PartialFile::Remove(a.local)) {
            Log::Error(":::下载出错了：cannot remove " + a.local);
            return false;
        }
        found = PartialFile::Opened::Missing;
    }
    if (found == PartialFile::Opened::Failed) {
        Log::Error(":::下载出错了：" + error);
        return false;
    }
    if (found == PartialFile::Opened::Regular) {
        const std::int64_t length = a.out.Length();
        if ((owner && *owner != file.md5) || length < 0 || length > file.fileSize) {
            Log::Warning("discarding " + a.local + ": not a prefix of the current file");
            a.out.Close();
            PartialFile::Remove(a.local);
            found = PartialFile::Opened::Missing;
        } else {
            a.offset = length;
        }
    }
    // Small files go without a record (see recordPartialBytes_); the record comes before the file, so
    // a reader never sees the file without its owner.
    if (file.fileSize >= recordPartialBytes_ && (!owner || *owner != file.md5))
        PartialDownloads::Record(file.fileName, file.md5);
    if (found == PartialFile::Opened::Regular) {
        Log::Info("本地已经存在该文件，正在尝试续传");
        return true;
    }
    if (!a.out.Create(a.local, error)) {
        Log::Error(":::下载出错了：" + error);
        return false;
    }
    return true;
}

// Transfer phase: one GET (a range request past the prefix), polled until it ends, fails, times out or
// the thread stops.
ResDownLoadManager::Outcome ResDownLoadManager::Transfer(Attempt& a, void* multiHandle, std::string& failure) {
    auto* multi = static_cast<CURLM*>(multiHandle);
    CurlRequest request(multi, Curl().easy_init());
    CURL* easy = request.Easy();
    if (!easy) {
        failure = "cannot create a request";
        return Outcome::Failed;
    }
    a.easy = easy;
    const std::string range = N(a.offset) + "-";
    Curl().easy_setopt(easy, CURLOPT_URL, a.url.c_str());
    Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    Curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, request.Headers());
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    Curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    Curl().easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);  // one connection per file, closed afterwards
    Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, receiveBufferBytes_);
    Curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, request.ErrorBuffer());
    Curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Attempt::OnHeader);
    Curl().easy_setopt(easy, CURLOPT_HEADERDATA, &a);
    Curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Attempt::OnBody);
    Curl().easy_setopt(easy, CURLOPT_WRITEDATA, &a);
    if (a.offset > 0) Curl().easy_setopt(easy, CURLOPT_RANGE, range.c_str());
    request.Attach();

    const Clock::time_point start = Clock::now();
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        CURLMcode mc = Curl().multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            failure = Curl().multi_strerror(mc);
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = Curl().multi_info_read(multi, &left))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        if (stopping_.load()) {
            failure = "stopped";
            break;
        }
        const Clock::time_point now = Clock::now();
        const Clock::time_point deadline = a.responded ? a.lastByte + readTimeout_ : start + requestTimeout_;
        if (now >= deadline) {
            failure = a.responded ? "read time-out: no data for " + N(readTimeout_.count()) + " ms"
                                  : "request time-out: no answer within " + N(requestTimeout_.count()) + " ms";
            break;
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        Curl().multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
    }
    long status = 0;
    Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    a.easy = nullptr;

    if (failure.empty() && result != CURLE_OK) {
        failure = !a.writeError.empty()        ? "cannot write " + a.writeError
                  : request.ErrorBuffer()[0] ? std::string(request.ErrorBuffer())
                                               : std::string(Curl().easy_strerror(result));
    }
    if (failure.empty() && status == 416) return Outcome::RangeNotSatisfiable;
    if (failure.empty() && (status < 200 || status >= 300)) failure = "HTTP status " + N(status);
    return failure.empty() ? Outcome::Body : Outcome::Failed;
}

// Verification phase: the file on disk must be as long as the manifest says, else it is deleted at
// once; its MD5 is then judged by Conclude, now or (large files) once the next attempt ends. `added` is
// what this attempt counted for the file.
std::unique_ptr<ResDownLoadManager::FileCheck> ResDownLoadManager::Verify(Attempt& a, std::int64_t added) {
    const FileItem& file = *a.file;
    const std::int64_t length = a.out.Length();
    if (length != file.fileSize) {
        a.Count(-added);
        a.Discard();
        Log::Error(":::下载出错了：资源大小不一致    " + N(length) + "     " + N(file.fileSize));
        return nullptr;
    }
    auto check = std::make_unique<FileCheck>();
    check->self = this;
    check->item = a.item;
    check->file = a.file;
    check->local = a.local;
    check->out = std::move(a.out);
    check->hasher = std::exchange(a.hash.hasher, nullptr);
    check->added = added;
    if (a.hashInBackground) {
        check->hasher->Seal();
        return check;
    }
    if (!Conclude(*check)) return nullptr;
    return check;
}

// The MD5 verdict: a right file is reported (notice 7005) and loses its partial record; a wrong one is
// deleted and taken out of the module's count.
bool ResDownLoadManager::Conclude(FileCheck& c) {
    const FileItem& file = *c.file;
    const std::string actual = std::exchange(c.hasher, nullptr)->Finish();
    std::string error;
    if (actual.empty()) error = ":::下载出错了：cannot read " + c.local + " back";
    else if (!SameMd5(actual, file.md5)) error = ":::下载出错了：资源MD5不一致    " + actual + "     " + file.md5;
    c.out.Close();
    if (!error.empty()) {
        c.Uncount();
        PartialFile::Remove(c.local);
        PartialDownloads::Clear(file.fileName);
        Log::Error(error);
        return false;
    }
    Post(Res_ItemUpdateOver, {file.fileName, file.md5});
    PartialDownloads::Clear(file.fileName);
    return true;
}

}  // namespace velora
