/*
 * Drives scene objects through activation, destruction, reparenting and frames, and checks which
 * component hooks run and in what order. Recorder components write entries such as "R.Awake" to
 * one journal held by the fixture, and Take() returns that journal and empties it, so a comparison
 * covers only what happened since the previous Take(). The first part runs a table of step lists
 * through a single parameterised test; the rest are separate scenarios. Awake, OnEnable, OnDisable
 * and OnDestroy appear as soon as the state changes, while Start and the update hooks need a call
 * to Frame().
 */
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "engine/Transform.h"

namespace velora::test {
namespace {

// --- lifecycle table ----------------------------------------------------------------------------

struct LifecycleCase {
    // Also becomes the last part of the test's name, so it must be unique in the table and hold
    // only letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Each step acts on the object "O" and its recorder "R" and gives the journal it must produce.
    std::vector<std::pair<std::function<void(EngineTest&, SceneObject*&, Recorder*&)>, Journal>> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LifecycleCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LifecycleCase& c, std::ostream* os) { *os << c.name; }

// The using declarations make the fixture's helpers public, because the step lambdas below are not
// members and could not otherwise count on access.
class Lifecycle : public EngineTest, public ::testing::WithParamInterface<LifecycleCase> {
public:
    using EngineTest::Frame;
    using EngineTest::Inactive;
    using EngineTest::Record;
    // Hands out the shared journal for a Recorder that a step builds itself and does not get from
    // Record.
    Journal* J() { return &journal; }
};

using Ctx = EngineTest;
// Steps take the base fixture, since the table type is declared before Lifecycle. The downcast is
// valid only because the steps run from a Lifecycle test. o and r are references to the test's own
// pointers: an Add step must come first in a case to fill them for the later ones.
auto AddActive = [](Ctx& t, SceneObject*& o, Recorder*& r) {
    o = SceneObject::Create("O");
    r = static_cast<Lifecycle&>(t).Record(o, "R");
};
auto AddInactive = [](Ctx& t, SceneObject*& o, Recorder*& r) {
    o = static_cast<Lifecycle&>(t).Inactive("O");
    r = static_cast<Lifecycle&>(t).Record(o, "R");
};
// The component is disabled before it joins the object; added first and disabled afterwards, it
// would already have had OnEnable. The raw pointer is taken before the move, which leaves c null.
auto AddDisabled = [](Ctx& t, SceneObject*& o, Recorder*& r) {
    o = SceneObject::Create("O");
    auto c = std::make_unique<Recorder>(static_cast<Lifecycle&>(t).J(), "R");
    c->SetEnabled(false);
    r = c.get();
    o->AddComponent(std::move(c));
};
auto Step = [](Ctx& t, SceneObject*&, Recorder*&) { static_cast<Lifecycle&>(t).Frame(); };
auto Activate = [](Ctx&, SceneObject*& o, Recorder*&) { o->SetActive(true); };
auto Deactivate = [](Ctx&, SceneObject*& o, Recorder*&) { o->SetActive(false); };
auto Enable = [](Ctx&, SceneObject*&, Recorder*& r) { r->SetEnabled(true); };
auto Disable = [](Ctx&, SceneObject*&, Recorder*& r) { r->SetEnabled(false); };
// Must be the last step that touches the object: o and r point to destroyed objects afterwards.
// The same holds for r after KillComponent, which is why only Step, which ignores both, follows it
// in the table.
auto KillNow = [](Ctx&, SceneObject*& o, Recorder*&) { Object::DestroyImmediate(o); };
auto KillComponent = [](Ctx&, SceneObject*&, Recorder*& r) { Object::DestroyImmediate(r); };

TEST_P(Lifecycle, HooksRunInEngineOrder) {
    SceneObject* o = nullptr;
    Recorder* r = nullptr;
    int index = 0;
    for (auto& [step, expected] : GetParam().steps) {
        step(*this, o, r);
        // The comparison is exact, so an empty list asserts that the step caused no hook at all.
        EXPECT_EQ(Take(), expected) << "after step " << index;
        ++index;
    }
    EXPECT_TRUE(errors.empty());
}

// Read a case as pairs of step and expected journal. In DisabledWakesButStartsWhenEnabled the add
// gives Awake alone, a frame gives nothing, enabling gives OnEnable at once, and Start waits for
// the next frame. These recorders do not journal frame hooks, so a Step shows Start or nothing.
// The final lambda yields names such as Table/Lifecycle.HooksRunInEngineOrder/AddToActive.
INSTANTIATE_TEST_SUITE_P(
    Table, Lifecycle,
    ::testing::Values(
        LifecycleCase{"AddToActive",
                      {{AddActive, {"R.Awake", "R.OnEnable"}}, {Step, {"R.Start"}}, {Step, {}}}},
        LifecycleCase{"AddToInactiveIsDeferred",
                      {{AddInactive, {}},
                       {Step, {}},
                       {Activate, {"R.Awake", "R.OnEnable"}},
                       {Step, {"R.Start"}}}},
        LifecycleCase{"DisabledWakesButStartsWhenEnabled",
                      {{AddDisabled, {"R.Awake"}}, {Step, {}}, {Enable, {"R.OnEnable"}}, {Step, {"R.Start"}}}},
        LifecycleCase{"ReactivationDoesNotWakeOrStartAgain",
                      {{AddActive, {"R.Awake", "R.OnEnable"}},
                       {Step, {"R.Start"}},
                       {Deactivate, {"R.OnDisable"}},
                       {Activate, {"R.OnEnable"}},
                       {Disable, {"R.OnDisable"}},
                       {Enable, {"R.OnEnable"}},
                       {Step, {}}}},
        LifecycleCase{"DestroyRunsOnDisableThenOnDestroy",
                      {{AddActive, {"R.Awake", "R.OnEnable"}}, {Step, {"R.Start"}},
                       {KillNow, {"R.OnDisable", "R.OnDestroy"}}}},
        LifecycleCase{"DestroyInactiveSkipsOnDisable",
                      {{AddActive, {"R.Awake", "R.OnEnable"}}, {Deactivate, {"R.OnDisable"}},
                       {KillNow, {"R.OnDestroy"}}}},
        LifecycleCase{"NeverWokenGetsNoHooks", {{AddInactive, {}}, {KillNow, {}}}},
        LifecycleCase{"DestroyComponentAlone",
                      {{AddActive, {"R.Awake", "R.OnEnable"}}, {KillComponent, {"R.OnDisable", "R.OnDestroy"}},
                       {Step, {}}}}),
    [](const ::testing::TestParamInfo<LifecycleCase>& info) { return std::string(info.param.name); });

// --- activation -------------------------------------------------------------------------------

using ComponentTest = EngineTest;

TEST_F(ComponentTest, ActivationPropagatesInTreeOrderAndHonoursInactiveChildren) {
    SceneObject* root = Inactive("Root");
    SceneObject* a = SceneObject::Create("A", root);
    SceneObject* a1 = SceneObject::Create("A1", a);
    // B is inactive by its own flag, while A and A1 are active themselves and only held back by
    // Root. The difference decides who wakes when Root is switched on.
    SceneObject* b = Inactive("B", root);
    Record(root, "Root");
    Record(a, "A");
    Record(a1, "A1");
    Record(b, "B");
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(a1->ActiveInHierarchy());
    EXPECT_TRUE(a1->ActiveSelf());

    root->SetActive(true);
    // Parents come before children, and an object finishes Awake and OnEnable before the next one
    // begins.
    EXPECT_EQ(Take(), (Journal{"Root.Awake", "Root.OnEnable", "A.Awake", "A.OnEnable", "A1.Awake", "A1.OnEnable"}));
    EXPECT_TRUE(a1->ActiveInHierarchy());
    EXPECT_FALSE(b->ActiveInHierarchy());

    root->SetActive(false);
    EXPECT_EQ(Take(), (Journal{"Root.OnDisable", "A.OnDisable", "A1.OnDisable"}));
    // Only B's own flag changes here. Its effect shows when Root returns: B wakes for the first
    // time, after the others, which get OnEnable without a second Awake.
    b->SetActive(true);  // parent still inactive
    EXPECT_TRUE(Take().empty());
    root->SetActive(true);
    EXPECT_EQ(Take(), (Journal{"Root.OnEnable", "A.OnEnable", "A1.OnEnable", "B.Awake", "B.OnEnable"}));
}

TEST_F(ComponentTest, ReparentingUnderInactiveParentDisables) {
    SceneObject* off = Inactive("Off");
    SceneObject* o = SceneObject::Create("O");
    Record(o, "O");
    Take();
    o->SetParent(off);
    EXPECT_EQ(Take(), (Journal{"O.OnDisable"}));
    // A null parent makes O a root again. Its own flag was untouched throughout, so it is enabled
    // without further calls.
    o->SetParent(nullptr);
    EXPECT_EQ(Take(), (Journal{"O.OnEnable"}));
}

TEST_F(ComponentTest, HookThatChangesActivationNeverDoublesHooks) {
    SceneObject* root = Inactive("Root");
    SceneObject* child = SceneObject::Create("Child", root);
    Recorder* r = Record(root, "Root");
    Record(child, "Child");
    // Root's OnEnable turns the child off before the child's turn comes.
    r->on = [&](Recorder&, const std::string& hook) {
        if (hook == "OnEnable") child->SetActive(false);
    };
    root->SetActive(true);
    // The child's state is read when its turn comes and not when the walk starts, so it does not
    // even get Awake. It wakes normally once activated later.
    EXPECT_EQ(Take(), (Journal{"Root.Awake", "Root.OnEnable"}));
    r->on = nullptr;
    child->SetActive(true);
    EXPECT_EQ(Take(), (Journal{"Child.Awake", "Child.OnEnable"}));

    // A component that deactivates its own object in Awake gets no OnEnable.
    SceneObject* other = Inactive("Other");
    Recorder* self = Record(other, "Self");
    self->on = [](Recorder& me, const std::string& hook) {
        if (hook == "Awake") me.Owner().SetActive(false);
    };
    other->SetActive(true);
    // Neither OnEnable nor OnDisable appears: the component was not yet enabled when its object
    // went off, so there is nothing to undo.
    EXPECT_EQ(Take(), (Journal{"Self.Awake"}));
}

// The pattern scripts use to add a component at run time: deactivate, add, restore.
TEST_F(ComponentTest, AddWhileTemporarilyInactiveWakesTheNewComponentOnRestore) {
    SceneObject* o = SceneObject::Create("O");
    Record(o, "Old");
    // Uses up Old's Start and drops the earlier entries, so that the frame at the end can show
    // New.Start alone.
    Frame();
    Take();

    bool wasActive = o->ActiveSelf();
    o->SetActive(false);
    Recorder* added = Record(o, "New");
    EXPECT_FALSE(added->IsActiveAndEnabled());
    o->SetActive(wasActive);
    // Components are handled in the order they were added: Old is enabled again before New wakes.
    EXPECT_EQ(Take(), (Journal{"Old.OnDisable", "Old.OnEnable", "New.Awake", "New.OnEnable"}));
    Frame();
    EXPECT_EQ(Take(), (Journal{"New.Start"}));
}

TEST_F(ComponentTest, StartRunsBeforeTheFirstFrameHooksAndOnlyWhileEnabled) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* r = Record(o, "R", true);
    // Fixed steps are journalled only on request. Without this the missing FixedUpdate in the
    // first frame would prove nothing.
    r->fixedHooks = true;
    Take();
    Frame(0.05);  // two fixed steps
    EXPECT_EQ(Take(), (Journal{"R.Start", "R.Update", "R.LateUpdate"}));  // Start comes after the fixed phase
    Frame(0.02);
    EXPECT_EQ(Take(), (Journal{"R.FixedUpdate", "R.Update", "R.LateUpdate"}));
    r->SetEnabled(false);
    Frame(0.02);
    // The one entry comes from SetEnabled itself; the frame that follows adds none.
    EXPECT_EQ(Take(), (Journal{"R.OnDisable"}));
}

TEST_F(ComponentTest, ComponentsAddedOrDestroyedDuringUpdateKeepTheIteration) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* first = Record(o, "First", true);
    Recorder* victim = Record(o, "Victim", true);
    Recorder* last = Record(o, "Last", true);
    Frame();
    Take();
    // The callback runs on later updates too. Without this flag the second frame would destroy
    // victim and last through dangling pointers and add the new components again.
    bool done = false;
    first->on = [&](Recorder&, const std::string& hook) {
        if (hook != "Update" || done) return;
        done = true;
        Object::DestroyImmediate(victim);
        Object::DestroyImmediate(last);
        Record(o, "Added", true);
        SceneObject* extra = SceneObject::Create("Extra");
        Record(extra, "Extra", true);
    };
    Frame();
    // Victim and Last are gone before their turn and get no Update. Added and Extra wake inside
    // First's update but stay out of the rest of this frame, LateUpdate included.
    EXPECT_EQ(Take(), (Journal{"First.Update", "Victim.OnDisable", "Victim.OnDestroy", "Last.OnDisable",
                               "Last.OnDestroy", "Added.Awake", "Added.OnEnable", "Extra.Awake", "Extra.OnEnable",
                               "First.LateUpdate"}));
    Frame();
    // The newcomers join now. The phases do not interleave: both Starts come before the first
    // Update, and the three Updates before the first LateUpdate.
    EXPECT_EQ(Take(), (Journal{"Added.Start", "Extra.Start", "First.Update", "Added.Update", "Extra.Update",
                               "First.LateUpdate", "Added.LateUpdate", "Extra.LateUpdate"}));
}

