// The content's text input: the engine's input field, which a multi-line field can let grow with its
// text instead of scrolling inside a fixed box (AdaptType = AdaptHeight), and InputControlsFactory,
// which makes default control hierarchies with this field in place of the ordinary one.
#pragma once

#include <string>

#include "engine/SceneObject.h"
#include "engine/ui/InputField.h"

namespace velora {

enum class RectAdaptType : int { Scroll = 0, AdaptHeight = 1 };

class InputFieldEx : public InputField {
public:
    std::string TypeName() const override { return "InputFieldEx"; }

    RectAdaptType AdaptType = RectAdaptType::Scroll;

    // The ordinary refresh, then: with AdaptHeight and at least one laid-out line the field's height
    // (size delta) becomes its preferred height. Logs the line count in every mode.
    void UpdateLabel() override;

    // InputField fields plus "AdaptType" (0 or 1).
    void Deserialize(const Fields& fields) override;

protected:
    // A field that grows does not chase the caret when it moves; forced moves and backspace still count.
    bool MovesTextToCaret(bool caretMoved, bool forced, bool afterBackspace) const override;
};

// Default hierarchies, sized as the usual defaults (160 x 30 controls, 20-unit thin bars). Each is a
// new object under `parent` (the active scene's root when nullptr) and is returned.
class InputControlsFactory {
public:
    // Background image with the field; "Text Area" (masked viewport) holding "Placeholder" and "Text".
    static SceneObject* CreateInputField(SceneObject* parent = nullptr);
    static SceneObject* CreateInputFieldEx(SceneObject* parent = nullptr);
    // Bar image with the scroll bar; "Sliding Area" holding the "Handle" image.
    static SceneObject* CreateScrollbar(SceneObject* parent = nullptr);
    // Image with a button; its "Text" says "Button".
    static SceneObject* CreateButton(SceneObject* parent = nullptr);
    // A dropdown of three options with "Label", "Arrow" and an inactive "Template": a scroll view with
    // "Viewport", "Content", one "Item" (background, checkmark, label) and a vertical "Scrollbar".
    static SceneObject* CreateDropdown(SceneObject* parent = nullptr);
};

void RegisterInputFieldComponents();

}  // namespace velora
