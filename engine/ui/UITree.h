// The layout pass: every root canvas, in drawing order, flattened into nodes with their screen rects.
// Layout groups arrange their children as the pass reaches them. The renderer draws the nodes in
// order; the event system hit-tests them in reverse order (front to back).
//
// Placement ignores rotation: a node's screen rect is its rect moved and scaled through its parents.
// A parent without a rect counts as a zero-size rect at its position, as LayoutRect has it.
#pragma once

#include <vector>

#include "engine/Math.h"

namespace velora {

class Canvas;
class Graphic;
class LayoutRect;
class SceneObject;

struct UINode {
    SceneObject* object = nullptr;
    Graphic* graphic = nullptr;  // the object's first enabled graphic, if any
    Rect screen;                 // screen pixels, origin bottom-left
    Rect clip;                   // what masks above it leave visible
    Vec2 origin;                 // screen position of the rect's pivot
    Vec2 scale{1, 1};            // screen pixels per unit of the rect's own space
    int canvas = 0;              // index of its root canvas in drawing order
    int parent = -1;
    bool drawGraphic = true;     // false for a mask that hides its own graphic
};

class UITree {
public:
    void Build(int screenWidth, int screenHeight);
    const std::vector<UINode>& Nodes() const { return nodes_; }
    // The front-most node under the point whose graphic is a raycast target, or -1.
    int HitTest(Vec2 screenPoint) const;
    int IndexOf(const SceneObject* object) const;

private:
    void Visit(SceneObject& object, int parent, Vec2 parentOrigin, Vec2 parentScale, const Rect& parentLocal,
               const Rect& clip, int canvas);
    std::vector<UINode> nodes_;
};

// An object's rect on the screen from its world corners (a root canvas covers the screen).
Rect ScreenRectOf(const LayoutRect& rect);
Rect Intersect(const Rect& a, const Rect& b);

}  // namespace velora