class Thrower : public Component {
public:
    int updates = 0;
    void Awake() override { throw std::runtime_error("awake failed"); }
    void Update() override {
        // Counted before the throw, so the number shows how often the hook was entered although no
        // call returns normally.
        ++updates;
        throw std::runtime_error("update failed");
    }
};

TEST_F(ComponentTest, ThrowingHooksAreLoggedAndTheFrameGoesOn) {
    SceneObject* o = SceneObject::Create("Bad");
    auto* t = o->AddComponent<Thrower>();
    ASSERT_NE(t, nullptr);
    Recorder* r = Record(o, "R", true);
    Take();
    Frames(2);
    // Neither the failed Awake nor the first failed Update switches the component off: two frames
    // give two updates. R, on the same object, keeps its full sequence.
    EXPECT_EQ(t->updates, 2);
    EXPECT_TRUE(Logged("awake failed | in Awake of Thrower on \"Bad\""));
    EXPECT_TRUE(Logged("update failed | in Update of Thrower on \"Bad\""));
    EXPECT_EQ(Take(), (Journal{"R.Start", "R.Update", "R.LateUpdate", "R.Update", "R.LateUpdate"}));
    EXPECT_TRUE(r->IsActiveAndEnabled());
}

TEST_F(ComponentTest, MessagesReachEveryAwakeComponentOfAnActiveObject) {
    SceneObject* o = SceneObject::Create("Receiver");
    Recorder* a = Record(o, "A");
    Recorder* b = Record(o, "B");
    b->SetEnabled(false);  // disabled components still receive messages
    EXPECT_TRUE(o->SendMessage("LoginSuccess", "token"));
    EXPECT_EQ(a->messages, (std::vector<std::string>{"LoginSuccess:token"}));
    EXPECT_EQ(b->messages, (std::vector<std::string>{"LoginSuccess:token"}));
    // False means that no one handled the message, not that it failed to arrive: the recorder
    // still notes it.
    EXPECT_FALSE(a->SendMessage("Unhandled"));

    o->SetActive(false);
    EXPECT_FALSE(o->SendMessage("Dropped"));
    // The two are LoginSuccess and Unhandled; Dropped was sent to an inactive object and adds
    // nothing.
    EXPECT_EQ(a->messages.size(), 2u);

    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* child = SceneObject::Create("Child", parent);
    Recorder* c = Record(child, "C");
    // Parent has no recorder of its own, so the true result comes from the child below it.
    EXPECT_TRUE(parent->BroadcastMessage("OnClick"));
    EXPECT_EQ(c->messages, (std::vector<std::string>{"OnClick"}));
}

