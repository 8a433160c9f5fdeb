#include "engine/CryptoLibrary.h"

#include "engine/DynamicLibrary.h"

namespace velora {
namespace {

constexpr const char* kLibraryName = "libcrypto.so.3";

CryptoLibrary Load() {
    void* library = OpenDynamicLibrary(kLibraryName, "digests");
    CryptoLibrary c{};
#define VELORA_CRYPTO_RESOLVE(name) ResolveInto(library, kLibraryName, "EVP_" #name, c.name);
    VELORA_CRYPTO_FUNCTIONS(VELORA_CRYPTO_RESOLVE)
#undef VELORA_CRYPTO_RESOLVE
    return c;
}

}  // namespace

const CryptoLibrary& CryptoLibrary::Get() {
    // Initialised exactly once even when threads race to it; a throwing initialisation is retried.
    static const CryptoLibrary library = Load();
    return library;
}

}  // namespace velora
