#include "engine/Task.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/TaskScheduler.h"

namespace velora {

// --- Task -------------------------------------------------------------------------------------

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
    if (auto next = h.promise().continuation) return next;
    return std::noop_coroutine();
}

Task::Handle Task::NestedAwaiter::await_suspend(Handle outer) noexcept {
    inner.promise().state = outer.promise().state;
    inner.promise().continuation = outer;
    return inner;
}

void Task::NestedAwaiter::await_resume() const {
    if (inner && inner.promise().error) std::rethrow_exception(inner.promise().error);
}

Task& Task::operator=(Task&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Task::~Task() {
    if (handle_) handle_.destroy();
}

bool TaskHandle::IsRunning() const {
    auto s = state_.lock();
    return s && !s->stopped && !s->finished;
}

void TaskHandle::Stop() {
    if (auto s = state_.lock()) TaskScheduler::Stop(*s);
}

// --- waits ------------------------------------------------------------------------------------

bool TaskWait::await_ready() const {
    switch (kind) {
        case TaskWaitKind::Until: return !until || until();
        case TaskWaitKind::Operation: return !operation || operation->IsDone();
        default: return false;
    }
}

void TaskWait::await_suspend(Task::Handle h) {
    TaskState* state = h.promise().state;
    state->engine->Tasks().Suspend(*state, h, *this);
}

namespace {
TaskWait Make(TaskWaitKind kind, double seconds = 0) {
    TaskWait w;
    w.kind = kind;
    w.seconds = seconds;
    return w;
}
}  // namespace

TaskWait NextFrame() { return Make(TaskWaitKind::NextFrame); }
TaskWait EndOfFrame() { return Make(TaskWaitKind::EndOfFrame); }
TaskWait NextFixedStep() { return Make(TaskWaitKind::FixedStep); }
TaskWait WaitSeconds(double seconds) { return Make(TaskWaitKind::ScaledSeconds, seconds); }
TaskWait WaitRealSeconds(double seconds) { return Make(TaskWaitKind::RealSeconds, seconds); }
TaskWait WaitUntil(std::function<bool()> predicate) {
    TaskWait w = Make(TaskWaitKind::Until);
    w.until = std::move(predicate);
    return w;
}
TaskWait WaitFor(std::shared_ptr<AsyncOperation> operation) {
    TaskWait w = Make(TaskWaitKind::Operation);
    w.operation = std::move(operation);
    return w;
}

// --- scheduler --------------------------------------------------------------------------------

TaskHandle TaskScheduler::Start(Component& owner, Task task) {
    if (!task.IsValid()) return {};
    auto state = std::make_shared<TaskState>();
    state->engine = &engine_;
    state->owner = &owner;
    state->root = std::move(task);
    state->root.handle_.promise().state = state.get();
    state->resumeAt = state->root.handle_;
    owner.tasks_.push_back(state);
    TaskHandle handle{state};
    Resume(state);  // runs up to the first wait, as a started task should
    return handle;
}

void TaskScheduler::Stop(TaskState& state) {
    if (state.stopped || state.finished) return;
    state.stopped = true;
    Finish(state);
}

// Detaches a stopped or finished task from its owner and frees its frames unless they are running.
void TaskScheduler::Finish(TaskState& state) {
    state.until = nullptr;
    state.operation.reset();
    if (Component* owner = std::exchange(state.owner, nullptr)) {
        auto& list = owner->tasks_;
        auto it = std::find_if(list.begin(), list.end(), [&](auto& s) { return s.get() == &state; });
        if (it != list.end()) {
            auto keep = *it;  // the owner's list may hold the last reference
            list.erase(it);
            if (!state.running) state.root = Task{};
            return;
        }
    }
    if (!state.running) state.root = Task{};
}

void TaskScheduler::Suspend(TaskState& state, std::coroutine_handle<> at, TaskWait& wait) {
    state.resumeAt = at;
    state.wait = wait.kind;
    const TimeState& time = engine_.GetTime();
    switch (wait.kind) {
        case TaskWaitKind::NextFrame: state.frame = time.frameCount; break;
        case TaskWaitKind::ScaledSeconds: state.due = time.scaledTime + wait.seconds; break;
        case TaskWaitKind::RealSeconds: state.due = engine_.RealtimeSinceStartup() + wait.seconds; break;
        case TaskWaitKind::Until: state.until = std::move(wait.until); break;
        case TaskWaitKind::Operation: state.operation = std::move(wait.operation); break;
        default: break;
    }
    if (state.stopped || state.finished) return;  // its frames go when Resume returns
    auto shared = state.shared_from_this();
    switch (wait.kind) {
        case TaskWaitKind::EndOfFrame: endOfFrame_.push_back(std::move(shared)); break;
        case TaskWaitKind::FixedStep: fixed_.push_back(std::move(shared)); break;
        default: afterUpdate_.push_back(std::move(shared)); break;
    }
}

bool TaskScheduler::Ready(const TaskState& s) const {
    const TimeState& time = engine_.GetTime();
    constexpr double kSlack = 1e-9;  // sums of frame deltas land a hair short of the target
    switch (s.wait) {
        case TaskWaitKind::NextFrame: return time.frameCount > s.frame;
        case TaskWaitKind::ScaledSeconds: return time.scaledTime + kSlack >= s.due;
        case TaskWaitKind::RealSeconds: return engine_.RealtimeSinceStartup() + kSlack >= s.due;
        case TaskWaitKind::Until: return !s.until || s.until();
        case TaskWaitKind::Operation: return !s.operation || s.operation->IsDone();
        default: return true;
    }
}

void TaskScheduler::Resume(const std::shared_ptr<TaskState>& s) {
    if (s->stopped || s->finished || !s->resumeAt) return;
    auto at = std::exchange(s->resumeAt, {});
    s->wait = TaskWaitKind::None;
    s->until = nullptr;
    s->operation.reset();
    s->running = true;
    ++engine_.hookDepth_;  // nothing the task destroys is freed while it runs
    at.resume();
    --engine_.hookDepth_;
    s->running = false;
    auto root = s->root.handle_;
    if (root && root.done()) {
        s->finished = true;
        if (root.promise().error) ReportException(*s, root.promise().error);
        Finish(*s);
    } else if (s->stopped) {
        s->root = Task{};
    }
}

void TaskScheduler::ReportException(const TaskState& s, std::exception_ptr error) {
    std::string where = "in a task";
    if (s.owner && s.owner->OwnerPtr())
        where = "in a task of " + s.owner->TypeName() + " on \"" + s.owner->OwnerPtr()->Path() + "\"";
    Log::Exception(error, where);
}

void TaskScheduler::RunList(StateList& list, bool checkReady) {
    // The round is swapped out; waiting ones and ones that wait again go back in their old order.
    // The scratch list keeps its capacity, so a steady frame allocates nothing here.
    scratch_.clear();
    scratch_.swap(list);
    readyOperations_.clear();
    for (auto& s : scratch_) {
        if (s->stopped || s->finished) continue;
        bool ready = true;
        if (checkReady) {
            try {
                ready = Ready(*s);
            } catch (...) {  // a throwing predicate ends its task like any exception in it
                ReportException(*s, std::current_exception());
                Stop(*s);
                continue;
            }
        }
        if (!ready) {
            list.push_back(s);
        } else if (s->wait == TaskWaitKind::Operation && s->operation) {
            readyOperations_.push_back(s);
        } else {
            Resume(s);
        }
    }
    // Several operations may finish in one frame (HTTP answers arrive in batches): their tasks go on
    // in the order the operations completed, not the order the tasks began waiting.
    std::stable_sort(readyOperations_.begin(), readyOperations_.end(), [](const auto& a, const auto& b) {
        return a->operation->CompletionOrder() < b->operation->CompletionOrder();
    });
    for (auto& s : readyOperations_) Resume(s);
    readyOperations_.clear();
    scratch_.clear();
}

void TaskScheduler::RunFixedStep() { RunList(fixed_, false); }
void TaskScheduler::RunAfterUpdate() { RunList(afterUpdate_, true); }
void TaskScheduler::RunEndOfFrame() { RunList(endOfFrame_, false); }

}  // namespace velora
