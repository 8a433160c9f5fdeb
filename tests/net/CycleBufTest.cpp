#include "net/CycleBuf.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace velora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs operations against the ring and a plain deque side by side. Appended bytes carry a running
// counter, so a read shows both lost and reordered bytes.
class RingModel {
public:
    explicit RingModel(std::int32_t capacity) : ring(capacity), capacity_(capacity) {}

    bool Add(std::int32_t n) {
        Bytes chunk = Next(n);
        const bool ok = ring.addBuf(chunk);
        if (ok) model_.insert(model_.end(), chunk.begin(), chunk.end());
        Check();
        return ok;
    }

    // Receives n bytes straight into the free spans, as a socket read would.
    bool Receive(std::int32_t n) {
        Bytes chunk = Next(n);
        auto spans = ring.writableSpans();
        if (static_cast<std::size_t>(n) > spans[0].size() + spans[1].size()) {
            EXPECT_FALSE(ring.commitWrite(n));
            Check();
            return false;
        }
        const std::size_t first = std::min(spans[0].size(), chunk.size());
        std::copy_n(chunk.begin(), first, spans[0].begin());
        std::copy(chunk.begin() + static_cast<std::ptrdiff_t>(first), chunk.end(), spans[1].begin());
        EXPECT_TRUE(ring.commitWrite(n));
        model_.insert(model_.end(), chunk.begin(), chunk.end());
        Check();
        return true;
    }

    std::int32_t Get(std::int32_t n) {
        Bytes out(static_cast<std::size_t>(n), 0xEE);
        const std::int32_t got = ring.getBuf(out);
        const auto expectedCount = std::min<std::size_t>(out.size(), model_.size());
        EXPECT_EQ(static_cast<std::size_t>(got), expectedCount);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + got, model_.begin())) << "bytes out of order";
        EXPECT_TRUE(std::all_of(out.begin() + got, out.end(), [](std::uint8_t b) { return b == 0xEE; }))
            << "wrote past the count it returned";
        model_.erase(model_.begin(), model_.begin() + got);
        Check();
        return got;
    }

    CycleBuf ring;

private:
    Bytes Next(std::int32_t n) {
        Bytes chunk(static_cast<std::size_t>(n));
        for (auto& b : chunk) b = counter_++;
        return chunk;
    }

    void Check() {
        const std::int32_t len = ring.getLength();
        ASSERT_EQ(static_cast<std::size_t>(len), model_.size());
        ASSERT_EQ(ring.getFree(), capacity_ - len);
        if (capacity_ == 0) return;
        ASSERT_GE(ring.getReadPos(), 0);
        ASSERT_LT(ring.getReadPos(), capacity_);
        ASSERT_GE(ring.getWritePos(), 0);
        ASSERT_LT(ring.getWritePos(), capacity_);
        ASSERT_EQ(ring.getWritePos(), (ring.getReadPos() + len) % capacity_);
    }

    std::int32_t capacity_;
    std::deque<std::uint8_t> model_;
    std::uint8_t counter_ = 0;
};

enum class Op { Add, Receive, Get };
struct Step {
    Op op;
    std::int32_t n;
    std::int32_t expected;  // 1/0 for Add and Receive, the byte count for Get
};
struct Script {
    const char* name;
    std::int32_t capacity;
    std::vector<Step> steps;
    std::int32_t finalLength;
};

