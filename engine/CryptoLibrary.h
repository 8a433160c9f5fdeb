// libcrypto's digests, loaded when the first digest is taken rather than when the process starts:
// linked in, libcrypto costs more start-up time than the rest of the boot of an empty script, which
// takes no digest. The header still gives the types and constants.
#pragma once

#include <openssl/evp.h>

namespace velora {

#define VELORA_CRYPTO_FUNCTIONS(X) \
    X(Digest) X(DigestFinal_ex) X(DigestInit_ex) X(DigestUpdate) X(MD_CTX_free) X(MD_CTX_new) X(MD_fetch) X(md5) X(sha256)

// The libcrypto functions the host calls (EVP_<name> as <name>), resolved once from "libcrypto.so.3".
struct CryptoLibrary {
#define VELORA_CRYPTO_SLOT(name) decltype(&::EVP_##name) name;
    VELORA_CRYPTO_FUNCTIONS(VELORA_CRYPTO_SLOT)
#undef VELORA_CRYPTO_SLOT

    // Loads the library on the first call, from whichever thread comes first; every later call
    // returns the same table. Throws std::runtime_error with a one-line reason when the library or
    // one of its functions cannot be loaded (and again on every call).
    static const CryptoLibrary& Get();
};

// Shorthand for the call sites.
inline const CryptoLibrary& Evp() { return CryptoLibrary::Get(); }

}  // namespace velora
