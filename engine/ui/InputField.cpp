/*
 * Keeps an editable string as code points in chars_, with a UTF-8 copy in text_ and a selection
 * between anchor_ and focus_, and shows it through a separate Text component. Typed text and keys
 * arrive through OnTextInput and OnKey; edits to chars_ end in Changed, which re-encodes,
 * refreshes the label and notifies. Positions come in two kinds: indices into chars_, and display
 * positions, which also count the text an input method is still composing. Update watches for lost
 * selection and new composition, and LateUpdate scrolls the text to the caret. Code that edits
 * chars_ must keep text_ and both selection ends in step.
 */
#include "engine/ui/InputField.h"
#include "engine/SystemInfo.h"
#include "engine/Utf8.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Keyboard.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITree.h"

namespace velora {

namespace {

std::u32string Decode(std::string_view s) { return utf8::DecodeLenient(s); }
std::string Encode(std::u32string_view s) { return utf8::Encode(s); }

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsLower(char32_t c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char32_t c) { return c >= 'A' && c <= 'Z'; }
// Any code point above 0x7F counts as a letter, so accented and non-Latin characters form words
// and pass name validation. IsLower and IsUpper stay ASCII, so the case of such characters is left
// alone.
bool IsLetter(char32_t c) { return IsLower(c) || IsUpper(c) || c > 0x7F; }
bool IsWordChar(char32_t c) { return IsDigit(c) || IsLetter(c) || c == '_'; }

// Calls a listener and logs whatever it throws, so that a failing listener does not break off the
// edit that triggered it. The events that follow, such as deselect after end edit, still go out.
void Fire(const InputField::Event& event, const std::string& text, const InputField& field, const char* what) {
    if (!event) return;
    try {
        event(text);
    } catch (const std::exception& ex) {
        Log::Exception(ex.what(), std::string("in the ") + what + " listener of \"" + field.Owner().Path() + "\"");
    } catch (...) {
        Log::Exception("unknown exception", std::string("in the ") + what + " listener of \"" + field.Owner().Path() + "\"");
    }
}

}  // namespace

// --- text and settings --------------------------------------------------------------------------

void InputField::SetText(const std::string& text) { SetTextInternal(text, true); }
void InputField::SetTextWithoutNotify(const std::string& text) { SetTextInternal(text, false); }

// Rebuilds the content as if each character were typed at the end, so script text obeys the same
// validation as typing. With Integer validation and a limit of 3, "12a34" becomes "123": the
// letter is skipped and the 4 meets the limit.
void InputField::SetTextInternal(const std::string& text, bool notify) {
    std::u32string in = Decode(text), kept;
    for (char32_t ch : in) {
        if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
        if (!MultiLine() && (ch == '\n' || ch == '\r')) continue;
        if (Accepts(kept, static_cast<int>(kept.size()), ch)) kept.push_back(ch);
    }
    // Has to be compared before the move below replaces chars_. Setting a text that filters down
    // to the present one raises no event.
    const bool changed = kept != chars_;
    chars_ = std::move(kept);
    text_ = Encode(chars_);
    const int n = static_cast<int>(chars_.size());
    // The new text may be shorter, and the selection ends must stay within 0 to n before
    // UpdateLabel uses them.
    anchor_ = std::min(anchor_, n);
    focus_ = std::min(focus_, n);
    UpdateLabel();
    // Goes last because UpdateLabel may still cut lines past the limit; the listener then gets the
    // final text_.
    if (changed && notify) Fire(onValueChanged, text_, *this, "value changed");
}

// Applies a preset over the line type, input type and validation. Standard and Autocorrected leave
// the line type as it is, and Custom changes none of the three. Characters already in the field
// are not run through the new validation.
void InputField::SetContentType(ContentType type) {
    contentType_ = type;
    switch (type) {
        case ContentType::Standard: inputType = InputType::Standard, characterValidation = CharacterValidation::None; break;
        case ContentType::Autocorrected: inputType = InputType::AutoCorrect, characterValidation = CharacterValidation::None; break;
        case ContentType::IntegerNumber:
            lineType_ = LineType::SingleLine, inputType = InputType::Standard, characterValidation = CharacterValidation::Integer;
            break;
        case ContentType::DecimalNumber:
            lineType_ = LineType::SingleLine, inputType = InputType::Standard, characterValidation = CharacterValidation::Decimal;
            break;
        case ContentType::Alphanumeric:
            lineType_ = LineType::SingleLine, inputType = InputType::Standard, characterValidation = CharacterValidation::Alphanumeric;
            break;
        case ContentType::Name:
            lineType_ = LineType::SingleLine, inputType = InputType::Standard, characterValidation = CharacterValidation::Name;
            break;
        case ContentType::EmailAddress:
            lineType_ = LineType::SingleLine, inputType = InputType::Standard, characterValidation = CharacterValidation::EmailAddress;
            break;
        case ContentType::Password:
            lineType_ = LineType::SingleLine, inputType = InputType::Password, characterValidation = CharacterValidation::None;
            break;
        case ContentType::Pin:
            lineType_ = LineType::SingleLine, inputType = InputType::Password, characterValidation = CharacterValidation::Integer;
            break;
        case ContentType::Custom: break;
    }
    UpdateLabel();
}

// When the content type falls back to Custom, the validation and input type that the earlier type
// set stay in force.
void InputField::SetLineType(LineType type) {
    lineType_ = type;
    // A multi-line type does not fit the single-line content types.
    if (type != LineType::SingleLine && contentType_ != ContentType::Standard && contentType_ != ContentType::Autocorrected)
        contentType_ = ContentType::Custom;
    UpdateLabel();
}

// Whether `ch` may go in at `pos` of `text`; may change its case (names).
bool InputField::Accepts(const std::u32string& text, int pos, char32_t& ch) const {
    if (ch == 0) return false;
    const std::size_t p = static_cast<std::size_t>(pos);
    // The neighbours of the insertion point. 0 means there is none, which cannot be confused with
    // a real character since 0 is refused above.
    const char32_t prev = p > 0 ? text[p - 1] : 0;
    const char32_t next = p < text.size() ? text[p] : 0;
    switch (characterValidation) {
        case CharacterValidation::None: return true;
        case CharacterValidation::Integer:
        case CharacterValidation::Decimal: {
            const bool hasMinus = !text.empty() && text[0] == '-';
            if (hasMinus && pos == 0) return false;  // nothing goes before the sign
            if (IsDigit(ch)) return true;
            if (ch == '-') return pos == 0 && !hasMinus;
            if (characterValidation == CharacterValidation::Decimal && (ch == '.' || ch == ',')) {
                // Point and comma count as the same separator, so "1.5" takes no further comma
                // either.
                return text.find('.') == std::u32string::npos && text.find(',') == std::u32string::npos;
            }
            return false;
        }
        case CharacterValidation::Alphanumeric: return IsDigit(ch) || IsLower(ch) || IsUpper(ch);
        case CharacterValidation::Name: {
            if (IsLetter(ch)) {
                const bool wordStart = pos == 0 || prev == ' ';
                // Capitals start words and small letters follow, but a capital right after an
                // apostrophe is kept. Typing "mcDonald" gives "Mcdonald", while "o'Neil" gives
                // "O'Neil".
                if (wordStart && IsLower(ch)) ch = ch - 'a' + 'A';
                if (!wordStart && IsUpper(ch) && prev != '\'') ch = ch - 'A' + 'a';
                return true;
            }
            if (ch == '\'') return prev != ' ' && prev != '\'' && next != '\'' && text.find('\'') == std::u32string::npos;
            // No space at the start, none beside another space and none beside an apostrophe. Both
            // neighbours are checked because the character may go into the middle of the text.
            if (ch == ' ') return pos != 0 && prev != ' ' && prev != '\'' && next != ' ' && next != '\'';
            return false;
        }
        case CharacterValidation::EmailAddress: {
            if (IsDigit(ch) || IsLower(ch) || IsUpper(ch)) return true;
            if (ch == '@') return text.find('@') == std::u32string::npos;
            static const std::u32string kSymbols = U"!#$%&'*+-/=?^_`{|}~";
            if (kSymbols.find(ch) != std::u32string::npos) return true;
            // A dot may neither come first nor stand next to another dot.
            if (ch == '.') return prev != '.' && next != '.' && pos != 0;
            return false;
        }
    }
    return false;
}

// --- focus --------------------------------------------------------------------------------------

void InputField::ActivateInputField() {
    // Returning when already focused keeps onSelect to one call per edit, and keeps
    // textAtActivation_ from being overwritten halfway through.
    if (focused_ || !IsActiveAndEnabled() || !interactable) return;
    // Set before SetSelected and the listener run, so a nested call to this method stops at the
    // check above.
    focused_ = true;
    wasCanceled_ = false;
    // The text that Escape brings back.
    textAtActivation_ = text_;
    blinkStart_ = Time::UnscaledTime();
    forceMove_ = true;
    if (EventSystem* es = EventSystem::Current()) es->SetSelected(OwnerPtr());
    UpdateLabel();
    Fire(onSelect, text_, *this, "select");
}

// Ends the edit: the composing text is dropped, the selection collapses to the caret, then end
// edit and deselect fire in that order. focused_ is cleared first, so a listener that calls this
// again returns at once and the events are not repeated.
void InputField::DeactivateInputField() {
    if (!focused_) return;
    focused_ = false;
    lastPressTime_ = -1;  // the first press of the next edit is a single one
    composition_.clear();
    anchor_ = focus_;
    UpdateLabel();
    Fire(onEndEdit, text_, *this, "end edit");
    Fire(onDeselect, text_, *this, "deselect");
}

// Submit fires while the field still has focus; end edit and deselect follow from the
// deactivation.
void InputField::Submit() {
    Fire(onSubmit, text_, *this, "submit");
    DeactivateInputField();
}

// --- caret and selection ------------------------------------------------------------------------

void InputField::SetCaretPosition(int position) {
    const int n = static_cast<int>(chars_.size());
    anchor_ = focus_ = std::clamp(position, 0, n);
    // Restarting the blink puts it at phase 0, where CaretVisible shows the caret, so it does not
    // vanish just as it moves.
    blinkStart_ = Time::UnscaledTime();
}

void InputField::SetSelectionAnchorPosition(int position) { anchor_ = std::clamp(position, 0, static_cast<int>(chars_.size())); }
void InputField::SetSelectionFocusPosition(int position) { focus_ = std::clamp(position, 0, static_cast<int>(chars_.size())); }

// Moves the caret. With `extend` the anchor stays behind and the selection grows or shrinks;
// without it the selection collapses. Clamping lets callers pass focus_ - 1 at the start or focus_
// + 1 at the end without checks of their own.
void InputField::SetFocus(int position, bool extend) {
    focus_ = std::clamp(position, 0, static_cast<int>(chars_.size()));
    if (!extend) anchor_ = focus_;
    blinkStart_ = Time::UnscaledTime();
}

std::string InputField::SelectedText() const {
    // The focus may lie before the anchor after selecting backwards, so the ends are sorted first.
    const int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
    return Encode(chars_.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
}

void InputField::SelectAll() {
    anchor_ = 0;
    focus_ = static_cast<int>(chars_.size());
}

// Goes left over anything that is not part of a word, then over the word itself. In "foo bar"
// followed by two spaces, position 9 first goes to 7 and then to 4.
int InputField::WordStart(int pos) const {
    while (pos > 0 && !IsWordChar(chars_[static_cast<std::size_t>(pos - 1)])) --pos;
    while (pos > 0 && IsWordChar(chars_[static_cast<std::size_t>(pos - 1)])) --pos;
    return pos;
}

// The mirror of WordStart: it skips separators to the right, then the word. In "foo bar", position
// 3 leads to 7.
int InputField::WordEnd(int pos) const {
    const int n = static_cast<int>(chars_.size());
    while (pos < n && !IsWordChar(chars_[static_cast<std::size_t>(pos)])) ++pos;
    while (pos < n && IsWordChar(chars_[static_cast<std::size_t>(pos)])) ++pos;
    return pos;
}

void InputField::SelectWordAt(int position) {
    if (inputType == InputType::Password) {  // a masked text has no visible words
        SelectAll();
        return;
    }
    const int n = static_cast<int>(chars_.size());
    int a = std::clamp(position, 0, n), b = a;
    // Takes any index and answers false outside the text, so the neighbours can be probed without
    // separate bounds checks.
    auto word = [&](int i) { return i >= 0 && i < n && IsWordChar(chars_[static_cast<std::size_t>(i)]); };
    // In "foo bar", position 3 is the space, so both ends step back to 2 and then spread to 0 and
    // 3.
    if (!word(a) && word(a - 1)) --a, --b;  // just after a word selects that word
    if (word(a)) {
        while (a > 0 && word(a - 1)) --a;
        while (b < n && word(b)) ++b;
    } else if (a < n) {
        b = a + 1;  // a space or a sign alone
    }
    // At the end of a text that does not end in a word, a and b are both n, which leaves just a
    // caret there.
    anchor_ = a;
    focus_ = b;
}

// --- editing ------------------------------------------------------------------------------------

void InputField::DeleteSelection() {
    // Changes only chars_ and the selection. The caller must go on to Changed, or text_ and the
    // label keep the old text.
    const int a = std::min(anchor_, focus_), b = std::max(anchor_, focus_);
    chars_.erase(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
    anchor_ = focus_ = a;
}

// Replaces the selection with whatever part of `in` the field accepts. Refused characters are
// skipped one by one, while reaching the character limit ends the insertion.
void InputField::Insert(std::u32string in) {
    if (readOnly) return;
    // Kept to tell afterwards whether anything really changed: replacing a selected "a" with "a"
    // raises no event, though a moved caret still refreshes the label.
    const std::u32string before = chars_;
    const int beforeAnchor = anchor_, beforeFocus = focus_;
    if (HasSelection()) DeleteSelection();
    // Non-null only when a line limit has to be enforced. The loop then uses the visible Text to
    // measure each trial, so its text is saved here and put back after the loop.
    Text* label = MultiLine() && lineLimit > 0 ? textComponent.Get() : nullptr;
    const std::string shown = label ? label->GetText() : std::string();
    for (char32_t ch : in) {
        if (ch == '\r') ch = '\n';
        // Only MultiLineNewline takes line breaks from typing or pasting; the other types drop
        // them and keep the rest.
        if (ch == '\n' && lineType_ != LineType::MultiLineNewline) continue;
        if (characterLimit > 0 && static_cast<int>(chars_.size()) >= characterLimit) break;
        // Comes before the insertion because Accepts may change the case of `ch`, and it must see
        // the text without the new character.
        if (!Accepts(chars_, focus_, ch)) continue;
        chars_.insert(static_cast<std::size_t>(focus_), 1, ch);
        // A line limit refuses a character that would lay out past it.
        if (label != nullptr) {
            // Measured as it will be shown: masked text wraps by the width of the mask character,
            // not of the real ones.
            label->SetText(inputType == InputType::Password ? Encode(std::u32string(chars_.size(), asteriskChar)) : Encode(chars_));
            if (label->LineCount() > lineLimit) {
                // Takes the trial character out again and leaves focus_ where it was. The loop
                // goes on, since a later, narrower character may still fit on the line.
                chars_.erase(static_cast<std::size_t>(focus_), 1);
                continue;
            }
        }
        ++focus_;
        anchor_ = focus_;
    }
    if (label != nullptr) label->SetText(shown);
    if (chars_ != before) Changed();
    else if (anchor_ != beforeAnchor || focus_ != beforeFocus) UpdateLabel();
}

// The last step of a user's edit. text_ is encoded before the label refresh and the event, so a
// listener that reads the field sees the new text.
void InputField::Changed() {
    text_ = Encode(chars_);
    blinkStart_ = Time::UnscaledTime();
    UpdateLabel();
    Fire(onValueChanged, text_, *this, "value changed");
}

void InputField::OnTextInput(const std::string& utf8) {
    if (!focused_ || !interactable) return;
    composition_.clear();  // the input method committed what it was composing
    afterBackspace_ = false;
    std::u32string in;
    for (char32_t ch : Decode(utf8)) {
        // A tab is content only in a multi-line field.
        if (ch == '\t' && !MultiLine()) continue;
        if (ch < 0x20 && ch != '\n' && ch != '\r' && ch != '\t') continue;  // control characters come as keys
        in.push_back(ch);
    }
    // With nothing left to insert the label is refreshed all the same, since it may still show the
    // composition that was just cleared.
    if (!in.empty()) Insert(std::move(in));
    else UpdateLabel();
}

// Handles key presses that edit, navigate or act as shortcuts; ordinary characters come through
// OnTextInput. Releases are ignored, as is everything while the field is not focused.
void InputField::OnKey(int keyCode, bool down) {
    if (!down || !focused_ || !interactable) return;
    const bool shift = Keyboard::Shift(), ctrl = Keyboard::Control();
    const int n = static_cast<int>(chars_.size());
    afterBackspace_ = false;
    switch (static_cast<KeyCode>(keyCode)) {
        case KeyCode::Backspace:
            // Makes PlaceCaret bring the caret into view even if the caret itself has not moved.
            afterBackspace_ = true;
            if (readOnly) return;
            if (HasSelection()) {
                DeleteSelection();
            } else if (focus_ > 0) {
                // With Control the deletion reaches back to the start of the word. In "foo bar"
                // with the caret at 7, characters 4 to 6 go and "foo " remains.
                const int from = ctrl ? WordStart(focus_) : focus_ - 1;
                chars_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(focus_ - from));
                anchor_ = focus_ = from;
            } else {
                return;
            }
            Changed();
            return;
        case KeyCode::Delete:
            if (readOnly) return;
            if (HasSelection()) {
                DeleteSelection();
            } else if (focus_ < n) {
                // The caret stays put here, since only characters after it are removed.
                const int to = ctrl ? WordEnd(focus_) : focus_ + 1;
                chars_.erase(static_cast<std::size_t>(focus_), static_cast<std::size_t>(to - focus_));
            } else {
                return;
            }
            Changed();
            return;
        case KeyCode::LeftArrow:
            // Without Shift, an arrow first collapses a selection to the end on its side: with 2
            // to 5 selected, Left goes to 2 and Right to 5, not one step further.
            if (HasSelection() && !shift) SetFocus(std::min(anchor_, focus_), false);
            else SetFocus(ctrl ? WordStart(focus_) : focus_ - 1, shift);
            return;
        case KeyCode::RightArrow:
            if (HasSelection() && !shift) SetFocus(std::max(anchor_, focus_), false);
            else SetFocus(ctrl ? WordEnd(focus_) : focus_ + 1, shift);
            return;
        case KeyCode::UpArrow:
            if (MultiLine()) MoveVertical(-1, shift);
            else SetFocus(0, shift);
            return;
        case KeyCode::DownArrow:
            if (MultiLine()) MoveVertical(1, shift);
            else SetFocus(n, shift);
            return;
        case KeyCode::Home:
        case KeyCode::End: {
            const bool home = static_cast<KeyCode>(keyCode) == KeyCode::Home;
            if (ctrl || !MultiLine()) {
                SetFocus(home ? 0 : n, shift);
                return;
            }
            int p = focus_;  // the line's ends are the nearest line breaks
            if (home) while (p > 0 && chars_[static_cast<std::size_t>(p - 1)] != '\n') --p;
            else while (p < n && chars_[static_cast<std::size_t>(p)] != '\n') ++p;
            SetFocus(p, shift);
            return;
        }
        case KeyCode::Return:
        case KeyCode::KeypadEnter:
            // The line break goes through Insert, so it replaces the selection and counts against
            // both limits.
            if (lineType_ == LineType::MultiLineNewline) Insert(U"\n");
            else Submit();
            return;
        case KeyCode::Escape:
            // Set before any event fires, so listeners can tell a cancelled edit from a finished
            // one. The old text is restored before deactivating, which means end edit carries that
            // text.
            wasCanceled_ = true;
            if (text_ != textAtActivation_) SetText(textAtActivation_);
            DeactivateInputField();
            return;
        default: break;
    }
    // Only keys not handled by the first switch get here, since its cases return.
    if (!ctrl) return;
    switch (keyCode) {
        case 'a': SelectAll(); return;
        case 'c':
            // Masked text is not copied. Cutting it still deletes the selection but leaves the
            // clipboard as it was.
            if (inputType != InputType::Password && HasSelection()) Clipboard::SetText(SelectedText());
            return;
        case 'x':
            if (inputType != InputType::Password && HasSelection()) Clipboard::SetText(SelectedText());
            if (!readOnly && HasSelection()) {
                DeleteSelection();
                Changed();
            }
            return;
        // Pasted text passes the same validation and limits as typed text, and Insert refuses it
        // when the field is read-only.
        case 'v': Insert(Decode(Clipboard::Text())); return;
        default: return;
    }
}

void InputField::MoveVertical(int lines, bool shift) {
    const int dp = DisplayPosition(focus_);
    const Caret c = CaretAt(dp);
    const int line = LineOf(dp);
    if (!textComponent) return;
    const TextLayout& layout = textComponent->Layout();
    const int target = line + lines;
    // Moving up from the first line goes to the start of the text, and moving down from the last
    // line goes to its end.
    if (target < 0) return SetFocus(0, shift);
    if (target >= static_cast<int>(layout.lines.size())) return SetFocus(static_cast<int>(chars_.size()), shift);
    const TextLine& l = layout.lines[static_cast<std::size_t>(target)];
    // Aims at the middle of the target line's height with the caret's present x, so the hit test
    // picks that line and the nearest gap between characters.
    SetFocus(PositionAtLocal({c.x, (l.top + l.bottom) / 2}), shift);
}

// --- pointer ------------------------------------------------------------------------------------

void InputField::OnPointerDown(PointerEventData& e) {
    if (!interactable || !IsActiveAndEnabled()) return;
    // Read before ActivateInputField sets focused_. A Shift press extends the selection only when
    // the field was already being edited; otherwise it just places the caret.
    const bool wasFocused = focused_;
    ActivateInputField();
    const int pos = PositionAtScreenPoint(e.position);
    const double now = Time::UnscaledTime();
    // A negative time means there is no earlier press to pair with. The second press must also
    // land less than 10 from the first.
    const bool again = lastPressTime_ >= 0 && now - lastPressTime_ <= doubleClickTime &&
                       std::hypot(e.position.x - lastPressPos_.x, e.position.y - lastPressPos_.y) < 10;
    lastPressTime_ = again ? -1 : now;  // a third press starts over
    lastPressPos_ = e.position;
    if (again) SelectWordAt(pos);
    else SetFocus(pos, wasFocused && Keyboard::Shift());
    UpdateLabel();
}

void InputField::OnBeginDrag(PointerEventData& e) { OnDrag(e); }

void InputField::OnDrag(PointerEventData& e) {
    if (!focused_ || !interactable) return;
    // The anchor stays where the press put it, so the drag selects from there to the pointer.
    SetFocus(PositionAtScreenPoint(e.position), true);
    forceMove_ = true;  // a drag past the edge scrolls the text along
}

// --- layout -------------------------------------------------------------------------------------

LayoutRect* InputField::Viewport() const {
    // An assigned viewport wins; otherwise the rect of the text's parent serves. The result may be
    // null, which callers need to check.
    if (LayoutRect* v = textViewport.Get()) return v;
    const Text* t = textComponent.Get();
    if (t == nullptr) return nullptr;
    SceneObject* parent = t->Owner().Parent();
    return parent ? parent->GetLayoutRect() : nullptr;
}

std::string InputField::DisplayText() const {
    // One mask character per code point, so positions in the masked text match those in chars_.
    std::u32string shown = inputType == InputType::Password ? std::u32string(chars_.size(), asteriskChar) : chars_;
    // The composition is shown at the caret but is not part of chars_ until OnTextInput delivers
    // it.
    if (!composition_.empty()) shown.insert(static_cast<std::size_t>(focus_), Decode(composition_));
    return Encode(shown);
}

int InputField::DisplayPosition(int position) const {
    // The composition sits at the caret: what follows it moves along.
    if (composition_.empty() || position < focus_) return position;
    // With two characters being composed at caret 3, position 2 stays 2, while 3 becomes 5 and 4
    // becomes 6. The caret is therefore drawn after the composition.
    return position + static_cast<int>(Decode(composition_).size());
}

int InputField::LineCount() const { return textComponent ? textComponent->LineCount() : 0; }

float InputField::PreferredHeight() const {
    const Text* t = textComponent.Get();
    if (t == nullptr) return Owner().EnsureLayoutRect().GetRect().height;
    // Only insets that follow the field's height count: a fixed rect on the way stops the sum.
    float insets = 0;
    for (const SceneObject* o = Viewport() ? Viewport()->OwnerPtr() : nullptr; o != nullptr && o != OwnerPtr(); o = o->Parent()) {
        const LayoutRect* r = o->GetLayoutRect();
        if (r == nullptr || r->AnchorMin().y != 0 || r->AnchorMax().y != 1) break;
        // A stretched rect is its parent's height plus SizeDelta, so a delta of -12 means 12 of
        // inset, and subtracting it adds 12 to the sum.
        insets -= r->SizeDelta().y;
    }
    return t->PreferredHeight() + insets;
}

// Brings the label, placeholder, text rect, scroll offset and scrollbar in line with the field's
// state. The text is set and trimmed first because the width and scrollbar steps measure it. It
// may shorten chars_, so callers should not rely on lengths read before the call.
void InputField::UpdateLabel() {
    Text* t = textComponent.Get();
    if (t == nullptr) return;
    t->richText = false;  // the field shows what was typed, tags included
    t->SetText(DisplayText());
    // Text set from a script may lay out past the line limit: the lines beyond it go.
    if (MultiLine() && lineLimit > 0 && t->LineCount() > lineLimit && composition_.empty()) {
        const TextLayout& layout = t->Layout();
        // endChar counts displayed characters. It is a valid index into chars_ only because the
        // condition above requires an empty composition.
        const int keep = layout.lines[static_cast<std::size_t>(lineLimit - 1)].endChar;
        chars_.resize(static_cast<std::size_t>(std::min<int>(keep, static_cast<int>(chars_.size()))));
        text_ = Encode(chars_);
        anchor_ = std::min(anchor_, keep);
        focus_ = std::min(focus_, keep);
        t->SetText(DisplayText());
    }
    // Text still being composed hides the placeholder too, or the two would overlap.
    if (Graphic* p = placeholder.Get()) p->SetEnabled(chars_.empty() && composition_.empty());
    // A single line does not wrap: its rect widens to the text, and the viewport shows a part of it.
    if (LayoutRect* tr = t->OwnerPtr() ? t->Owner().GetLayoutRect() : nullptr) {
        // The rect's original position and width are taken once, before the field changes them.
        // Taken later, they would already include its own widening and scrolling.
        if (!baseKnown_) {
            textBase_ = tr->AnchoredPosition();
            textBaseWidth_ = tr->SizeDelta().x;
            baseKnown_ = true;
        }
        // Example: the base delta is -20 and the natural width 200. Widened to 260, the delta is
        // 40, and 260 - 40 - 20 gives 200 again, so repeated updates do not add up.
        const float natural = tr->Size().x - tr->SizeDelta().x + textBaseWidth_;  // its width when not widened
        // The extra caretWidth leaves room for a caret behind the last character. The rect never
        // gets narrower than its natural width.
        const float want = MultiLine() ? natural : std::max(natural, t->PreferredWidth() + static_cast<float>(caretWidth));
        // The tolerance avoids resizing the rect over rounding differences.
        if (std::abs(tr->Size().x - want) > 0.01f) tr->SetSizeDelta({textBaseWidth_ + want - natural, tr->SizeDelta().y});
    }
    t->SetVerticesDirty();
    ApplyScroll();
    UpdateScrollbar();
}

void InputField::ApplyScroll() {
    Text* t = textComponent.Get();
    LayoutRect* tr = t && t->OwnerPtr() ? t->Owner().GetLayoutRect() : nullptr;
    if (tr == nullptr || !baseKnown_) return;
    // Widening a single line's rect moves its left edge by the pivot's share: undo that.
    const float grow = tr->SizeDelta().x - textBaseWidth_;
    // Example: a rect that grew by 60 with its pivot at 0.5 would have its left edge 30 further
    // left, so it is shifted 30 to the right.
    const float pivotShift = grow * tr->Pivot().x;
    // Position is computed from the base, not from the current value, so calling this repeatedly
    // does not drift. y points up: a larger scroll_.y raises the text and reveals later lines.
    tr->SetAnchoredPosition({textBase_.x + pivotShift - (MultiLine() ? 0 : scroll_.x), textBase_.y + (MultiLine() ? scroll_.y : 0)});
}

void InputField::UpdateScrollbar() {
    Scrollbar* bar = verticalScrollbar.Get();
    Text* t = textComponent.Get();
    LayoutRect* vp = Viewport();
    if (bar == nullptr || t == nullptr || vp == nullptr) return;
    // This method runs on each label update, so the listener is attached only when the bar differs
    // from the one already listened to.
    if (listenedScrollbar_.Get() != bar) {
        listenedScrollbar_ = bar;
        scrollbarListener_ = bar->AddListener([this, h = Handle<InputField>(this)](float value) {
            // The handle is checked before any member is touched, in case the bar calls back after
            // the field is gone.
            if (!h.Get()) return;
            const float room = std::max(0.0f, textComponent ? textComponent->PreferredHeight() - Viewport()->GetRect().height : 0);
            // The bar's value is a fraction of the hidden height: with content 400 high in a view
            // of 100, a value of 0.5 scrolls by 150.
            scroll_.y = value * room;
            ApplyScroll();
        });
    }
    const float content = t->PreferredHeight(), view = vp->GetRect().height;
    const float room = std::max(0.0f, content - view);
    // The handle covers the visible share: a view of 100 over content of 400 gives 0.25. Empty
    // content fills the bar and avoids dividing by zero.
    bar->SetSize(content > 0 ? std::min(1.0f, view / content) : 1.0f);
    // Without notifying, since the listener above would otherwise write scroll_.y back from the
    // rounded bar value.
    bar->SetValueWithoutNotify(room > 0 ? std::clamp(scroll_.y / room, 0.0f, 1.0f) : 0.0f);
}

// The last line that starts at or before the position. With lines starting at 0, 6 and 12,
// position 6 belongs to the second line, not to the end of the first.
int InputField::LineOf(int displayPosition) const {
    const TextLayout& layout = textComponent->Layout();
    int line = 0;
    for (std::size_t l = 1; l < layout.lines.size(); ++l)
        if (layout.lines[l].firstChar <= displayPosition) line = static_cast<int>(l);
    return line;
}

// Turns a display position into an x and a line's top and bottom in the text rect's own
// coordinates. Scrolling moves that rect, so the result does not depend on the scroll offset.
InputField::Caret InputField::CaretAt(int dp) const {
    const Text* t = textComponent.Get();
    if (t == nullptr) return {};
    const TextLayout& layout = t->Layout();
    if (layout.lines.empty()) {
        // No text: where the first character would go.
        const Rect box = t->Owner().GetLayoutRect() ? t->Owner().GetLayoutRect()->GetRect() : Rect{};
        const TextLayout one = LayoutText("|", {t->fontSize, t->alignment, false, t->lineSpacing, t->color}, box, Font::Default());
        if (one.lines.empty()) return {};
        const float x = one.glyphs.empty() ? one.lines[0].x : one.glyphs[0].x + one.glyphs[0].advance / 2;
        return {x, one.lines[0].top, one.lines[0].bottom};
    }
    const TextLine& line = layout.lines[static_cast<std::size_t>(LineOf(dp))];
    // Starts at the line's own x, which remains the answer for a line without glyphs.
    Caret c{line.x, line.top, line.bottom};
    const TextGlyph* last = nullptr;
    for (const TextGlyph& g : layout.glyphs) {
        if (g.charIndex < line.firstChar || g.charIndex >= line.endChar) continue;
        // A glyph at the position itself gives its left edge.
        if (g.charIndex == dp) {
            c.x = g.x;
            return c;
        }
        if (g.charIndex < dp) last = &g;
    }
    // No glyph sits at the position, as at the end of a line, so the caret goes behind the nearest
    // glyph before it.
    if (last != nullptr) c.x = last->x + last->advance;
    return c;
}

Rect InputField::CaretRect() const {
    const Caret c = CaretAt(DisplayPosition(focus_));  // after the composition
    // Drawn at least 1 wide, even when caretWidth is 0, and centred on the gap between characters.
    const float w = static_cast<float>(std::max(caretWidth, 1));
    return {c.x - w / 2, c.bottom, w, c.top - c.bottom};
}

bool InputField::CaretVisible() const {
    if (!focused_ || HasSelection() || !textComponent) return false;
    if (caretBlinkRate <= 0) return true;
    // Counts blinks since the last caret move; the caret shows in the first half of each. At a
    // rate of 2 a blink lasts 0.5 s, with the caret visible for the first 0.25 s. A rate of 0 or
    // less gives a steady caret.
    const double phase = (Time::UnscaledTime() - blinkStart_) * caretBlinkRate;
    return phase - std::floor(phase) < 0.5;
}

// Gives one rect per line that the selection touches, in the text rect's coordinates. The ends are
// display positions, to match the layout's character indices.
std::vector<Rect> InputField::SelectionRects() const {
    std::vector<Rect> out;
    if (!focused_ || !HasSelection() || !textComponent) return out;
    const int a = DisplayPosition(std::min(anchor_, focus_)), b = DisplayPosition(std::max(anchor_, focus_));
    const TextLayout& layout = textComponent->Layout();
    for (const TextLine& line : layout.lines) {
        const int from = std::max(a, line.firstChar), to = std::min(b, line.endChar);
        // An empty range is dropped unless the selection runs on past the line's end. That
        // exception keeps an empty line inside a selection visible as a narrow strip.
        if (from > to || (from == to && b <= line.endChar)) continue;
        const float x0 = CaretAt(from).x;
        float x1 = CaretAt(to).x;
        if (b > line.endChar) x1 += static_cast<float>(textComponent->fontSize) / 4;  // the line break is selected too
        if (x1 > x0) out.push_back({x0, line.bottom, x1 - x0, line.top - line.bottom});
    }
    return out;
}

int InputField::PositionAtLocal(Vec2 local) const {
    const TextLayout& layout = textComponent->Layout();
    if (layout.lines.empty()) return 0;
    // The border between two lines lies halfway between the bottom of one and the top of the next.
    // A point above the text picks the first line, a point below it the last.
    std::size_t l = 0;
    while (l + 1 < layout.lines.size() && local.y < (layout.lines[l].bottom + layout.lines[l + 1].top) / 2) ++l;
    const TextLine& line = layout.lines[l];
    // Holds when the point lies right of every glyph's middle.
    int dp = line.endChar;
    for (const TextGlyph& g : layout.glyphs) {
        if (g.charIndex < line.firstChar || g.charIndex >= line.endChar) continue;
        // The middle of a glyph decides the side: for one at x 10 with advance 8, a point at 13
        // goes before it and a point at 15 after it.
        if (local.x < g.x + g.advance / 2) {
            dp = g.charIndex;
            break;
        }
    }
    // Back from display positions to the text's own (a position inside the composition is the caret).
    const int comp = static_cast<int>(Decode(composition_).size());
    // With caret 3 and two composing characters, display position 4 maps to 3 and 6 maps to 4.
    if (comp > 0 && dp > focus_) dp = std::max(focus_, dp - comp);
    return std::clamp(dp, 0, static_cast<int>(chars_.size()));
}

int InputField::PositionAtScreenPoint(Vec2 screen) const {
    const Text* t = textComponent.Get();
    if (t == nullptr || t->Owner().GetLayoutRect() == nullptr) return 0;
    const LayoutRect& tr = *t->Owner().GetLayoutRect();
    const Rect s = ScreenRectOf(tr), local = tr.GetRect();
    // An empty rect on screen would mean dividing by zero below.
    if (s.width <= 0 || s.height <= 0) return 0;
    // Carries over the fraction of the way across the rect, so any scale between screen and local
    // units cancels out. The text's own rect is used, so its scrolled position is already
    // accounted for.
    const Vec2 p{local.x + (screen.x - s.x) / s.width * local.width, local.y + (screen.y - s.y) / s.height * local.height};
    return PositionAtLocal(p);
}

// --- frame --------------------------------------------------------------------------------------

bool InputField::MovesTextToCaret(bool caretMoved, bool forced, bool afterBackspace) const {
    return caretMoved || forced || afterBackspace;
}

// Scrolls just far enough to show the caret, and only when the caret moved or a scroll was
// requested. Doing so on every frame would undo a scroll made with the scrollbar while editing.
void InputField::PlaceCaret() {
    Text* t = textComponent.Get();
    LayoutRect* vp = Viewport();
    if (t == nullptr || vp == nullptr || t->Owner().GetLayoutRect() == nullptr) return;
    const Caret c = CaretAt(DisplayPosition(focus_));
    const bool moved = !placed_ || c.x != lastCaret_.x || c.top != lastCaret_.top;
    if (MovesTextToCaret(moved, forceMove_, afterBackspace_)) {
        // Caret in the viewport's terms: distance from the text rect's top / left edge at no scroll.
        const LayoutRect& tr = *t->Owner().GetLayoutRect();
        const Rect local = tr.GetRect(), view = vp->GetRect();
        if (MultiLine()) {
            // Distances downwards from the top of the text. In a view 50 high with no scroll, a
            // caret bottom at 80 sets the scroll to 30.
            const float top = local.y + local.height - c.top, bottom = local.y + local.height - c.bottom;
            const float height = view.height;
            if (bottom > scroll_.y + height) scroll_.y = bottom - height;
            if (top < scroll_.y) scroll_.y = top;
            // Keeps the view within the content, which matters after deletions have shortened the
            // text. Content lower than the view gives 0.
            scroll_.y = std::max(0.0f, std::min(scroll_.y, std::max(0.0f, t->PreferredHeight() - height)));
        } else {
            // The view counts as narrower by the caret's width, so a caret at the right edge is
            // not cut off.
            const float x = c.x - local.x, width = view.width - static_cast<float>(caretWidth);
            if (x > scroll_.x + width) scroll_.x = x - width;
            if (x < scroll_.x) scroll_.x = x;
            scroll_.x = std::max(0.0f, scroll_.x);
        }
        ApplyScroll();
        UpdateScrollbar();
    }
    // Remembered for the next comparison, and the requests are cleared so that each one takes
    // effect once.
    lastCaret_ = c;
    placed_ = true;
    forceMove_ = false;
    afterBackspace_ = false;
}

void InputField::Awake() { Owner().EnsureLayoutRect(); }

void InputField::OnEnable() {
    Keyboard::Track();
    UpdateLabel();
}

void InputField::OnDisable() {
    // Comes first, because deactivating refreshes the label and that may attach the scrollbar
    // listener, which is removed next.
    DeactivateInputField();
    if (Scrollbar* bar = listenedScrollbar_.Get()) bar->RemoveListener(scrollbarListener_);
    // Once this is cleared, the next UpdateScrollbar attaches the listener again.
    listenedScrollbar_.Reset();
}

void InputField::Update() {
    if (!focused_) return;
    // Pressing something else ends the edit.
    EventSystem* es = EventSystem::Current();
    // Without an EventSystem there is no selection to compare, and the edit goes on.
    if (es != nullptr && es->Selected() != OwnerPtr()) {
        DeactivateInputField();
        return;
    }
    // Composing text is polled here and the label is rebuilt only when it differs.
    if (Keyboard::CompositionString() != composition_ && !readOnly) {
        composition_ = Keyboard::CompositionString();
        UpdateLabel();
    }
}

void InputField::LateUpdate() {
    // An unfocused field keeps its last scroll offset.
    if (focused_) PlaceCaret();
}

void InputField::Deserialize(const Fields& fields) {
    // The order matters: references come first because SetContentType already refreshes the label,
    // and the text comes last because it is filtered by the validation, line type and limits read
    // before it.
    if (SceneObject* o = fields.GetRef("textComponent")) textComponent = o->GetComponent<Text>();
    if (SceneObject* o = fields.GetRef("placeholder")) placeholder = o->GetComponent<Graphic>();
    if (SceneObject* o = fields.GetRef("verticalScrollbar")) verticalScrollbar = o->GetComponent<Scrollbar>();
    if (SceneObject* o = fields.GetRef("textViewport")) textViewport = &o->EnsureLayoutRect();
    const std::int64_t content = fields.GetInt("contentType", 0);
    // A value outside the enum is ignored and the present settings stay.
    if (content >= 0 && content <= static_cast<int>(ContentType::Custom)) SetContentType(static_cast<ContentType>(content));
    // Falls back to the line type that the content type just chose, while a stored value overrides
    // it. The direct assignment leaves contentType_ as loaded, where SetLineType might turn it
    // into Custom.
    const std::int64_t line = fields.GetInt("lineType", static_cast<int>(lineType_));
    if (line >= 0 && line <= 2) lineType_ = static_cast<LineType>(line);
    characterLimit = static_cast<int>(std::max<std::int64_t>(0, fields.GetInt("characterLimit", 0)));
    lineLimit = static_cast<int>(std::max<std::int64_t>(0, fields.GetInt("lineLimit", 0)));
    readOnly = fields.GetBool("readOnly", false);
    interactable = fields.GetBool("interactable", true);
    // Loading raises no value changed event, and a missing field leaves the text alone.
    if (fields.Has("text")) SetTextWithoutNotify(fields.GetString("text"));
}

}  // namespace velora
