// Stepwise tasks: C++20 coroutines owned by a component and resumed only by the main loop.
//
//   Task Countdown(int n) { while (n-- > 0) co_await WaitSeconds(1); }
//   component.StartTask(Countdown(3));
//
// A Task is lazy; StartTask runs it at once up to its first wait. Awaiting another Task runs that one
// as part of the same task until it finishes (its exceptions propagate to the awaiter). An exception
// escaping the outermost task is logged as an exception and ends that task only. Stopping a task (or
// destroying its component) destroys its coroutine frames, running the destructors of their locals;
// a task that stops itself runs on until its next wait.
#pragma once

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "engine/AsyncOperation.h"

namespace velora {

struct TaskState;

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        TaskState* state = nullptr;
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    struct NestedAwaiter {
        Handle inner;
        bool await_ready() const noexcept { return !inner || inner.done(); }
        Handle await_suspend(Handle outer) noexcept;
        void await_resume() const;
    };

    Task() = default;
    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept;
    ~Task();

    bool IsValid() const { return static_cast<bool>(handle_); }
    NestedAwaiter operator co_await() && noexcept { return {handle_}; }

private:
    friend class TaskScheduler;
    explicit Task(Handle h) : handle_(h) {}
    Handle handle_;
};

// Refers to a started task; empty or finished handles are harmless to stop.
class TaskHandle {
public:
    TaskHandle() = default;
    bool IsRunning() const;
    void Stop();

private:
    friend class TaskScheduler;
    explicit TaskHandle(std::weak_ptr<TaskState> state) : state_(std::move(state)) {}
    std::weak_ptr<TaskState> state_;
};

enum class TaskWaitKind { None, NextFrame, EndOfFrame, FixedStep, ScaledSeconds, RealSeconds, Until, Operation };

// The awaitable behind every wait below.
struct TaskWait {
    TaskWaitKind kind = TaskWaitKind::None;
    double seconds = 0;
    std::function<bool()> until;
    std::shared_ptr<AsyncOperation> operation;

    bool await_ready() const;
    void await_suspend(Task::Handle h);
    void await_resume() const noexcept {}
};

TaskWait NextFrame();                 // resumes after Update of the next frame
TaskWait EndOfFrame();                // resumes at the end of this frame, after LateUpdate
TaskWait NextFixedStep();             // resumes after FixedUpdate of the next fixed step
TaskWait WaitSeconds(double seconds);      // scaled game time, checked after Update
TaskWait WaitRealSeconds(double seconds);  // real time since start, checked after Update
TaskWait WaitUntil(std::function<bool()> predicate);  // no wait when it already holds
TaskWait WaitFor(std::shared_ptr<AsyncOperation> operation);

// co_await on any operation held by a shared pointer; resumes after Update once it is done.
template <class T>
    requires std::derived_from<T, AsyncOperation>
TaskWait operator co_await(std::shared_ptr<T> operation) {
    return WaitFor(std::move(operation));
}

}  // namespace velora
