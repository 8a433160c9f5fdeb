// An editable text: a field object (usually with a background image) whose text widget and
// placeholder sit in a viewport rect below it (normally a child with a Mask), and an optional
// vertical scrollbar.
//
// - Lines: single line (Return submits), multi-line with submit (Return submits, the text wraps), or
//   multi-line with newline (Return breaks the line).
// - Content types set the line type and the character validation (integer, decimal, alphanumeric,
//   name, e-mail) and, for passwords and pins, mask the text with asteriskChar. Validation applies to
//   typed, pasted and composed characters; text set by scripts is validated too.
// - characterLimit caps the characters (0: none); lineLimit caps the laid-out lines of a multi-line
//   field (0: none).
// - A press places the caret (shift extends the selection), a drag selects, a double press selects
//   the word. Keys: arrows, home/end (ctrl: whole text), backspace/delete, shift extends, ctrl-A/C/X/V
//   with the in-process clipboard, Escape restores the text the edit began with.
// - The input method's composition string shows at the caret until it is committed as text.
// - The placeholder shows while there is no text.
// - Events (std::function fields, each given the text): onValueChanged, onEndEdit, onSubmit, onSelect,
//   onDeselect. The field loses focus when something else is pressed.
// - The text moves inside its viewport to keep the caret in view (multi-line: up and down; single
//   line: sideways). The renderer draws the caret and the selection highlight.
//
// Positions (caret, selection) count characters (code points) of the text.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"

namespace velora {

class Graphic;
class LayoutRect;
class Scrollbar;
class Text;

class InputField : public Component,
                   public IPointerDownHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IKeyHandler,
                   public ITextHandler {
public:
    enum class ContentType : int { Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress, Password, Pin, Custom };
    enum class LineType : int { SingleLine, MultiLineSubmit, MultiLineNewline };
    enum class CharacterValidation : int { None, Integer, Decimal, Alphanumeric, Name, EmailAddress };
    enum class InputType : int { Standard, AutoCorrect, Password };
    using Event = std::function<void(const std::string&)>;

    std::string TypeName() const override { return "InputField"; }

    Handle<Text> textComponent;
    Handle<Graphic> placeholder;
    Handle<Scrollbar> verticalScrollbar;
    Handle<LayoutRect> textViewport;  // where the text scrolls; the text's parent when not set

    const std::string& GetText() const { return text_; }
    void SetText(const std::string& text);               // validated and limited; onValueChanged when it changes
    void SetTextWithoutNotify(const std::string& text);

    ContentType GetContentType() const { return contentType_; }
    void SetContentType(ContentType type);  // sets line type, input type and validation to match
    LineType GetLineType() const { return lineType_; }
    void SetLineType(LineType type);
    bool MultiLine() const { return lineType_ != LineType::SingleLine; }
    CharacterValidation characterValidation = CharacterValidation::None;
    InputType inputType = InputType::Standard;
    int characterLimit = 0;
    int lineLimit = 0;
    char32_t asteriskChar = U'*';
    bool readOnly = false;
    bool interactable = true;
    float caretBlinkRate = 0.85f;  // blinks per second; 0 keeps it on
    int caretWidth = 2;
    Color caretColor{0.2f, 0.2f, 0.2f, 1};
    Color selectionColor{0.66f, 0.8f, 1, 0.75f};
    float doubleClickTime = 0.4f;  // seconds between presses that select a word

    Event onValueChanged, onEndEdit, onSubmit, onSelect, onDeselect;

    bool IsFocused() const { return focused_; }
    void ActivateInputField();
    void DeactivateInputField();
    bool WasCanceled() const { return wasCanceled_; }

    int CaretPosition() const { return focus_; }
    void SetCaretPosition(int position);  // also collapses the selection
    int SelectionAnchorPosition() const { return anchor_; }
    void SetSelectionAnchorPosition(int position);
    int SelectionFocusPosition() const { return focus_; }
    void SetSelectionFocusPosition(int position);
    bool HasSelection() const { return anchor_ != focus_; }
    std::string SelectedText() const;
    void SelectAll();
    void SelectWordAt(int position);
    const std::string& CompositionString() const { return composition_; }

    // What the text widget shows: the text (masked for passwords) with the composition at the caret.
    std::string DisplayText() const;
    // The text widget's lines as laid out now.
    int LineCount() const;
    // The field's height for its text: the text's preferred height plus the insets of the viewport
    // (and of the rects between it and the field) that stretch with the field's height.
    float PreferredHeight() const;
    // The text's offset in its viewport (x: moved left, y: moved up).
    Vec2 ScrollOffset() const { return scroll_; }

    // For the renderer, in the text widget's rect space: whether the caret shows now, its rect, and
    // the selection's rects (one per line).
    bool CaretVisible() const;
    Rect CaretRect() const;
    std::vector<Rect> SelectionRects() const;

    // The character position under a screen point (pixels, origin bottom-left).
    int PositionAtScreenPoint(Vec2 screen) const;

    // Puts the text on the widget, enforces the line limit, shows or hides the placeholder.
    virtual void UpdateLabel();

    void OnPointerDown(PointerEventData& e) override;
    void OnBeginDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnEndDrag(PointerEventData& e) override {}
    void OnKey(int keyCode, bool down) override;
    void OnTextInput(const std::string& utf8) override;

    // "text", "contentType", "lineType", "characterLimit", "lineLimit", "readOnly", "interactable",
    // "textComponent", "placeholder", "verticalScrollbar", "textViewport" (object paths).
    void Deserialize(const Fields& fields) override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;

    // Caret placement: whether the text moves to keep the caret in view, given what happened since
    // the caret was last placed.
    virtual bool MovesTextToCaret(bool caretMoved, bool forced, bool afterBackspace) const;
    // Places the caret: moves the text in its viewport when MovesTextToCaret says so.
    void PlaceCaret();
    LayoutRect* Viewport() const;

private:
    struct Caret {
        float x = 0, top = 0, bottom = 0;
    };
    void Insert(std::u32string chars);
    bool Accepts(const std::u32string& text, int pos, char32_t& ch) const;
    void DeleteSelection();
    void Changed();  // the text changed by editing
    void Submit();
    void SetTextInternal(const std::string& text, bool notify);
    Caret CaretAt(int displayPosition) const;
    int DisplayPosition(int position) const;
    int LineOf(int displayPosition) const;
    int PositionAtLocal(Vec2 local) const;
    int WordStart(int pos) const;
    int WordEnd(int pos) const;
    void MoveVertical(int lines, bool shift);
    void ApplyScroll();
    void UpdateScrollbar();
    void SetFocus(int position, bool extend);

    std::string text_;
    std::u32string chars_;
    std::string composition_;
    std::string textAtActivation_;
    ContentType contentType_ = ContentType::Standard;
    LineType lineType_ = LineType::SingleLine;
    int anchor_ = 0, focus_ = 0;
    bool focused_ = false;
    bool wasCanceled_ = false;
    bool afterBackspace_ = false;
    bool forceMove_ = false;
    bool placed_ = false;
    Caret lastCaret_{};
    Vec2 scroll_{};
    Vec2 textBase_{};
    bool baseKnown_ = false;
    float textBaseWidth_ = 0;  // the text rect's own size delta (x) before widening
    double blinkStart_ = 0;
    double lastPressTime_ = -1;
    Vec2 lastPressPos_{};
    int scrollbarListener_ = 0;
    Handle<Scrollbar> listenedScrollbar_;
};

}  // namespace velora
