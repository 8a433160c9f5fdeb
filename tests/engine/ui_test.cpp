// The UI layer: rect layout and layout groups, text metrics and rich text, the event system driven by
// injected input, tweens, and a few pixels of what the renderer draws.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/ComponentRegistry.h"
#include "engine/Screen.h"
#include "engine/Template.h"
#include "engine/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/PointerListener.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Tween.h"
#include "engine/ui/UIComponents.h"
#include "engine/ui/UIRenderer.h"
#include "engine/ui/UITree.h"
#include "engine_fixture.h"

namespace velora::test {
namespace {

// The text tests measure and draw with this file, so it has to be installed. They also count on it
// having Latin letters but not the CJK characters used further down.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Screen size, default font, tweens, queued input and the screen buffer are reached through static
// calls and would carry over from one test to the next. The fixture therefore sets them up before
// each test and clears them afterwards.
class UiTest : public EngineTest {
protected:
    UiTest() {
        Screen::ResetForTests();
        // The pixel positions in the tests assume this size. It has to follow the reset, which
        // would otherwise undo it.
        Screen::SetResolution(400, 300);
        Font::SetDefaultFile(kSystemFont);
        RegisterUiComponents();
    }
    // This body runs before the base fixture is torn down, so tweens and queued input are dropped
    // before the engine goes.
    ~UiTest() override {
        TweenRunner::KillAll();
        EventSystem::ClearQueue();
        Font::ResetForTests();
        ScreenBuffer::ResetForTests();
        Screen::ResetForTests();
    }

    // A canvas with a higher sortOrder is drawn later and gets the pointer first, whatever the
    // order of creation.
    SceneObject* MakeCanvas(const std::string& name = "Canvas", int sortOrder = 0) {
        SceneObject* c = SceneObject::Create(name);
        c->AddComponent<Canvas>()->sortOrder = sortOrder;
        return c;
    }
    // A child rect anchored at the parent's lower-left corner, pivot lower-left.
    static SceneObject* Box(const std::string& name, SceneObject* parent, Rect r) {
        SceneObject* o = SceneObject::Create(name, parent);
        LayoutRect& lr = o->EnsureLayoutRect();
        // With both anchors on one point the size delta is the full size, and with the pivot in
        // the corner the anchored position is that corner. The rect r therefore comes out
        // unchanged, offset by the parent's lower-left corner, unless a layout group moves it.
        lr.SetAnchorMin({0, 0});
        lr.SetAnchorMax({0, 0});
        lr.SetPivot({0, 0});
        lr.SetSizeDelta({r.width, r.height});
        lr.SetAnchoredPosition({r.x, r.y});
        return o;
    }
    // An Image without a sprite is a solid rectangle. It is also what a raycast hits, so a box
    // that should receive pointer input needs one, unless a child catches the press for it.
    static Image* Filled(SceneObject* o, Color c) {
        Image* i = o->AddComponent<Image>();
        i->color = c;
        return i;
    }
    // Builds a new tree on every call, so the result shows the layout as it stands now, layout
    // groups included. An object that is not in the tree gives a rect of -1s, which matches no
    // expected rect and so fails the check.
    static Rect ScreenRect(SceneObject* o) {
        UITree tree;
        tree.Build(Screen::Width(), Screen::Height());
        const int i = tree.IndexOf(o);
        return i < 0 ? Rect{-1, -1, -1, -1} : tree.Nodes()[static_cast<std::size_t>(i)].screen;
    }
    // Injected input is dropped with a warning when the scene has no active EventSystem, so tests
    // that expect delivery call this first.
    SceneObject* WithEventSystem() {
        SceneObject* es = SceneObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        return es;
    }
};

void ExpectRect(const Rect& actual, Rect expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
    EXPECT_NEAR(actual.width, expected.width, 0.01f);
    EXPECT_NEAR(actual.height, expected.height, 0.01f);
}

// The default tolerance is about two and a half steps of 1/255, so a colour that was rounded to
// bytes still matches: 0.5 becomes 128/255, or 0.502.
void ExpectColor(const Color& actual, Color expected, float eps = 0.01f) {
    EXPECT_NEAR(actual.r, expected.r, eps);
    EXPECT_NEAR(actual.g, expected.g, eps);
    EXPECT_NEAR(actual.b, expected.b, eps);
    EXPECT_NEAR(actual.a, expected.a, eps);
}

// --- layout ------------------------------------------------------------------------------------------

TEST_F(UiTest, RootCanvasCoversTheScreenAndChildrenFollowAnchorsPivotAndScale) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* stretch = SceneObject::Create("Stretch", canvas);
    LayoutRect& s = stretch->EnsureLayoutRect();
    s.SetAnchorMin({0, 0});
    s.SetAnchorMax({1, 1});
    s.SetSizeDelta({-20, -40});  // 10 px in from the sides, 20 from top and bottom
    SceneObject* centred = SceneObject::Create("Centred", stretch);
    centred->EnsureLayoutRect().SetSizeDelta({100, 50});
    centred->GetTransform().SetLocalScale({2, 2, 1});

