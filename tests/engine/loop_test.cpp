/*
 * Drives the engine's main loop and checks the order of its phases, its time keeping, posted
 * callbacks, frame hooks, pacing and shutdown. The LoopTest cases share a fixture whose clock
 * moves only as the test says, and Recorder components add "name.Hook" lines to a journal that
 * Take returns and empties. Calling Take just before the part under test throws away the lines
 * from setup. The remaining tests build their own Engine, which works only while no other one
 * exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine_fixture.h"
#include "engine/Scene.h"
#include "engine/Task.h"

namespace velora::test {
namespace {

using LoopTest = EngineTest;

// The wait and the line are taken by value because the coroutine outlives the call and must own
// them. The journal is held by reference and has to outlive the task.
Task NoteAfter(Journal& journal, TaskWait wait, std::string line) {
    co_await std::move(wait);
    journal.push_back(std::move(line));
}

TEST_F(LoopTest, AFramesPhasesRunInOrder) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* r = Record(o, "R", true);
    r->fixedHooks = true;
    Record(SceneObject::Create("D"), "D");
    // Gets the Start calls of R and D out of the way, so the measured frame shows only N's.
    Frame(0);
    Take();

    engine->AddFrameHook(FramePhase::Messages, [&] { journal.push_back("Hook.Messages"); });
    engine->AddFrameHook(FramePhase::FrameEnd, [&] { journal.push_back("Hook.FrameEnd"); });
    r->StartTask(NoteAfter(journal, EndOfFrame(), "Task.EndOfFrame"));
    r->StartTask(NoteAfter(journal, NextFrame(), "Task.NextFrame"));
    r->StartTask(NoteAfter(journal, NextFixedStep(), "Task.FixedStep"));
    engine->Post([&] { journal.push_back("Post"); });
    Record(SceneObject::Create("N"), "N");
    Object::Destroy(Scene::FindObject("D"));
    // Drops the lines from creating N. D's OnDisable and OnDestroy are not among them: Destroy
    // only marks the object, and the teardown comes late in the next frame.
    Take();

    // 0.02 s is exactly one fixed step, so FixedUpdate appears once.
    Frame(0.02);
    EXPECT_EQ(Take(), (Journal{"R.FixedUpdate", "Task.FixedStep", "Post", "Hook.Messages", "N.Start", "R.Update",
                               "Task.NextFrame", "R.LateUpdate", "Task.EndOfFrame", "D.OnDisable", "D.OnDestroy",
                               "Hook.FrameEnd"}));
}

class FixedCounter : public Component {
public:
    int steps = 0;
    double seenDelta = 0;
    void FixedUpdate() override {
        ++steps;
        // Inside a fixed step DeltaTime reads as the step length, here 0.02, and not as the
        // frame's delta of 1/3.
        seenDelta = Time::DeltaTime();
    }
};

TEST_F(LoopTest, ALongStallCountsAsOneClampedFrame) {
    auto* counter = SceneObject::Create("C")->AddComponent<FixedCounter>();
    Frame(0);  // starts the counter
    clock->Advance(90);
    engine->Step();
    const TimeState& t = engine->GetTime();
    EXPECT_EQ(counter->steps, 16);  // floor((1/3) / 0.02), not 4500
    EXPECT_DOUBLE_EQ(counter->seenDelta, 0.02);
    EXPECT_NEAR(t.deltaTime, 1.0 / 3.0, 1e-12);
    // Only game time is clamped to 1/3 s; the unscaled and realtime clocks keep the full 90 s.
    EXPECT_DOUBLE_EQ(t.unscaledDeltaTime, 90);
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 90);
    EXPECT_DOUBLE_EQ(Time::UnscaledTime(), 90);
    EXPECT_NEAR(Time::ScaledTime(), 1.0 / 3.0, 1e-12);
    EXPECT_EQ(Time::FrameCount(), 2);

    // 16 steps use 0.32 of the 0.3333 s, leaving 0.0133. One more second makes 1.0133, which holds
    // 50 steps, so the total is 66.
    Frames(30, 1.0 / 30);  // one more second: exactly 50 steps, the carried remainder included
    EXPECT_EQ(counter->steps, 66);
}

TEST_F(LoopTest, TimeScaleScalesGameTimeOnly) {
    auto* counter = SceneObject::Create("C")->AddComponent<FixedCounter>();
    Time::SetTimeScale(0);
    Frames(10, 0.1);
    EXPECT_EQ(counter->steps, 0);
    EXPECT_EQ(Time::DeltaTime(), 0);
    EXPECT_DOUBLE_EQ(Time::UnscaledDeltaTime(), 0.1);
    Time::SetTimeScale(2);
    // Each frame is 0.1 * 2 = 0.2 s of game time, or 10 steps; the ten frames at scale 0 added
    // nothing.
    Frames(5, 0.1);  // one second of game time
    EXPECT_EQ(counter->steps, 50);
    EXPECT_NEAR(Time::ScaledTime(), 1.0, 1e-9);
}

TEST_F(LoopTest, PostFromOtherThreadsRunsOnTheMainLoop) {
    constexpr int kThreads = 4, kPerThread = 250;
    const auto mainId = std::this_thread::get_id();
    int ran = 0;  // main loop only
    std::atomic<int> offMain{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < kPerThread; ++k)
                engine->Post([&] {
                    ++ran;
                    if (std::this_thread::get_id() != mainId) ++offMain;
                });
        });
    // Frames run while the threads post; nothing is lost or run twice.
    for (int frames = 0; frames < 1000000 && ran < kThreads * kPerThread; ++frames) Frame(0.001);
    for (auto& t : threads) t.join();
    // One more frame after the join would expose a callback that was still queued or ran a second
    // time.
    Frame();
    EXPECT_EQ(ran, kThreads * kPerThread);
    EXPECT_EQ(offMain.load(), 0);
}

TEST_F(LoopTest, PostDuringTheDrainWaitsForTheNextFrame) {
    int ran = 0;
    engine->Post([&] {
        ++ran;
        // If this ran in the same drain, a callback that keeps posting itself would never let the
        // frame end. It was queued before the throw and must survive it.
        engine->Post([&] { ++ran; });
        throw std::runtime_error("posted failure");
    });
    Frame();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(Logged("posted failure"));
    Frame();
    EXPECT_EQ(ran, 2);
}

TEST_F(LoopTest, FrameHooksMayRemoveThemselvesAndOthers) {
    int a = 0, b = 0;
    int idB = 0;
    int idA = engine->AddFrameHook(FramePhase::Messages, [&] {
        ++a;
        // idB is captured by reference because B is registered after A. A runs first and removes B
        // before its turn, so b stays 0.
        engine->RemoveFrameHook(idB);
    });
    idB = engine->AddFrameHook(FramePhase::Messages, [&] { ++b; });
    Frame();
    engine->RemoveFrameHook(idA);
    Frame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
}

TEST_F(LoopTest, RunStopsOnThePredicateOrAfterTheFrameThatAskedToQuit) {
    engine->Run(30, [&] { return engine->GetTime().frameCount >= 5; });
    EXPECT_EQ(engine->GetTime().frameCount, 5);

    Recorder* r = Record(SceneObject::Create("Quitter"), "Q", true);
    r->on = [&](Recorder&, const std::string& hook) {
        // Asked for in the middle of frame 8; Run must still finish that frame, LateUpdate
        // included, and start no ninth.
        if (hook == "Update" && engine->GetTime().frameCount == 8) Application::Quit();
    };
    Take();
    engine->Run();
    EXPECT_EQ(engine->GetTime().frameCount, 8);
    EXPECT_EQ(journal.back(), "Q.LateUpdate");  // the frame in progress finished
    // The request belongs to Application and not to this engine, so it would otherwise stay set.
    Application::ResetQuit();
}

// A clock that records where pacing asked to sleep to and jumps there.
class PacedClock final : public Clock {
public:
    double now = 0;
    double work = 0.005;  // each Now() after a sleep sees some frame work done
    std::vector<double> sleeps;
    double Now() const override { return now; }
    void SleepUntil(double when) override {
        sleeps.push_back(when);
        // A slot that has already passed leaves the time alone, so this clock never runs
        // backwards.
        if (when > now) now = when;
    }
};

TEST(LoopPacing, RunSleepsToTheNextFrameSlotAndDoesNotRaceAfterAStall) {
    auto clock = std::make_shared<PacedClock>();
    Engine engine(clock);
    int frame = 0;
    engine.AddFrameHook(FramePhase::Messages, [&] {
        // Frame 3 ends near 2/30 + 1 = 1.067 s, far past its slot at 3/30.
        clock->now += ++frame == 3 ? 1.0 : clock->work;  // frame 3 stalls for a second
    });
    engine.Run(30, [&] { return frame >= 6; });
    ASSERT_EQ(clock->sleeps.size(), 6u);
    EXPECT_NEAR(clock->sleeps[0], 1.0 / 30, 1e-9);
    EXPECT_NEAR(clock->sleeps[1], 2.0 / 30, 1e-9);
    // After the stall the schedule restarts from now instead of running frames back to back.
    EXPECT_NEAR(clock->sleeps[3] - clock->sleeps[2], 1.0 / 30, 1e-9);
    EXPECT_GT(clock->sleeps[2], 1.0);
}

TEST_F(LoopTest, StepInsideAFrameIsRefused) {
    Recorder* r = Record(SceneObject::Create("O"), "R", true);
    r->on = [&](Recorder&, const std::string& hook) {
        if (hook == "Update") engine->Step();
    };
    Frame();
    // The nested Step returns without running or counting a frame.
    EXPECT_EQ(engine->GetTime().frameCount, 1);
    EXPECT_TRUE(Logged("inside a frame"));
}

TEST_F(LoopTest, ShutdownDisablesEverythingThenDestroysEverything) {
    SceneObject* scene = SceneObject::Create("InScene");
    SceneObject* host = SceneObject::Create("Host");
    host->MarkPersistent();
    Record(scene, "S");
    Record(host, "H");
    SceneObject::Create("Child", host)->AddComponent<Recorder>(&journal, "C");
    int posted = 0;
    engine->Post([&] { ++posted; });
    Take();
    engine->Shutdown();
    // Both passes cover persistent objects and children. Every OnDisable comes before the first
    // OnDestroy, so no component is destroyed while another is still enabled.
    EXPECT_EQ(Take(), (Journal{"S.OnDisable", "H.OnDisable", "C.OnDisable", "S.OnDestroy", "H.OnDestroy",
                               "C.OnDestroy"}));
    EXPECT_EQ(engine->ObjectCount(), 0u);
    // The callback posted before Shutdown is discarded and does not run in a later frame.
    Frame();
    EXPECT_EQ(posted, 0);
    Record(SceneObject::Create("After"), "A");  // still usable
    Frame();
    EXPECT_EQ(Take(), (Journal{"A.Awake", "A.OnEnable", "A.Start"}));
}

TEST(EngineInstance, OneAtATimeAndFreshPerTest) {
    {
        Engine first(std::make_shared<ManualClock>());
        EXPECT_EQ(&Engine::Instance(), &first);
        // The constructor must throw while first is alive; leaving the block destroys first and
        // frees the place for again.
        EXPECT_THROW(Engine second(std::make_shared<ManualClock>()), std::logic_error);
    }
    EXPECT_EQ(Engine::Current(), nullptr);
    Engine again(std::make_shared<ManualClock>());
    EXPECT_EQ(Engine::Current(), &again);
}

}  // namespace
}  // namespace velora::test
