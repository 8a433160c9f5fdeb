#include "engine/CurlLibrary.h"

#include <stdexcept>
#include <string>

#include "engine/DynamicLibrary.h"

namespace velora {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

CurlLibrary Load() {
    void* library = OpenDynamicLibrary(kLibraryName, "HTTP");
    CurlLibrary c{};
    ResolveInto(library, kLibraryName, "curl_global_init", c.global_init);
    ResolveInto(library, kLibraryName, "curl_easy_init", c.easy_init);
    ResolveInto(library, kLibraryName, "curl_easy_cleanup", c.easy_cleanup);
    ResolveInto(library, kLibraryName, "curl_easy_setopt", c.easy_setopt);
    ResolveInto(library, kLibraryName, "curl_easy_getinfo", c.easy_getinfo);
    ResolveInto(library, kLibraryName, "curl_easy_strerror", c.easy_strerror);
    ResolveInto(library, kLibraryName, "curl_multi_init", c.multi_init);
    ResolveInto(library, kLibraryName, "curl_multi_cleanup", c.multi_cleanup);
    ResolveInto(library, kLibraryName, "curl_multi_setopt", c.multi_setopt);
    ResolveInto(library, kLibraryName, "curl_multi_add_handle", c.multi_add_handle);
    ResolveInto(library, kLibraryName, "curl_multi_remove_handle", c.multi_remove_handle);
    ResolveInto(library, kLibraryName, "curl_multi_perform", c.multi_perform);
    ResolveInto(library, kLibraryName, "curl_multi_poll", c.multi_poll);
    ResolveInto(library, kLibraryName, "curl_multi_wakeup", c.multi_wakeup);
    ResolveInto(library, kLibraryName, "curl_multi_info_read", c.multi_info_read);
    ResolveInto(library, kLibraryName, "curl_multi_strerror", c.multi_strerror);
    ResolveInto(library, kLibraryName, "curl_slist_append", c.slist_append);
    ResolveInto(library, kLibraryName, "curl_slist_free_all", c.slist_free_all);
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
