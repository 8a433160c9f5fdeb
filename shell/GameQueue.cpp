#include "shell/GameQueue.h"

namespace velora {

std::size_t GameQueue::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.size();
}

void GameQueue::Clear() {
    std::deque<std::any> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        dropped.swap(queue_);
    }
    // Elements are destroyed outside the lock: a destructor may post to this queue again.
}

void GameQueue::Add(std::any o) {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back(std::move(o));
}

std::any GameQueue::Get() {
    std::lock_guard<std::mutex> guard(lock_);
    if (queue_.empty()) throw InvalidOperationError("Queue empty.");
    std::any head = std::move(queue_.front());
    queue_.pop_front();
    return head;
}

}  // namespace velora
