// libcurl, loaded when the first transfer needs it rather than when the process starts: linked in,
// it and its TLS, SSH, LDAP and IDN libraries cost more start-up time than the rest of the host, and
// most runs never make a request. The headers still give the types and constants.
#pragma once

#include <curl/curl.h>

namespace velora {

// The libcurl functions the host calls, resolved once from "libcurl.so.4".
struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* easy);
    CURLcode (*easy_setopt)(CURL* easy, CURLoption option, ...);
    CURLcode (*easy_getinfo)(CURL* easy, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    CURLM* (*multi_init)();
    CURLMcode (*multi_cleanup)(CURLM* multi);
    CURLMcode (*multi_setopt)(CURLM* multi, CURLMoption option, ...);
    CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
    CURLMcode (*multi_perform)(CURLM* multi, int* running);
    CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned count, int timeoutMs, int* ready);
    CURLMcode (*multi_wakeup)(CURLM* multi);
    CURLMsg* (*multi_info_read)(CURLM* multi, int* left);
    const char* (*multi_strerror)(CURLMcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);

    // Loads the library and runs curl_global_init on the first call, from whichever thread comes
    // first; every later call returns the same table. Throws std::runtime_error with a one-line
    // reason when the library or one of its functions cannot be loaded (and again on every call).
    static const CurlLibrary& Get();
};

}  // namespace velora
