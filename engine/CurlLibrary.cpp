#include "engine/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace velora {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Fn>
void Resolve(void* library, const char* name, Fn*& slot) {
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        throw std::runtime_error(std::string("cannot use ") + kLibraryName + ": it has no " + name);
    slot = reinterpret_cast<Fn*>(symbol);
}

CurlLibrary Load() {
    // Kept loaded until the process ends: handles and callbacks may outlive any owner we could name.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        throw std::runtime_error(std::string("cannot load ") + kLibraryName + " (needed for HTTP): " +
                                 (why != nullptr ? why : "unknown reason"));
    }
    CurlLibrary c{};
    Resolve(library, "curl_global_init", c.global_init);
    Resolve(library, "curl_easy_init", c.easy_init);
    Resolve(library, "curl_easy_cleanup", c.easy_cleanup);
    Resolve(library, "curl_easy_setopt", c.easy_setopt);
    Resolve(library, "curl_easy_getinfo", c.easy_getinfo);
    Resolve(library, "curl_easy_strerror", c.easy_strerror);
    Resolve(library, "curl_multi_init", c.multi_init);
    Resolve(library, "curl_multi_cleanup", c.multi_cleanup);
    Resolve(library, "curl_multi_setopt", c.multi_setopt);
    Resolve(library, "curl_multi_add_handle", c.multi_add_handle);
    Resolve(library, "curl_multi_remove_handle", c.multi_remove_handle);
    Resolve(library, "curl_multi_perform", c.multi_perform);
    Resolve(library, "curl_multi_poll", c.multi_poll);
    Resolve(library, "curl_multi_wakeup", c.multi_wakeup);
    Resolve(library, "curl_multi_info_read", c.multi_info_read);
    Resolve(library, "curl_multi_strerror", c.multi_strerror);
    Resolve(library, "curl_slist_append", c.slist_append);
    Resolve(library, "curl_slist_free_all", c.slist_free_all);
    // Not thread-safe in libcurl itself: it runs here, under the one-time initialisation, before any
    // handle exists.
    if (const CURLcode code = c.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        throw std::runtime_error(std::string("cannot initialise ") + kLibraryName + ": " + c.easy_strerror(code));
    return c;
}

}  // namespace

const CurlLibrary& CurlLibrary::Get() {
    // A function-local static is initialised exactly once even when threads race to it; a throwing
    // initialisation is retried by the next call.
    static const CurlLibrary library = Load();
    return library;
}

}  // namespace velora
