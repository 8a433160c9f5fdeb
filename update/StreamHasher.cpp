#include "update/StreamHasher.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/CryptoLibrary.h"

namespace velora {
namespace {

// Four blocks of 512 KiB: the worker hashes one while the next ones fill, and little memory is held.
constexpr std::size_t kBlockBytes = 512 << 10;
constexpr std::size_t kBlocks = 4;

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

StreamHasher::~StreamHasher() {
    Cancel();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        quit_ = true;
    }
    work_.notify_all();
    if (worker_.joinable()) worker_.join();
    // A hasher that never hashed has no context, and needs no libcrypto.
    if (ctx_ != nullptr) Evp().MD_CTX_free(Ctx(ctx_));
}

void StreamHasher::Begin(int fd, std::int64_t prefix, bool background) {
    Cancel();  // the worker is idle from here on, so the digest is ours
    if (!ctx_) ctx_ = Evp().MD_CTX_new();
    const bool ok = ctx_ && Evp().DigestInit_ex(Ctx(ctx_), Evp().md5(), nullptr) == 1;
    std::unique_lock<std::mutex> lock(mutex_);
    active_ = true;
    sealed_ = false;
    failed_ = !ok;
    fd_ = fd;
    prefixDone_ = 0;
    prefixEnd_ = prefix;
    background_ = background;
    if (!background) {
        lock.unlock();
        scratch_.resize(kBlockBytes);
        std::int64_t done = 0;
        while (ok && done < prefix) {
            const std::int64_t n = HashPrefix(fd, done, prefix, scratch_);
            if (n < 0) break;
            done += n;
        }
        lock.lock();
        prefixDone_ = done;
        return;
    }
    if (blocks_.empty()) {
        blocks_.resize(kBlocks);
        for (Block& b : blocks_) b.bytes.resize(kBlockBytes);
    }
    free_.clear();
    queued_.clear();
    for (std::size_t i = 1; i < blocks_.size(); ++i) free_.push_back(i);
    filling_ = 0;
    blocks_[0].used = 0;
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    lock.unlock();
    work_.notify_one();  // the prefix is the worker's first job
}

std::int64_t StreamHasher::HashPrefix(int fd, std::int64_t from, std::int64_t end, std::vector<char>& scratch) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - from, static_cast<std::int64_t>(scratch.size())));
    ssize_t n;
    do {
        n = ::pread(fd, scratch.data(), want, from);
    } while (n < 0 && errno == EINTR);
    if (n <= 0 || Evp().DigestUpdate(Ctx(ctx_), scratch.data(), static_cast<std::size_t>(n)) != 1) {
        std::lock_guard<std::mutex> guard(mutex_);
        failed_ = true;  // the file is shorter than the caller said, or unreadable
        return -1;
    }
    return n;
}

void StreamHasher::Feed(const char* data, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_ || failed_ || sealed_) return;
    if (!background_) {
        lock.unlock();
        if (Evp().DigestUpdate(Ctx(ctx_), data, size) != 1) {
            lock.lock();
            failed_ = true;
        }
        return;
    }
    // The block being filled is the caller's alone; the lock is needed only to hand it over.
    lock.unlock();
    while (size > 0) {
        Block& b = blocks_[filling_];
        const std::size_t n = std::min(size, b.bytes.size() - b.used);
        std::memcpy(b.bytes.data() + b.used, data, n);
        b.used += n;
        data += n;
        size -= n;
        if (b.used == b.bytes.size()) {
            lock.lock();
            Hand(lock);
            lock.unlock();
        }
    }
}

void StreamHasher::Hand(std::unique_lock<std::mutex>& lock) {
    queued_.push_back(filling_);
    work_.notify_one();
    idle_.wait(lock, [&] { return !free_.empty(); });
    filling_ = free_.back();
    free_.pop_back();
    blocks_[filling_].used = 0;
}

void StreamHasher::Drain(std::unique_lock<std::mutex>& lock) {
    idle_.wait(lock, [&] { return !busy_ && queued_.empty() && (failed_ || prefixDone_ >= prefixEnd_); });
}

void StreamHasher::Seal() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!active_ || !background_ || sealed_) return;
    sealed_ = true;
    if (blocks_[filling_].used > 0) {
        queued_.push_back(filling_);
        work_.notify_one();
    }
}

std::string StreamHasher::Finish() {
    Seal();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_) return {};
    if (background_) Drain(lock);
    const bool complete = !failed_ && prefixDone_ == prefixEnd_;
    active_ = false;
    lock.unlock();
    return complete ? Digest() : std::string();
}

std::string StreamHasher::Digest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (Evp().DigestFinal_ex(Ctx(ctx_), digest, &len) != 1) return {};
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 15]);
    }
    return hex;
}

void StreamHasher::Cancel() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_) return;
    // Nothing queued is worth hashing any more; the worker only finishes what it holds.
    queued_.clear();
    prefixEnd_ = prefixDone_;
    idle_.wait(lock, [&] { return !busy_; });
    active_ = false;
}

void StreamHasher::Run() {
    std::vector<char> scratch(kBlockBytes);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] {
            return quit_ || (active_ && background_ && ((!failed_ && prefixDone_ < prefixEnd_) || !queued_.empty()));
        });
        if (quit_) return;
        busy_ = true;
        if (!failed_ && prefixDone_ < prefixEnd_) {
            // The prefix comes first: it is the start of the file.
            const int fd = fd_;
            const std::int64_t from = prefixDone_, end = prefixEnd_;
            lock.unlock();
            const std::int64_t n = HashPrefix(fd, from, end, scratch);
            lock.lock();
            if (n > 0) prefixDone_ += n;
        } else {
            const std::size_t index = queued_.front();
            queued_.pop_front();
            const Block& b = blocks_[index];
            const bool hash = !failed_;
            lock.unlock();
            // After a failure the blocks still come back, so Feed never waits for one in vain.
            const bool ok = !hash || Evp().DigestUpdate(Ctx(ctx_), b.bytes.data(), b.used) == 1;
            lock.lock();
            if (!ok) failed_ = true;
            free_.push_back(index);
        }
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace velora
