// The download thread drives libcurl's multi interface itself (one easy handle, one connection per
// file) rather than calling curl_easy_perform: the poll loop is where the request and read time-outs
// are measured to the millisecond, and curl_multi_wakeup lets Abort end a transfer at once instead of
// at the next byte or time-out.
#include "update/ResDownLoadManager.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/Log.h"
#include "shell/AppConfig.h"
#include "shell/GameConfig.h"
#include "update/ContentPath.h"
#include "update/LoadConfigFiles.h"
#include "update/TailHasher.h"
#include "util/Md5.h"

namespace velora {
namespace {

using Clock = std::chrono::steady_clock;

bool SameMd5(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t FileLength(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
}

std::string N(std::int64_t v) { return std::to_string(v); }

}  // namespace

FileItemPtr ResDownLoadItem::GetFileItemByIndex() const {
    if (downLoadIndex < 0 || static_cast<std::size_t>(downLoadIndex) >= filesItem.size()) return nullptr;
    return filesItem[static_cast<std::size_t>(downLoadIndex)];
}

// State of one transfer, shared with the libcurl callbacks (all on the download thread).
struct ResDownLoadManager::Attempt {
    ResDownLoadManager* self = nullptr;
    ResDownLoadItem* item = nullptr;  // read and written under lockObject
    std::int32_t moduleId = 0;
    CURL* easy = nullptr;
    int fd = -1;
    TailHasher* hasher = nullptr;  // set when the file is hashed while it downloads
    std::string local;
    std::int64_t offset = 0;    // bytes on disk before the request
    std::int64_t sum = 0;       // bytes of the file on disk now
    std::int64_t received = 0;  // body bytes written by this attempt
    float reported = 0.0f;      // last fraction reported for this file
    long status = 0;
    bool responded = false;
    Clock::time_point lastByte;
    std::string writeError;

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
        if (status == 0) curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status >= 300) return total;  // an error page is not the file
        if (status == 200 && offset > 0 && received == 0) RestartFromZero();
        const std::size_t chunk = self->chunkBytes_;
        for (std::size_t pos = 0; pos < total; pos += chunk) {
            std::size_t len = std::min(chunk, total - pos);
            if (!WriteAll(fd, data + pos, len)) {
                writeError = std::string("cannot write ") + local + ": " + std::strerror(errno);
                return 0;
            }
            received += static_cast<std::int64_t>(len);
            sum += static_cast<std::int64_t>(len);
            float f;
            std::int64_t done, whole;
            {
                std::lock_guard<std::mutex> guard(self->lockObject);
                item->downLoaingSize += static_cast<std::int64_t>(len);
                done = item->downLoaingSize;
                whole = item->downLoadSize;
            }
            f = static_cast<float>(done) / static_cast<float>(whole);
            if (reported < 1.0f && (f == 1.0f || f - reported >= 0.05f)) {
                reported = f;
                self->Post(Res_UpdateProgress, {static_cast<double>(f), moduleId, done, whole});
            }
            if (hasher) hasher->Grew(sum);
        }
        return total;
    }

    // The server ignored the range and sends the whole file: start the file over instead of appending
    // a second copy behind the prefix.
    void RestartFromZero() {
        if (::ftruncate(fd, 0) != 0) return;
        {
            std::lock_guard<std::mutex> guard(self->lockObject);
            item->downLoaingSize -= offset;
        }
        offset = sum = 0;
        if (hasher) hasher->Begin(local, 0);
    }
};

ResDownLoadManager::ResDownLoadManager() = default;

ResDownLoadManager::~ResDownLoadManager() { Abort(); }

