/*
 * Exercises an event bus that keeps, for each integer id, an ordered list of subscribers, each a
 * native delegate or a script function tagged with a module name. Most tests register handlers
 * that append to a shared trace, send an event and compare the trace with the expected call order.
 * The later ones change the bus from inside a running handler, which pins down what a dispatch
 * walks and when removed handlers are freed. The last test uses the static facade over the
 * process-wide bus and so has to empty it again.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/GameEvent.h"

namespace velora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stands in for a function held by the script environment: it raises when released, like the real one.
class FakeScriptFunction : public ScriptFunction {
public:
    using Body = std::function<void(std::span<const Value>)>;
    explicit FakeScriptFunction(Body body = {}) : body_(std::move(body)) {}

    ValueList Call(std::span<const Value> args) override {
        // The bus swallows subscriber errors, so calling a released function shows up as a missing
        // trace entry, not as a failed test by itself.
        if (released_) throw std::runtime_error("attempt to call a released function");
        if (body_) body_(args);
        // Touches this object after the body: a body that drops the last owner would show here.
        ++calls;
        return {};
    }
    // Only sets the flag. The body and its captures live until the object is destroyed, so a body
    // whose own function is released midway can still finish.
    void Release() override { released_ = true; }
    bool IsReleased() const override { return released_; }

    int calls = 0;

private:
    Body body_;
    bool released_ = false;
};

std::shared_ptr<FakeScriptFunction> Script(FakeScriptFunction::Body body) {
    return std::make_shared<FakeScriptFunction>(std::move(body));
}

class EventBus : public ::testing::Test {
protected:
    // Copies of the delegate all write to the same trace, because it captures the fixture by
    // pointer and only the name by value.
    GameEventDelegate Note(std::string name) {
        return [this, name](const ValueList&) { trace.push_back(name); };
    }
    // Makes a new function object on each call. A test that needs one function registered twice
    // must keep the returned pointer.
    std::shared_ptr<FakeScriptFunction> ScriptNote(std::string name) {
        return Script([this, name](std::span<const Value>) { trace.push_back(name); });
    }

    // Declared before trace and so destroyed after it: handler state that lives until the end of a
    // test must not send from its destructor, because trace is gone by then.
    GameEventBase bus;
    std::vector<std::string> trace;
};

TEST_F(EventBus, AFailingSubscriberIsSkippedAndTheOthersRunInOrder) {
    struct Failure {
        const char* name;
        std::function<void(GameEventBase&)> subscribe;
    };
    // Each entry fails in its own way. The thrown int is not a std::exception, so a bus that
    // caught only that type would let it escape.
    const Failure failures[] = {
        {"native std exception",
         [](GameEventBase& b) { b.RegisterEvent("m", 1, [](const ValueList&) { throw std::runtime_error("x"); }); }},
        {"native non-std throw", [](GameEventBase& b) { b.RegisterEvent("m", 1, [](const ValueList&) { throw 7; }); }},
        {"script error",
         [](GameEventBase& b) {
             b.RegisterEvent("m", 1, Script([](std::span<const Value>) { throw std::runtime_error("lua error"); }));
         }},
        {"released script function",
         [](GameEventBase& b) {
             auto fn = Script({});
             // Released before it is registered, so the bus has to accept a dead function and skip
             // it at dispatch.
             fn->Release();
             b.RegisterEvent("m", 1, fn);
         }},
        {"empty handler", [](GameEventBase& b) { b.RegisterEvent("m", 1, GameEventDelegate{}); }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        GameEventBase local;
        trace.clear();
        local.RegisterEvent("m", 1, Note("A"));
        f.subscribe(local);
        local.RegisterEvent("m", 1, ScriptNote("C"));
        // Sending twice shows that a failure neither ends the dispatch nor unsubscribes its
        // neighbours: A and C run in both rounds.
        local.SendEvent(1, {});
        local.SendEvent(1, {});
        EXPECT_THAT(trace, ElementsAre("A", "C", "A", "C"));
    }
}

TEST_F(EventBus, SubscribersShareTheArgsObjectAndScriptsGetItsElements) {
    ValueList args{Value(3), Value("stage"), Value(0.5)};
    const ValueList* seen = nullptr;
    // Keeps only the address, to prove that the native handler sees the caller's own list and not
    // a copy.
    bus.RegisterEvent("m", Res_UpdateStatus, [&](const ValueList& a) { seen = &a; });
    std::vector<Value> scriptArgs;
    // The span owns nothing, so the elements are copied out while the call is still running.
    bus.RegisterEvent("m", Res_UpdateStatus,
                      Script([&](std::span<const Value> a) { scriptArgs.assign(a.begin(), a.end()); }));
    bus.SendEvent(Res_UpdateStatus, args);
    EXPECT_EQ(seen, &args);
    // Stops the test here on a wrong size, since the indexing below would read out of range.
    ASSERT_EQ(scriptArgs.size(), 3u);
    EXPECT_EQ(scriptArgs[0].AsInt(), 3);
    EXPECT_EQ(scriptArgs[1].AsString(), "stage");
    EXPECT_EQ(scriptArgs[2].AsDouble(), 0.5);
}

// The bus does not merge duplicates, neither equal delegates nor one shared script function, and
// each registration keeps its place in the order.
TEST_F(EventBus, TheSameHandlerRegisteredTwiceIsCalledTwice) {
    GameEventDelegate handler = Note("h");
    bus.RegisterEvent("m", 5, handler);
    bus.RegisterEvent("m", 5, handler);
    auto fn = ScriptNote("s");
    bus.RegisterEvent("m", 5, fn);
    bus.RegisterEvent("m", 5, fn);
    bus.SendEvent(5, {});
    EXPECT_THAT(trace, ElementsAre("h", "h", "s", "s"));
}

TEST_F(EventBus, RemovalMatchesTheModuleNameExactlyAndReleasesOnlyItsScripts) {
    bus.RegisterEvent("resUpdate", Res_UpdateStatus, Note("loading screen"));
    bus.RegisterEvent("ResUpdate", Res_UpdateStatus, ScriptNote("pipeline"));
    bus.RegisterEvent("", Res_UpdateStatus, Note("unnamed"));
    // Index 1 is the second registration. Holding the item keeps it alive after its removal, so
    // its fields can still be read.
    std::shared_ptr<GameEventItem> pipeline = bus.FindList(Res_UpdateStatus)->at(1);

    bus.RemoveEvent("ResUpdate");
    // Removal clears the script function but leaves the module name on the item.
    EXPECT_EQ(pipeline->LuaFunc, nullptr);
    EXPECT_EQ(pipeline->Module, "ResUpdate");
    bus.SendEvent(Res_UpdateStatus, {});
    EXPECT_THAT(trace, ElementsAre("loading screen", "unnamed"));

    // The empty name is a module like any other, not "every module".
    bus.RemoveEvent("");
    trace.clear();
    bus.SendEvent(Res_UpdateStatus, {});
    EXPECT_THAT(trace, ElementsAre("loading screen"));
}

TEST_F(EventBus, RemovingTheLastSubscriberOfAnIdDropsItsList) {
    bus.RemoveEvent("nobody");  // on an empty table
    EXPECT_EQ(bus.ListCount(), 0u);
    bus.RegisterEvent("a", 10, Note("a10"));
    bus.RegisterEvent("b", 10, Note("b10"));
    bus.RegisterEvent("b", 20, Note("b20"));
    // Module b is on both ids. Id 10 keeps a10, so its list stays with one entry; id 20 loses its
    // only subscriber, so the list count drops from 2 to 1.
    bus.RemoveEvent("b");
    EXPECT_EQ(bus.FindList(20), nullptr);
    ASSERT_NE(bus.FindList(10), nullptr);
    EXPECT_EQ(bus.FindList(10)->size(), 1u);
    EXPECT_EQ(bus.ListCount(), 1u);
    bus.SendEvent(20, {});
    bus.SendEvent(12345, {});  // an id nobody ever used
    EXPECT_THAT(trace, IsEmpty());
}

TEST_F(EventBus, RemovingWithoutAModuleClearsEveryModule) {
    auto fn = ScriptNote("s");
    for (int id : {1, 2, 7000, 30008, -4}) {
        bus.RegisterEvent("a", id, Note("a"));
        // One function object sits in five lists, so the clearing below meets it again after it
        // was released.
        bus.RegisterEvent("b", id, fn);
    }
    std::shared_ptr<GameEventItem> scriptItem = bus.FindList(7000)->at(1);
    // The overload without an argument clears all modules, unlike an empty name, which matches
    // only the module called "".
    bus.RemoveEvent();
    EXPECT_EQ(bus.ListCount(), 0u);
    EXPECT_EQ(scriptItem->LuaFunc, nullptr);
    for (int id : {1, 2, 7000, 30008, -4}) bus.SendEvent(id, {});
    EXPECT_THAT(trace, IsEmpty());
    bus.RegisterEvent("a", 2, Note("again"));
    bus.SendEvent(2, {});
    EXPECT_THAT(trace, ElementsAre("again"));
}

TEST_F(EventBus, ManyIdsStayReachable) {
    // Enough ids to grow the table several times, including colliding and negative ones.
    for (int id = -300; id < 300; ++id) bus.RegisterEvent("m", id * 1024, [&, id](const ValueList&) {
        trace.push_back(std::to_string(id));
    });
    // The ids -300 to 299 times 1024 are 600 distinct keys whose low ten bits are all zero, which
    // crowds a table that indexes by low bits.
    EXPECT_EQ(bus.ListCount(), 600u);
    for (int id = -300; id < 300; ++id) {
        trace.clear();
        bus.SendEvent(id * 1024, {});
        ASSERT_THAT(trace, ElementsAre(std::to_string(id)));
    }
    // Id 1 is not a multiple of 1024 and has no subscriber, so the trace still holds just the
    // entry of the last round, "299".
    bus.SendEvent(1, {});
    EXPECT_EQ(trace.size(), 1u);
}

TEST_F(EventBus, OutgrowingTheTableDuringDispatchKeepsTheWalkAndEveryId) {
    // Enough new ids from inside a handler to move the table to larger slots while a walk runs; then
    // removing most of them moves it back.
    bus.RegisterEvent("m", 7001, [this](const ValueList&) {
        trace.push_back("A");
        // By now the walk over id 7001 has called its first handler. It must still find B after
        // the table holding its list has moved.
        for (int id = 1; id <= 300; ++id) bus.RegisterEvent("grown", id, Note("id " + std::to_string(id)));
    });
    bus.RegisterEvent("m", 7001, Note("B"));
    bus.SendEvent(7001, {});
    EXPECT_THAT(trace, ElementsAre("A", "B"));
    // Samples the first, middle and last of the added ids to show that none was lost in the move.
    for (int id : {1, 150, 300}) {
        trace.clear();
        bus.SendEvent(id, {});
        EXPECT_THAT(trace, ElementsAre("id " + std::to_string(id)));
    }
    bus.RemoveEvent("grown");
    trace.clear();
    bus.SendEvent(150, {});
    EXPECT_THAT(trace, IsEmpty());
    bus.RemoveEvent("m");  // not the same handler twice: the next send would add 300 ids again
    EXPECT_EQ(bus.ListCount(), 0u);
    bus.RegisterEvent("m", 7001, Note("back"));
    bus.SendEvent(7001, {});
    EXPECT_THAT(trace, ElementsAre("back"));
}

TEST_F(EventBus, RemovalDuringDispatchKeepsTheDispatch) {
    // The first subscriber removes its own module; its captured state must stay valid after that.
    auto label = std::make_shared<std::string>("A");
    // The shared label makes the lifetime visible: if the removal destroyed the running handler,
    // the read after it would touch freed memory.
    bus.RegisterEvent("m", 1, [this, label](const ValueList&) {
        bus.RemoveEvent("m");
        trace.push_back(*label);
    });
    bus.RegisterEvent("m", 1, ScriptNote("m script"));  // released by the removal: skipped
    bus.RegisterEvent("other", 1, Note("other"));
    bus.RegisterEvent("m", 1, Note("m native"));  // keeps its handler: still called in this dispatch
    // Leaves the copies inside the handler as the only owners of the label.
    label.reset();

    bus.SendEvent(1, {});
    EXPECT_THAT(trace, ElementsAre("A", "other", "m native"));
    trace.clear();
    bus.SendEvent(1, {});
    EXPECT_THAT(trace, ElementsAre("other"));
}

TEST_F(EventBus, ClearingEverythingFromAScriptDuringDispatchKeepsTheDispatch) {
    // The bus holds the only owner of the script function that clears the bus while it runs.
    bus.RegisterEvent("a", 1, Script([this](std::span<const Value>) {
                          // Once this returns, the body still uses its capture and the function
                          // object still counts the call, so the dispatch itself must hold an
                          // owner.
                          bus.RemoveEvent();
                          trace.push_back("clearing script");
                      }));
    bus.RegisterEvent("b", 1, Note("native"));
    bus.RegisterEvent("b", 1, ScriptNote("later script"));
    bus.SendEvent(1, {});
    // The native handler runs although it was removed, while the later script was released by the
    // removal and is skipped.
    EXPECT_THAT(trace, ElementsAre("clearing script", "native"));
    EXPECT_EQ(bus.ListCount(), 0u);
}

TEST_F(EventBus, ASubscriptionMadeDuringDispatchStartsWithTheNextSend) {
    int registrations = 0;
    bus.RegisterEvent("m", 1, [&](const ValueList&) {
        trace.push_back("A");
        // The old value is tested: 0 on the first send goes on to register, 1 on the second
        // returns, so the 64 subscribers are added once.
        if (registrations++ > 0) return;
        // Many appends would move a list being walked in place; the walk must not notice.
        for (int i = 0; i < 64; ++i) bus.RegisterEvent("late", 1, Note("late"));
        bus.RegisterEvent("late", 2, Note("other id"));
    });
    bus.RegisterEvent("m", 1, Note("B"));
    bus.SendEvent(1, {});
    EXPECT_THAT(trace, ElementsAre("A", "B"));
    trace.clear();
    bus.SendEvent(1, {});
    // A, B and the 64 late ones make 66. New subscribers go to the end, so B stays second.
    EXPECT_EQ(trace.size(), 66u);
    EXPECT_EQ(trace[1], "B");
    EXPECT_EQ(trace.back(), "late");
    trace.clear();
    bus.SendEvent(2, {});
    EXPECT_THAT(trace, ElementsAre("other id"));
}

TEST_F(EventBus, ANestedSendWalksTheCurrentListAndTheOuterOneGoesOn) {
    bool first = true;
    bus.RegisterEvent("a", 1, [&](const ValueList&) {
        trace.push_back("A");
        if (!first) return;
        // Cleared before the nested send, because that send calls this same handler again and
        // would otherwise recurse without end.
        first = false;
        bus.RemoveEvent("b");
        bus.SendEvent(1, {});
    });
    bus.RegisterEvent("b", 1, Note("B"));
    bus.RegisterEvent("c", 1, ScriptNote("C"));
    bus.SendEvent(1, {});
    // Inner dispatch over the rebuilt list [A, C]; then the outer one finishes its own [A, B, C].
    EXPECT_THAT(trace, ElementsAre("A", "A", "C", "B", "C"));
}

TEST_F(EventBus, AHandlerRemovedDuringDispatchIsFreedByTheNextSendAndMayUseTheBusThen) {
    // Destroying the removed handler's state registers and sends: the bus must be idle and consistent.
    struct UsesBusWhenDestroyed {
        GameEventBase* bus;
        GameEventDelegate late;
        // With a delegate set, it first subscribes that to id 1. In both cases it then sends id 2,
        // which leaves "two" in the trace as proof that it ran.
        ~UsesBusWhenDestroyed() {
            if (late) bus->RegisterEvent("late", 1, late);
            bus->SendEvent(2, {});
        }
    };
    auto state = std::make_shared<UsesBusWhenDestroyed>(&bus, Note("registered by a destructor"));
    // Watches the state without owning it, so expiry means that the bus has dropped the last
    // handler copy.
    std::weak_ptr<UsesBusWhenDestroyed> watch = state;
    bus.RegisterEvent("m", 1, [this, state](const ValueList&) {
        trace.push_back("m");
        bus.RemoveEvent("m");
    });
    bus.RegisterEvent("two", 2, Note("two"));
    state.reset();

    bus.SendEvent(1, {});
    // No "two" yet: the removed handler is still kept when the send that ran it returns.
    EXPECT_THAT(trace, ElementsAre("m"));
    trace.clear();
    // The retired handler is freed before the list for id 1 is looked up. Its destructor sends id
    // 2, giving "two", and subscribes the delegate that this very send then calls.
    bus.SendEvent(1, {});
    EXPECT_TRUE(watch.expired());
    EXPECT_THAT(trace, ElementsAre("two", "registered by a destructor"));
    // A change frees retired lists too.
    bus.RegisterEvent("m", 3, [this, keep = std::make_shared<UsesBusWhenDestroyed>(&bus, GameEventDelegate())](
                                  const ValueList&) { bus.RemoveEvent("m"); });
    bus.SendEvent(3, {});
    trace.clear();
    // No module matches, yet the call still frees the retired list, and the destructor's send is
    // seen.
    bus.RemoveEvent("nobody");
    EXPECT_THAT(trace, ElementsAre("two"));
}

TEST(GameEvent, TheFacadeReachesTheOneProcessBus) {
    std::vector<std::int64_t> stages;
    GameEvent::RegisterEvent("MainGame", Res_UpdateStatus,
                             [&](const ValueList& a) { stages.push_back(a.empty() ? -1 : a[0].AsInt()); });
    GameEvent::RegisterEvent("MainGame", Weihu_finish, Script([&](std::span<const Value> a) {
                                 // Adding 100 tells the script's entries from the native ones: no
                                 // arguments gives 100.
                                 stages.push_back(static_cast<std::int64_t>(a.size()) + 100);
                             }));
    GameEvent::SendEvent(Res_UpdateStatus, {Value(4)});
    // The plain number reaches the Res_UpdateStatus handler, and with no arguments given it
    // records -1.
    GameEvent::SendEvent(7000);
    GameEvent::SendEvent(Weihu_finish);
    EXPECT_THAT(stages, ElementsAre(4, -1, 100));
    EXPECT_EQ(&GameEvent::Base(), &GameEvent::Base());

    // Both handlers refer to the local stages vector and the bus outlives this test, so they must
    // be gone before the vector is.
    GameEvent::RemoveEvent("MainGame");
    EXPECT_EQ(GameEvent::Base().ListCount(), 0u);
    GameEvent::SendEvent(Res_UpdateStatus, {Value(5)});
    EXPECT_EQ(stages.size(), 3u);
}

}  // namespace
}  // namespace velora
