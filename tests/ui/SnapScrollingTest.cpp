/*
 * Checks the ways a scroll view can settle on a child or come to rest, plus a helper that forwards
 * drag events. Carousel supplies a view with three equal children, and the tests attach a
 * component to it, trigger centring and run frames until tweens or glides are done. The inertia
 * test builds its own long content and drives it with hand-made pointer events. Results are read
 * from content positions, child scales and recorded callbacks.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/engine_fixture.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Tween.h"
#include "ui/SnapScrolling.h"

namespace velora {
namespace {

class SnapScrollingTest : public test::EngineTest {
protected:
    // Running tweens are held outside the test, so they are killed here before they can reach into
    // the next one.
    ~SnapScrollingTest() override { TweenRunner::KillAll(); }

    // A 600 x 300 view with a scroll view and a content of three 200-wide children in a horizontal
    // layout group with spacing 20.
    SceneObject* Carousel() {
        SceneObject* view = SceneObject::Create("View");
        view->EnsureLayoutRect().SetSizeDelta({600, 300});
        SceneObject* content = SceneObject::Create("Content", view);
        // 640 is three children of 200 plus two gaps of 20, slightly wider than the 600 view.
        content->EnsureLayoutRect().SetSizeDelta({640, 300});
        content->AddComponent<HorizontalLayoutGroup>()->spacing = 20;
        for (const char* name : {"A", "B", "C"}) SceneObject::Create(name, content)->EnsureLayoutRect().SetSizeDelta({200, 300});
        auto* scroll = view->AddComponent<ScrollView>();
        scroll->content = Handle<LayoutRect>(content->GetLayoutRect());
        scroll->vertical = false;
        return view;
    }
    // Returns a copy of the messages gathered in the inherited errors list.
    std::vector<std::string> Errors() const { return errors; }
};

TEST_F(SnapScrollingTest, TweenCenterPositionsFollowTheLayoutGroup) {
    SceneObject* view = Carousel();
    auto* center = view->AddComponent<TweenCenterOnChild>();
    center->Init();
    // These are content positions, one per child. The first is 600 / 2 - 200 / 2 = 200, and each
    // later one is lower by a child plus its gap, 220.
    EXPECT_EQ(center->_childrenPos, (std::vector<float>{200, -20, -240}));
    EXPECT_EQ(view->GetComponent<ScrollView>()->movementType, ScrollView::MovementType::Unrestricted);
    // -130 lies 110 away from both -20 and -240.
    const auto [position, index] = center->FindNearest(-130);  // a tie: the earlier entry wins
    EXPECT_EQ(position, -20);
    EXPECT_EQ(index, 1);

    // CenterOn counts children from 1, while FindNearest returns indices from 0. Zero is therefore
    // out of range and leaves the current index at -1, and CenterOn(2) selects B.
    center->CenterOn(0);
    EXPECT_EQ(center->_curCenterChildIndex, -1);
    center->CenterOn(2);  // the first call jumps
    LayoutRect* content = view->Find("Content")->GetLayoutRect();
    EXPECT_FLOAT_EQ(content->LocalPosition().x, -20);
    EXPECT_FALSE(center->isInit);
    EXPECT_EQ(center->CurCenterChildItem(), view->Find("Content/B"));
    // Scaling is tweened even though the first move jumps. The centred child ends at full size and
    // the others at 0.9.
    Frames(10);  // 0.11 s of scale tweens
    EXPECT_FLOAT_EQ(view->Find("Content/B")->GetTransform().LocalScale().x, 1);
    EXPECT_FLOAT_EQ(view->Find("Content/A")->GetTransform().LocalScale().x, 0.9f);
    center->CenterOn(3);  // later calls tween over ToCenterTime
    // Right after the call the content has not moved yet, which tells a tween from the earlier
    // jump.
    EXPECT_FLOAT_EQ(content->LocalPosition().x, -20);
    Frames(20);
    EXPECT_FLOAT_EQ(content->LocalPosition().x, -240);
}

// Init logs an error and leaves the positions empty when there is no scroll view, or when the
// layout group's direction differs from Dir. The two messages appear in the order of the two Init
// calls.
TEST_F(SnapScrollingTest, TweenCenterReportsAMissingOrMismatchedLayout) {
    SceneObject* bare = SceneObject::Create("Bare");
    bare->AddComponent<TweenCenterOnChild>()->Init();
    SceneObject* view = Carousel();
    auto* center = view->AddComponent<TweenCenterOnChild>();
    center->Dir = ScrollDir::Vertical;
    center->Init();
    EXPECT_EQ(Errors(), (std::vector<std::string>{"ScrollRect is null", "Vertical ScrollView is using HorizontalLayoutGroup"}));
    EXPECT_TRUE(center->_childrenPos.empty());
}

TEST_F(SnapScrollingTest, CenterOnChildGlidesToTheNearestActiveChild) {
    SceneObject* view = Carousel();
    LayoutRect* content = view->Find("Content")->GetLayoutRect();
    // Places the children explicitly, because the centring below measures their positions and no
    // frame has run yet.
    content->Owner().GetComponent<HorizontalLayoutGroup>()->SetLayout();
    auto* center = view->AddComponent<UICenterOnChild>();
    center->scroll = Handle<ScrollView>(view->GetComponent<ScrollView>());
    center->scroll.Get()->movementType = ScrollView::MovementType::Unrestricted;  // C's centre is past the edge
    std::vector<std::string> seen;
    center->onCenterCallBack = [&](SceneObject* o) { seen.push_back("start " + o->Name()); };
    center->onCenterFinshed = [&](SceneObject* o) { seen.push_back("done " + o->Name()); };
    // With all children inactive there is no candidate, so reCenter must not start a glide.
    // Reactivating C alone then makes it the target although A and B exist.
    for (const char* name : {"A", "B", "C"}) view->Find(std::string("Content/") + name)->SetActive(false);
    center->reCenter();
    EXPECT_FALSE(center->centering);
    view->Find("Content/C")->SetActive(true);
    center->reCenter();
    EXPECT_TRUE(center->centering);
    EXPECT_EQ(center->centeredObject(), view->Find("Content/C"));
    // Enough frames for the glide to finish. The finish callback must come once, after the start
    // callback, and not repeat while the content rests.
    Frames(150);
    EXPECT_FALSE(center->centering);
    EXPECT_EQ(seen, (std::vector<std::string>{"start C", "done C"}));
    // C's centre now sits on the view's centre.
    EXPECT_NEAR(view->Find("Content/C")->GetTransform().Position().x, view->GetTransform().Position().x, 0.02);
}

TEST_F(SnapScrollingTest, ExpansionCutsInertiaOffAfterItsTimeAndCallsBackOnce) {
    SceneObject* view = SceneObject::Create("View");
    view->EnsureLayoutRect().SetSizeDelta({600, 300});
    SceneObject* content = SceneObject::Create("Content", view);
    content->EnsureLayoutRect().SetSizeDelta({6000, 300});
    auto* scroll = view->AddComponent<ScrollRectExpansion>();
    scroll->content = Handle<LayoutRect>(content->GetLayoutRect());
    scroll->vertical = false;
    scroll->movementType = ScrollView::MovementType::Unrestricted;
    int stops = 0;
    // Adds 1 for the expected object and 100 for any other, so a final value of 1 proves both a
    // single call and the right argument.
    scroll->stopScrollCallback = [&](SceneObject* o) { stops += o == view ? 1 : 100; };
    PointerEventData e;
    e.position = {0, 0};
    scroll->OnBeginDrag(e);
    // Moves the pointer 40 units left per frame. Running a frame between steps gives the scroll
    // view elapsed time from which to build up a velocity for the release.
    for (int i = 1; i <= 5; ++i) {
        e.position = {-40.0f * i, 0};
        scroll->OnDrag(e);
        Frame();
    }
    scroll->OnEndDrag(e);
    EXPECT_GT(-scroll->Velocity().x, 100);
    const float released = content->GetLayoutRect()->AnchoredPosition().x;
    Frames(14);  // under 0.5 s of updates: still gliding
    const float gliding = content->GetLayoutRect()->AnchoredPosition().x;
    EXPECT_LT(gliding, released);
    EXPECT_EQ(stops, 0);
    // These frames carry the glide past its time limit. The exact comparison after ten more shows
    // that the content has stopped dead rather than merely slowed, and that the callback did not
    // fire again.
    Frames(30);
    const float stopped = content->GetLayoutRect()->AnchoredPosition().x;
    Frames(10);
    EXPECT_EQ(content->GetLayoutRect()->AnchoredPosition().x, stopped);
    EXPECT_EQ(stops, 1);
}

// The helper passes its own scene object to whichever callbacks are set. The drag step has none
// and must be skipped without error, so start and end are the only entries.
TEST_F(SnapScrollingTest, DragHelperHandsEachStepToTheScripts) {
    SceneObject* o = SceneObject::Create("Handle");
    auto* helper = o->AddComponent<UIDragHelper>();
    std::vector<std::string> seen;
    helper->onDragStart = [&](SceneObject* s) { seen.push_back("start " + s->Name()); };
    helper->onDragEnd = [&](SceneObject* s) { seen.push_back("end " + s->Name()); };
    PointerEventData e;
    helper->OnBeginDrag(e);
    helper->OnDrag(e);  // no callback set: nothing happens
    helper->OnEndDrag(e);
    EXPECT_EQ(seen, (std::vector<std::string>{"start Handle", "end Handle"}));
}

}  // namespace
}  // namespace velora
