// A FIFO handed from socket threads to the main loop. Every operation holds the queue's one lock for its
// whole duration, so a snapshot or a drain sees a consistent queue however many threads enqueue.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace velora {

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
    }

    int Count() const {
        std::lock_guard guard(lock_);
        return static_cast<int>(items_.size());
    }

    // A copy of the head; nothing when empty.
    std::optional<T> Peek() const {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        return items_.front();
    }

    void Enqueue(T item) {
        std::lock_guard guard(lock_);
        items_.push_back(std::move(item));
    }

    // Removes and returns the head; nothing (not an error) when empty.
    std::optional<T> Dequeue() {
        std::lock_guard guard(lock_);
        if (items_.empty()) return std::nullopt;
        T head = std::move(items_.front());
        items_.pop_front();
        return head;
    }

    // Everything queued at this moment, oldest first, taken under one lock: a frame drains what had
    // arrived when it started and leaves later arrivals for the next frame.
    std::vector<T> DequeueAll() {
        std::deque<T> taken;
        {
            std::lock_guard guard(lock_);
            taken.swap(items_);
        }
        return {std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end())};
    }

    void Clear() {
        std::deque<T> dropped;
        std::lock_guard guard(lock_);
        dropped.swap(items_);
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
        return queue;
    }

private:
    mutable std::mutex lock_;
    std::deque<T> items_;
};

}  // namespace velora
