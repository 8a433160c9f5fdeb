/*
 * Shows a list of options by cloning one template row per option, and reports the picked index
 * through onValueChanged. Show builds the rows and Hide destroys them, with expanded_ keeping
 * either from running twice in a row. The template itself stays in place and is only switched on
 * and off. Every change of value goes through SetValueWithoutNotify, which clamps the index and
 * updates the caption.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>
#include <exception>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/Text.h"

namespace velora {

void Dropdown::SetValueWithoutNotify(int value) {
    // The empty case comes first because clamp needs an upper bound no lower than 0. With three
    // options, 7 becomes 2.
    value_ = options.empty() ? 0 : std::clamp(value, 0, static_cast<int>(options.size()) - 1);
    RefreshShownValue();
}

void Dropdown::SetValue(int value) {
    const int before = value_;
    SetValueWithoutNotify(value);
    // The comparison uses the clamped value, so with three options and 2 selected, SetValue(9)
    // notifies nobody.
    if (value_ == before || !onValueChanged) return;
    // Catching here also lets a row's click listener go on to Hide() when the callback throws.
    try {
        onValueChanged(value_);
    } catch (const std::exception& ex) {
        Log::Exception(ex.what(), "in the value listener of \"" + Owner().Path() + "\"");
    } catch (...) {
        Log::Exception("unknown exception", "in the value listener of \"" + Owner().Path() + "\"");
    }
}

void Dropdown::RefreshShownValue() {
    // With no options value_ is 0, which is out of range, and the caption becomes blank.
    if (Text* caption = captionText.Get())
        caption->SetText(value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[static_cast<std::size_t>(value_)] : "");
}

// The template's item: the item label's nearest ancestor (or itself) that carries a Button.
SceneObject* Dropdown::ItemPrototype() const {
    Text* label = itemText.Get();
    SceneObject* list = template_.Get();
    if (label == nullptr || list == nullptr) return nullptr;
    // The walk stops before the template root, so a Button on the root itself is not taken as a
    // row. A returned row therefore has a parent, which Show relies on.
    for (SceneObject* o = label->OwnerPtr(); o != nullptr && o != list; o = o->Parent())
        if (o->GetComponent<Button>() != nullptr) return o->IsChildOf(list) ? o : nullptr;
    return nullptr;
}

namespace {
// The path of `to` below `from` ("" for `from` itself); `to` must be below it.
std::string PathBelow(const SceneObject* from, const SceneObject* to) {
    std::string path;
    // Names are put in front while climbing, so a label "L" inside "Row" gives "Row/L".
    for (const SceneObject* o = to; o != nullptr && o != from; o = o->Parent()) path = o->Name() + (path.empty() ? "" : "/" + path);
    return path;
}
SceneObject* Below(SceneObject* root, const std::string& path) { return path.empty() ? root : root->Find(path); }
}  // namespace

void Dropdown::Show() {
    if (expanded_ || !interactable || !IsActiveAndEnabled()) return;
    SceneObject* list = template_.Get();
    SceneObject* prototype = ItemPrototype();
    if (list == nullptr || prototype == nullptr) {
        Log::Warning("Dropdown \"" + Owner().Path() + "\": no template with an item label to show the options in");
        return;
    }
    list->SetActive(true);
    // The prototype is hidden so that it does not appear as an extra row; each clone is switched
    // on explicitly below.
    prototype->SetActive(false);
    SceneObject* content = prototype->Parent();
    const float height = prototype->EnsureLayoutRect().Size().y;
    // itemText and itemCheckmark refer to objects in the prototype, so their relative paths are
    // used to find the counterparts in each clone.
    const std::string labelPath = PathBelow(prototype, itemText->OwnerPtr());
    SceneObject* mark = itemCheckmark.Get();
    // A checkmark outside the row, or the row itself, gives an empty path, and then no checkmark
    // is toggled. Otherwise a row that is not selected could be switched off whole.
    const std::string markPath = mark && mark->IsChildOf(prototype) && mark != prototype ? PathBelow(prototype, mark) : std::string();
    for (std::size_t i = 0; i < options.size(); ++i) {
        SceneObject* item = Instantiate(*prototype, content);
        item->SetName("Item " + std::to_string(i) + ": " + options[i]);
        item->SetActive(true);
        LayoutRect& r = item->EnsureLayoutRect();
        r.SetAnchorMin({0, 1});
        r.SetAnchorMax({1, 1});
        r.SetPivot({0.5f, 1});
        // Rows hang from the top edge by their top pivot: with height 20 they sit at 0, -20, -40.
        r.SetAnchoredPosition({0, -height * static_cast<float>(i)});
        if (SceneObject* o = Below(item, labelPath))
            if (Text* label = o->GetComponent<Text>()) label->SetText(options[i]);
        if (!markPath.empty())
            if (SceneObject* mark = Below(item, markPath)) mark->SetActive(static_cast<int>(i) == value_);
        Button* button = item->GetComponent<Button>();
        if (button == nullptr) button = item->AddComponent<Button>();
        const int index = static_cast<int>(i);
        // The handle is resolved at click time, and a null result does nothing. Hide destroys the
        // clicked row while its Button is still in Click, whose snapshot keeps this closure alive.
        button->AddListener([h = Handle<Dropdown>(this), index] {
            if (Dropdown* d = h.Get()) {
                d->SetValue(index);
                d->Hide();
            }
        });
        items_.emplace_back(item);
    }
    if (content->GetLayoutRect() != nullptr) {
        LayoutRect& cr = *content->GetLayoutRect();
        // The width is kept and the height covers all rows, for example 3 * 20 = 60.
        cr.SetSizeDelta({cr.SizeDelta().x, height * static_cast<float>(options.size())});
    }
    expanded_ = true;
}

void Dropdown::Hide() {
    if (!expanded_) return;
    // A row may already be gone by now, so handles that resolve to null are skipped.
    for (const Handle<SceneObject>& h : items_)
        if (SceneObject* item = h.Get()) Object::Destroy(item);
    items_.clear();
    if (SceneObject* list = template_.Get()) list->SetActive(false);
    expanded_ = false;
}

std::vector<SceneObject*> Dropdown::Items() const {
    std::vector<SceneObject*> out;
    for (const Handle<SceneObject>& h : items_)
        if (SceneObject* o = h.Get()) out.push_back(o);
    return out;
}

void Dropdown::OnPointerClick(PointerEventData&) {
    // Closing does not depend on interactable, so a list left open can still be closed by a click.
    if (expanded_) Hide();
    else Show();
}

void Dropdown::Deserialize(const Fields& fields) {
    options = fields.GetStringList("options");
    value_ = static_cast<int>(fields.GetInt("value", 0));
    interactable = fields.GetBool("interactable", true);
    if (SceneObject* o = fields.GetRef("captionText")) captionText = o->GetComponent<Text>();
    if (SceneObject* o = fields.GetRef("template")) template_ = o;
    if (SceneObject* o = fields.GetRef("itemText")) itemText = o->GetComponent<Text>();
    if (SceneObject* o = fields.GetRef("itemCheckmark")) itemCheckmark = o;
    // This comes last because clamping needs the options and the caption needs its text reference.
    // Loading does not call onValueChanged.
    SetValueWithoutNotify(value_);
}

}  // namespace velora
