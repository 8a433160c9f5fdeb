/*
 * Drives text fields the way a user would and checks their text, events, scrolling, size and drawn
 * pixels; the last tests cover templates and the control factory. Input is put into the event
 * queue and takes effect when a frame runs, so the helpers inject first and then call Frame().
 * Each field reports its callbacks to one shared list, which shows their order together with the
 * text at that moment. Screen, font, keyboard, clipboard and screen buffer are global state, which
 * the fixture prepares before a test and clears up afterwards.
 */
#include <gtest/gtest.h>

#include "engine/SceneObject.h"
#include "engine/SystemInfo.h"
#include "engine/Template.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "engine/engine_fixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Keyboard.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIComponents.h"
#include "engine/ui/UIRenderer.h"
#include "engine/ui/UITree.h"
#include "ui/InputFieldEx.h"
#include "ui/VisualEffects.h"

namespace velora {
namespace {

// Glyph widths and line heights are measured from this font, so the layout checks need the file to
// exist at this path.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Compared character by character with the logged message, spaces included; the tests append the
// line count.
constexpr const char* kLabelLog = "UpdateLabel                      lineCount          ";

class InputFieldTest : public test::EngineTest {
protected:
    // The resolution is set after the reset, which would otherwise undo it. Keys, composition text
    // and clipboard are cleared because they are static and could carry over from another test.
    InputFieldTest() {
        Screen::ResetForTests();
        Screen::SetResolution(800, 600);
        Font::SetDefaultFile(kSystemFont);
        Keyboard::ReleaseAll();
        Keyboard::SetCompositionString("");
        Clipboard::SetText("");
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
        canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<Canvas>();
        // Keeps plain log entries and skips the other levels. The callback holds this fixture, so
        // the destructor must unsubscribe it.
        infoId = Log::Subscribe([this](const LogEntry& e) {
            if (e.level == LogLevel::Log) infos.push_back(e.message);
        });
    }
    ~InputFieldTest() override {
        engine.reset();  // fields end their edits as they go, while the recorders still exist
        Log::Unsubscribe(infoId);
        EventSystem::ClearQueue();
        Keyboard::ReleaseAll();
        Font::ResetForTests();
        ScreenBuffer::ResetForTests();
        Screen::ResetForTests();
    }

