/*
 * Extends the input field with a mode in which its box grows with the text, and builds ready-made
 * controls in code. The factory methods create named child objects, size and anchor them through
 * the small helpers below, and then wire the parts into the control's component. That wiring comes
 * after the parts exist, and a label or shown value is refreshed only once its references are set.
 */
#include "ui/InputFieldEx.h"

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/Text.h"

namespace velora {

void InputFieldEx::UpdateLabel() {
    // The base update runs first, so the line count and height below are taken after it.
    InputField::UpdateLabel();
    if (!textComponent) return;
    const int lines = LineCount();
    // Only the height follows the text and the width is kept. With no lines the box keeps its last
    // height instead of collapsing.
    if (AdaptType == RectAdaptType::AdaptHeight && lines >= 1) {
        LayoutRect& rect = Owner().EnsureLayoutRect();
        rect.SetSizeDelta({rect.SizeDelta().x, PreferredHeight()});
    }
    Log::Info("UpdateLabel                      lineCount          " + std::to_string(lines));
}

bool InputFieldEx::MovesTextToCaret(bool caretMoved, bool forced, bool afterBackspace) const {
    // In the growing mode a caret move alone does not shift the text; only a forced update or a
    // backspace does.
    if (AdaptType == RectAdaptType::AdaptHeight) return forced || afterBackspace;
    return InputField::MovesTextToCaret(caretMoved, forced, afterBackspace);
}

void InputFieldEx::Deserialize(const Fields& fields) {
    const std::int64_t adapt = fields.GetInt("AdaptType", 0);
    // Only 1 selects the growing mode; any other number, or a missing field, means scrolling. It
    // is set before the base reads its fields, so whatever the base does there already sees the
    // mode.
    AdaptType = adapt == 1 ? RectAdaptType::AdaptHeight : RectAdaptType::Scroll;
    InputField::Deserialize(fields);
}

namespace {

// The thick height is for whole controls; the thin one serves as scrollbar width and as the height
// of a dropdown row.
constexpr float kWidth = 160, kThickHeight = 30, kThinHeight = 20;
const Color kText{0.196f, 0.196f, 0.196f, 1};
const Color kPlaceholderText{0.196f, 0.196f, 0.196f, 0.5f};
constexpr int kFontSize = 14;

SceneObject* Element(const char* name, SceneObject* parent, Vec2 size) {
    SceneObject* o = SceneObject::Create(name, parent);
    // Callers that pass an empty size give the real one through Stretch, which overwrites it.
    o->EnsureLayoutRect().SetSizeDelta(size);
    return o;
}

// Anchored to the parent's corners, inset by offsets (left, bottom) and (right, top).
void Stretch(SceneObject* o, Vec2 offsetMin = {}, Vec2 offsetMax = {}) {
    LayoutRect& r = o->EnsureLayoutRect();
    r.SetAnchorMin({0, 0});
    r.SetAnchorMax({1, 1});
    // With stretched anchors the size delta is added to the parent's size. In a 160 x 30 field,
    // offsets (10, 6) and (-10, -7) give a delta of (-20, -13), so the area is 140 x 17.
    r.SetSizeDelta(offsetMax - offsetMin);
    // The position is that of the pivot, so it depends on the pivot set at this moment: with (0.5,
    // 0.5) the example above gives (0, -0.5). Changing the pivot later would need a new position.
    r.SetAnchoredPosition(offsetMin + Vec2::Scale(offsetMax - offsetMin, r.Pivot()));
}

Text* Label(SceneObject* o, const std::string& text, Color color, TextAnchor alignment) {
    Text* t = o->AddComponent<Text>();
    t->SetText(text);
    t->fontSize = kFontSize;
    t->color = color;
    t->alignment = alignment;
    return t;
}

// One layout for both field types; only the component added to the root differs.
template <class Field>
SceneObject* MakeInputField(const char* name, SceneObject* parent) {
    SceneObject* root = Element(name, parent, {kWidth, kThickHeight});
    root->AddComponent<Image>()->color = kWhite;
    SceneObject* area = Element("Text Area", root, {});
    Stretch(area, {10, 6}, {-10, -7});
    // Clips text longer than the field to the area, without drawing the mask's own graphic.
    area->AddComponent<Mask>()->showMaskGraphic = false;
    SceneObject* placeholder = Element("Placeholder", area, {});
    Stretch(placeholder);
    Text* hint = Label(placeholder, "Enter text...", kPlaceholderText, TextAnchor::UpperLeft);
    // The hint must not catch the pointer, or it would cover the field beneath it.
    hint->raycastTarget = false;
    SceneObject* textObject = Element("Text", area, {});
    Stretch(textObject);
    Text* text = Label(textObject, "", kText, TextAnchor::UpperLeft);
    Field* field = root->AddComponent<Field>();
    field->textComponent = text;
    field->placeholder = hint;
    field->textViewport = area->GetLayoutRect();
    // Needs the references above: InputFieldEx skips its own height step while textComponent is
    // unset.
    field->UpdateLabel();
    return root;
}

SceneObject* MakeScrollbar(const char* name, SceneObject* parent) {
    SceneObject* root = Element(name, parent, {kThinHeight, kWidth});
    root->AddComponent<Image>()->color = {0.9f, 0.9f, 0.9f, 1};
    SceneObject* area = Element("Sliding Area", root, {});
    Stretch(area, {10, 10}, {-10, -10});
    SceneObject* handle = Element("Handle", area, {});
    // The outset of 10 undoes the inset of the sliding area. In a 20 x 160 bar the area is 0 x
    // 140, and the stretched handle is 20 x 160 again, so it covers the full thickness.
    Stretch(handle, {-10, -10}, {10, 10});
    handle->AddComponent<Image>()->color = {0.6f, 0.6f, 0.6f, 1};
    Scrollbar* bar = root->AddComponent<Scrollbar>();
    bar->handleRect = handle->GetLayoutRect();
    // Set after handleRect, so there is a handle to size; 0.2 is a fifth of the track.
    bar->SetSize(0.2f);
    return root;
}

}  // namespace

SceneObject* InputControlsFactory::CreateInputField(SceneObject* parent) { return MakeInputField<InputField>("InputField", parent); }

SceneObject* InputControlsFactory::CreateInputFieldEx(SceneObject* parent) {
    return MakeInputField<InputFieldEx>("InputFieldEx", parent);
}

SceneObject* InputControlsFactory::CreateScrollbar(SceneObject* parent) { return MakeScrollbar("Scrollbar", parent); }

SceneObject* InputControlsFactory::CreateButton(SceneObject* parent) {
    SceneObject* root = Element("Button", parent, {kWidth, kThickHeight});
    root->AddComponent<Image>()->color = kWhite;
    root->AddComponent<Button>();
    SceneObject* text = Element("Text", root, {});
    Stretch(text);
    // The caption lets the pointer through to the button's own image.
    Label(text, "Button", kText, TextAnchor::MiddleCenter)->raycastTarget = false;
    return root;
}

SceneObject* InputControlsFactory::CreateDropdown(SceneObject* parent) {
    SceneObject* root = Element("Dropdown", parent, {kWidth, kThickHeight});
    root->AddComponent<Image>()->color = kWhite;
    SceneObject* label = Element("Label", root, {});
    // The 25 on the right keeps the caption clear of the arrow, which is 20 wide and centred 15
    // from the right edge, so it spans 5 to 25 when its pivot is central.
    Stretch(label, {10, 6}, {-25, -7});
    Text* caption = Label(label, "Option A", kText, TextAnchor::MiddleLeft);
    caption->raycastTarget = false;
    SceneObject* arrow = Element("Arrow", root, {20, 20});
    LayoutRect& ar = arrow->EnsureLayoutRect();
    ar.SetAnchorMin({1, 0.5f});
    ar.SetAnchorMax({1, 0.5f});
    ar.SetAnchoredPosition({-15, 0});
    arrow->AddComponent<Image>()->color = kText;

    SceneObject* tmpl = Element("Template", root, {0, 150});
    LayoutRect& tr = tmpl->EnsureLayoutRect();
    // The anchors follow the dropdown's bottom edge and the pivot is the list's top, so it hangs
    // below at the dropdown's width, 150 high and overlapping it by 2.
    tr.SetAnchorMin({0, 0});
    tr.SetAnchorMax({1, 0});
    tr.SetPivot({0.5f, 1});
    tr.SetAnchoredPosition({0, 2});
    tmpl->AddComponent<Image>()->color = kWhite;
    SceneObject* viewport = Element("Viewport", tmpl, {});
    // Leaves 18 on the right for the scrollbar; that is 20 wide, so the two overlap by 2.
    Stretch(viewport, {0, 0}, {-18, 0});
    viewport->AddComponent<Image>()->color = kWhite;
    viewport->AddComponent<Mask>()->showMaskGraphic = false;
    SceneObject* content = Element("Content", viewport, {0, 28});
    LayoutRect& cr = content->EnsureLayoutRect();
    // Fixed to the top of the viewport with the pivot at the top, so a change of height extends
    // the content downwards.
    cr.SetAnchorMin({0, 1});
    cr.SetAnchorMax({1, 1});
    cr.SetPivot({0.5f, 1});
    SceneObject* item = Element("Item", content, {0, kThinHeight});
    LayoutRect& ir = item->EnsureLayoutRect();
    ir.SetAnchorMin({0, 0.5f});
    ir.SetAnchorMax({1, 0.5f});
    item->AddComponent<Button>();
    SceneObject* itemBackground = Element("Item Background", item, {});
    Stretch(itemBackground);
    itemBackground->AddComponent<Image>()->color = {0.96f, 0.96f, 0.96f, 1};
    SceneObject* check = Element("Item Checkmark", item, {20, 20});
    LayoutRect& kr = check->EnsureLayoutRect();
    kr.SetAnchorMin({0, 0.5f});
    kr.SetAnchorMax({0, 0.5f});
    // Centred 10 from the left, the 20-wide mark fills 0 to 20 when its pivot is central, and the
    // item label starts at 20.
    kr.SetAnchoredPosition({10, 0});
    check->AddComponent<Image>()->color = kText;
    SceneObject* itemLabel = Element("Item Label", item, {});
    Stretch(itemLabel, {20, 1}, {-10, -2});
    Text* itemText = Label(itemLabel, "Option A", kText, TextAnchor::MiddleLeft);
    itemText->raycastTarget = false;

    SceneObject* bar = MakeScrollbar("Scrollbar", tmpl);
    LayoutRect& br = bar->EnsureLayoutRect();
    // Replaces the free-standing 160-high placement: the bar now follows the list's right edge
    // over its full height, so its height delta has to be 0.
    br.SetAnchorMin({1, 0});
    br.SetAnchorMax({1, 1});
    br.SetPivot({1, 1});
    br.SetSizeDelta({kThinHeight, 0});
    br.SetAnchoredPosition({0, 0});

    ScrollView* scroll = tmpl->AddComponent<ScrollView>();
    scroll->content = content->GetLayoutRect();
    scroll->viewport = viewport->GetLayoutRect();
    // The rows are as wide as the content, so only vertical movement is left on.
    scroll->horizontal = false;
    scroll->movementType = ScrollView::MovementType::Clamped;
    // Hidden once it is complete; it serves the dropdown as a pattern for the list and is not
    // meant to show by itself.
    tmpl->SetActive(false);

    Dropdown* dropdown = root->AddComponent<Dropdown>();
    dropdown->captionText = caption;
    dropdown->template_ = tmpl;
    dropdown->itemText = itemText;
    dropdown->itemCheckmark = check;
    dropdown->options = {"Option A", "Option B", "Option C"};
    // Comes last because the caption shown depends on both captionText and the options set above.
    dropdown->RefreshShownValue();
    return root;
}

void RegisterInputFieldComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<InputFieldEx>("InputFieldEx");
}

}  // namespace velora