    ExpectRect(ScreenRect(canvas), {0, 0, 400, 300});
    // Anchors on opposite corners make the size delta relative to the parent: 400 - 20 = 380 wide
    // and 300 - 40 = 260 high, centred in the canvas.
    ExpectRect(ScreenRect(stretch), {10, 20, 380, 260});
    // Scale works around the pivot. The centre is (200, 150), and 100 by 50 doubled is 200 by 100,
    // which puts the lower-left corner at (200 - 100, 150 - 50).
    ExpectRect(ScreenRect(centred), {100, 100, 200, 100});
    // The tree agrees with the rect's own world corners.
    ExpectRect(ScreenRectOf(s), {10, 20, 380, 260});

    // The next tree is built with the new size. The margins stay and the rect grows: 800 - 20 =
    // 780 and 600 - 40 = 560.
    Screen::SetResolution(800, 600);
    ExpectRect(ScreenRect(stretch), {10, 20, 780, 560});
}

TEST_F(UiTest, LayoutGroupsPlaceChildrenWithPaddingSpacingAndAlignment) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* row = Box("Row", canvas, {0, 0, 400, 100});
    auto* h = row->AddComponent<HorizontalLayoutGroup>();
    // Padding is given as left, right, top, bottom.
    h->padding = {10, 10, 5, 5};
    h->spacing = 20;
    h->childAlignment = TextAnchor::MiddleCenter;
    SceneObject* a = Box("A", row, {0, 0, 50, 40});
    SceneObject* b = Box("B", row, {0, 0, 70, 60});
    SceneObject* hidden = Box("Hidden", row, {0, 0, 500, 500});
    // An inactive child must take no room; at 500 px wide it would push the other two far out of
    // place.
    hidden->SetActive(false);
    // 50 + 20 + 70 = 140 wide, centred in 380 after padding: starts at 10 + 120.
    ExpectRect(ScreenRect(a), {130, 30, 50, 40});
    // A ends at 180 and the spacing puts B at 200. Each child is centred vertically by itself in
    // the 90 px between the paddings: 5 + (90 - 60) / 2 = 20 for B, and 30 for A.
    ExpectRect(ScreenRect(b), {200, 20, 70, 60});

    SceneObject* column = Box("Column", canvas, {0, 100, 200, 200});
    auto* v = column->AddComponent<VerticalLayoutGroup>();
    v->spacing = 10;
    // Together these make the children fill the column's 200 px instead of keeping their own 30.
    // Height is not controlled and stays at 30.
    v->childControlWidth = v->childForceExpandWidth = true;
    SceneObject* top = Box("Top", column, {0, 0, 30, 30});
    SceneObject* below = Box("Below", column, {0, 0, 30, 30});
    // A column fills from its top edge, here y = 300. Top sits at 300 - 30 = 270, and Below at 270
    // - 10 - 30 = 230.
    ExpectRect(ScreenRect(top), {0, 270, 200, 30});
    ExpectRect(ScreenRect(below), {0, 230, 200, 30});

    SceneObject* grid = Box("Grid", canvas, {200, 100, 200, 200});
    auto* g = grid->AddComponent<GridLayoutGroup>();
    g->cellSize = {50, 40};
    g->spacing = {10, 10};
    g->padding = {5, 0, 5, 0};
    std::vector<SceneObject*> cells;
    // The 1 by 1 size given here has no effect, because the grid sets every cell to cellSize.
    for (int i = 0; i < 4; ++i) cells.push_back(Box("Cell" + std::to_string(i), grid, {0, 0, 1, 1}));
    // 195 px of width fit three 50-px columns with 10-px gaps; the fourth cell starts the next row.
    ExpectRect(ScreenRect(cells[0]), {205, 255, 50, 40});
    // The third column starts at 200 + 5 + 2 * (50 + 10) = 325. A fourth would need 230 px of the
    // 195 available.
    ExpectRect(ScreenRect(cells[2]), {325, 255, 50, 40});
    // One row down is a cell height and a gap lower: 255 - 40 - 10 = 205.
    ExpectRect(ScreenRect(cells[3]), {205, 205, 50, 40});
}

// --- text --------------------------------------------------------------------------------------------

TEST_F(UiTest, TextBreaksLinesAndMeasuresWithTheFont) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = Box("Label", canvas, {0, 0, 200, 100});
    Text* t = o->AddComponent<Text>();
    t->fontSize = 20;
    t->SetText("one two three four five six seven");
    // The preferred width is that of the text without wrapping, so it may exceed the rect's 200
    // px, and that excess is what forces the breaks checked below.
    const float oneLine = t->PreferredWidth();
    EXPECT_GT(oneLine, 200);
    EXPECT_EQ(t->LineCount(), static_cast<int>(std::ceil(oneLine / 200)) + (oneLine > 380 ? 0 : 0));
    EXPECT_GE(t->LineCount(), 2);
    // No glyph may end beyond the rect's right edge; the extra half pixel leaves room for
    // rounding.
    for (const TextGlyph& g : t->Layout().glyphs) EXPECT_LE(g.x + g.advance, 200.5f) << char(g.codePoint);

    Font* font = Font::Default();
    ASSERT_NE(font, nullptr);
    const float line = font->LineHeight(20);
    // Every line but the last adds a full line height, and the last adds just ascent to descent.
    // Descent is subtracted because it is negative, lying below the baseline.
    EXPECT_NEAR(t->PreferredHeight(), line * (t->LineCount() - 1) + font->Ascent(20) - font->Descent(20), 0.01f);

    // The empty line between the two adjacent breaks counts as well, which makes four.
    t->SetText("a\nb\n\nc");
    EXPECT_EQ(t->LineCount(), 4);
    t->SetText("Supercalifragilisticexpialidocious");  // one word wider than the rect breaks where it must
    EXPECT_GE(t->LineCount(), 2);
    t->SetText("");
    EXPECT_EQ(t->LineCount(), 0);
}