void ResDownLoadManager::Init() {
    if (isDownLoadInit) return;
    downLoadSavePath = AppConfig::DataPath() + AppConfig::OsDir() + "/";
    std::error_code ec;
    std::filesystem::create_directories(downLoadSavePath, ec);
    if (ec) Log::Error("cannot create the download folder " + downLoadSavePath + ": " + ec.message());
    if (!downLoadThread.joinable()) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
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
        if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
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

void ResDownLoadManager::Run() {
    CURLM* multi = curl_multi_init();
    {
        std::lock_guard<std::mutex> guard(multiLock_);
        multi_ = multi;
    }
    TailHasher hasher;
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
            bool ok = DownLoadFile(id, multi, hasher);
            lock.lock();
            if (stopping_.load()) break;  // an aborted attempt is neither a success nor a failure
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
    {
        std::lock_guard<std::mutex> guard(multiLock_);
        multi_ = nullptr;
    }
    curl_multi_cleanup(multi);
}

bool ResDownLoadManager::AcceptComplete(ResDownLoadItem& item, const FileItem& file, const std::string& local,
                                        std::int64_t added, const std::string& md5) {
    std::int64_t length = FileLength(local);
    std::string error;
    if (length != file.fileSize) {
        error = ":::下载出错了：资源大小不一致    " + N(length) + "     " + N(file.fileSize);
    } else {
        std::string actual = md5;
        if (actual.empty()) {
            try {
                actual = Md5::HexOfFile(local);
            } catch (const std::exception& e) {
                error = std::string(":::下载出错了：") + e.what();
            }
        }
        if (error.empty() && !SameMd5(actual, file.md5))
            error = ":::下载出错了：资源MD5不一致    " + actual + "     " + file.md5;
    }
    if (!error.empty()) {
        {
            std::lock_guard<std::mutex> guard(lockObject);
            item.downLoaingSize -= added;
        }
        std::error_code ec;
        std::filesystem::remove(local, ec);
        LoadConfigFiles::ClearPartial(file.fileName);
        Log::Error(error);
        return false;
    }
    // Reported even when no body was needed: a file kept from an interrupted run is only current once
    // its MD5 is recorded.
    Post(Res_ItemUpdateOver, {file.fileName, file.md5});
    LoadConfigFiles::ClearPartial(file.fileName);
    return true;
}

bool ResDownLoadManager::DownLoadFile(std::int32_t moduleId, void* multiHandle, TailHasher& hasher) {
    Post(Res_RecoverDownLoad);
    ResDownLoadItem* item = nullptr;
    FileItemPtr file;
    {
        std::lock_guard<std::mutex> guard(lockObject);
        auto found = resDownLoad.find(moduleId);
        if (found == resDownLoad.end()) return false;
        item = &found->second;
        file = item->GetFileItemByIndex();
    }
    if (!file) return false;

    const std::string local = downLoadSavePath + file->fileName;
    Log::Info("SaveDownLoad Path " + local);
    if (std::string_view why = ContentPath::CheckFileName(file->fileName); !why.empty()) {
        Log::Error(":::下载出错了：" + std::string(why) + ": " + file->fileName);
        return false;
    }

    // A prefix is continued only when it can be one: it belongs to this manifest MD5 (or to no recorded
    // one) and is not longer than the file.
    std::int64_t existing = FileLength(local);
    std::optional<std::string> owner = LoadConfigFiles::PartialOwner(file->fileName);
    if (existing >= 0 && ((owner && *owner != file->md5) || existing > file->fileSize)) {
        Log::Warning("discarding " + local + ": not a prefix of the current file");
        std::error_code ec;
        std::filesystem::remove(local, ec);
        existing = -1;
    }
    // Small files go without a record (see recordPartialBytes_).
    const bool recorded = file->fileSize >= recordPartialBytes_;
    if (recorded && (!owner || *owner != file->md5)) LoadConfigFiles::RecordPartial(file->fileName, file->md5);

    Attempt a;
    a.self = this;
    a.item = item;
    a.moduleId = moduleId;
    a.local = local;
    if (existing >= 0) {
        a.fd = ::open(local.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        a.offset = existing;
        Log::Info("本地已经存在该文件，正在尝试续传");
    } else {
        a.fd = ::open(local.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (a.fd < 0) {
        Log::Error(":::下载出错了：cannot open " + local + ": " + std::strerror(errno));
        return false;
    }
    a.sum = a.offset;
    {
        std::lock_guard<std::mutex> guard(lockObject);
        item->downLoaingSize += a.offset;
    }

    const std::string url = GameConfig::GetWebAddress() + AppConfig::OsDir() + "/" + file->fileName;
    Log::Info("开始下载");
    if (a.offset > 0) Log::Info("是续传：" + N(a.offset));
    if (a.offset == file->fileSize) {
        ::close(a.fd);
        return AcceptComplete(*item, *file, local, a.offset, {});
    }

    const bool hashing = file->fileSize >= parallelHashBytes_ && hasher.Begin(local, a.offset);
    if (hashing) a.hasher = &hasher;

    CURL* easy = curl_easy_init();
    a.easy = easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    const std::string range = N(a.offset) + "-";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);  // one connection per file, closed afterwards
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Attempt::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &a);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Attempt::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &a);
    if (a.offset > 0) curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());

    CURLM* multi = static_cast<CURLM*>(multiHandle);
    curl_multi_add_handle(multi, easy);
    const Clock::time_point start = Clock::now();
    std::string failure;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multi, &running);
        if (mc != CURLM_OK) {
            failure = curl_multi_strerror(mc);
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &left))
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
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(wait, 1000)), nullptr);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    ::close(a.fd);

    if (failure.empty() && result != CURLE_OK) {
        failure = !a.writeError.empty() ? a.writeError
                  : errorBuffer[0]      ? std::string(errorBuffer)
                                        : std::string(curl_easy_strerror(result));
    }
    if (failure.empty() && status == 416) {
        // The server has nothing past our prefix: the file is complete, if it is the right file.
        if (hashing) hasher.Cancel();
        Log::Info("已经下载成功的跳过" + url + "\nHTTP 416 Range Not Satisfiable");
        return AcceptComplete(*item, *file, local, a.offset, {});
    }
    if (failure.empty() && (status < 200 || status >= 300)) failure = "HTTP status " + N(status);

    if (!failure.empty()) {
        // The prefix stays on disk, owned by this MD5, for the next attempt's range request.
        if (hashing) hasher.Cancel();
        {
            std::lock_guard<std::mutex> guard(lockObject);
            item->downLoaingSize -= a.offset + a.received;
        }
        Log::Error(":::下载出错了：" + failure);
        return false;
    }

    std::int64_t loaded;
    {
        std::lock_guard<std::mutex> guard(lockObject);
        loaded = item->downLoaingSize;
    }
    Log::Info("Res Load Size " + N(loaded));
    if (a.sum != file->fileSize) {
        if (hashing) hasher.Cancel();
        {
            std::lock_guard<std::mutex> guard(lockObject);
            item->downLoaingSize -= a.sum;
        }
        std::error_code ec;
        std::filesystem::remove(local, ec);
        LoadConfigFiles::ClearPartial(file->fileName);
        Log::Error(":::下载出错了：资源大小不一致    " + N(a.sum) + "     " + N(file->fileSize));
        return false;
    }
    std::string md5;
    if (hashing) {
        md5 = hasher.Finish(a.sum);
        if (md5.empty()) {
            // The hasher could not read the file back; fall back to one plain pass.
            try {
                md5 = Md5::HexOfFile(local);
            } catch (const std::exception&) {
            }
        }
    }
    return AcceptComplete(*item, *file, local, a.sum, md5);
}

}  // namespace velora
