/*
 * Builds small object trees and checks hierarchy, transforms, layout rectangles, handles and
 * destruction. An object created without a parent becomes a root of the active scene, and marking
 * it persistent moves it to a separate set. Recorder components write their hooks to a journal
 * that Take() empties, which is how the order of destruction is observed. DestroyImmediate runs
 * the hooks inside the call, while Destroy waits for the destruction phase of a frame, so those
 * tests call Frame() before looking at the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"
#include "engine/Scene.h"
#include "engine/Transform.h"
#include "engine/ui/LayoutRect.h"

namespace velora::test {
namespace {

using SceneTest = EngineTest;

// Compares per component with a tolerance, because rotations in float rarely land on exact values.
void ExpectNear(Vec3 actual, Vec3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// --- hierarchy --------------------------------------------------------------------------------

TEST_F(SceneTest, FindWalksRelativePathsIncludingInactiveChildren) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* panel = SceneObject::Create("Panel", root);
    SceneObject* button = Inactive("Button", panel);
    SceneObject* label = SceneObject::Create("Label", button);

    // The path starts below the object it is called on, so Root itself is not named. The inactive
    // Button is walked through like an active one.
    EXPECT_EQ(root->Find("Panel/Button/Label"), label);
    EXPECT_EQ(root->Find("Panel/Button"), button);
    EXPECT_EQ(root->Find(""), root);
    // The first step up from Label is Button and the second is Panel.
    EXPECT_EQ(label->Find("../.."), panel);
    EXPECT_EQ(root->Find("Panel/Missing"), nullptr);
    EXPECT_EQ(root->GetTransform().Find("Panel")->OwnerPtr(), panel);
    // Unlike the argument of Find, the full path includes the root's own name.
    EXPECT_EQ(label->Path(), "Root/Panel/Button/Label");
}

TEST_F(SceneTest, SiblingOrderAndChildAccess) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("A", root);
    SceneObject* b = SceneObject::Create("B", root);
    SceneObject* c = SceneObject::Create("C", root);
    EXPECT_EQ(c->GetSiblingIndex(), 2);
    // C moves from index 2 to 0, and A and B shift to 1 and 2.
    c->SetAsFirstSibling();
    EXPECT_EQ(root->Children(), (std::vector<SceneObject*>{c, a, b}));
    // An index past the end is clamped to the last place, here 2.
    a->SetSiblingIndex(99);
    EXPECT_EQ(root->GetChild(2), a);
    EXPECT_EQ(root->GetChild(3), nullptr);
    EXPECT_EQ(root->GetTransform().GetChild(0)->OwnerPtr(), c);
    EXPECT_EQ(root->GetSiblingIndex(), 0);  // roots are ordered in their scene
}

TEST_F(SceneTest, SetParentKeepsWorldPlacementOrLocalValues) {
    SceneObject* parent = SceneObject::Create("Parent");
    Transform& pt = parent->GetTransform();
    pt.SetLocalPosition({10, 0, 0});
    pt.SetLocalEulerAngles({0, 0, 90});
    pt.SetLocalScale({2, 2, 2});

    SceneObject* kept = SceneObject::Create("Kept");
    kept->GetTransform().SetLocalPosition({10, 4, 0});
    // With true the world placement is kept and new local values are worked out from it. The
    // offset from the parent is (0, 4, 0); undoing the 90 degree roll gives (4, 0, 0), and
    // dividing by the scale of 2 gives (2, 0, 0).
    kept->SetParent(parent, true);
    ExpectNear(kept->GetTransform().Position(), {10, 4, 0});
    ExpectNear(kept->GetTransform().LocalPosition(), {2, 0, 0});  // rotated back and halved
    ExpectNear(kept->GetTransform().LossyScale(), {1, 1, 1});

    SceneObject* moved = SceneObject::Create("Moved");
    moved->GetTransform().SetLocalPosition({1, 0, 0});
    // With false the local values stay and the object moves in the world. Local (1, 0, 0) is
    // scaled to (2, 0, 0), rolled to (0, 2, 0) and shifted by the parent's 10 to (10, 2, 0).
    moved->SetParent(parent, false);
    ExpectNear(moved->GetTransform().LocalPosition(), {1, 0, 0});
    ExpectNear(moved->GetTransform().Position(), {10, 2, 0});
    // An object's own world position, taken into its own space, is the origin whatever its parents
    // do.
    ExpectNear(moved->GetTransform().InverseTransformPoint(moved->GetTransform().Position()), {0, 0, 0});
}

TEST_F(SceneTest, SetParentRefusesACycle) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B", a);
    // Two kinds of cycle, through both interfaces: an object under itself, then an object under
    // its own child. Each attempt logs one error and leaves the tree as it was.
    b->GetTransform().SetParent(&b->GetTransform());
    a->SetParent(b);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), a);
    EXPECT_EQ(errors.size(), 2u);
}

TEST(EulerAngles, RoundTripThroughQuaternions) {
    // The same rotation can be written with different angles, so these cases keep to the form
    // ToEuler returns. Angles such as 250 and 300 have to come back as they are, not as negatives,
    // and X stays below 90, where Y and Z would turn about the same axis.
    const Vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 120}, {10, 20, 30}, {80, 250, 300}};
    for (Vec3 e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        // The tolerance is in degrees and looser than the default, since the way back goes through
        // inverse trigonometry.
        ExpectNear(Quat::FromEuler(e).ToEuler(), e, 1e-2f);
    }
    // Z, then X, then Y: a point on the x axis rolled 90 degrees about Z ends on y, then yaw leaves it.
    ExpectNear(Quat::FromEuler({0, 90, 90}).Rotate({1, 0, 0}), {0, 1, 0});
}

// --- layout rect ------------------------------------------------------------------------------

TEST_F(SceneTest, LayoutRectPlacesByAnchorsPivotAndSizeDelta) {
    SceneObject* canvas = SceneObject::Create("Canvas");
    LayoutRect& c = canvas->EnsureLayoutRect();
    c.SetSizeDelta({800, 600});  // root: no parent rect, so the size is the size delta

    SceneObject* stretch = SceneObject::Create("Stretch", canvas);
    LayoutRect& s = stretch->EnsureLayoutRect();
    s.SetAnchorMin({0, 0});
    s.SetAnchorMax({1, 1});
    s.SetSizeDelta({-20, -20});  // 10 px margin on every side
    // Size is the parent's size times the anchor span, plus the size delta: 800 * 1 - 20 = 780 and
    // 600 * 1 - 20 = 580.
    EXPECT_EQ(s.Size(), (Vec2{780, 580}));
    // Measured from the parent's centre, so a centred width of 780 starts at -390 and a height of
    // 580 at -290.
    Rect inParent = s.RectInParent();
    EXPECT_FLOAT_EQ(inParent.x, -390);
    EXPECT_FLOAT_EQ(inParent.y, -290);

    SceneObject* corner = SceneObject::Create("Corner", canvas);
    LayoutRect& k = corner->EnsureLayoutRect();
    k.SetAnchorMin({1, 1});
    k.SetAnchorMax({1, 1});
    k.SetPivot({1, 1});
    k.SetSizeDelta({100, 50});
    k.SetAnchoredPosition({-5, -5});
    // Both anchors sit on the canvas's upper right corner, at (400, 300) from its centre. Adding
    // the anchored position of (-5, -5) gives (395, 295).
    ExpectNear(k.LocalPosition(), {395, 295, 0});
    // This rect is relative to the object's own pivot. A pivot of (1, 1) puts the origin at the
    // upper right, so the rect begins a full width and height before it.
    Rect r = k.GetRect();
    EXPECT_FLOAT_EQ(r.x, -100);
    EXPECT_FLOAT_EQ(r.y, -50);
    Vec3 corners[4];
    k.GetWorldCorners(corners);
    // Corner 0 is the minimum corner: 395 - 100 = 295 and 295 - 50 = 245. Corner 2 lies opposite
    // and coincides with the pivot here.
    ExpectNear(corners[0], {295, 245, 0});
    ExpectNear(corners[2], {395, 295, 0});

    // Moving the canvas moves the corners; setting a position moves the anchored position.
    c.SetLocalPosition({400, 300, 0});
    k.GetWorldCorners(corners);
    ExpectNear(corners[2], {795, 595, 0});
    // The anchored position is derived from the anchor point at (400, 300): 300 - 400 = -100 and
    // 200 - 300 = -100.
    k.SetLocalPosition({300, 200, 0});
    EXPECT_EQ(k.AnchoredPosition(), (Vec2{-100, -100}));
    // The anchors coincide and span nothing, so the size delta equals the size.
    k.SetSize({10, 10});
    EXPECT_EQ(k.SizeDelta(), (Vec2{10, 10}));
    // Stretched anchors already contribute the parent's 800 by 600, so the delta has to make up
    // the difference: 100 - 800 = -700 and 100 - 600 = -500.
    s.SetSize({100, 100});
    EXPECT_EQ(s.SizeDelta(), (Vec2{-700, -500}));
}

TEST_F(SceneTest, EnsureLayoutRectKeepsPlacementAndEmptiesOldTransformHandles) {
    SceneObject* parent = SceneObject::Create("Parent");
    SceneObject* o = SceneObject::Create("O", parent);
    SceneObject* child = SceneObject::Create("Child", o);
    o->GetTransform().SetLocalPosition({5, 6, 7});
    // Taken before the switch on purpose. EnsureLayoutRect puts a new transform object in place of
    // the old one, so handles to the old one go empty and a plain reference kept from earlier
    // would dangle.
    Handle<Transform> old(&o->GetTransform());
    LayoutRect& rect = o->EnsureLayoutRect();
    EXPECT_FALSE(old);
    EXPECT_EQ(&o->GetTransform(), &rect);
    ExpectNear(rect.LocalPosition(), {5, 6, 7});
    // The new transform takes over the links in both directions, to the parent and to the
    // children.
    EXPECT_EQ(rect.Parent()->OwnerPtr(), parent);
    EXPECT_EQ(rect.GetChild(0)->OwnerPtr(), child);
    // A second call finds the LayoutRect already there and returns it, so references from the
    // first call remain valid.
    EXPECT_EQ(&o->EnsureLayoutRect(), &rect);
}

// --- scenes and finding -------------------------------------------------------------------------

TEST_F(SceneTest, FindObjectSearchesLoadedScenesAndThePersistentSet) {
    SceneObject* ui = SceneObject::Create("UI");
    SceneObject* login = SceneObject::Create("Login", ui);
    SceneObject* hidden = Inactive("Hidden", ui);
    SceneObject* host = SceneObject::Create("GameManager");
    host->MarkPersistent();

    // A bare name matches below the roots too, while a name with a slash is followed from a root.
    EXPECT_EQ(Scene::FindObject("Login"), login);
    EXPECT_EQ(Scene::FindObject("UI/Login"), login);
    EXPECT_EQ(Scene::FindObject("GameManager"), host);
    // Inactive objects are skipped unless the second argument asks for them, and this holds for
    // the path form below as well. Find on an object differs in that it does reach inactive
    // children.
    EXPECT_EQ(Scene::FindObject("Hidden"), nullptr);
    EXPECT_EQ(Scene::FindObject("Hidden", true), hidden);
    EXPECT_EQ(Scene::FindObject("UI/Hidden"), nullptr);
    EXPECT_EQ(Scene::FindObject("Nobody"), nullptr);
    EXPECT_TRUE(host->IsPersistent());
    EXPECT_FALSE(ui->IsPersistent());
    EXPECT_EQ(engine->PersistentSet().RootObjects(), (std::vector<SceneObject*>{host}));
}

TEST_F(SceneTest, MarkingAChildPersistentMovesItsRoot) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child", root);
    // Persistence applies to whole trees, so marking the child moves Root and leaves the parent
    // link intact.
    child->MarkPersistent();
    EXPECT_TRUE(root->IsPersistent());
    EXPECT_EQ(child->Parent(), root);
    EXPECT_TRUE(engine->ActiveScene().RootObjects().empty());
}

// --- handles ----------------------------------------------------------------------------------

TEST_F(SceneTest, HandlesEmptyWhenTheTargetIsDestroyedAndKeepTheirId) {
    SceneObject* o = SceneObject::Create("O");
    Recorder* r = Record(o, "R");
    ObjectHandle object(o);
    Handle<Recorder> component(r);
    // The WeakRef carries no static type; As() checks the real type and gives null for a mismatch,
    // as with SceneObject below.
    WeakRef erased(r);
    std::uint64_t id = erased.Id();
    EXPECT_EQ(erased.As<Recorder>(), r);
    EXPECT_EQ(erased.As<SceneObject>(), nullptr);
    EXPECT_EQ(erased.Get()->TypeName(), "Recorder");
    EXPECT_EQ(object->TypeName(), "SceneObject");
    EXPECT_NE(object.Id(), id);

    Object::Destroy(o);
    EXPECT_TRUE(object);  // deferred: alive until the frame's destruction phase
    Frame();
    EXPECT_FALSE(object);
    // Destroying the object takes its components with it, so the component handle empties too.
    EXPECT_FALSE(component);
    EXPECT_EQ(erased.Get(), nullptr);
    // The id lives on in the reference after the target is gone, so it can still serve to tell
    // targets apart.
    EXPECT_EQ(erased.Id(), id);
    EXPECT_EQ(erased, WeakRef(erased));
}

// --- destroy ----------------------------------------------------------------------------------

TEST_F(SceneTest, DestroyingAParentDisablesThenDestroysTheTreeParentFirst) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("A", root);
    SceneObject* b = SceneObject::Create("B", a);
    SceneObject* other = SceneObject::Create("Other");
    Record(root, "Root");
    Record(a, "A");
    Record(b, "B");
    Record(other, "Other");
    ObjectHandle hb(b);
    Take();
    Object::DestroyImmediate(root);
    // Destruction makes two passes over the tree, both parent first. B is disabled before Root
    // gets its OnDestroy, so no hook of the second pass sees a part of the tree still enabled.
    EXPECT_EQ(Take(), (Journal{"Root.OnDisable", "A.OnDisable", "B.OnDisable", "Root.OnDestroy", "A.OnDestroy",
                               "B.OnDestroy"}));
    EXPECT_FALSE(hb);
    // Other carries a Recorder as well, yet the count is 1: components are not counted.
    EXPECT_EQ(engine->ObjectCount(), 1u);
    EXPECT_EQ(engine->ActiveScene().RootObjects(), (std::vector<SceneObject*>{other}));
}

TEST_F(SceneTest, DestroyingAChildDetachesItFromTheLivingParent) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* child = SceneObject::Create("Child", root);
    Object::DestroyImmediate(child);
    // The parent has to drop its link at once, or it would keep a pointer to a dead child.
    EXPECT_EQ(root->ChildCount(), 0u);
    EXPECT_EQ(root->Find("Child"), nullptr);
}

TEST_F(SceneTest, DestroyDuringUpdateIsSafeAndDeferredUntilTheFrameEnds) {
    SceneObject* o = SceneObject::Create("O");
    SceneObject* target = SceneObject::Create("Target");
    Recorder* r = Record(o, "R", true);
    Record(target, "T");
    // Gets Start out of the way before the hook is installed, so the next frame shows just the
    // destruction.
    Frame();
    Take();
    r->on = [&](Recorder& me, const std::string& hook) {
        if (hook == "Update") {
            Object::Destroy(target);
            Object::DestroyImmediate(&me.Owner());  // itself, mid-hook
            me.Note("StillHere:" + me.Name());      // memory stays valid to the end of the frame
        }
    };
    Frame();
    // R's hooks run in the middle of its own Update, and R gets no LateUpdate afterwards. T was
    // queued first but comes last, because Destroy waits for the end of the frame.
    EXPECT_EQ(Take(), (Journal{"R.Update", "R.OnDisable", "R.OnDestroy", "R.StillHere:O", "T.OnDisable",
                               "T.OnDestroy"}));
    EXPECT_EQ(engine->ObjectCount(), 0u);
}

TEST_F(SceneTest, DelayedDestroyFollowsScaledTime) {
    SceneObject* o = SceneObject::Create("O");
    ObjectHandle h(o);
    Object::Destroy(o, 1.0);
    // The scale is changed after the delay was set and still counts, because the delay runs on
    // game time. A frame adds 1/30 * 0.5 = 1/60 s, so 60 frames make up the second.
    Time::SetTimeScale(0.5);
    Frames(59, 1.0 / 30);  // 59 frames at half speed: 0.983 s of game time
    EXPECT_TRUE(h);
    Frames(1, 1.0 / 30);  // 1.0 s
    EXPECT_FALSE(h);
}

TEST_F(SceneTest, OnDestroyMayDestroyAndCreateObjects) {
    SceneObject* a = SceneObject::Create("A");
    SceneObject* b = SceneObject::Create("B");
    SceneObject* spawned = nullptr;
    // Both actions happen inside the destruction phase, so that phase has to cope with its queue
    // and its tree growing while it runs.
    Record(a, "A")->on = [&](Recorder& me, const std::string& hook) {
        if (hook != "OnDestroy") return;
        Object::Destroy(b);                                // deferred: still this frame
        spawned = SceneObject::Create("Late", &me.Owner());  // a child of the dying object
    };
    Record(b, "B");
    Frame();
    Take();
    Object::Destroy(a);
    Frame();
    EXPECT_EQ(Take(), (Journal{"A.OnDisable", "A.OnDestroy", "B.OnDisable", "B.OnDestroy"}));
    // Late is gone too: it was attached to a dying parent and shares its end.
    EXPECT_EQ(engine->ObjectCount(), 0u);
    // Only shows that creation worked inside the hook. The object has already been destroyed, so
    // the pointer must not be followed.
    ASSERT_NE(spawned, nullptr);
}

}  // namespace
}  // namespace velora::test
