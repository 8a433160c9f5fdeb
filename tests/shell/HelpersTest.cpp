/*
 * Tests two shell helpers, a lazily created singleton and a queue of values of mixed type, each
 * alone and under several threads. The singleton tests use two small classes, one slow to
 * construct and one that can be told to fail, and count constructor runs. The queue tests cover
 * empty, wrongly typed and null entries, then run one consumer against several producers.
 */
#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <barrier>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell/GameQueue.h"
#include "shell/Singleton.h"

namespace velora {
namespace {

class Counted : public Singleton<Counted> {
public:
    static inline std::atomic<int> constructions{0};
    int value = 42;

private:
    // The constructor is private, so the base needs friendship to create the object.
    friend class Singleton<Counted>;
    Counted() {
        ++constructions;
        // Stay in the constructor a little so that other threads pile up on the lock.
        for (int i = 0; i < 200; ++i) std::this_thread::yield();
    }
};

class Fragile : public Singleton<Fragile> {
public:
    static inline std::atomic<int> attempts{0};
    static inline std::atomic<bool> fail{true};

private:
    friend class Singleton<Fragile>;
    Fragile() {
        // Counted before the throw, so failed attempts show up too.
        ++attempts;
        if (fail) throw std::runtime_error("device not ready");
    }
};

TEST(Singleton, ThreadsAskingAtOnceGetOneObject) {
    constexpr int kThreads = 12;
    for (int round = 0; round < 20; ++round) {
        // Empties the slot so that each round races for a first creation. The threads of the round
        // before are already joined.
        Singleton<Counted>::ResetForTests();
        Counted::constructions = 0;
        std::barrier start(kThreads);
        std::vector<Counted*> seen(kThreads, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // Holds the threads until all twelve have arrived, so that they ask for the object
                // together.
                start.arrive_and_wait();
                // Each thread writes its own element, and the vector is read only after the joins,
                // so it needs no lock.
                seen[t] = &Counted::Instance();
            });
        for (auto& th : threads) th.join();
        ASSERT_EQ(Counted::constructions, 1) << "round " << round;
        for (Counted* p : seen) ASSERT_EQ(p, seen[0]);
        EXPECT_EQ(seen[0]->value, 42);
    }
}

TEST(Singleton, AFailingConstructorLeavesTheSlotEmptyAndTheNextCallRetries) {
    Fragile::fail = true;
    EXPECT_THROW(Fragile::Instance(), std::runtime_error);
    EXPECT_FALSE(Fragile::HasInstance());
    // The lock was released: a second attempt runs the constructor again instead of blocking.
    EXPECT_THROW(Fragile::Instance(), std::runtime_error);
    EXPECT_EQ(Fragile::attempts, 2);

    Fragile::fail = false;
    Fragile& first = Fragile::Instance();
    EXPECT_EQ(&Fragile::Instance(), &first);
    EXPECT_TRUE(Fragile::HasInstance());
    // Two failures and one success make 3; the second successful call only returned the existing
    // object.
    EXPECT_EQ(Fragile::attempts, 3);
}

TEST(GameQueue, TakingFromAnEmptyQueueFailsAndLeavesItUsable) {
    GameQueue q;
    try {
        q.Get();
        FAIL() << "no exception";
    } catch (const InvalidOperationError& e) {
        EXPECT_STREQ(e.what(), "Queue empty.");
    }
    EXPECT_THROW(q.Get<int>(), InvalidOperationError);
    q.Add(1);
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Get<int>(), 1);
    EXPECT_EQ(q.Count(), 0u);
}

TEST(GameQueue, ATypedGetOfAnotherTypeFailsAfterRemovingTheHead) {
    GameQueue q;
    q.Add(std::string("file.bundle"));
    q.Add(2);
    // The string is taken off before the type check fails, so it is lost and the 2 becomes the
    // head.
    EXPECT_THROW(q.Get<int>(), std::bad_any_cast);
    EXPECT_EQ(q.Count(), 1u);
    EXPECT_EQ(q.Get<int>(), 2);
}

TEST(GameQueue, EmptyReferencesComeBackEmptyInOrder) {
    struct Notice {
        int id;
    };
    GameQueue q;
    // An empty any holds no pointer type at all, yet a typed get must return null for it, just as
    // for the stored null pointer after it.
    q.Add(std::any{});
    q.Add(std::shared_ptr<Notice>{});
    q.Add(std::make_shared<Notice>(Notice{7}));
    q.Add(3);
    EXPECT_EQ(q.Get<std::shared_ptr<Notice>>(), nullptr);
    EXPECT_EQ(q.Get<std::shared_ptr<Notice>>(), nullptr);
    EXPECT_EQ(q.Get<std::shared_ptr<Notice>>()->id, 7);
    EXPECT_EQ(std::any_cast<int>(q.Get()), 3);  // untyped
    q.Add(1);
    q.Add(2);
    q.Clear();
    EXPECT_EQ(q.Count(), 0u);
}

TEST(GameQueue, OneConsumerCheckingCountNeverFailsWhileOthersProduce) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 20000;
    GameQueue q;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (int i = 0; i < kPerProducer; ++i) q.Add(std::make_pair(p, i));
        });

    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool inOrder = true;
    while (received < kProducers * kPerProducer) {
        // Only this thread takes entries, so a count above zero cannot fall back before the get
        // below.
        if (q.Count() == 0) {
            std::this_thread::yield();
            continue;
        }
        auto [p, i] = q.Get<std::pair<int, int>>();
        // Order is promised per producer, not between them: after (2, 5) the next entry from
        // producer 2 must be (2, 6).
        inOrder = inOrder && i == next[p];
        next[p] = i + 1;
        ++received;
    }
    for (auto& th : producers) th.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(q.Count(), 0u);
}

}  // namespace
}  // namespace velora