TEST_F(UiTest, RichTextTagsAreLaidOutAwayOrShownWhenUnbalanced) {
    struct Case {
        const char* text;
        const char* shown;
    };
    // A pair is removed if its tag is known, its value is valid and it nests properly. Any other
    // tag stays in the text, so a typing mistake is visible on screen rather than swallowed.
    const Case cases[] = {
        {"<color=#FF0000>red</color> plain", "red plain"},
        {"<color=#00FF0080>a</color><b>b</b><i>c</i><size=40>d</size>", "abcd"},
        {"<b>open never closed", "<b>open never closed"},
        {"stray </color> close", "stray </color> close"},
        {"<b><i>crossed</b></i>", "<b>crossed</b>"},  // the inner pair stands, the crossing one is text
        {"<unknown>tag</unknown>", "<unknown>tag</unknown>"},
        {"<color=green>x</color>", "x"},  // the usual colour names count as colours
        {"<color=nocolour>x</color>", "<color=nocolour>x</color>"},
        {"a < b > c", "a < b > c"},
    };
    for (const Case& c : cases) EXPECT_EQ(StripRichText(c.text), c.shown) << c.text;

    SceneObject* canvas = MakeCanvas();
    Text* t = Box("T", canvas, {0, 0, 400, 100})->AddComponent<Text>();
    t->color = {1, 1, 1, 0.5f};
    t->SetText("<color=#FF0000>ab</color> c");
    const auto& glyphs = t->Layout().glyphs;
    ASSERT_EQ(glyphs.size(), 4u);  // a, b, space, c
    // The tag names no alpha, so the text's own 0.5 still applies while red replaces white.
    ExpectColor(glyphs[0].color, {1, 0, 0, 0.5f});
    ExpectColor(glyphs[3].color, {1, 1, 1, 0.5f});
    // Six vertices per visible character: the space has none.
    EXPECT_EQ(t->GetVertices().size(), 18u);
    // Assigning the field is enough; the next GetVertices has to notice the change and lay the
    // text out again.
    t->richText = false;
    // The string has 27 characters including one space, which leaves 26 quads.
    EXPECT_EQ(t->GetVertices().size(), 6u * 26u);  // the tags are text now
}

TEST_F(UiTest, MissingFontIsLoggedOnceAndTextKeepsFixedMetrics) {
    Font::SetDefaultFile("/nonexistent/font.ttf");
    SceneObject* canvas = MakeCanvas();
    Text* t = Box("T", canvas, {0, 0, 100, 100})->AddComponent<Text>();
    t->fontSize = 20;
    t->SetText("abcdefghijklmnop");
    // At size 20 each character is 10 px wide, so 100 px hold ten of the sixteen and the other six
    // go to a second line.
    EXPECT_EQ(t->LineCount(), 2);  // ten half-em characters fit a line
    EXPECT_NO_THROW(RenderScreen());
    EXPECT_TRUE(Logged("font cannot read '/nonexistent/font.ttf'"));
    // Layout and drawing both ask for the font, but the failure may be reported just once.
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(UiTest, GlyphsTheFontLacksAreDrawnAsBoxesWithOneWarning) {
    SceneObject* canvas = MakeCanvas();
    Text* t = Box("T", canvas, {0, 0, 400, 100})->AddComponent<Text>();
    t->fontSize = 40;
    t->SetText("\xE7\xBD\x91\xE7\xBB\x9C\xE9\x94\x99\xE8\xAF\xAF ok");  // four CJK characters, then Latin
    // Four boxes plus "o" and "k" make six quads; the space adds none.
    EXPECT_EQ(t->GetVertices().size(), 6u * 6u);
    EXPECT_NO_THROW(RenderScreen());
    int lit = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) lit += ScreenBuffer::GetPixel(x, y).r > 0.5f;
    EXPECT_GT(lit, 100);  // the boxes are drawn
    // Four characters are missing and both layout and drawing need them, yet one warning has to
    // do. It names the first one, 网.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("has no glyph for U+7F51"), std::string::npos) << warnings[0];
}

