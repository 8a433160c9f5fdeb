/*
 * Wraps one descriptor, which OpenExisting or Create fills and Close sets back to -1; both close
 * the previous one first, so an object can be reused. Append, Truncate, Length and ReadAll then
 * use the descriptor alone, while Remove and Replace act on the name.
 */
#include "update/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velora {
namespace {

// O_NONBLOCK: opening a FIFO that was swapped in after the check must not hang the thread.
constexpr int kFlags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Reads errno, so it must run right after the failed system call.
std::string Why(const std::string& what, const std::string& path) {
    return "cannot " + what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

PartialFile::~PartialFile() { Close(); }

void PartialFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

PartialFile::Opened PartialFile::OpenExisting(const std::string& path, std::string& error) {
    Close();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // ENOTDIR means a parent in the path is not a folder, so the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR) return Opened::Missing;
        error = Why("read", path);
        return Opened::Failed;
    }
    if (!S_ISREG(st.st_mode)) return Opened::NotRegular;
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0) {
        if (errno == ENOENT) return Opened::Missing;
        // The entry changed after the lstat: O_NOFOLLOW gives ELOOP for a link, a folder gives
        // EISDIR, a socket ENXIO.
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return Opened::NotRegular;
        error = Why("open", path);
        return Opened::Failed;
    }
    // Checked again on the descriptor: the name may have been swapped since the lstat.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Opened::NotRegular;
    }
    fd_ = fd;
    return Opened::Regular;
}

bool PartialFile::Create(const std::string& path, std::string& error) {
    Close();
    // O_EXCL: never through a link, never into a file someone put there since the caller looked.
    int fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno == ENOENT) {
        // Folders are made when their first file is written, not ahead of time.
        std::error_code ec;
        // ec is not read: if the folders could not be made, the second open fails and its errno is
        // reported.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0644);
    }
    if (fd < 0) {
        error = Why("create", path);
        return false;
    }
    fd_ = fd;
    return true;
}

bool PartialFile::Replace(const std::string& path, std::string& error) {
    // The name must be free first, since Create refuses an existing entry.
    if (!Remove(path)) {
        error = Why("remove", path);
        return false;
    }
    return Create(path, error);
}

bool PartialFile::Remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    return false;
}

bool PartialFile::Append(const char* data, std::size_t size, std::string& error) {
    // write may take only part: after 3000 of 4096 bytes, the next pass writes 1096 from data +
    // 3000.
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("cannot write: ") + (n < 0 ? std::strerror(errno) : "no space");
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// No seek is needed afterwards, because O_APPEND puts the next write at the new end.
bool PartialFile::Truncate() { return fd_ >= 0 && ::ftruncate(fd_, 0) == 0; }

std::int64_t PartialFile::Length() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::string PartialFile::ReadAll() const {
    std::string out;
    char buffer[4096];
    off_t at = 0;
    for (;;) {
        // pread has its own offset, so reading starts at byte 0 whatever was appended before; 5000
        // bytes arrive as 4096, then 904, then 0 ends the loop.
        ssize_t n = ::pread(fd_, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    return out;
}

}  // namespace velora
