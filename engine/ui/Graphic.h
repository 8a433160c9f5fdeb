// Base of the components that put something on the screen (Image, RawImage, Text). A graphic only
// describes what is drawn; the UIRenderer draws it. raycastTarget makes its rect catch pointer events.
#pragma once

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/ui/UiFields.h"

namespace velora {

class LayoutRect;
class VertexHelper;

class Graphic : public Component {
public:
    Color color = kWhite;
    bool raycastTarget = true;

    LayoutRect& OwnerRect() const;  // the owner's rect (made on Awake)

    // The graphic's own mesh in its rect's space (see VertexHelper.h); nothing by default.
    virtual void OnPopulateMesh(VertexHelper& vh) const {}
    // The geometry changed: the mesh is rebuilt before the next drawing. Counted, so callers can see it.
    void SetVerticesDirty() { ++verticesGeneration_; }
    int VerticesGeneration() const { return verticesGeneration_; }

    // "color" ([r,g,b,a] or "#RRGGBB[AA]"), "raycastTarget".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;

private:
    int verticesGeneration_ = 0;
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