TEST_F(ComponentTest, ApplicationPauseAndFocusReachActiveEnabledComponents) {
    SceneObject* o = SceneObject::Create("O");
    Record(o, "On");
    Record(o, "Off")->SetEnabled(false);
    Record(Inactive("Sleeping"), "Sleeping");
    Take();
    engine->SendApplicationPause(true);
    // Off is disabled and Sleeping has not woken, so of three recorders only On answers. Unlike
    // messages, these two calls do respect the enabled flag.
    engine->SendApplicationFocus(false);
    EXPECT_EQ(Take(), (Journal{"On.Pause(true)", "On.Focus(false)"}));
}

TEST_F(ComponentTest, LookupsFindComponentsByTypeAndInTheTree) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child", root);
    SceneObject* hidden = Inactive("Hidden", child);
    Recorder* inChild = Record(child, "C");
    Recorder* inHidden = Record(hidden, "H");
    Recorder* second = Record(child, "C2");

    // GetComponent looks at the object itself only; the children searches on the next lines
    // descend.
    EXPECT_EQ(root->GetComponent<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), inChild);
    EXPECT_EQ(child->GetComponents<Recorder>(), (std::vector<Recorder*>{inChild, second}));
    // Inactive objects are skipped by default, which leaves C and C2. Passing true adds H on the
    // hidden object and makes three.
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>().size(), 2u);
    EXPECT_EQ(root->GetComponentsInChildren<Recorder>(true).size(), 3u);
    // The parent search begins at the object itself, and finds H there even though that object is
    // inactive.
    EXPECT_EQ(hidden->GetComponentInParent<Recorder>(), inHidden);
    EXPECT_EQ(child->GetComponent<Transform>(), &child->GetTransform());
    EXPECT_EQ(child->GetComponent("Transform"), &child->GetTransform());

    // A deferred destroy keeps the component findable until the frame ends.
    child->RemoveComponent(inChild);
    EXPECT_EQ(child->GetComponent<Recorder>(), inChild);
    Frame();
    EXPECT_EQ(child->GetComponent<Recorder>(), second);
}

TEST_F(ComponentTest, TransformCannotBeAddedOrDestroyedAlone) {
    SceneObject* o = SceneObject::Create("O");
    EXPECT_EQ(o->AddComponent<Transform>(), nullptr);
    Object::DestroyImmediate(&o->GetTransform());
    EXPECT_TRUE(o->GetTransform().Ref().IsAlive());
    // One error for the refused add and one for the refused destroy. Both calls leave the object's
    // own transform in place.
    EXPECT_EQ(errors.size(), 2u);
}

}  // namespace
}  // namespace velora::test
