#include "update/TailHasher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace velora {
namespace {

constexpr std::int64_t kWakeBytes = 4 << 20;
constexpr std::size_t kReadBytes = 1 << 20;

EVP_MD_CTX* Ctx(void* p) { return static_cast<EVP_MD_CTX*>(p); }

}  // namespace

TailHasher::~TailHasher() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Reset(lock);
        quit_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    EVP_MD_CTX_free(Ctx(ctx_));
}

void TailHasher::Reset(std::unique_lock<std::mutex>& lock) {
    progress_.wait(lock, [&] { return !busy_; });
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    active_ = false;
    failed_ = false;
    target_ = hashed_ = lastWake_ = 0;
}

bool TailHasher::Begin(const std::string& path, std::int64_t bytesOnDisk) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        Reset(lock);
        if (!ctx_) ctx_ = EVP_MD_CTX_new();
        if (!ctx_ || EVP_DigestInit_ex(Ctx(ctx_), EVP_md5(), nullptr) != 1) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        active_ = true;
        target_ = lastWake_ = bytesOnDisk;
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
    return true;
}

void TailHasher::Grew(std::int64_t bytesOnDisk) {
    // Unlocked read: lastWake_ is written only by the writer's own calls (Begin, Grew, Finish, Cancel).
    if (bytesOnDisk - lastWake_ < kWakeBytes) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        target_ = lastWake_ = bytesOnDisk;
    }
    wake_.notify_one();
}

std::string TailHasher::Finish(std::int64_t size) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!active_) return {};
    target_ = lastWake_ = size;
    wake_.notify_one();
    progress_.wait(lock, [&] { return !busy_ && (failed_ || hashed_ >= target_); });
    std::string hex;
    if (!failed_ && hashed_ == size) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        if (EVP_DigestFinal_ex(Ctx(ctx_), digest, &len) == 1) {
            static const char* digits = "0123456789abcdef";
            for (unsigned int i = 0; i < len; ++i) {
                hex.push_back(digits[digest[i] >> 4]);
                hex.push_back(digits[digest[i] & 15]);
            }
        }
    }
    Reset(lock);
    return hex;
}

void TailHasher::Cancel() {
    std::unique_lock<std::mutex> lock(mutex_);
    Reset(lock);
}

void TailHasher::Run() {
    std::vector<unsigned char> buffer(kReadBytes);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || (active_ && !failed_ && hashed_ < target_); });
        if (quit_) return;
        int fd = fd_;
        std::int64_t from = hashed_;
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(target_ - hashed_, kReadBytes));
        busy_ = true;  // Reset waits for this, so fd stays open and ctx_ stays ours while unlocked
        lock.unlock();
        ssize_t n;
        do {
            n = ::pread(fd, buffer.data(), want, from);
        } while (n < 0 && errno == EINTR);
        bool ok = n > 0 && EVP_DigestUpdate(Ctx(ctx_), buffer.data(), static_cast<std::size_t>(n)) == 1;
        lock.lock();
        busy_ = false;
        if (ok) hashed_ += n;
        else failed_ = true;  // the file is shorter than the writer said, or unreadable
        progress_.notify_all();
    }
}

}  // namespace velora