TEST_F(UiTest, GlyphsTheFontLacksComeFromItsFallback) {
    Font* font = Font::Default();
    ASSERT_NE(font, nullptr);
    // This second font also has to be installed. It is consulted for characters that the default
    // font lacks.
    font->SetFallbackFile("/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf");
    const char32_t net = 0x7F51, error = 0x9519, unassigned = 0x0378;  // 网, 错, none has it
    EXPECT_TRUE(font->HasGlyph(net));
    EXPECT_FALSE(font->HasGlyph(unassigned));
    EXPECT_GT(font->Advance(net, 40), 30.0f);  // a full-width character, not the narrow box
    // The bitmaps are copied, so the comparisons do not depend on how long the font keeps a glyph
    // around.
    const std::vector<std::uint8_t> box = font->Glyph(unassigned, 40).coverage;
    const std::vector<std::uint8_t> a = font->Glyph(net, 40).coverage;
    const std::vector<std::uint8_t> b = font->Glyph(error, 40).coverage;
    EXPECT_FALSE(a.empty());
    // Characters without a glyph share the same box, so a difference between these two, and
    // between a and the box, shows that real shapes were found.
    EXPECT_NE(a, b);
    EXPECT_NE(a, box);
    // Only the code point neither font has is reported.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("has no glyph for U+0378"), std::string::npos) << warnings[0];

    SceneObject* canvas = MakeCanvas();
    Text* t = Box("T", canvas, {0, 0, 400, 100})->AddComponent<Text>();
    t->fontSize = 40;
    t->SetText("\xE7\xBD\x91\xE7\xBB\x9C\xE9\x94\x99\xE8\xAF\xAF ok");
    EXPECT_GT(t->PreferredWidth(), 4 * 30.0f);
    EXPECT_NO_THROW(RenderScreen());
}

// --- events ------------------------------------------------------------------------------------------

TEST_F(UiTest, ClickIsDeliveredInTheInputPhaseToTheFrontmostTarget) {
    WithEventSystem();
    SceneObject* low = MakeCanvas("Low", 0);
    SceneObject* high = MakeCanvas("High", 5);
    SceneObject* back = Box("Back", low, {0, 0, 400, 300});
    Filled(back, {0, 0, 1, 1});
    auto* backButton = back->AddComponent<Button>();
    SceneObject* front = Box("Front", high, {100, 100, 100, 100});
    Filled(front, {1, 0, 0, 1});
    auto* frontButton = front->AddComponent<Button>();
    SceneObject* label = Box("Label", front, {0, 0, 50, 50});  // no handler: the press bubbles up
    label->AddComponent<Text>()->SetText("x");
    int backClicks = 0, frontClicks = 0;
    backButton->AddListener([&] { ++backClicks; });
    frontButton->AddListener([&] { ++frontClicks; });

    // This point lies on Label, inside Front, which in turn covers Back. The text takes the hit
    // and passes it up to Front's button, and Back must hear nothing.
    EventSystem::InjectPointer(PointerKind::Down, {110, 110});
    EventSystem::InjectPointer(PointerKind::Up, {110, 110});
    EXPECT_EQ(frontClicks, 0);  // queued until the next frame
    Frame();
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 0);

    // The centre of Back is (200, 150), exactly on Front's right edge. A rect does not include its
    // right edge, so the click goes to Back. Making Front even slightly wider would change the
    // outcome.
    ASSERT_TRUE(EventSystem::InjectClick(back));  // its centre is covered by nothing
    Frame();
    EXPECT_EQ(backClicks, 1);

    // Released elsewhere: no click. Not interactable: no click.
    EventSystem::InjectPointer(PointerKind::Down, {150, 150});
    EventSystem::InjectPointer(PointerKind::Up, {350, 250});
    frontButton->interactable = false;
    EventSystem::InjectPointer(PointerKind::Down, {150, 150});
    EventSystem::InjectPointer(PointerKind::Up, {150, 150});
    Frame();
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 1);

    // The later sibling is in front of the earlier one.
    SceneObject* later = Box("Later", low, {0, 0, 50, 50});
    Filled(later, {0, 1, 0, 1});
    EXPECT_EQ(EventSystem::RaycastAt({10, 10}), later);
    // With the upper canvas off, the same point that hit Front's label reaches through to Back.
    high->SetActive(false);
    EXPECT_EQ(EventSystem::RaycastAt({110, 110}), back);
    std::string error;
    // A click that cannot land is refused at once with a reason, instead of being queued and lost.
    EXPECT_FALSE(EventSystem::InjectClick(front, &error));
    EXPECT_EQ(error, "\"High/Front\" is not on an active canvas");
}

TEST_F(UiTest, MasksClipHitsAndRaycastTargetsCanBeTurnedOff) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* viewport = Box("Viewport", canvas, {0, 0, 100, 100});
    viewport->AddComponent<Mask>();
    // Taken out of hit testing so that a hit inside the viewport can come from Content alone.
    Filled(viewport, {1, 1, 1, 1})->raycastTarget = false;
    SceneObject* content = Box("Content", viewport, {0, 0, 300, 300});
    Filled(content, {1, 0, 0, 1});
    EXPECT_EQ(EventSystem::RaycastAt({50, 50}), content);
    // Content itself reaches to 300, but the mask on its parent ends at 100.
    EXPECT_EQ(EventSystem::RaycastAt({150, 150}), nullptr);  // outside the mask
    content->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(EventSystem::RaycastAt({50, 50}), nullptr);
}

