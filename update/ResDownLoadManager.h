// Downloads the files a module still needs, on one background thread, one module at a time in queue
// order and one file at a time in list order. Each file is one HTTP GET on its own connection; a prefix
// already on disk is continued with a range request. Every completed file is checked against the
// manifest's length and MD5 before it counts; the MD5 is computed as the bytes arrive (StreamHasher.h),
// so only a kept prefix is ever read back, and a large file's digest completes on a worker while the
// next file transfers: its verdict is taken when that next attempt ends, and a wrong file found then is
// fetched again before the download goes on. The thread reports only through NotifyQueue, which the
// update pipeline drains on the main loop; it never touches the event bus or the settings store.
//
// Interrupted transfers (network failure, time-out, error status, Abort) keep their on-disk prefix, and
// PartialDownloads records which manifest MD5 the prefix belongs to, so the next attempt - or the next
// start of the application - asks only for the rest. A file whose length or MD5 turns out wrong is
// deleted and fetched from the start. Files are written only through PartialFile, which never follows a
// link planted at a file's name.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/GameEventType.h"
#include "shell/GameQueue.h"
#include "shell/Singleton.h"
#include "update/FileItem.h"

namespace velora {

class StreamHasher;

// One notice for the main loop. Arguments by event:
//   7002 / 7003  module id (int32_t)
//   7001         fraction (double), module id (int32_t), downLoaingSize (int64_t), downLoadSize (int64_t)
//   7005         file name (std::string), manifest MD5 (std::string)
//   7004, 7006, 7007, 7008  none
struct ResQueueItem {
    GameEventType eventType = G_Base;
    std::vector<std::any> args;
};

// One queued module.
class ResDownLoadItem {
public:
    FileItemList filesItem;           // the same FileItem objects as the module's list
    std::int32_t downLoadIndex = 0;   // the current file
    std::int64_t downLoadSize = 0;    // manifest sizes of all files, summed
    std::int64_t downLoaingSize = 0;  // bytes on disk or received so far, resumed parts included

    // The file at downLoadIndex, or none when the index is out of range.
    FileItemPtr GetFileItemByIndex() const;
};

class ResDownLoadManager : public Singleton<ResDownLoadManager> {
public:
    // Sets the save folder (DataPath + OsDir + "/", created when missing) and starts the download
    // thread, once. Main loop.
    void Init();
    // Queues the module's list from LoadConfigFiles; nothing when it has none or is already held.
    void AddDownLoadModule(std::int32_t moduleId);
    bool IsDownLoading(std::int32_t pid);  // queued or in progress
    // Lets a download paused after its retries go on.
    void ResumeDownload();
    // Stops the thread: a transfer in progress ends at once (its prefix stays on disk), a wait ends at
    // once. Returns when the thread has ended. Main loop.
    void Abort();

    GameQueue& NotifyQueue() { return _notifyQueue; }
    const std::string& DownLoadSavePath() const { return downLoadSavePath; }

private:
    friend class Singleton<ResDownLoadManager>;
    friend class ResDownLoadManagerInternal;
    struct Attempt;
    struct FileCheck;

    ResDownLoadManager();
    ~ResDownLoadManager();

    void Run();
    // One attempt at the current file of the module, in three phases: the prefix (what is on disk
    // already and may be continued), the transfer (one GET, written and hashed as it arrives) and the
    // verification (length and MD5). Null when the attempt failed; otherwise the file's check, judged
    // already or (a large file) still hashing on `hasher`'s worker.
    void* OpenTransfers(std::string& failure);  // the download thread's CURLM, or null with the reason
    std::unique_ptr<FileCheck> DownLoadFile(std::int32_t moduleId, void* multi, StreamHasher& hasher);
    bool OpenPrefix(Attempt& a);
    enum class Outcome { Body, RangeNotSatisfiable, Failed };
    Outcome Transfer(Attempt& a, void* multi, std::string& failure);
    std::unique_ptr<FileCheck> Verify(Attempt& a, std::int64_t added);
    bool Conclude(FileCheck& c);  // the MD5 verdict: reported, or deleted
    void Post(GameEventType type, std::vector<std::any> args = {});
    // Waits up to `ms` (forever when negative) or until `done` holds; false when stopping.
    template <typename Pred>
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds ms, Pred done);

    // Fields in the order the system documents them.
    bool isDownLoadInit = false;
    std::string downLoadSavePath;
    GameQueue _notifyQueue;
    std::map<std::int32_t, ResDownLoadItem> resDownLoad;
    std::vector<std::int32_t> resDownLoadId;
    std::thread downLoadThread;
    std::chrono::milliseconds waitSleepTime{1000};
    std::mutex lockObject;
    std::int32_t curDownLoadId = 0;
    int MaxRetryCount = 3;
    int CurRetryCount = 0;
    bool PauseDownLoad = false;
    int RetryTimeSpace = 1;

    // Our own: the stop request, the wake-up for every wait, and the transfer time-outs.
    std::atomic<bool> stopping_{false};
    std::condition_variable wake_;
    std::mutex multiLock_;  // guards multi_ against Abort's wake-up
    void* multi_ = nullptr; // CURLM of the download thread while it runs
    std::chrono::milliseconds connectTimeout_{5000};
    std::chrono::milliseconds requestTimeout_{5000};  // until the first byte of the response
    std::chrono::milliseconds readTimeout_{3000};     // between two bytes of the body
    // The most one read hands over, written and hashed as it is: large enough that a fast link costs few
    // calls, small enough to stay in the cache between the read, the write and the hasher's copy (on
    // loopback 256 KiB beat both 64 KiB and 1 MiB).
    long receiveBufferBytes_ = 256L << 10;
    std::int64_t parallelHashBytes_ = 64 << 10;  // files this large are hashed on a hasher's worker
    // Files this large get a partial-owner record before their first byte is written. Creating and
    // deleting that record costs more than fetching a small file again, so smaller ones go without:
    // their prefix is still continued within the run, and the next start simply fetches them anew.
    std::int64_t recordPartialBytes_ = 256 << 10;
};

}  // namespace velora
