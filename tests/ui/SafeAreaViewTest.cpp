/*
 * Checks the components that fit a layout to the screen's resolution and safe area. MakeView
 * builds a root whose view sizes a design area and four filler bars, and the tests change the
 * static Screen state and run frames to see the components react. Area sizes are set on
 * activation, while the bars follow at the end of a frame. The pinning and scaling components are
 * tested on small objects of their own.
 */
#include <gtest/gtest.h>

#include "engine/Screen.h"
#include "engine/SceneObject.h"
#include "engine/engine_fixture.h"
#include "ui/SafeAreaView.h"

namespace velora {
namespace {

class SafeAreaTest : public test::EngineTest {
protected:
    // Screen state is static and outlives a test, so it is reset on both sides: no test inherits a
    // resolution or safe area, and none leaves one behind.
    SafeAreaTest() { Screen::ResetForTests(); }
    ~SafeAreaTest() override { Screen::ResetForTests(); }

    // A screen-sized root with the view, one design area and a filler frame with its four bars.
    SafeAreaView* MakeView() {
        SceneObject* root = SceneObject::Create("Root");
        root->EnsureLayoutRect().SetSizeDelta({static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())});
        area = &SceneObject::Create("Area", root)->EnsureLayoutRect();
        frame = &SceneObject::Create("Frame", root)->EnsureLayoutRect();
        frame->SetSizeDelta({3000, 2500});
        for (const char* bar : {"Left", "Right", "Top", "Bottom"}) {
            // The odd size of 7 x 7 marks a bar dimension the view has not written yet.
            SceneObject::Create(bar, &frame->Owner())->EnsureLayoutRect().SetSizeDelta({7, 7});
        }
        // The view must see its areas and maskAreas when it becomes active, so the root is
        // switched off until both lists are filled.
        root->SetActive(false);
        auto* view = root->AddComponent<SafeAreaView>();
        view->areas = {Handle<LayoutRect>(area)};
        view->maskAreas = {Handle<LayoutRect>(frame)};
        root->SetActive(true);
        return view;
    }
    Vec2 BarSize(const char* name) { return frame->Owner().Find(name)->GetLayoutRect()->Size(); }