TEST_F(UiTest, DragBeginsPastTheThresholdAndMovesTheSlider) {
    WithEventSystem();
    SceneObject* canvas = MakeCanvas();
    SceneObject* sliderObject = Box("Slider", canvas, {100, 100, 200, 20});
    Filled(sliderObject, {0.3f, 0.3f, 0.3f, 1});
    SceneObject* fill = Box("Fill", sliderObject, {0, 0, 0, 0});
    // Anchors from (0, 0) to (0, 1) with no size give full height and no width. The slider then
    // moves the upper anchor's x, which makes the fill that share of the track.
    fill->GetLayoutRect()->SetAnchorMax({0, 1});
    Filled(fill, {0, 1, 0, 1})->raycastTarget = false;
    Slider* slider = sliderObject->AddComponent<Slider>();
    slider->SetFillRect(fill->GetLayoutRect());
    std::vector<float> heard;
    slider->AddListener([&](float v) { heard.push_back(v); });

    SceneObject* pad = Box("Pad", canvas, {0, 200, 100, 100});
    Filled(pad, {0, 0, 1, 1});
    auto* listener = pad->AddComponent<PointerListener>();
    std::vector<std::string> seen;
    // Captures what by value, because the parameter is gone once note returns, while seen outlives
    // all the callbacks' use here.
    auto note = [&](const char* what) { return [&seen, what](const PointerEventData&) { seen.push_back(what); }; };
    listener->onDown = note("down");
    listener->onBeginDrag = note("begin");
    listener->onDrag = note("drag");
    listener->onEndDrag = note("end");
    listener->onUp = note("up");
    listener->onClick = note("click");

    // Each of the 5 steps covers 50 / 5 = 10 px. A drag takes one frame more than it has steps: 6
    // here, and 3 for the two-step drag below.
    EventSystem::InjectDrag({10, 210}, {60, 210}, 5);
    EXPECT_EQ(EventSystem::PendingFrames(), 6);
    Frames(6);
    EXPECT_EQ(EventSystem::PendingFrames(), 0);
    // Moves of 10 px reach the threshold on the first one; the pad releases over itself: a click too.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "begin", "drag", "drag", "drag", "drag", "drag", "up", "click", "end"}));

    // The track runs from x = 100 to 300, so the press at 150 is (150 - 100) / 200 = 0.25, and the
    // moves to 200 and 250 give 0.5 and 0.75.
    EventSystem::InjectDrag({150, 110}, {250, 110}, 2);
    Frames(3);
    EXPECT_NEAR(slider->Value(), 0.75f, 1e-4);
    EXPECT_EQ(heard.size(), 3u);  // press at 0.25, moves to 0.5 and 0.75
    EXPECT_NEAR(fill->GetLayoutRect()->AnchorMax().x, 0.75f, 1e-4);
    // Three quarters of the 200 px track is 150.
    ExpectRect(ScreenRect(fill), {100, 100, 150, 20});
    // A value beyond the range is clamped to its upper end, which is 1 by default.
    slider->SetValue(7);
    EXPECT_EQ(slider->Value(), 1.0f);
}

TEST_F(UiTest, ScrollKeysAndTextReachTheirTargets) {
    WithEventSystem();
    SceneObject* canvas = MakeCanvas();
    SceneObject* field = Box("Field", canvas, {0, 0, 100, 100});
    Filled(field, {1, 1, 1, 1});
    auto* listener = field->AddComponent<PointerListener>();
    Vec2 scrolled{};
    std::string typed;
    std::vector<int> keys;
    listener->onScroll = [&](const PointerEventData& e) { scrolled = e.scrollDelta; };
    listener->onText = [&](const std::string& s) { typed += s; };
    listener->onKey = [&](int k, bool down) { if (down) keys.push_back(k); };
    int heardByAll = 0;
    // Hears every key press whether or not something is selected, so it counts both 'a' and 'b'.
    const int id = EventSystem::AddKeyListener([&](int, bool) { ++heardByAll; });

    EventSystem::InjectKey('a', true);  // nothing selected yet
    EventSystem::InjectPointer(PointerKind::Scroll, {50, 50}, 0, {0, -3});
    // The press selects Field, so the key and the text injected after it go there, while the
    // earlier 'a' does not. This works within a single frame because queued input is handled in
    // the order it was injected.
    EventSystem::InjectPointer(PointerKind::Down, {50, 50});
    EventSystem::InjectPointer(PointerKind::Up, {50, 50});
    EventSystem::InjectKey('b', true);
    EventSystem::InjectText("hé");
    Frame();
    // The listener refers to a local variable of this test, so it must be removed before the test
    // returns.
    EventSystem::RemoveListener(id);
    EXPECT_EQ(scrolled, (Vec2{0, -3}));
    EXPECT_EQ(keys, std::vector<int>{'b'});
    EXPECT_EQ(typed, "hé");
    EXPECT_EQ(heardByAll, 2);
}

TEST_F(UiTest, InputWithoutAnEventSystemIsDroppedWithAWarning) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* b = Box("B", canvas, {0, 0, 100, 100});
    Filled(b, {1, 1, 1, 1});
    int clicks = 0;
    b->AddComponent<Button>()->AddListener([&] { ++clicks; });
    // Queuing succeeds because the target itself can be clicked. That nobody handles input shows
    // when the frame processes the queue.
    ASSERT_TRUE(EventSystem::InjectClick(b));
    Frame();
    EXPECT_EQ(clicks, 0);
    // The whole click costs one warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "EventSystem: no active EventSystem in the scene; injected input is dropped");
}