    // A field from the factory, sized, with its events counted.
    template <class F = InputField>
    F* Field(Vec2 size = {400, 40}, bool extended = false) {
        // F and extended go together: Field<InputFieldEx> needs true to get an object with that
        // component, while a look-up for InputField works on both kinds.
        SceneObject* o = extended ? InputControlsFactory::CreateInputFieldEx(canvas) : InputControlsFactory::CreateInputField(canvas);
        o->EnsureLayoutRect().SetSizeDelta(size);
        F* f = o->GetComponent<F>();
        f->textComponent->fontSize = 20;
        // All five callbacks write into one list, so a single comparison checks both their order
        // and the text each was given.
        f->onValueChanged = [this](const std::string& t) { events.push_back("changed:" + t); };
        f->onEndEdit = [this](const std::string& t) { events.push_back("end:" + t); };
        f->onSubmit = [this](const std::string& t) { events.push_back("submit:" + t); };
        f->onSelect = [this](const std::string& t) { events.push_back("select:" + t); };
        f->onDeselect = [this](const std::string& t) { events.push_back("deselect:" + t); };
        return f;
    }
    // The click waits in the queue until the frame delivers it; the same holds for Type, Key and
    // Chord.
    void Click(InputField* f) {
        EventSystem::InjectClick(f->OwnerPtr());
        Frame();
    }
    void Type(const std::string& text) {
        EventSystem::InjectText(text);
        Frame();
    }
    // All presses are queued before one frame runs, so Key(KeyCode::RightArrow, 5) moves the caret
    // five places within that frame.
    void Key(KeyCode k, int times = 1) {
        for (int i = 0; i < times; ++i) {
            EventSystem::InjectKey(static_cast<int>(k), true);
            EventSystem::InjectKey(static_cast<int>(k), false);
        }
        Frame();
    }
    // The held key goes down first and comes up last, so the other key arrives while it is held.
    // That key is an int so that letters such as 'a' can be passed.
    void Chord(KeyCode held, int key) {
        EventSystem::InjectKey(static_cast<int>(held), true);
        EventSystem::InjectKey(key, true);
        EventSystem::InjectKey(key, false);
        EventSystem::InjectKey(static_cast<int>(held), false);
        Frame();
    }
    void Chord(KeyCode held, KeyCode key) { Chord(held, static_cast<int>(key)); }
    // The rectangle of the text object, not of the field's box, because glyph and caret positions
    // are relative to the text.
    static Rect ScreenOf(const InputField* f) { return ScreenRectOf(f->textComponent->Owner().EnsureLayoutRect()); }
    // Hands over the list and leaves it empty, so each comparison covers just the events since the
    // one before.
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    SceneObject* canvas = nullptr;
    std::vector<std::string> events;
    std::vector<std::string> infos;
    int infoId = 0;
};

TEST_F(InputFieldTest, ClickTypeAndSubmitRaiseTheEventsInOrder) {
    InputField* f = Field();
    SceneObject* hint = f->placeholder->OwnerPtr();
    EXPECT_TRUE(f->placeholder->Enabled());
    Click(f);
    EXPECT_TRUE(f->IsFocused());
    Type("hello");
    EXPECT_EQ(f->GetText(), "hello");
    EXPECT_EQ(f->CaretPosition(), 5);
    EXPECT_FALSE(hint->GetComponent<Text>()->Enabled());  // placeholder hidden once there is text
    // In a single-line field Return submits and also ends the edit.
    Key(KeyCode::Return);
    EXPECT_FALSE(f->IsFocused());
    // The select event carries the text from before the typing. On Return, submit comes before
    // end, and deselect is last.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"select:", "changed:hello", "submit:hello", "end:hello", "deselect:hello"}));

    // Pressing elsewhere ends the edit; Escape restores the text the edit began with.
    Frame(1);  // long after: this press is a single one
    Click(f);
    Type("!");
    SceneObject* other = SceneObject::Create("Other", canvas);
    other->EnsureLayoutRect().SetSizeDelta({50, 50});
    other->EnsureLayoutRect().SetAnchoredPosition({0, 200});
    // The button gives the click something to land on, so that the focus moves away from the
    // field.
    other->AddComponent<Button>();
    other->AddComponent<Image>();
    EventSystem::InjectClick(other);
    Frame();
    EXPECT_FALSE(f->IsFocused());
    // Clicking elsewhere raises end and deselect but no submit.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"select:hello", "changed:hello!", "end:hello!", "deselect:hello!"}));
    Click(f);
    Type("??");
    Key(KeyCode::Escape);
    // Escape goes back to "hello!", the text at the start of this edit, not to the earlier
    // "hello".
    EXPECT_EQ(f->GetText(), "hello!");
    EXPECT_TRUE(f->WasCanceled());
}

TEST_F(InputFieldTest, ContentTypesValidateWhatIsTypedAndMaskPasswords) {
    struct Case {
        InputField::ContentType type;
        const char* typed;
        const char* text;
        const char* shown;
    };
    using C = InputField::ContentType;
    const Case cases[] = {
        {C::Standard, "a b\nc", "a bc", "a bc"},  // single line: no line break
        {C::IntegerNumber, "-12a3-", "-123", "-123"},
        {C::DecimalNumber, "1.2.3,4", "1.234", "1.234"},
        {C::Alphanumeric, "ab c_9!", "abc9", "abc9"},
        {C::Name, "john o'neil  smith", "John O'neil Smith", "John O'neil Smith"},
        {C::EmailAddress, "a@b@c..d", "a@bc.d", "a@bc.d"},
        {C::Password, "s3cret", "s3cret", "******"},
        {C::Pin, "12a34", "1234", "****"},
    };
    for (const Case& c : cases) {
        InputField* f = Field();
        f->SetContentType(c.type);
        Click(f);
        // The whole string arrives as one input event, so the rules must be applied character by
        // character inside it.
        Type(c.typed);
        EXPECT_EQ(f->GetText(), c.text) << c.typed;
        // GetText() is the real value and the text component holds what is displayed; the two
        // differ for the masked types.
        EXPECT_EQ(f->textComponent->GetText(), c.shown) << c.typed;
        // Each row works on a field of its own, removed before the next is made.
        Object::DestroyImmediate(f->OwnerPtr());
    }
    // A masked text is not copied out.
    InputField* pw = Field();
    pw->SetContentType(C::Password);
    Click(pw);
    Type("secret");
    // Everything is selected first, so the copy has something to refuse.
    Chord(KeyCode::LeftControl, 'a');
    Chord(KeyCode::LeftControl, 'c');
    EXPECT_EQ(Clipboard::Text(), "");
}

TEST_F(InputFieldTest, CharacterAndLineLimitsRefuseTheExcess) {
    InputField* f = Field();
    // The limit holds for typing and for SetText alike: "abcdef" becomes "abc" and "wxyz" becomes
    // "wxy".
    f->characterLimit = 3;
    Click(f);
    Type("abcdef");
    EXPECT_EQ(f->GetText(), "abc");
    f->SetText("wxyz");
    EXPECT_EQ(f->GetText(), "wxy");

    InputField* m = Field({400, 200});
    m->SetLineType(InputField::LineType::MultiLineNewline);
    m->lineLimit = 2;
    Click(m);
    // With two lines allowed, typing refuses the second line break but still takes the c, which
    // joins line two.
    Type("a\nb\nc");
    EXPECT_EQ(m->GetText(), "a\nbc");
    // SetText treats the excess differently: it cuts the text at the limit, so the third line is
    // lost and not joined to the second.
    m->SetText("1\n2\n3");
    EXPECT_EQ(m->GetText(), "1\n2");
}

TEST_F(InputFieldTest, KeysMoveSelectDeleteAndUseTheClipboard) {
    InputField* f = Field();
    Click(f);
    Type("hello world");
    Key(KeyCode::Home);
    EXPECT_EQ(f->CaretPosition(), 0);
    // Shift is sent as separate down and up events because it has to stay held across the frame
    // that Key() runs.
    EventSystem::InjectKey(static_cast<int>(KeyCode::LeftShift), true);
    Key(KeyCode::RightArrow, 5);
    EventSystem::InjectKey(static_cast<int>(KeyCode::LeftShift), false);
    EXPECT_EQ(f->SelectedText(), "hello");
    Chord(KeyCode::LeftControl, 'c');
    EXPECT_EQ(Clipboard::Text(), "hello");
    // End drops the selection and puts the caret last, so the paste adds to the text and does not
    // replace "hello".
    Key(KeyCode::End);
    Chord(KeyCode::LeftControl, 'v');
    EXPECT_EQ(f->GetText(), "hello worldhello");
    // The text has 16 characters, so five steps left put the caret at 11, between "world" and
    // "hello". Backspace takes the d before it and Delete the h after it.
    Key(KeyCode::LeftArrow, 5);
    Key(KeyCode::Backspace);
    Key(KeyCode::Delete);
    EXPECT_EQ(f->GetText(), "hello worlello");
    Chord(KeyCode::LeftControl, 'a');
    Chord(KeyCode::LeftControl, 'x');
    EXPECT_EQ(f->GetText(), "");
    EXPECT_EQ(Clipboard::Text(), "hello worlello");
    // Cutting the whole text brings the placeholder back.
    EXPECT_TRUE(f->placeholder->Enabled());
}

TEST_F(InputFieldTest, DragSelectsAndADoublePressSelectsTheWord) {
    InputField* f = Field();
    f->SetText("alpha beta gamma");
    Click(f);
    const Rect r = ScreenOf(f);
    // One unit inside the left edge and ten below the top, on the first line; y grows upwards.
    const Vec2 start{r.x + 1, r.y + r.height - 10};
    // Glyph 10 is the space after "beta", so its left edge is where the word ends. Subtracting
    // glyph 0 turns the layout position into a distance from the start of the text.
    const float betaEnd = r.x + 1 + f->textComponent->Layout().glyphs[10].x - f->textComponent->Layout().glyphs[0].x;
    EventSystem::InjectDrag(start, {betaEnd, start.y}, 4);
    Frames(6);
    EXPECT_EQ(f->SelectedText(), "alpha beta");

    // Glyph 7 is the e of "beta", a point well inside the word.
    const float inBeta = r.x + (f->textComponent->Layout().glyphs[7].x - f->textComponent->Layout().glyphs[0].x) + 1;
    // Pointer events are sent by hand because the press must hit a given character, not just the
    // field.
    EventSystem::InjectPointer(PointerKind::Down, {inBeta, start.y});
    EventSystem::InjectPointer(PointerKind::Up, {inBeta, start.y});
    Frame();
    // The first press drops the drag selection and sets the caret; the second, soon after at the
    // same point, counts as a double press and takes the word.
    EXPECT_FALSE(f->HasSelection());
    EventSystem::InjectPointer(PointerKind::Down, {inBeta, start.y});
    EventSystem::InjectPointer(PointerKind::Up, {inBeta, start.y});
    Frame();
    EXPECT_EQ(f->SelectedText(), "beta");
}

TEST_F(InputFieldTest, CompositionShowsAtTheCaretUntilItIsCommitted) {
    InputField* f = Field();
    Click(f);
    Type("ab");
    // Puts the caret between a and b, so that text added at the caret can be told from text added
    // at the end.
    Key(KeyCode::LeftArrow);
    Keyboard::SetCompositionString("ni");
    Frame();
    // The pending "ni" is in the displayed text only; the field's value stays "ab" until the input
    // method commits.
    EXPECT_EQ(f->textComponent->GetText(), "anib");
    EXPECT_EQ(f->GetText(), "ab");
    Keyboard::SetCompositionString("");
    Type("\xE4\xBD\xA0");  // the input method commits one character
    // The literal is split because b is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(f->GetText(), "a\xE4\xBD\xA0" "b");
    EXPECT_EQ(f->textComponent->GetText(), "a\xE4\xBD\xA0" "b");
    // The caret counts characters, not bytes: the committed character takes three bytes in UTF-8
    // but moves the caret by one, from 1 to 2.
    EXPECT_EQ(f->CaretPosition(), 2);

    InputField* empty = Field();
    Click(empty);
    Keyboard::SetCompositionString("x");
    Frame();
    EXPECT_FALSE(empty->placeholder->Enabled());  // something shows: the hint does not
}

TEST_F(InputFieldTest, ScrollModeMovesTheTextToKeepTheCaretInView) {
    // A height of 60 is too little for five lines at font size 20, so the text has to scroll.
    InputField* f = Field({300, 60});
    f->SetLineType(InputField::LineType::MultiLineNewline);
    SceneObject* barObject = InputControlsFactory::CreateScrollbar(canvas);
    barObject->EnsureLayoutRect().SetAnchoredPosition({300, 0});  // beside the field
    Scrollbar* bar = barObject->GetComponent<Scrollbar>();
    f->verticalScrollbar = bar;
    Click(f);
    Type("one\ntwo\nthree\nfour\nfive");
    Frame();
    EXPECT_GT(f->ScrollOffset().y, 0);
    // The bar's size is the share of the text in view, so less than 1 means that some of it is
    // hidden.
    EXPECT_LT(bar->Size(), 1);
    EXPECT_FLOAT_EQ(bar->Value(), 1);  // at the end
    // The link works both ways: the field moves the bar while typing, and the bar moves the text
    // here.
    bar->SetValue(0);                  // the bar moves the text back to the top
    EXPECT_EQ(f->ScrollOffset().y, 0);
    Frame();
    // Scrolling by the bar left the caret where it was, near the end of the text; moving it brings
    // the view back to it.
    Key(KeyCode::LeftArrow);  // the caret moves: back into view
    // The caret's bottom is inside the viewport on the screen.
    const Rect text = ScreenOf(f);
    const Rect caret = f->CaretRect();
    const LayoutRect& tr = f->textComponent->Owner().EnsureLayoutRect();
    // The caret rectangle is in the text's local space, so the local origin is taken off and the
    // screen origin added.
    const float caretBottom = text.y + (caret.y - tr.GetRect().y);
    const Rect view = ScreenRectOf(f->OwnerPtr()->Find("Text Area")->EnsureLayoutRect());
    // Half a unit of slack on both edges allows for rounding.
    EXPECT_GE(caretBottom, view.y - 0.5f);
    EXPECT_LE(caretBottom + caret.height, view.y + view.height + 0.5f);
    EXPECT_EQ(f->OwnerPtr()->EnsureLayoutRect().SizeDelta().y, 60);  // the box stays

    // Back to the first line: the text scrolls back down.
    Chord(KeyCode::LeftControl, KeyCode::Home);
    Frame();
    EXPECT_EQ(f->ScrollOffset().y, 0);

    // A single line moves sideways.
    InputField* line = Field({100, 40});
    Click(line);
    Type("a rather long line of text that does not fit");
    Frame();
    EXPECT_GT(line->ScrollOffset().x, 0);
    // The long text stays on one line, so it is moved sideways and not wrapped.
    EXPECT_EQ(line->textComponent->LineCount(), 1);
}

TEST_F(InputFieldTest, AdaptHeightGrowsAndShrinksWithTheLinesAndKeepsAnEmptyFieldsHeight) {
    auto* f = Field<InputFieldEx>({300, 40}, true);
    f->AdaptType = RectAdaptType::AdaptHeight;
    f->SetLineType(InputField::LineType::MultiLineNewline);
    LayoutRect& rect = f->Owner().EnsureLayoutRect();
    Click(f);
    EXPECT_EQ(rect.SizeDelta().y, 40);  // no line yet: unchanged
    // Cleared so that the last entry read below comes from the typing and not from the click.
    infos.clear();
    Type("a\nb\nc");
    EXPECT_EQ(f->LineCount(), 3);
    // Kept so that the height after deleting a line can be compared with it.
    const float three = rect.SizeDelta().y;
    EXPECT_FLOAT_EQ(three, f->PreferredHeight());
    EXPECT_FLOAT_EQ(three, f->textComponent->PreferredHeight() + 13);  // the text area's insets
    EXPECT_EQ(infos.back(), std::string(kLabelLog) + "3");
    Frame();
    EXPECT_EQ(f->ScrollOffset().y, 0);  // the field grew instead

    // Two presses remove the c and then the line break before it, which leaves two lines.
    Key(KeyCode::Backspace, 2);
    EXPECT_EQ(f->GetText(), "a\nb");
    EXPECT_LT(rect.SizeDelta().y, three);
    EXPECT_FLOAT_EQ(rect.SizeDelta().y, f->PreferredHeight());
    const float two = rect.SizeDelta().y;
    Chord(KeyCode::LeftControl, 'a');
    Key(KeyCode::Backspace);
    EXPECT_EQ(f->GetText(), "");
    // The kept height is that of the last two lines, not the 40 the field started with.
    EXPECT_EQ(rect.SizeDelta().y, two);  // an empty field keeps its height
    // The empty text is still logged, as 0 lines, although the height is left alone.
    EXPECT_EQ(infos.back(), std::string(kLabelLog) + "0");

    // The moved caret alone does not scroll a growing field, a backspace does: seen with a viewport
    // that keeps its size while the field grows.
    auto* g = Field<InputFieldEx>({300, 40}, true);
    g->AdaptType = RectAdaptType::AdaptHeight;
    g->SetLineType(InputField::LineType::MultiLineNewline);
    LayoutRect& area = g->OwnerPtr()->Find("Text Area")->EnsureLayoutRect();
    // With both anchors at one point the area no longer stretches with its parent, so its size is
    // exactly the 280 by 27 set below.
    area.SetAnchorMin({0.5f, 0.5f});
    area.SetAnchorMax({0.5f, 0.5f});
    area.SetSizeDelta({280, 27});
    Click(g);
    Type("1\n2\n3\n4");
    Frame();
    EXPECT_FLOAT_EQ(g->Owner().EnsureLayoutRect().SizeDelta().y, g->textComponent->PreferredHeight());  // no insets count
    // Four lines do not fit into a height of 27, yet typing them has not moved the text.
    EXPECT_EQ(g->ScrollOffset().y, 0);
    Key(KeyCode::Backspace);
    Frame();
    // Deleting the 4 leaves text that is still taller than the viewport, and this time the view
    // follows the caret.
    EXPECT_GT(g->ScrollOffset().y, 0);

    // In Scroll mode the line is logged too, and the height stays.
    auto* s = Field<InputFieldEx>({300, 40}, true);
    s->SetLineType(InputField::LineType::MultiLineNewline);
    Click(s);
    Type("1\n2\n3");
    EXPECT_EQ(s->Owner().EnsureLayoutRect().SizeDelta().y, 40);
    EXPECT_EQ(infos.back(), std::string(kLabelLog) + "3");
}

TEST_F(InputFieldTest, TheRendererDrawsTheCaretAndTheSelection) {
    InputField* f = Field();
    // A rate of 0 stops the blinking, so the caret is sure to be on when the screen is drawn.
    f->caretBlinkRate = 0;
    // At a width of 4 the pixel in the middle is covered completely and has the pure caret colour.
    f->caretWidth = 4;
    // Caret, selection and text get pure red, green and blue, so one colour channel is enough to
    // tell them apart.
    f->caretColor = {1, 0, 0, 1};
    f->selectionColor = {0, 1, 0, 1};
    f->textComponent->color = {0, 0, 1, 1};
    Click(f);
    Type("abc");
    Frame();
    RenderScreen();
    const Rect text = ScreenOf(f);
    const LayoutRect& tr = f->textComponent->Owner().EnsureLayoutRect();
    // Converts a point from the text's local space to the screen, where pixels are read.
    auto toScreen = [&](Vec2 p) { return Vec2{text.x + p.x - tr.GetRect().x, text.y + p.y - tr.GetRect().y}; };
    const Rect caret = f->CaretRect();
    const Vec2 c = toScreen({caret.x + caret.width / 2, caret.y + caret.height / 2});
    EXPECT_EQ(ScreenBuffer::GetPixel(static_cast<int>(c.x), static_cast<int>(c.y)), (Color{1, 0, 0, 1}));

    Chord(KeyCode::LeftControl, 'a');
    RenderScreen();
    // One rectangle per selected line is expected, and this text has one line.
    const std::vector<Rect> sel = f->SelectionRects();
    ASSERT_EQ(sel.size(), 1u);
    int green = 0;
    const Vec2 s0 = toScreen({sel[0].x, sel[0].y}), s1 = toScreen({sel[0].x + sel[0].width, sel[0].y + sel[0].height});
    // Starts one pixel inside the rectangle and stops before its far edge, so partly covered
    // border pixels are left out.
    for (int y = static_cast<int>(s0.y) + 1; y < static_cast<int>(s1.y); ++y)
        for (int x = static_cast<int>(s0.x) + 1; x < static_cast<int>(s1.x); ++x) green += ScreenBuffer::GetPixel(x, y).g > 0.9f;
    // The blue letters take up part of the selected area, so the check asks for a fair number of
    // green pixels and not for all of them.
    EXPECT_GT(green, 50);
}

}  // namespace
}  // namespace velora

