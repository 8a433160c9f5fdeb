// Lazily created, process-lifetime single instance of a manager type. A derived type T makes its
// constructor private and befriends Singleton<T>. The instance is never destroyed: managers stay valid
// for any code that runs while the process shuts down.
#pragma once

#include <atomic>
#include <mutex>

namespace velora {

template <typename T>
class Singleton {
public:
    // Double-checked: the lock is taken only while the slot is empty. A constructor that throws leaves
    // the slot empty (the next call tries again) and the exception reaches the caller.
    static T& Instance() {
        T* p = slot_.load(std::memory_order_acquire);
        if (p) return *p;
        std::lock_guard<std::mutex> guard(lock_);
        p = slot_.load(std::memory_order_relaxed);
        if (!p) {
            p = new T();
            slot_.store(p, std::memory_order_release);
        }
        return *p;
    }

    static bool HasInstance() { return slot_.load(std::memory_order_acquire) != nullptr; }

    // Tests only: destroys the instance so the next Instance() builds a fresh one. No other thread may be
    // using it.
    static void ResetForTests() {
        std::lock_guard<std::mutex> guard(lock_);
        delete slot_.exchange(nullptr, std::memory_order_acq_rel);
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

private:
    static inline std::atomic<T*> slot_{nullptr};
    static inline std::mutex lock_;
};

}  // namespace velora
