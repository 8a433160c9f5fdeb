// MD5 of a file that is still being written, computed on a worker thread that reads the file behind the
// writer. A large download is checked against its manifest MD5 without a second pass over the file and
// without putting the hashing on the download thread's path (hashing is slower than a loopback
// transfer). The worker reads what is on disk, so what gets verified is what a later run will load.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velora {

class TailHasher {
public:
    TailHasher() = default;
    ~TailHasher();
    TailHasher(const TailHasher&) = delete;
    TailHasher& operator=(const TailHasher&) = delete;

    // Starts hashing `path` from its first byte; `bytesOnDisk` are there already (a resumed prefix).
    // False when the file cannot be opened.
    bool Begin(const std::string& path, std::int64_t bytesOnDisk);
    // The writer has `bytesOnDisk` bytes on disk now. Cheap: it wakes the worker only every few MiB.
    void Grew(std::int64_t bytesOnDisk);
    // Waits until the first `size` bytes are hashed and returns their MD5 (lower-case hex), or the
    // empty text when the file could not be read that far.
    std::string Finish(std::int64_t size);
    // Drops the file being hashed (an attempt that ends without a complete file).
    void Cancel();

private:
    void Run();
    void Reset(std::unique_lock<std::mutex>& lock);  // waits out a read in flight, then drops the file

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable progress_;
    std::thread worker_;
    bool quit_ = false;
    bool active_ = false;
    bool failed_ = false;
    bool busy_ = false;  // the worker is reading or hashing without the lock
    int fd_ = -1;
    void* ctx_ = nullptr;  // EVP_MD_CTX, kept out of the header
    std::int64_t target_ = 0;
    std::int64_t hashed_ = 0;
    std::int64_t lastWake_ = 0;
};

}  // namespace velora