TEST(CycleBuf, OperationScriptsKeepOrderInvariantsAndWholeChunkRule) {
    const Script scripts[] = {
        {"full ring takes the chunk that fits and refuses the one that does not",
         8, {{Op::Add, 6, 1}, {Op::Add, 3, 0}, {Op::Add, 2, 1}, {Op::Add, 1, 0}, {Op::Receive, 1, 0}}, 8},
        {"append across the end wraps to index 0 and reads back in order",
         8, {{Op::Add, 6, 1}, {Op::Get, 4, 4}, {Op::Add, 5, 1}, {Op::Get, 7, 7}}, 0},
        {"read that crosses the end comes back in order",
         8, {{Op::Add, 7, 1}, {Op::Get, 5, 5}, {Op::Add, 6, 1}, {Op::Get, 8, 8}}, 0},
        {"short read empties the ring and says how much it got",
         64, {{Op::Add, 10, 1}, {Op::Get, 32, 10}, {Op::Get, 32, 0}}, 0},
        {"filling exactly to the end leaves the positions at 0",
         8, {{Op::Add, 8, 1}, {Op::Get, 8, 8}, {Op::Add, 5, 1}, {Op::Get, 3, 3}, {Op::Add, 3, 1},
             {Op::Add, 3, 1}, {Op::Add, 1, 0}, {Op::Get, 8, 8}}, 0},
        {"zero-length chunks are accepted even when full",
         4, {{Op::Add, 4, 1}, {Op::Add, 0, 1}, {Op::Receive, 0, 1}, {Op::Get, 0, 0}}, 4},
        {"a receive into the free spans wraps like an append",
         8, {{Op::Add, 6, 1}, {Op::Get, 4, 4}, {Op::Receive, 6, 1}, {Op::Receive, 1, 0}, {Op::Get, 3, 3},
             {Op::Receive, 3, 1}, {Op::Get, 8, 8}}, 0},
        {"a ring without capacity refuses every byte", 0, {{Op::Add, 1, 0}, {Op::Add, 0, 1}, {Op::Get, 4, 0}}, 0},
    };
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        RingModel m(s.capacity);
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const Step& step = s.steps[i];
            SCOPED_TRACE(i);
            switch (step.op) {
                case Op::Add: EXPECT_EQ(m.Add(step.n), step.expected != 0); break;
                case Op::Receive: EXPECT_EQ(m.Receive(step.n), step.expected != 0); break;
                case Op::Get: EXPECT_EQ(m.Get(step.n), step.expected); break;
            }
        }
        EXPECT_EQ(m.ring.getLength(), s.finalLength);
    }
}

TEST(CycleBuf, RandomOperationsAgreeWithAQueue) {
    std::mt19937 rng(20240611);
    for (std::int32_t capacity : {1, 13, 64}) {
        SCOPED_TRACE(capacity);
        RingModel m(capacity);
        std::uniform_int_distribution<std::int32_t> size(0, capacity + 2);
        for (int i = 0; i < 3000 && !::testing::Test::HasFatalFailure(); ++i) {
            switch (rng() % 3) {
                case 0: m.Add(size(rng)); break;
                case 1: m.Receive(size(rng)); break;
                default: m.Get(size(rng)); break;
            }
        }
    }
}

TEST(CycleBuf, AppendsOnlyARangeThatLiesInsideTheSource) {
    const Bytes source = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    struct Case {
        std::int32_t start, length;
        bool accepted;
    };
    const Case cases[] = {
        {0, 10, true}, {2, 8, true}, {10, 0, true}, {3, 8, false}, {11, 0, false},
        {-1, 2, false}, {2, -1, false}, {std::numeric_limits<std::int32_t>::max(), 1, false},
        {1, std::numeric_limits<std::int32_t>::max(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "+" << c.length);
        CycleBuf ring(16);
        ASSERT_EQ(ring.addBuf(source, c.start, c.length), c.accepted);
        Bytes out(16);
        out.resize(static_cast<std::size_t>(ring.getBuf(out)));
        if (c.accepted)
            EXPECT_EQ(out, Bytes(source.begin() + c.start, source.begin() + c.start + c.length));
        else
            EXPECT_TRUE(out.empty());
    }
}

TEST(CycleBuf, WritableSpansCoverExactlyTheFreeSpaceFromTheWritePosition) {
    CycleBuf ring(8);
    Bytes six(6, 1), four(4);
    ASSERT_TRUE(ring.addBuf(six));
    ASSERT_EQ(ring.getBuf(four), 4);  // stored bytes now at 4..5, write position 6
    auto spans = ring.writableSpans();
    EXPECT_EQ(spans[0].size(), 2u);
    EXPECT_EQ(spans[1].size(), 4u);
    EXPECT_EQ(spans[1].data() + 6, spans[0].data());  // both inside the one storage block
    EXPECT_FALSE(ring.commitWrite(7));
    EXPECT_FALSE(ring.commitWrite(-1));
    EXPECT_EQ(ring.getLength(), 2);
    ASSERT_TRUE(ring.commitWrite(6));
    spans = ring.writableSpans();
    EXPECT_TRUE(spans[0].empty());
    EXPECT_TRUE(spans[1].empty());
}

TEST(CycleBuf, RefusesANegativeCapacity) {
    EXPECT_THROW(CycleBuf(-1), std::invalid_argument);
}

}  // namespace
}  // namespace velora
