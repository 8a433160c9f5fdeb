/*
 * Exercises the queue on one thread for order, empty reads and copies, then with four producer
 * threads against one draining thread. The concurrent case sends pairs of producer number and
 * running index, so the draining side can check each producer's order without assuming how the
 * threads interleave.
 */
#include "net/ThreadSafeQueue.h"

#include <array>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velora {
namespace {

using ::testing::ElementsAre;

TEST(ThreadSafeQueue, IsFifoAndEmptyReadsGiveNothing) {
    ThreadSafeQueue<std::string> q;
    EXPECT_EQ(q.Dequeue(), std::nullopt);
    EXPECT_EQ(q.Peek(), std::nullopt);
    EXPECT_TRUE(q.CopyToArray().empty());

    q.Enqueue("a");
    q.Enqueue("b");
    q.Enqueue("c");
    EXPECT_EQ(q.Peek(), "a");
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Dequeue(), "a");
    // Taken after "a" has left and before "d" arrives, so the later check for just "b" and "c"
    // shows that the copy is detached from the queue.
    const std::vector<std::string> snapshot = q.CopyToArray();
    q.Enqueue("d");
    EXPECT_THAT(snapshot, ElementsAre("b", "c"));
    EXPECT_THAT(q.DequeueAll(), ElementsAre("b", "c", "d"));
    EXPECT_EQ(q.Count(), 0);

    q.Enqueue("e");
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
}

TEST(ThreadSafeQueue, InitFromArrayKeepsOrderAndAcceptsNothing) {
    const std::array<int, 3> items = {3, 1, 2};
    ThreadSafeQueue<int> q = ThreadSafeQueue<int>::InitFromArray(items);
    EXPECT_THAT(q.CopyToArray(), ElementsAre(3, 1, 2));
    EXPECT_EQ(ThreadSafeQueue<int>::InitFromArray({}).Count(), 0);
}

// Producers on several threads, the main loop draining per frame: nothing lost or duplicated, and each
// producer's items stay in its order.
TEST(ThreadSafeQueue, ConcurrentProducersLoseNothingAndKeepTheirOrder) {
    constexpr int kProducers = 4;
    constexpr int kEach = 5000;
    ThreadSafeQueue<std::pair<int, int>> q;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kEach; ++i) q.Enqueue({p, i});
        });
    // next[p] is the index due from producer p; a gap, a repeat or a swap clears ordered, which
    // then stays false.
    std::vector<int> next(kProducers, 0);
    int seen = 0;
    bool ordered = true;
    while (seen < kProducers * kEach) {
        for (const auto& [p, i] : q.DequeueAll()) {
            ordered = ordered && i == next[p];
            next[p] = i + 1;
            ++seen;
        }
    }
    // Destroying a joinable std::thread terminates the process, so the threads are joined before
    // the vector goes.
    for (auto& t : producers) t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(q.Count(), 0);
}

}  // namespace
}  // namespace velora
