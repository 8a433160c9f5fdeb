// One entry of the file manifest ("files.txt"). Entries are shared: the same object sits in the update
// list, in every module list that needs the file and in the downloader's queue, so they travel as
// FileItemPtr.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velora {

struct FileItem {
    bool isLua = false;        // a script bundle (taken from the catalogue)
    std::string fileName;      // the part of the manifest path after its last "/"
    std::int64_t fileSize = 0; // bytes, from the manifest
    std::string md5;           // MD5 text from the manifest, trimmed
    std::int32_t sortid = 0;   // carried, not used
};

// An item is filled in completely (isLua included) before it is handed to another table or thread and
// is not changed afterwards, so any thread may read a FileItem it holds without a lock.
using FileItemPtr = std::shared_ptr<FileItem>;
using FileItemList = std::vector<FileItemPtr>;

}  // namespace velora
