// A screen-space canvas: the root of a tree of rects drawn over the whole screen. Root canvases (those
// without an active canvas above them) draw in ascending sortOrder, later-enabled ones above earlier
// ones of the same order. A root canvas's rect is driven to cover the screen (origin at the lower-left
// corner, one unit per pixel); a canvas below another is an ordinary part of that tree.
#pragma once

#include <vector>

#include "engine/Component.h"

namespace velora {

class Canvas : public Component {
public:
    std::string TypeName() const override { return "Canvas"; }

    int sortOrder = 0;

    // Active and enabled root canvases in drawing order (back to front).
    static std::vector<Canvas*> RootCanvases();
    bool IsRootCanvas() const;
    // Sets the rect of a root canvas to the screen of the given size.
    void FitToScreen(int width, int height);

    void Deserialize(const Fields& fields) override;  // "sortOrder"
    void Serialize(FieldWriter& out) const override;

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace velora
