#include "tools/pack/BundleWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "engine/Ascii.h"
#include "engine/ZipLibrary.h"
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
    Zip().error_init(&error);
    zip_source_t* output = Zip().source_buffer_create(nullptr, 0, 0, &error);
    if (!output) {
        const std::string why = Zip().error_strerror(&error);
        Zip().error_fini(&error);
        Fail(path, why);
    }
    Zip().source_keep(output);  // the archive releases its reference when it closes; the bytes stay here
    struct Release {
        zip_source_t* source;
        ~Release() { Zip().source_free(source); }
    } release{output};
    zip_t* archive = Zip().open_from_source(output, ZIP_TRUNCATE, &error);
    if (!archive) {
        const std::string why = Zip().error_strerror(&error);
        Zip().error_fini(&error);
        Fail(path, why);
    }
    Zip().error_fini(&error);
    auto fail = [&](const std::string& what) {
        const std::string why = what + ": " + Zip().strerror(archive);
        Zip().discard(archive);
        Fail(path, why);
    };
    for (const Entry& entry : entries) {
        zip_source_t* source = entry.file.empty()
                                   ? Zip().source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0)
                                   : Zip().source_file(archive, entry.file.c_str(), 0, -1);
        if (!source) fail(entry.name);
        const zip_int64_t index = Zip().file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            Zip().source_free(source);
            fail(entry.name);
        }
        const auto i = static_cast<zip_uint64_t>(index);
        const bool stored = IsStored(entry.name);
        bool dated = false;
        {
            std::lock_guard<std::mutex> guard(TimeStampLock());
            dated = Zip().file_set_dostime(archive, i, kDosTime, kDosDate, 0) == 0;
        }
        if (Zip().set_file_compression(archive, i, stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, stored ? 0 : kDeflateLevel) < 0 ||
            !dated || Zip().file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, kFileAttributes) < 0)
            fail(entry.name);
    }
    // The entries' sources (files, buffers) are read and compressed here.
    if (Zip().close(archive) < 0) fail("closing");

    std::string bytes;
    zip_stat_t st;
    Zip().stat_init(&st);
    if (Zip().source_stat(output, &st) < 0 || Zip().source_open(output) < 0) Fail(path, Zip().error_strerror(Zip().source_error(output)));
    bytes.resize(static_cast<std::size_t>(st.size));
    const zip_int64_t read = Zip().source_read(output, bytes.data(), bytes.size());
    Zip().source_close(output);
    if (read < 0 || static_cast<std::size_t>(read) != bytes.size()) Fail(path, "the archive could not be read back");
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) Fail(path, std::strerror(errno));
}

}  // namespace velora