TEST_F(UiTest, AListenerThatThrowsIsLoggedAndTheOthersRun) {
    WithEventSystem();
    SceneObject* canvas = MakeCanvas();
    SceneObject* b = Box("B", canvas, {0, 0, 100, 100});
    Filled(b, {1, 1, 1, 1});
    auto* button = b->AddComponent<Button>();
    int ran = 0;
    // The throwing listener is added first, so the second can run only if the exception is caught
    // around each call. It must not escape from Frame either.
    button->AddListener([] { throw std::runtime_error("boom"); });
    button->AddListener([&] { ++ran; });
    EventSystem::InjectClick(b);
    Frame();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(Logged("boom"));
}

// --- tweens ------------------------------------------------------------------------------------------

TEST_F(UiTest, TweensEaseOutQuadByDefaultWaitTheirDelayAndCompleteOnce) {
    // Lies outside the range 0 to 100, so an unchanged -1 proves that the setter was not called
    // during the delay, not even with the start value.
    float value = -1;
    int completed = 0;
    auto t = Tweens::Float(0, 100, 1.0, [&](const float& v) { value = v; });
    t->SetDelay(0.5).OnComplete([&] { ++completed; });
    Frame(0.25);
    EXPECT_EQ(value, -1);  // still waiting
    Frames(3, 0.25);       // half-way: out-quad gives 1 - (1 - 0.5)^2 = 0.75
    EXPECT_NEAR(value, 75, 0.01);
    // Brings the total to 1.5 s, the delay plus the duration, where the value must be exactly the
    // end value.
    Frames(2, 0.25);
    EXPECT_EQ(value, 100);
    // Frames after the end must neither call OnComplete again nor keep the tween in the runner.
    Frames(2, 0.25);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(TweenRunner::PlayingCount(), 0u);

    float linear = 0;
    Tweens::Float(0, 10, 1.0, [&](const float& v) { linear = v; })->SetEase(Ease::Linear);
    // A quarter of the way without easing gives 10 * 0.25 = 2.5; the default ease would give
    // 4.375.
    Frame(0.25);
    EXPECT_NEAR(linear, 2.5, 1e-4);
}

