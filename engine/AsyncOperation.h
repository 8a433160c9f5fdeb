// Base of every long operation a task can wait for: HTTP requests, bundle loads, scene loads, file
// requests. Work may happen on other threads, but completion is always delivered on the main loop
// (the deriving subsystem posts it there), which is where callbacks run and waiting tasks resume.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velora {

class AsyncOperation : public std::enable_shared_from_this<AsyncOperation> {
public:
    using Callback = std::function<void(AsyncOperation&)>;

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;
    virtual ~AsyncOperation() = default;

    bool IsDone() const { return done_.load(std::memory_order_acquire); }
    float Progress() const { return progress_.load(std::memory_order_relaxed); }  // 0..1, 1 once done
    // Empty on success; read after IsDone().
    const std::string& Error() const { return error_; }
    bool Succeeded() const { return IsDone() && error_.empty(); }
    // Rises with every completion in the process (0 until done): tasks waiting for operations resume
    // in this order, so callers see operations in the order they finished.
    std::uint64_t CompletionOrder() const { return completionOrder_; }

    // Runs on the main loop when the operation completes; at once when it already has. A callback that
    // throws is logged and does not keep the others from running.
    void AddCompletionCallback(Callback callback);

protected:
    void SetProgress(float progress) { progress_.store(progress, std::memory_order_relaxed); }
    // Main loop only. The first call wins; later ones are ignored.
    void Complete(std::string error = {});

private:
    std::atomic<bool> done_{false};
    std::atomic<float> progress_{0.0f};
    std::string error_;
    std::uint64_t completionOrder_ = 0;
    std::vector<Callback> callbacks_;
};

}  // namespace velora