    // Each MakeView call overwrites these two pointers, so they refer to the latest view's
    // objects.
    LayoutRect* area = nullptr;
    LayoutRect* frame = nullptr;
};

// Width is fixed at 1170 and height is 1170 divided by the screen's width-to-height ratio, kept
// between 1872 (ratio 0.625) and 3900 (ratio 0.3). Below the lower bound the area is scaled down
// instead: 1560 / 1872 = 0.8333. No frame runs here, so the values come from activation alone.
TEST_F(SafeAreaTest, AreasGetTheReferenceWidthAndAHeightWithinTheRatios) {
    struct Case {
        int width, height;
        float areaHeight, scale;
    };
    const Case cases[] = {
        {1080, 1920, 2080, 1},            // 1170 / (1080 / 1920)
        {1536, 2048, 1872, 0.8333333f},   // h = 1560 < 1872: letterboxed by scaling
        {1080, 4000, 3900, 1},            // h = 4333 capped at 1170 / 0.3
    };
    for (const Case& c : cases) {
        Screen::SetResolution(c.width, c.height);
        SafeAreaView* view = MakeView();
        EXPECT_FLOAT_EQ(area->Size().x, 1170) << c.width << "x" << c.height;
        EXPECT_NEAR(area->Size().y, c.areaHeight, 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(view->scale, c.scale, 1e-5);
        EXPECT_NEAR(area->LocalScale().x, c.scale, 1e-5);
        EXPECT_EQ(area->AnchorMin(), (Vec2{0.5f, 0.5f}));
        EXPECT_EQ(view->lastWidth, c.width);
    }
}

TEST_F(SafeAreaTest, FillerBarsFollowAtTheEndOfTheFrame) {
    Screen::SetResolution(1536, 2048);  // area 1170 x 1872 at 0.8333: shown height 1560
    MakeView();
    EXPECT_EQ(BarSize("Left"), (Vec2{7, 7}));
    Frame();
    const float shown = 1872 * (1560.0f / 1872);
    // The side bars work out at (3000 - 3900) / 2 = -450 and are held at zero, whereas top and
    // bottom get (2500 - 1560) / 2 = 470.
    EXPECT_FLOAT_EQ(BarSize("Left").x, 0);  // (3000 - 1560 * 2.5) / 2 < 0: clamped
    EXPECT_FLOAT_EQ(BarSize("Right").x, 0);
    EXPECT_NEAR(BarSize("Top").y, (2500 - shown) / 2, 0.01);
    EXPECT_NEAR(BarSize("Bottom").y, (2500 - shown) / 2, 0.01);
    EXPECT_FLOAT_EQ(BarSize("Top").x, 7);  // only the size along the bar's direction changes

    frame->SetSizeDelta({1000, 1000});  // heights are set as computed, negative or not
    Screen::SetResolution(1080, 1920);
    Frame();
    Frame();
    // Unlike the side bars, these heights have no lower limit: (1000 - 2080) / 2 = -540 is stored
    // as it is.
    EXPECT_NEAR(BarSize("Top").y, (1000 - 2080) / 2.0f, 0.01);
}

TEST_F(SafeAreaTest, AResolutionChangeIsLoggedAndFitsAgain) {
    std::vector<std::string> lines;
    // Listening starts before the view exists, so the empty check proves that the first fit logs
    // nothing. The lambda refers to a local vector and has to be unsubscribed before that goes out
    // of scope.
    const int id = Log::Subscribe([&](const LogEntry& e) { lines.push_back(e.message); });
    SafeAreaView* view = MakeView();
    Frame();
    EXPECT_TRUE(lines.empty());
    Screen::SetResolution(1080, 2340);
    Frame();
    Log::Unsubscribe(id);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Screen resolution changes to: 1080x2340");
    EXPECT_NEAR(area->Size().y, 1170 / (1080.0f / 2340), 0.01);
    EXPECT_EQ(view->lastHeight, 2340);
}

TEST_F(SafeAreaTest, PinToSafeAreaRaisesTheBottomByTheTopInset) {
    SceneObject* root = SceneObject::Create("Root");
    root->EnsureLayoutRect().SetSizeDelta({1080, 1920});
    SceneObject* panel = SceneObject::Create("Panel", root);
    LayoutRect& rect = panel->EnsureLayoutRect();
    // With stretched anchors and a zero size delta the panel equals its parent, so any offset
    // measured later comes from the insets.
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    Screen::SetSafeArea({10, 50, 1050, 1770});  // insets: left 10, right 20, bottom 50, top 100
    auto* pin = panel->AddComponent<PinToSafeArea>();
    EXPECT_EQ(pin->parentRectTransform.Get(), nullptr);  // not looked up before the first frame
    Frame();
    // Despite its name, the field holds the panel's own layout rect.
    ASSERT_EQ(pin->parentRectTransform.Get(), &rect);
    const Rect r = rect.RectInParent();
    EXPECT_FLOAT_EQ(r.x, -540 + 10);
    // The parent spans -960 to 960 vertically. The lower edge moves up by the top inset to -860,
    // and the upper edge moves down by the bottom inset to 910.
    EXPECT_FLOAT_EQ(r.y, -960 + 100);
    EXPECT_FLOAT_EQ(r.x + r.width, 540 - 20);
    EXPECT_FLOAT_EQ(r.y + r.height, 960 - 50);
    EXPECT_FLOAT_EQ(pin->lastSafeArea.height, 1770);

    // An enabling with an unchanged safe area leaves a hand-made change alone; a new one re-applies.
    rect.SetSizeDelta({-1, -1});
    // Enabling compares the safe area with the last one applied. The -1 values survive while it is
    // unchanged, and are overwritten with zero once the full screen, which has no insets, is set.
    pin->SetEnabled(false);
    pin->SetEnabled(true);
    EXPECT_EQ(rect.SizeDelta(), (Vec2{-1, -1}));
    Screen::SetSafeArea({0, 0, 1080, 1920});
    pin->SetEnabled(false);
    pin->SetEnabled(true);
    EXPECT_EQ(rect.SizeDelta(), (Vec2{0, 0}));
}

// Both components divide 16 / 9 by the screen's height over width. For 1080 x 2400 that is 1.778 /
// 2.222 = 0.8, and for 1200 x 1600 it is 1.333, which PinToScale caps at 1.
TEST_F(SafeAreaTest, ScaleComponentsCompareTheScreenWithSixteenByNine) {
    struct Case {
        int width, height;
        float pinToScale, scaleToPin;
    };
    const Case cases[] = {
        {1080, 1920, 1, 1},
        {1080, 2400, 0.8f, 0.8f},
        {1200, 1600, 1, 1.3333333f},  // wider: only ScaleToPin enlarges
    };
    for (const Case& c : cases) {
        Screen::SetResolution(c.width, c.height);
        SceneObject* o = SceneObject::Create("Scaled");
        o->AddComponent<PinToScale>();
        SceneObject* p = SceneObject::Create("Pinned");
        auto* toPin = p->AddComponent<ScaleToPin>();
        Frame();
        EXPECT_NEAR(o->GetTransform().LocalScale().x, c.pinToScale, 1e-5) << c.width << "x" << c.height;
        EXPECT_NEAR(p->GetTransform().LocalScale().x, c.scaleToPin, 1e-5) << c.width << "x" << c.height;
        // curScale keeps the raw height over width, not the scale that was applied.
        EXPECT_FLOAT_EQ(toPin->curScale, static_cast<float>(c.height) / c.width);
    }
}

}  // namespace
}  // namespace velora