TEST_F(UiTest, SequencesRunInOrderAndKillByTargetStopsTweens) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* o = Box("O", canvas, {0, 0, 10, 10});
    Image* image = Filled(o, {1, 1, 1, 1});
    std::vector<std::string> order;
    auto seq = Tweens::Sequence();
    // Append starts a part after the previous ones, and Join runs it beside the last. Move and
    // fade take 0 to 1 s, the callback fires at 1 s, the pause lasts until 1.5 s and the scaling
    // until 2 s.
    seq->Append(Tweens::AnchoredPosition(o->GetLayoutRect(), {100, 0}, 1.0))
        .Join(Tweens::AlphaOf(image, 0, 1.0))
        .AppendCallback([&] { order.push_back("first done"); })
        .AppendInterval(0.5)
        .Append(Tweens::Scale(&o->GetTransform(), {2, 2, 2}, 0.5));
    seq->OnComplete([&] { order.push_back("sequence done"); });
    EXPECT_EQ(TweenRunner::PlayingCount(), 1u);  // the sequence drives its parts
    Frames(4, 0.25);
    EXPECT_EQ(o->GetLayoutRect()->AnchoredPosition(), (Vec2{100, 0}));
    EXPECT_EQ(image->color.a, 0);
    EXPECT_EQ(order, std::vector<std::string>{"first done"});
    // At 1.5 s the pause is just over, so the scale has not moved yet.
    Frames(2, 0.25);
    EXPECT_EQ(o->GetTransform().LocalScale().x, 1.0f);
    // At 2 s the last part reaches its end, and the sequence completes in the same frame.
    Frames(2, 0.25);
    EXPECT_EQ(o->GetTransform().LocalScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(order.back(), "sequence done");

    // Kill with completion jumps to the end; without, the value stays where it is.
    int done = 0;
    Tweens::ColorOf(image, {0, 0, 0, 1}, 1.0)->OnComplete([&] { ++done; });
    Tweens::AnchoredPosition(o->GetLayoutRect(), {0, 0}, 1.0);
    // Matches by target: the colour tween belongs to the image and is counted, while the position
    // tween belongs to the rect and keeps running.
    EXPECT_EQ(TweenRunner::Kill(image, true), 1);
    ExpectColor(image->color, {0, 0, 0, 1});
    EXPECT_EQ(done, 1);
    Object::DestroyImmediate(o);  // its rect's tween stops by itself
    Frame(0.25);
    EXPECT_EQ(TweenRunner::PlayingCount(), 0u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(UiTest, ANewEngineDropsTheTweensAndInputOfThePreviousOne) {
    float old = 0;
    Tweens::Float(0, 1, 1.0, [&](const float& v) { old = v; });
    EventSystem::InjectKey('x', true);
    // The old engine is destroyed before the new one is built. Assigning directly would construct
    // the new engine while the old one still existed.
    engine.reset();
    engine = std::make_unique<Engine>(clock);
    float fresh = 0;
    Tweens::Float(0, 1, 1.0, [&](const float& v) { fresh = v; })->SetEase(Ease::Linear);
    // The key queued under the old engine is gone, although no frame ever handled it.
    EXPECT_EQ(EventSystem::PendingFrames(), 0);
    Frame(0.25);
    EXPECT_EQ(old, 0);
    EXPECT_NEAR(fresh, 0.25f, 1e-4);
    // The tween started after the change is the one left; the old setter was never called.
    EXPECT_EQ(TweenRunner::PlayingCount(), 1u);
}

// --- rendering ---------------------------------------------------------------------------------------

TEST_F(UiTest, RendererBlendsInSortOrderClipsByMasksAndDrawsText) {
    // Sys is created first but has the higher sort order, so it must still be drawn over Game.
    SceneObject* dialogs = MakeCanvas("Sys", 10);
    SceneObject* game = MakeCanvas("Game", 0);
    Filled(Box("Ground", game, {0, 0, 400, 300}), {0, 0, 1, 1});
    Filled(Box("Backdrop", dialogs, {0, 0, 400, 300}), {0, 0, 0, 0.5f});
    SceneObject* button = Box("Button", dialogs, {100, 100, 80, 40});
    Filled(button, {1, 0, 0, 1});
    auto* b = button->AddComponent<Button>();
    SceneObject* mask = Box("Mask", dialogs, {300, 0, 50, 50});
    // Hides the white image of the mask itself while the clipping stays in force.
    mask->AddComponent<Mask>()->showMaskGraphic = false;
    Filled(mask, {1, 1, 1, 1});
    Filled(Box("Inside", mask, {0, 0, 100, 100}), {0, 1, 0, 1});
    SceneObject* label = Box("Label", dialogs, {0, 200, 400, 100});
    Text* t = label->AddComponent<Text>();
    t->fontSize = 60;
    t->color = {1, 1, 0, 1};
    t->SetText("HH");

    RenderScreen();
    ASSERT_EQ(ScreenBuffer::Width(), 400);
    ASSERT_EQ(ScreenBuffer::Height(), 300);
    ExpectColor(ScreenBuffer::GetPixel(5, 5), {0, 0, 0.5f, 1});        // blue ground under the half-black backdrop
    ExpectColor(ScreenBuffer::GetPixel(100, 100), {1, 0, 0, 1});       // the button's corner pixel
    // The button covers x 100 to 179 and y 100 to 139, so this is its last pixel.
    ExpectColor(ScreenBuffer::GetPixel(179, 139), {1, 0, 0, 1});
    ExpectColor(ScreenBuffer::GetPixel(180, 140), {0, 0, 0.5f, 1});    // just outside it
    ExpectColor(ScreenBuffer::GetPixel(320, 20), {0, 1, 0, 1});        // inside the mask, its own graphic hidden
    // Inside reaches to (400, 100), but the mask ends at (350, 50).
    ExpectColor(ScreenBuffer::GetPixel(360, 60), {0, 0, 0.5f, 1});     // clipped away
    // Counts pixels instead of testing fixed ones, because the exact outline depends on the font.
    // The low blue limit keeps the background out.
    int yellow = 0;
    for (int y = 200; y < 300; ++y)
        for (int x = 0; x < 120; ++x)
            if (const Color c = ScreenBuffer::GetPixel(x, y); c.r > 0.9f && c.g > 0.9f && c.b < 0.2f) ++yellow;
    EXPECT_GT(yellow, 300);  // two filled glyph stems at least

    // The state is set directly, without input. A pressed button darkens its graphic, so the red
    // drops below its full value.
    b->pressed = true;
    RenderScreen();
    EXPECT_LT(ScreenBuffer::GetPixel(120, 120).r, 0.9f);
}

TEST_F(UiTest, ImagesAndRawImagesDrawTheirTexturesTinted) {
    // The components are given plain pointers, so this texture and the sprite below must stay
    // alive until rendering is done.
    auto texture = std::make_shared<Texture>(2, 1);
    texture->SetPixel(0, 0, {1, 0, 0, 1});
    texture->SetPixel(1, 0, {0, 1, 0, 1});
    SceneObject* canvas = MakeCanvas();
    RawImage* raw = Box("Raw", canvas, {0, 0, 100, 10})->AddComponent<RawImage>();
    raw->SetTexture(texture.get());
    raw->color = {1, 1, 1, 0.5f};
    RawImage* right = Box("Right", canvas, {0, 20, 100, 10})->AddComponent<RawImage>();
    right->SetTexture(texture.get());
    // Takes the right half of the texture, so the whole box shows the green texel.
    right->uvRect = {0.5f, 0, 0.5f, 1};
    // The sprite's rect is in texture pixels: one texel starting at x = 1, the green one. The
    // uvRect above is in fractions.
    auto sprite = Sprite::Create(texture.get(), {1, 0, 1, 1}, {0.5f, 0.5f});
    Image* image = Box("Sprite", canvas, {0, 40, 10, 10})->AddComponent<Image>();
    image->SetSprite(sprite.get());
    image->color = {0.5f, 0.5f, 0.5f, 1};

    RenderScreen();
    // Half-transparent red over a black screen gives 0.5 red, and the screen itself stays opaque.
    ExpectColor(ScreenBuffer::GetPixel(10, 5), {0.5f, 0, 0, 1});
    ExpectColor(ScreenBuffer::GetPixel(90, 5), {0, 0.5f, 0, 1});
    ExpectColor(ScreenBuffer::GetPixel(10, 25), {0, 1, 0, 1});
    // The tint multiplies the texel: green 1 * 0.5 = 0.5.
    ExpectColor(ScreenBuffer::GetPixel(5, 45), {0, 0.5f, 0, 1});
}

TEST_F(UiTest, ScreenPngIsWrittenOrRefusedWithAReason) {
    Filled(Box("All", MakeCanvas(), {0, 0, 400, 300}), {0, 1, 0, 1});
    RenderScreen();
    const std::string path = testing::TempDir() + "/ui-shot.png";
    std::string error;
    ASSERT_TRUE(WriteScreenPng(path, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Decoding the file again checks its contents, not just that something was written.
    auto decoded = Texture::Decode("shot.png", bytes, &error);
    ASSERT_NE(decoded, nullptr) << error;
    EXPECT_EQ(decoded->Width(), 400);
    ExpectColor(decoded->GetPixel(3, 3), {0, 1, 0, 1});
    EXPECT_FALSE(WriteScreenPng("/nonexistent/folder/x.png", &error));
    EXPECT_EQ(error, "cannot write '/nonexistent/folder/x.png': No such file or directory");
}

// --- templates ---------------------------------------------------------------------------------------

TEST_F(UiTest, TemplatesCarryTheUiComponentsAndTheirFields) {
    std::string error;
    auto tpl = Template::Parse(R"({"name": "Dialog", "components": [{"type": "LayoutRect", "sizeDelta": [300, 200]},
        {"type": "Canvas", "sortOrder": 7}],
      "children": [
        {"name": "Title", "components": [{"type": "LayoutRect"},
          {"type": "Text", "text": "Hi", "fontSize": 40, "alignment": "MiddleCenter", "color": "#FF000080",
           "richText": false, "lineSpacing": 1.5}]},
        {"name": "Ok", "components": [{"type": "LayoutRect"}, {"type": "Image", "color": [0, 1, 0, 1], "raycastTarget": false},
          {"type": "Button", "interactable": false}]},
        {"name": "Bar", "components": [{"type": "LayoutRect"}, {"type": "Slider", "value": 0.4, "fillRect": "Bar/Fill"}],
         "children": [{"name": "Fill", "components": [{"type": "LayoutRect"}, {"type": "Image"}]}]},
        {"name": "List", "components": [{"type": "LayoutRect"}, {"type": "GridLayoutGroup", "cellSize": [20, 30],
          "constraint": "FixedColumnCount", "constraintCount": 3, "padding": [1, 2, 3, 4], "childAlignment": "LowerRight"}]}
      ]})", "Dialog", &error);
    ASSERT_NE(tpl, nullptr) << error;
    SceneObject* root = Instantiate(*tpl);
    ASSERT_NE(root, nullptr);
    // The first round checks the instance made from the template, and the second checks a clone of
    // it.
    for (int copy = 0; copy < 2; ++copy) {
        EXPECT_EQ(root->GetComponent<Canvas>()->sortOrder, 7);
        Text* t = root->Find("Title")->GetComponent<Text>();
        EXPECT_EQ(t->GetText(), "Hi");
        EXPECT_EQ(t->fontSize, 40);
        EXPECT_EQ(t->alignment, TextAnchor::MiddleCenter);
        // The last two hex digits are alpha: 80 is 128 of 255.
        ExpectColor(t->color, {1, 0, 0, 128.0f / 255});
        EXPECT_FALSE(t->richText);
        EXPECT_EQ(t->lineSpacing, 1.5f);
        EXPECT_FALSE(root->Find("Ok")->GetComponent<Image>()->raycastTarget);
        EXPECT_FALSE(root->Find("Ok")->GetComponent<Button>()->interactable);
        Slider* s = root->Find("Bar")->GetComponent<Slider>();
        EXPECT_NEAR(s->Value(), 0.4f, 1e-6);
        // The path "Bar/Fill" in the template starts at the root of the tree, not at Bar. In the
        // second round it must lead to the clone's own Fill.
        ASSERT_EQ(s->FillRect(), root->Find("Bar/Fill")->GetLayoutRect());
        // Loading the value must also move the fill, without any call to SetValue.
        EXPECT_NEAR(s->FillRect()->AnchorMax().x, 0.4f, 1e-6);
        auto* g = root->Find("List")->GetComponent<GridLayoutGroup>();
        EXPECT_EQ(g->cellSize, (Vec2{20, 30}));
        EXPECT_EQ(g->constraint, GridLayoutGroup::Constraint::FixedColumnCount);
        // The four numbers run left, right, top, bottom, so bottom is the last.
        EXPECT_EQ(g->padding.bottom, 4);
        EXPECT_EQ(g->childAlignment, TextAnchor::LowerRight);
        root = Instantiate(*root);  // the clone carries the same fields
    }
    EXPECT_TRUE(warnings.empty());
}

}  // namespace
}  // namespace velora::test
