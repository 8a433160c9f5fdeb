// A choice among text options. Clicking the dropdown shows its template (a list under it) with one
// item per option, copied from the template's first item; clicking an item chooses it and hides the
// list, clicking the dropdown again just hides it. The caption shows the chosen option's text.
//
// Parts (set by InputControlsFactory, or from a template): captionText, template_ (the list, kept
// inactive), itemText (the label of the template's item: the item is its nearest ancestor carrying a
// Button) and optionally itemCheckmark (inside the item, shown on the chosen one).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"

namespace velora {

class Graphic;
class SceneObject;
class Text;

class Dropdown : public Component, public IPointerClickHandler {
public:
    std::string TypeName() const override { return "Dropdown"; }

    Handle<Text> captionText;
    Handle<SceneObject> template_;
    Handle<Text> itemText;
    Handle<SceneObject> itemCheckmark;
    std::vector<std::string> options;
    bool interactable = true;
    std::function<void(int)> onValueChanged;

    int Value() const { return value_; }
    void SetValue(int value);  // clamped to the options; onValueChanged when it changes
    void SetValueWithoutNotify(int value);
    void RefreshShownValue();  // the caption shows the chosen option

    void Show();
    void Hide();
    bool IsExpanded() const { return expanded_; }
    // The items made by the last Show, in option order.
    std::vector<SceneObject*> Items() const;

    void OnPointerClick(PointerEventData& e) override;

    // "options" (texts), "value", "captionText", "template", "itemText", "itemCheckmark" (object paths).
    void Deserialize(const Fields& fields) override;

protected:
    void Start() override { RefreshShownValue(); }
    void OnDisable() override { Hide(); }

private:
    SceneObject* ItemPrototype() const;
    int value_ = 0;
    bool expanded_ = false;
    std::vector<Handle<SceneObject>> items_;
};

}  // namespace velora