namespace velora {
namespace {

TEST_F(InputFieldTest, TemplatesCarryTheFieldsAndTheEffects) {
    // The template names its components by type string, so the three groups have to be registered
    // before it is used.
    RegisterUiComponents();
    RegisterVisualEffectComponents();
    RegisterInputFieldComponents();
    std::string error;
    // Paths such as "Note/Area/Text" start at the template's root, even though the field that uses
    // them sits on Note. The numbers stand for enum values: AdaptType 1 is AdaptHeight and
    // lineType 2 is MultiLineNewline, as checked below. In this raw string the \n in "hi\nthere"
    // reaches the JSON parser as an escape, which turns it into a line break.
    auto tpl = Template::Parse(R"({"name": "Form", "components": [{"type": "LayoutRect", "sizeDelta": [400, 300]}],
      "children": [
        {"name": "Note", "components": [{"type": "LayoutRect", "sizeDelta": [300, 40]}, {"type": "Image"},
          {"type": "InputFieldEx", "AdaptType": 1, "lineType": 2, "characterLimit": 20, "textComponent": "Note/Area/Text",
           "placeholder": "Note/Area/Hint", "text": "hi\nthere"}],
         "children": [{"name": "Area", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                       "sizeDelta": [-10, -10]}, {"type": "Mask"}],
                       "children": [{"name": "Hint", "components": [{"type": "LayoutRect"}, {"type": "Text", "text": "..."}]},
                                    {"name": "Text", "components": [{"type": "LayoutRect", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                                                    "sizeDelta": [0, 0]}, {"type": "Text", "fontSize": 20},
                                                                   {"type": "TextSpacing", "_textSpacing": 3}]}]}]},
        {"name": "Flag", "components": [{"type": "LayoutRect"}, {"type": "ImageFlip", "FlipHorizontal": true}]},
        {"name": "Cam", "components": [{"type": "Camera"}, {"type": "SceneWaveEffect", "uvScale": 0.25, "noiseTimeScale": 3}]}
      ]})", "Form", &error);
    ASSERT_NE(tpl, nullptr) << error;
    SceneObject* root = Instantiate(*tpl, canvas);
    ASSERT_NE(root, nullptr);
    auto* note = root->Find("Note")->GetComponent<InputFieldEx>();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->AdaptType, RectAdaptType::AdaptHeight);
    EXPECT_EQ(note->GetLineType(), InputField::LineType::MultiLineNewline);
    EXPECT_EQ(note->characterLimit, 20);
    EXPECT_EQ(note->GetText(), "hi\nthere");
    // The path must resolve to the Text inside this copy, so two copies of one template do not
    // share a text object.
    EXPECT_EQ(note->textComponent.Get(), root->Find("Note/Area/Text")->GetComponent<Text>());
    // The text from the template counts as content, so the hint is hidden without any typing.
    EXPECT_FALSE(note->placeholder->Enabled());
    Frame();
    EXPECT_EQ(note->LineCount(), 2);
    // The template gives Note a height of 40; after a frame it has adapted to its two lines
    // without being focused.
    EXPECT_FLOAT_EQ(note->Owner().EnsureLayoutRect().SizeDelta().y, note->PreferredHeight());
    EXPECT_EQ(root->Find("Note/Area/Text")->GetComponent<TextSpacing>()->_textSpacing, 3);
    EXPECT_TRUE(root->Find("Flag")->GetComponent<ImageFlip>()->FlipHorizontal());
    auto* wave = root->Find("Cam")->GetComponent<SceneWaveEffect>();
    EXPECT_EQ(wave->uvScale, 0.25f);
    EXPECT_EQ(wave->noiseTimeScale, 3);
    // The message part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(InputFieldTest, TheFactoryMakesTheDefaultHierarchies) {
    SceneObject* button = InputControlsFactory::CreateButton(canvas);
    EXPECT_NE(button->GetComponent<Button>(), nullptr);
    EXPECT_EQ(button->Find("Text")->GetComponent<Text>()->GetText(), "Button");
    SceneObject* dropdown = InputControlsFactory::CreateDropdown(canvas);
    SceneObject* tmpl = dropdown->Find("Template");
    ASSERT_NE(tmpl, nullptr);
    // The list template stays inactive until the dropdown opens.
    EXPECT_FALSE(tmpl->ActiveSelf());
    for (const char* path : {"Label", "Arrow", "Template/Viewport/Content/Item/Item Label", "Template/Viewport/Content/Item/Item Checkmark",
                             "Template/Scrollbar/Sliding Area/Handle"})
        EXPECT_NE(dropdown->Find(path), nullptr) << path;
    EXPECT_NE(tmpl->GetComponent<ScrollView>(), nullptr);
    SceneObject* bar = InputControlsFactory::CreateScrollbar(canvas);
    auto* sb = bar->GetComponent<Scrollbar>();
    sb->SetSize(0.25f);
    sb->SetValue(1);
    const LayoutRect& handle = *sb->handleRect.Get();
    // At size 0.25 and value 1 the handle spans 0 to 0.25 of the track, its bottom quarter. So 1
    // is the lower end, which matches a text scrolled to its last line.
    EXPECT_FLOAT_EQ(handle.AnchorMin().y, 0);
    EXPECT_FLOAT_EQ(handle.AnchorMax().y, 0.25f);
    // Both kinds of field must answer to InputField, so code written for the plain one also works
    // with the extended one.
    for (SceneObject* field : {InputControlsFactory::CreateInputField(canvas), InputControlsFactory::CreateInputFieldEx(canvas)}) {
        EXPECT_NE(field->GetComponent<InputField>(), nullptr);
        EXPECT_EQ(field->GetComponent<InputField>()->textComponent.Get(), field->Find("Text Area/Text")->GetComponent<Text>());
        // The mask sits on the text area, the parent of the text, so scrolled text is clipped
        // there.
        EXPECT_NE(field->Find("Text Area")->GetComponent<Mask>(), nullptr);
    }
    EXPECT_NE(canvas->Find("InputFieldEx")->GetComponent<InputFieldEx>(), nullptr);
}

