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
