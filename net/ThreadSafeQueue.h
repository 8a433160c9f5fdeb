// A FIFO handed from socket threads to the main loop. Every operation holds the queue's one lock for its
// whole duration, so a snapshot or a drain sees a consistent queue however many threads enqueue. It
// also keeps the total weight of its items (QueueWeightOf), so a producer can bound the memory it holds.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velora {

// What an item adds to a queue's Weight(): types that hold buffers overload this next to their
// definition (found by argument-dependent lookup); anything else weighs nothing.
template <typename T>
std::size_t QueueWeightOf(const T&) {
    return 0;
}

template <typename T>
class ThreadSafeQueue {
public:
    ThreadSafeQueue() = default;
    ThreadSafeQueue(const ThreadSafeQueue&) = delete;
    ThreadSafeQueue& operator=(const ThreadSafeQueue&) = delete;
    // Moving takes the other queue's items under its lock; the lock object itself is never shared.
    ThreadSafeQueue(ThreadSafeQueue&& other) {
        std::lock_guard guard(other.lock_);
        items_ = std::move(other.items_);
        weight_ = std::exchange(other.weight_, 0);
    }

    int Count() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(items_.size());
    }

    // The sum of QueueWeightOf over the items queued now.
    std::size_t Weight() const {
        std::lock_guard guard(lock_);
        return weight_;
    }

    // A copy of the head; nothing when empty.
    std::optional<T> Peek() const {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        return items_.front();
    }

    void Enqueue(T item) {
        std::lock_guard guard(lock_);
        weight_ += QueueWeightOf(item);
        items_.push_back(std::move(item));
    }

    // Removes and returns the head; nothing (not an error) when empty.
    std::optional<T> Dequeue() {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        T head = std::move(items_.front());
        items_.pop_front();
        weight_ -= QueueWeightOf(head);
        return head;
    }

    // Everything queued at this moment, oldest first, taken under one lock: a frame drains what had
    // arrived when it started and leaves later arrivals for the next frame.
    std::vector<T> DequeueAll() {
        std::deque<T> taken;
        {
            std::lock_guard guard(lock_);
            taken.swap(items_);
            weight_ = 0;
        }
        return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
    }

    void Clear() {
        std::deque<T> dropped;
        std::lock_guard guard(lock_);
        dropped.swap(items_);
        weight_ = 0;
    }

    // A snapshot, oldest first; empty when the queue is.
    std::vector<T> CopyToArray() const {
        std::lock_guard guard(lock_);
        return {items_.begin(), items_.end()};
    }

    // A queue holding the items in order; an absent sequence is an empty span.
    static ThreadSafeQueue InitFromArray(std::span<const T> items) {
        ThreadSafeQueue queue;
        queue.items_.assign(items.begin(), items.end());
        for (const T& item : queue.items_) queue.weight_ += QueueWeightOf(item);
        return queue;
    }

private:
    mutable std::mutex lock_;
    std::deque<T> items_;
    std::size_t weight_ = 0;
};

}  // namespace velora
