// The owner of one file the downloader writes into the data folder (a partial download, an owner
// record). It never follows a symbolic link at the file's own name and works only on regular files: a
// link planted in the data folder must not make a resume append to, or a record overwrite, a file
// elsewhere. Everything after opening goes through the descriptor, so a name swapped later changes
// nothing. Closed by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velora {

class PartialFile {
public:
    enum class Opened { Regular, Missing, NotRegular, Failed };

    PartialFile() = default;
    ~PartialFile();
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    PartialFile(PartialFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PartialFile& operator=(PartialFile&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = other.fd_;
            other.fd_ = -1;
        }
        return *this;
    }

    // Opens an existing regular file for reading and appending. A link, folder, FIFO, socket or device
    // at the path is NotRegular and is left unopened; `error` says why for Failed.
    Opened OpenExisting(const std::string& path, std::string& error);
    // Creates a new empty file, and its missing folders; fails when anything already exists there.
    bool Create(const std::string& path, std::string& error);
    // Removes whatever is at the path (a link itself, never its target; not a folder), then Create.
    bool Replace(const std::string& path, std::string& error);

    bool Append(const char* data, std::size_t size, std::string& error);
    bool Truncate();
    std::int64_t Length() const;  // -1 when closed or unreadable
    std::string ReadAll() const;
    int Fd() const { return fd_; }
    void Close();

    // Removes the entry at the path without following a link; false when it is a folder or stays.
    static bool Remove(const std::string& path);

private:
    int fd_ = -1;
};

}  // namespace velora
