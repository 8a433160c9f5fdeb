// libzip, loaded when the first archive is opened rather than when the process starts: linked in, it
// and the libcrypto, bzip2 and zlib it stands on cost more start-up time than the whole boot of an
// empty script, which opens no archive. The header still gives the types and constants.
#pragma once

#include <zip.h>

#include <string>

namespace velora {

#define VELORA_ZIP_FUNCTIONS(X)                                                                                  \
    X(close) X(discard) X(error_code_zip) X(error_fini) X(error_init) X(error_init_with_code) X(error_strerror) \
    X(fclose) X(file_add) X(file_set_dostime) X(file_set_external_attributes) X(file_strerror) X(fopen)        \
    X(fopen_index) X(fread) X(get_name) X(get_num_entries) X(open) X(open_from_source)                         \
    X(set_file_compression) X(source_buffer) X(source_buffer_create) X(source_close) X(source_error)            \
    X(source_file) X(source_free) X(source_keep) X(source_open) X(source_read) X(source_stat) X(stat)          \
    X(stat_index) X(stat_init) X(strerror)

// The libzip functions the host calls (zip_<name> as <name>), resolved once from "libzip.so.4".
struct ZipLibrary {
#define VELORA_ZIP_SLOT(name) decltype(&::zip_##name) name;
    VELORA_ZIP_FUNCTIONS(VELORA_ZIP_SLOT)
#undef VELORA_ZIP_SLOT

    // Loads the library on the first call, from whichever thread comes first; every later call
    // returns the same table. Throws std::runtime_error with a one-line reason when the library or
    // one of its functions cannot be loaded (and again on every call).
    static const ZipLibrary& Get();
    // The same, null with the reason in `error` instead of throwing.
    static const ZipLibrary* Find(std::string& error);
};

// Shorthand for the call sites.
inline const ZipLibrary& Zip() { return ZipLibrary::Get(); }

}  // namespace velora
