// A locked first-in-first-out queue of untyped values, for handing work from other threads to the main
// loop. Every operation holds the queue's lock for its whole duration, so Count followed by Get from a
// single consumer never fails however many producers there are.
#pragma once

#include <any>
#include <cstddef>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <type_traits>

namespace velora {

// An operation that is not valid in the object's current state (e.g. taking from an empty queue).
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class GameQueue {
public:
    std::size_t Count() const;
    void Clear();
    void Add(std::any o);
    // Removes and returns the head. Throws InvalidOperationError("Queue empty.") on an empty queue.
    std::any Get();

    // Removes the head and returns it as T. An empty value comes back as T{}; a value of another type
    // throws std::bad_any_cast, after it has been removed (the queue stays usable).
    template <typename T>
    T Get() {
        std::any head = Get();
        if (!head.has_value()) {
            if constexpr (std::is_default_constructible_v<T>) return T{};
            else throw std::bad_any_cast();
        }
        return std::any_cast<T>(std::move(head));
    }

private:
    mutable std::mutex lock_;
    std::deque<std::any> queue_;
};

}  // namespace velora
