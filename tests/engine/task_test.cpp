/*
 * Checks when coroutine tasks started on a component run, resume, fail and are freed. StartTask
 * runs the body up to its first wait, and the frame loop resumes it later in the phase the wait
 * belongs to. The small coroutines here write lines to the journal that the Recorder hooks also
 * use, so one comparison shows tasks and hooks in their true order. Guard counts freed coroutine
 * frames, and since tasks refer to test locals, those locals have to outlive them.
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine/AsyncOperation.h"
#include "engine/Task.h"
#include "engine/TaskScheduler.h"

namespace velora::test {
namespace {

using TaskTest = EngineTest;

// Counts destructions of task locals, to see frames freed when a task is stopped.
struct Guard {
    int* count;
    // Runs when the body ends and also when a suspended frame is destroyed, so one counter covers
    // both ways out.
    ~Guard() { ++*count; }
};

// The tag is taken by value so that it lives in the coroutine frame; a reference to a temporary
// would dangle after the first wait. With two frames the lines are T.begin, T.1 and T.2.
Task Steps(Journal& j, std::string tag, int frames) {
    j.push_back(tag + ".begin");
    for (int i = 0; i < frames; ++i) {
        co_await NextFrame();
        j.push_back(tag + "." + std::to_string(i + 1));
    }
}

// Writes its line once the given wait is over, which lets the tests compare kinds of wait with the
// same body.
Task Wait(Journal& j, TaskWait w, std::string line) {
    co_await std::move(w);
    j.push_back(std::move(line));
}

TEST_F(TaskTest, StartRunsToTheFirstWaitAndNextFrameResumesAfterUpdate) {
    Recorder* r = Record(SceneObject::Create("O"), "R", true);
    // One frame beforehand lets Start pass, so later frames show the plain Update and LateUpdate
    // pair.
    Frame();
    Take();
    TaskHandle h = r->StartTask(Steps(journal, "T", 2));
    EXPECT_EQ(Take(), (Journal{"T.begin"}));
    EXPECT_TRUE(h.IsRunning());
    Frame();
    // A task waiting for the next frame resumes between Update and LateUpdate.
    EXPECT_EQ(Take(), (Journal{"R.Update", "T.1", "R.LateUpdate"}));
    Frame();
    EXPECT_EQ(Take(), (Journal{"R.Update", "T.2", "R.LateUpdate"}));
    // The body returns right after T.2 without another wait, so the task is over in that same
    // frame.
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(r->RunningTaskCount(), 0u);
    Frame();
    EXPECT_EQ(Take(), (Journal{"R.Update", "R.LateUpdate"}));
}

TEST_F(TaskTest, EndOfFrameAndFixedStepResumeAtTheirPhase) {
    Recorder* r = Record(SceneObject::Create("O"), "R", true);
    r->fixedHooks = true;
    Frame(0);
    Take();
    r->StartTask(Wait(journal, EndOfFrame(), "T.end"));
    r->StartTask(Wait(journal, NextFixedStep(), "T.fixed"));
    Frame(0.01);  // no fixed step in this frame
    EXPECT_EQ(Take(), (Journal{"R.Update", "R.LateUpdate", "T.end"}));
    // Time carries over between frames: 0.01 s was too short for a fixed step, but together with
    // this frame it is enough. The task resumes after FixedUpdate and before Update.
    Frame(0.01);
    EXPECT_EQ(Take(), (Journal{"R.FixedUpdate", "T.fixed", "R.Update", "R.LateUpdate"}));
}

TEST_F(TaskTest, SecondsFollowScaledOrRealTime) {
    Recorder* r = Record(SceneObject::Create("O"), "R");
    // A frame of zero length lets Start run without moving either clock, so both waits begin at
    // the same point.
    Frame(0);
    r->StartTask(Wait(journal, WaitSeconds(1), "scaled"));
    r->StartTask(Wait(journal, WaitRealSeconds(1), "real"));
    Take();
    Time::SetTimeScale(0.5);
    // Real time reaches 29/30 s and game time half of that, so neither wait is over. The 30th
    // frame completes the real second, and the 60th completes the scaled one.
    Frames(29, 1.0 / 30);
    EXPECT_TRUE(Take().empty());
    Frame(1.0 / 30);
    EXPECT_EQ(Take(), (Journal{"real"}));
    Frames(29, 1.0 / 30);
    EXPECT_TRUE(Take().empty());
    Frame(1.0 / 30);
    EXPECT_EQ(Take(), (Journal{"scaled"}));

    // A 90 s stall is one clamped frame of game time but all of it in real time.
    r->StartTask(Wait(journal, WaitSeconds(5), "scaled5"));
    r->StartTask(Wait(journal, WaitRealSeconds(5), "real5"));
    Time::SetTimeScale(1);
    Frame(90);
    EXPECT_EQ(Take(), (Journal{"real5"}));
}

TEST_F(TaskTest, WaitUntilChecksEveryFrameAndSkipsWhenAlreadyTrue) {
    Recorder* r = Record(SceneObject::Create("O"), "R");
    bool ready = false;
    r->StartTask(Wait(journal, WaitUntil([&] { return ready; }), "until"));
    r->StartTask(Wait(journal, WaitUntil([] { return true; }), "at once"));
    // The condition is tested at the wait itself, so the second task runs through inside
    // StartTask. The first stays suspended and writes nothing.
    EXPECT_EQ(Take(), (Journal{"R.Awake", "R.OnEnable", "at once"}));
    Frames(3);
    EXPECT_EQ(Take(), (Journal{"R.Start"}));
    ready = true;
    Frame();
    EXPECT_EQ(Take(), (Journal{"until"}));
}

// Opens the completing side of AsyncOperation to the tests. An empty error means success.
class TestOperation : public AsyncOperation {
public:
    void Finish(std::string error = {}) { Complete(std::move(error)); }
    using AsyncOperation::SetProgress;
};

// The shared pointer is a by-value parameter, so the operation stays alive in the coroutine frame
// while the task waits for it.
Task AwaitOp(Journal& j, std::shared_ptr<TestOperation> op) {
    co_await op;
    j.push_back("resumed:" + (op->Error().empty() ? std::string("ok") : op->Error()));
}

TEST_F(TaskTest, AsyncOperationResumesTheTaskAfterUpdateOnceCompleted) {
    Recorder* r = Record(SceneObject::Create("O"), "R", true);
    Frame();
    Take();
    auto op = std::make_shared<TestOperation>();
    op->AddCompletionCallback([&](AsyncOperation& o) { journal.push_back("callback"); });
    r->StartTask(AwaitOp(journal, op));
    // Progress alone must not wake the task; the frame below shows no resumed line.
    op->SetProgress(0.5f);
    Frame();
    EXPECT_EQ(Take(), (Journal{"R.Update", "R.LateUpdate"}));
    // Completion arrives from a worker as a posted function, in the messages phase.
    engine->Post([op] { op->Finish(); });
    Frame();
    // Completion callbacks run inside Finish(), before Update, whereas the waiting task is resumed
    // at its usual place after Update.
    EXPECT_EQ(Take(), (Journal{"callback", "R.Update", "resumed:ok", "R.LateUpdate"}));
    // Completing raises the progress from 0.5 to 1 without a further SetProgress.
    EXPECT_EQ(op->Progress(), 1.0f);
    EXPECT_TRUE(op->Succeeded());

    // Awaiting a finished operation does not wait; a late callback runs at once; errors are kept.
    auto failed = std::make_shared<TestOperation>();
    failed->Finish("timed out");
    // An operation completes once, so this call changes nothing and the first error is the one
    // reported below.
    failed->Finish("ignored");
    r->StartTask(AwaitOp(journal, failed));
    failed->AddCompletionCallback([&](AsyncOperation&) { journal.push_back("late callback"); });
    EXPECT_EQ(Take(), (Journal{"resumed:timed out", "late callback"}));
}

TEST_F(TaskTest, TasksAwaitingOperationsResumeInCompletionOrder) {
    Recorder* r = Record(SceneObject::Create("O"), "R");
    Frame();
    Take();
    std::vector<std::shared_ptr<TestOperation>> ops;
    for (int i = 0; i < 3; ++i) ops.push_back(std::make_shared<TestOperation>());
    for (int i = 0; i < 3; ++i) r->StartTask(AwaitOp(journal, ops[i]));
    // All three finish in one frame, last-started first.
    engine->Post([&] {
        // The order 2, 0, 1 is neither the starting order nor its reverse, so the expected lines
        // can come only from the order of completion.
        ops[2]->Finish("2");
        ops[0]->Finish("0");
        ops[1]->Finish("1");
    });
    Frame();
    EXPECT_EQ(Take(), (Journal{"resumed:2", "resumed:0", "resumed:1"}));
}

// Fails after its wait, so the exception arises during a later frame and has to reach the awaiting
// task from there.
Task Inner(Journal& j, int& guards, bool fail) {
    Guard g{&guards};
    j.push_back("inner.begin");
    co_await NextFrame();
    if (fail) throw std::runtime_error("inner failed");
    j.push_back("inner.end");
}

Task Outer(Journal& j, int& guards, bool fail) {
    j.push_back("outer.begin");
    try {
        // Starts Inner at once and suspends Outer with it. When Inner returns, Outer goes on in
        // the same frame; when Inner throws, the exception comes out of this expression.
        co_await Inner(j, guards, fail);
        j.push_back("outer.after");
    } catch (const std::exception& e) {
        j.push_back(std::string("outer.caught:") + e.what());
    }
    // A further wait after the catch shows that a task can still suspend and resume once it has
    // handled an error.
    co_await NextFrame();
    j.push_back("outer.end");
}

TEST_F(TaskTest, NestedTasksRunToCompletionAndPassExceptionsUp) {
    Recorder* r = Record(SceneObject::Create("O"), "R");
    Take();
    int guards = 0;
    r->StartTask(Outer(journal, guards, false));
    Frames(2);
    r->StartTask(Outer(journal, guards, true));
    Frames(2);
    EXPECT_EQ(Take(), (Journal{"outer.begin", "inner.begin", "R.Start", "inner.end", "outer.after", "outer.end",
                               "outer.begin", "inner.begin", "outer.caught:inner failed", "outer.end"}));
    // One Inner returned and one threw, and both frames were freed.
    EXPECT_EQ(guards, 2);
    // An exception caught by the outer task counts as handled and is not logged.
    EXPECT_TRUE(errors.empty());
}

// Never returns, so its Guard is counted only when the task is stopped and the frame destroyed.
Task Forever(Journal& j, int& guards) {
    Guard g{&guards};
    for (int i = 0;; ++i) {
        co_await NextFrame();
        j.push_back("tick");
    }
}

TEST_F(TaskTest, DestroyingTheOwnerStopsItsTasksAndFreesTheirFrames) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* r = Record(o, "R");
    int guards = 0;
    TaskHandle h = r->StartTask(Forever(journal, guards));
    r->StartTask(Inner(journal, guards, false));  // suspended inside, with its own local
    // Carries Inner to its end, which accounts for the first of the two counted guards.
    Frame();
    Take();
    Object::DestroyImmediate(o);
    EXPECT_EQ(guards, 1 + 1);  // Inner had finished; Forever's frame is gone now
    EXPECT_FALSE(h.IsRunning());
    // Further frames show that nothing resumes the stopped task: there is no tick after OnDestroy.
    Frames(2);
    EXPECT_EQ(Take(), (Journal{"R.OnDisable", "R.OnDestroy"}));
    h.Stop();  // harmless
}

TEST_F(TaskTest, StoppingOneTaskAllTasksOrItselfFromInside) {
    Recorder* r = Record(SceneObject::Create("O"), "R");
    int guards = 0;
    TaskHandle a = r->StartTask(Forever(journal, guards));
    r->StartTask(Forever(journal, guards));
    Take();
    Frame();
    EXPECT_EQ(Take(), (Journal{"R.Start", "tick", "tick"}));
    a.Stop();
    // Counted before another frame runs, so Stop() frees the coroutine frame at once.
    EXPECT_EQ(guards, 1);
    Frame();
    EXPECT_EQ(Take(), (Journal{"tick"}));
    r->StopAllTasks();
    EXPECT_EQ(guards, 2);
    EXPECT_EQ(r->RunningTaskCount(), 0u);

    // A task that stops its own component's tasks runs on to its next wait, then is gone.
    auto selfStop = [](Journal& j, Component& c, int& guards) -> Task {
        Guard g{&guards};
        // The task is still executing here, so its frame cannot be destroyed yet. It is marked as
        // stopped and released at the next wait.
        c.StopAllTasks();
        j.push_back("after stop");
        co_await NextFrame();
        j.push_back("never");
    };
    r->StartTask(selfStop(journal, *r, guards));
    EXPECT_EQ(Take(), (Journal{"after stop"}));
    // No frame has run since StartTask, so the release already happened when the body reached its
    // wait.
    EXPECT_EQ(guards, 3);
    Frames(2);
    EXPECT_TRUE(Take().empty());
}

// Throws after a wait, so the exception surfaces in the frame loop rather than in StartTask.
Task Throws(Journal& j) {
    j.push_back("before");
    co_await NextFrame();
    throw std::runtime_error("task blew up");
}

TEST_F(TaskTest, AnEscapingExceptionIsLoggedAndEndsOnlyThatTask) {
    Recorder* r = Record(SceneObject::Create("Owner"), "R");
    int guards = 0;
    TaskHandle bad = r->StartTask(Throws(journal));
    r->StartTask(Forever(journal, guards));
    bool flip = false;
    // The flag is still false when the wait begins and through the first frame, so the predicate
    // throws while it is being polled.
    r->StartTask(Wait(journal, WaitUntil([&]() -> bool {
                          if (flip) throw std::runtime_error("predicate blew up");
                          return false;
                      }),
                      "never"));
    Take();
    Frame();
    flip = true;
    Frame();
    EXPECT_FALSE(bad.IsRunning());
    // The log names the component type and the object that owns the task, since the exception text
    // alone does not say where it came from.
    EXPECT_TRUE(Logged("task blew up | in a task of Recorder on \"Owner\""));
    EXPECT_TRUE(Logged("predicate blew up"));
    // The two failed tasks are gone and Forever is left. Its second tick below falls in the frame
    // of the failures, so they did not hold it up.
    EXPECT_EQ(r->RunningTaskCount(), 1u);
    EXPECT_EQ(Take(), (Journal{"R.Start", "tick", "tick"}));
    r->StopAllTasks();  // before the locals it refers to go
}

TEST_F(TaskTest, StartTaskOnADestroyedComponentDoesNotRun) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* r = Record(o, "R");
    Object::DestroyImmediate(r);
    Take();
    engine->Step();  // the component's memory goes at the end of a frame; take it before
    SceneObject* p = SceneObject::Create("P");
    Recorder* alive = Record(p, "A");
    // In OnDestroy the component object still exists but already counts as destroyed, so starting
    // a task on it is refused.
    alive->on = [&](Recorder& me, const std::string& hook) {
        if (hook != "OnDestroy") return;
        // The coroutine object is created for the argument, but its body never begins, which is
        // why no late.begin line shows up in the journal.
        TaskHandle h = me.StartTask(Steps(journal, "late", 1));
        EXPECT_FALSE(h.IsRunning());
    };
    Object::DestroyImmediate(p);
    EXPECT_EQ(Take(), (Journal{"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnDestroy"}));
    // The refusal is also logged, with the type of the component.
    EXPECT_TRUE(Logged("StartTask on Recorder"));
}

}  // namespace
}  // namespace velora::test
