#include "engine/ui/Graphic.h"

#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

LayoutRect& Graphic::OwnerRect() const { return Owner().EnsureLayoutRect(); }

void Graphic::Awake() { Owner().EnsureLayoutRect(); }

void Graphic::Deserialize(const Fields& fields) {
    color = ReadColorField(fields, "color", kWhite);
    raycastTarget = fields.GetBool("raycastTarget", true);
}

void Graphic::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    WriteColorField(out, "color", color);
    out.SetBool("raycastTarget", raycastTarget);
}

void Mask::Awake() { Owner().EnsureLayoutRect(); }

}  // namespace velora
