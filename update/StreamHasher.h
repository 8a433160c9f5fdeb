// MD5 of a file as the downloader writes it: the bytes are hashed as they arrive, from memory, so a
// completed download is checked against its manifest MD5 without reading the file back. Only a kept
// prefix (a resumed download, a file found complete) is read from disk, once.
//
// For large files the hashing runs on a worker thread: MD5 is about as fast as a loopback transfer, so
// doing both on the download thread would halve its speed. Feed copies each chunk into one of a few
// fixed blocks and returns; the worker hashes full blocks in order. When every block is waiting, Feed
// waits too, so memory stays bounded however fast the network is. Small files are hashed inline: a
// hand-over costs more than their hash.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora {

class StreamHasher {
public:
    StreamHasher() = default;
    ~StreamHasher();
    StreamHasher(const StreamHasher&) = delete;
    StreamHasher& operator=(const StreamHasher&) = delete;

    // Starts a digest over the first `prefix` bytes of `fd` (read with pread; the descriptor must stay
    // open until Finish or Cancel), followed by everything fed. `background`: hash on the worker.
    void Begin(int fd, std::int64_t prefix, bool background);
    void Feed(const char* data, std::size_t size);
    // No more bytes follow: what is buffered goes to the worker now, so the digest completes in the
    // background while the caller does other work. Finish still gives the result.
    void Seal();
    // The MD5 (lower-case hex) of the prefix and all bytes fed, or the empty text when the prefix could
    // not be read in full. Ends the digest.
    std::string Finish();
    // Ends the digest without a result.
    void Cancel();

private:
    struct Block {
        std::vector<char> bytes;
        std::size_t used = 0;
    };

    void Run();
    // Hashes up to one scratch buffer of the prefix from `from`; the bytes hashed, or -1 on a failure.
    std::int64_t HashPrefix(int fd, std::int64_t from, std::int64_t end, std::vector<char>& scratch);
    void Hand(std::unique_lock<std::mutex>& lock);   // queues the block being filled, takes a free one
    void Drain(std::unique_lock<std::mutex>& lock);  // waits until the worker is idle and nothing is left
    std::string Digest();

    // The digest is used by one thread at a time: the caller, or the worker while busy_.
    void* ctx_ = nullptr;  // EVP_MD_CTX, kept out of the header

    // Everything below is guarded by mutex_.
    std::mutex mutex_;
    bool active_ = false;
    bool background_ = false;
    bool failed_ = false;
    int fd_ = -1;
    std::int64_t prefixDone_ = 0;
    std::int64_t prefixEnd_ = 0;
    std::condition_variable work_;  // to the worker: something to hash, or quit
    std::condition_variable idle_;  // from the worker: a block is free again, or it went idle
    std::thread worker_;
    bool quit_ = false;
    bool busy_ = false;  // the worker hashes without the lock
    std::vector<Block> blocks_;
    std::deque<std::size_t> queued_;  // full blocks in feed order
    std::vector<std::size_t> free_;
    std::size_t filling_ = 0;  // the block Feed copies into (background only)
    bool sealed_ = false;      // the block being filled was handed over; nothing more is fed
    std::vector<char> scratch_;  // prefix reads of the inline mode
};

}  // namespace velora
