#include "tools/pack/BundleWriter.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "engine/Ascii.h"
#include "tools/pack/ContentSource.h"

namespace velora {
namespace {

// 1980-01-01 00:00:00, the first moment a zip time stamp can hold.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kFileAttributes = 0100644u << 16;  // a regular file, rw-r--r--
constexpr zip_uint32_t kDeflateLevel = 9;

// Setting an entry's time stamp makes libzip call mktime(), which re-reads the time zone into shared C
// library state each time; bundles are written on several threads, so those calls take turns.
std::mutex& TimeStampLock() {
    static std::mutex lock;
    return lock;
}

[[noreturn]] void Fail(const std::filesystem::path& path, const std::string& why) {
    throw PackError(PackError::Kind::Io, path.generic_string() + ": cannot write the bundle: " + why);
}

}  // namespace

bool BundleWriter::IsStored(const std::string& entryName) {
    const std::string name = AsciiLower(entryName);
    for (const char* ext : {".png", ".jpg", ".jpeg", ".ogg"})
        if (name.ends_with(ext)) return true;
    return false;
}

// The archive is built in memory and written out in one go: libzip's own file output (a temporary
// file beside the target, permission and stat checks) shares process state between the threads that
// write bundles side by side, and once refused a fresh bundle as "read-only".
void BundleWriter::Write(const std::filesystem::path& path, const std::vector<Entry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* output = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!output) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        Fail(path, why);
    }
    zip_source_keep(output);  // the archive releases its reference when it closes; the bytes stay here
    struct Release {
        zip_source_t* source;
        ~Release() { zip_source_free(source); }
    } release{output};
    zip_t* archive = zip_open_from_source(output, ZIP_TRUNCATE, &error);
    if (!archive) {
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        Fail(path, why);
    }
    zip_error_fini(&error);
    auto fail = [&](const std::string& what) {
        const std::string why = what + ": " + zip_strerror(archive);
        zip_discard(archive);
        Fail(path, why);
    };
    for (const Entry& entry : entries) {
        zip_source_t* source = entry.file.empty()
                                   ? zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0)
                                   : zip_source_file(archive, entry.file.c_str(), 0, -1);
        if (!source) fail(entry.name);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail(entry.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const bool stored = IsStored(entry.name);
        bool dated = false;
        {
            std::lock_guard<std::mutex> guard(TimeStampLock());
            dated = zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) == 0;
        }
        if (zip_set_file_compression(archive, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : kDeflateLevel) < 0 ||
            !dated || zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kFileAttributes) < 0)
            fail(entry.name);
    }
    // The entries' sources (files, buffers) are read and compressed here.
    if (zip_close(archive) < 0) fail("closing");

    std::string bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(output, &st) < 0 || zip_source_open(output) < 0) Fail(path, zip_error_strerror(zip_source_error(output)));
    bytes.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t read = zip_source_read(output, bytes.data(), bytes.size());
    zip_source_close(output);
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) Fail(path, "the archive could not be read back");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) Fail(path, std::strerror(errno));
}

}  // namespace velora
