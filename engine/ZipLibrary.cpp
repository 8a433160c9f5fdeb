#include "engine/ZipLibrary.h"

#include <stdexcept>

#include "engine/DynamicLibrary.h"

namespace velora {
namespace {

constexpr const char* kLibraryName = "libzip.so.4";

ZipLibrary Load() {
    void* library = OpenDynamicLibrary(kLibraryName, "bundles and archives");
    ZipLibrary z{};
#define VELORA_ZIP_RESOLVE(name) ResolveInto(library, kLibraryName, "zip_" #name, z.name);
    VELORA_ZIP_FUNCTIONS(VELORA_ZIP_RESOLVE)
#undef VELORA_ZIP_RESOLVE
    // zip_open_from_source fills two statics (the source abilities it needs) on its first call,
    // without a lock: a call racing that first one can see the second still unset and refuse a
    // writable archive as "Read-only archive" (packing bundles on several threads did, now and then).
    // The first call is made here, while no other thread can reach the table yet.
    zip_error_t error;
    z.error_init(&error);
    if (zip_source_t* empty = z.source_buffer_create(nullptr, 0, 0, &error)) {
        if (zip_t* archive = z.open_from_source(empty, ZIP_TRUNCATE, &error)) z.discard(archive);  // frees `empty`
        else z.source_free(empty);
    }
    z.error_fini(&error);
    return z;
}

}  // namespace

const ZipLibrary& ZipLibrary::Get() {
    // A function-local static is initialised exactly once even when threads race to it; a throwing
    // initialisation is retried by the next call.
    static const ZipLibrary library = Load();
    return library;
}

const ZipLibrary* ZipLibrary::Find(std::string& error) {
    try {
        return &Get();
    } catch (const std::exception& e) {
        error = e.what();
        return nullptr;
    }
}

}  // namespace velora
