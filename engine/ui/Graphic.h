// Base of the components that put something on the screen (Image, RawImage, Text). A graphic only
// describes what is drawn; the UIRenderer draws it. raycastTarget makes its rect catch pointer events.
#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/ui/UiFields.h"

namespace velora {

class LayoutRect;

class Graphic : public Component {
public:
    Color color = kWhite;
    bool raycastTarget = true;

    LayoutRect& OwnerRect() const;  // the owner's rect (made on Awake)

    // "color" ([r,g,b,a] or "#RRGGBB[AA]"), "raycastTarget".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;
};

// Clips the drawing and the hit testing of everything below it to its own rect. showMaskGraphic
// decides whether the mask's own graphic is drawn.
class Mask : public Component {
public:
    bool showMaskGraphic = true;

    void Deserialize(const Fields& fields) override { showMaskGraphic = fields.GetBool("showMaskGraphic", true); }
    void Serialize(FieldWriter& out) const override {
        Component::Serialize(out);
        out.SetBool("showMaskGraphic", showMaskGraphic);
    }

protected:
    void Awake() override;
};

}  // namespace velora
