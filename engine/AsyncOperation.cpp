/*
 * Finishes an operation once, publishing its result before the done flag and then running the
 * waiting callbacks in the order they were added.
 */
#include "engine/AsyncOperation.h"

#include "engine/Log.h"

namespace velora {

namespace {
void RunCallback(const AsyncOperation::Callback& callback, AsyncOperation& op) {
    try {
        callback(op);
    } catch (const std::exception& e) {
        Log::Exception(e.what(), "in a completion callback");
    } catch (...) {
        Log::Exception("unknown exception", "in a completion callback");
    }
}
}  // namespace

void AsyncOperation::AddCompletionCallback(Callback callback) {
    if (!callback) return;
    if (IsDone()) {
        RunCallback(callback, *this);
        return;
    }
    callbacks_.push_back(std::move(callback));
}

void AsyncOperation::Complete(std::string error) {
    if (IsDone()) return;
    static std::uint64_t completions = 0;  // main loop only
    completionOrder_ = ++completions;
    // The error and order are written before the release store of done_, so a thread that sees
    // IsDone() also sees them.
    error_ = std::move(error);
    SetProgress(1.0f);
    done_.store(true, std::memory_order_release);
    // Callbacks may add callbacks or drop the last outside reference to this operation.
    auto keep = weak_from_this().lock();
    // The list is moved out before iterating. A callback added meanwhile finds the operation done
    // and runs at once.
    auto callbacks = std::move(callbacks_);
    callbacks_.clear();
    for (auto& callback : callbacks) RunCallback(callback, *this);
}

}  // namespace velora
