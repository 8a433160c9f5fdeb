// libcurl is loaded by whichever thread needs it first (the HTTP client on the main loop, the module
// downloader on its own thread): threads racing to the first use share one table, and it works.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/CurlLibrary.h"

namespace velora::test {
namespace {

TEST(CurlLibrary, ThreadsRacingToTheFirstUseShareOneWorkingLibrary) {
    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<const CurlLibrary*> seen(kThreads, nullptr);
    std::vector<char> worked(kThreads, 0);  // not vector<bool>: each thread writes its own element
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            const CurlLibrary& curl = CurlLibrary::Get();
            seen[i] = &curl;
            CURL* easy = curl.easy_init();
            curl_slist* headers = curl.slist_append(nullptr, "Expect:");
            worked[i] = easy != nullptr && headers != nullptr &&
                        curl.easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1/") == CURLE_OK &&
                        curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
            curl.easy_cleanup(easy);
            curl.slist_free_all(headers);
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], seen[0]) << "thread " << i;
        EXPECT_TRUE(worked[i]) << "thread " << i;
    }
    EXPECT_STREQ(seen[0]->easy_strerror(CURLE_COULDNT_CONNECT), "Couldn't connect to server");
}

}  // namespace
}  // namespace velora::test