TEST_F(InputFieldTest, TheFactorysDropdownShowsItsOptionsAndTakesTheClickedOne) {
    RegisterUiComponents();  // the items are copies of the template's item
    SceneObject* o = InputControlsFactory::CreateDropdown(canvas);
    o->EnsureLayoutRect().SetSizeDelta({300, 40});
    auto* dropdown = o->GetComponent<Dropdown>();
    ASSERT_NE(dropdown, nullptr);
    dropdown->options = {"Red", "Green", "Blue"};
    // Sets the value and refreshes the label without raising onValueChanged, whose handler is
    // attached afterwards.
    dropdown->SetValueWithoutNotify(0);
    // Starts at -1, which is no option's index, so a callback that did not come would show.
    int chosen = -1;
    dropdown->onValueChanged = [&](int v) { chosen = v; };
    EXPECT_EQ(o->Find("Label")->GetComponent<Text>()->GetText(), "Red");
    EventSystem::InjectClick(o);
    Frame();
    ASSERT_TRUE(dropdown->IsExpanded());
    // One item per option, in the order of the options.
    const std::vector<SceneObject*> items = dropdown->Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1]->Find("Item Label")->GetComponent<Text>()->GetText(), "Green");
    // The checkmark marks the current value, 0, and no checkmark shows on the item after it.
    EXPECT_TRUE(items[0]->Find("Item Checkmark")->ActiveSelf());
    EXPECT_FALSE(items[1]->Find("Item Checkmark")->ActiveSelf());
    EXPECT_LT(ScreenRectOf(items[1]->EnsureLayoutRect()).y, ScreenRectOf(items[0]->EnsureLayoutRect()).y);  // listed downwards
    // Taking an item reports its index, updates the label, closes the list and hides the template
    // again.
    EventSystem::InjectClick(items[2]);
    Frame();
    EXPECT_EQ(chosen, 2);
    EXPECT_EQ(o->Find("Label")->GetComponent<Text>()->GetText(), "Blue");
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_FALSE(o->Find("Template")->ActiveSelf());
    // One more frame lets the destroyed item copies leave the child list before it is counted.
    Frame();
    EXPECT_EQ(o->Find("Template/Viewport/Content")->ChildCount(), 1u);  // the copies are gone, the item stays
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace velora
