// The engine's side of tasks: where suspended tasks wait and when the frame loop resumes them.
// Not for components; they use Task.h.
//
// Each wait list is swapped out before it is processed, so a task that waits again while being
// resumed lands in the next round (next frame, next fixed step), never in the round being run. A
// stopped task stays in its list as a dead entry and is dropped when the list is next processed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Task.h"

namespace velora {

class Component;
class Engine;

struct TaskState : std::enable_shared_from_this<TaskState> {
    Task root;
    Engine* engine = nullptr;
    Component* owner = nullptr;
    std::coroutine_handle<> resumeAt;  // the innermost suspended coroutine
    TaskWaitKind wait = TaskWaitKind::None;
    double due = 0;
    std::int64_t frame = 0;
    std::function<bool()> until;
    std::shared_ptr<AsyncOperation> operation;
    bool running = false;
    bool stopped = false;
    bool finished = false;
};

class TaskScheduler {
public:
    explicit TaskScheduler(Engine& engine) : engine_(engine) {}

    TaskHandle Start(Component& owner, Task task);
    static void Stop(TaskState& state);
    void Suspend(TaskState& state, std::coroutine_handle<> at, TaskWait& wait);

    void RunFixedStep();   // after FixedUpdate
    void RunAfterUpdate(); // next frame, seconds, predicates, operations
    void RunEndOfFrame();

    std::size_t WaitingCount() const { return afterUpdate_.size() + endOfFrame_.size() + fixed_.size(); }

private:
    using StateList = std::vector<std::shared_ptr<TaskState>>;
    void Resume(const std::shared_ptr<TaskState>& state);
    bool Ready(const TaskState& state) const;
    void RunList(StateList& list, bool checkReady);
    static void Finish(TaskState& state);
    static void ReportException(const TaskState& state, std::exception_ptr error);

    Engine& engine_;
    StateList afterUpdate_;
    StateList endOfFrame_;
    StateList fixed_;
    StateList scratch_;
    StateList readyOperations_;
};

}  // namespace velora
