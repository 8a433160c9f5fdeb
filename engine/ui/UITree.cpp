/*
 * Flattens the active objects under each root canvas into a list of nodes, parents before children
 * and siblings in order. Visit hands position, scale, local rect and clip down the recursion, so a
 * node depends only on what its ancestors have already settled. Build replaces the whole list, so
 * node indices and pointers taken earlier do not survive it.
 */
#include "engine/ui/UITree.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

Rect Intersect(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    // Rects that do not meet give size 0, never a negative one: spans 0..10 and 20..30 yield x =
    // 20, width 0.
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// Takes the smallest and largest of all four corners, so a rotated rect gives its upright bounding
// box.
Rect ScreenRectOf(const LayoutRect& rect) {
    Vec3 c[4];
    rect.GetWorldCorners(c);
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vec3& p : c) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void UITree::Build(int screenWidth, int screenHeight) {
    nodes_.clear();
    const Rect screen{0, 0, static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
    int index = 0;
    for (Canvas* canvas : Canvas::RootCanvases()) {
        // Driven to cover the screen, one pixel per unit, whatever the canvas's parents are.
        canvas->FitToScreen(screenWidth, screenHeight);
        // The canvas gets a zero-size parent rect, so its anchors add nothing and its size is its
        // SizeDelta alone. That is why FitToScreen has to run first.
        Visit(canvas->Owner(), -1, {0, 0}, {1, 1}, Rect{0, 0, 0, 0}, screen, index++);
    }
}

void UITree::Visit(SceneObject& object, int parent, Vec2 parentOrigin, Vec2 parentScale, const Rect& parentLocal,
                   const Rect& clip, int canvas) {
    // Returning here drops the whole subtree, so inactive objects have no node to draw or hit.
    if (!object.ActiveInHierarchy()) return;
    UINode node;
    node.object = &object;
    node.canvas = canvas;
    node.parent = parent;
    node.clip = clip;
    Rect local{};
    const Vec3 localScale = object.GetTransform().LocalScale();
    if (LayoutRect* r = object.GetLayoutRect()) {
        const Vec2 lo = parentLocal.Min() + Vec2::Scale(r->AnchorMin(), parentLocal.Size());
        const Vec2 hi = parentLocal.Min() + Vec2::Scale(r->AnchorMax(), parentLocal.Size());
        // SizeDelta is added to the span between the anchors. In a parent 100 wide with its pivot
        // centred, anchors 0 and 1 give lo = -50 and hi = 50; a delta of -20 makes the width 80,
        // and pivot 0.5 puts the position at 0.
        const Vec2 size = (hi - lo) + r->SizeDelta();
        const Vec2 position = lo + Vec2::Scale(hi - lo, r->Pivot()) + r->AnchoredPosition();
        node.origin = parentOrigin + Vec2::Scale(position, parentScale);
        local = {-r->Pivot().x * size.x, -r->Pivot().y * size.y, size.x, size.y};
    } else {
        const Vec3 p = object.GetTransform().LocalPosition();
        node.origin = parentOrigin + Vec2::Scale({p.x, p.y}, parentScale);
    }
    // The object's own scale affects its rect and children but not its origin, so it scales around
    // its pivot.
    node.scale = Vec2::Scale(parentScale, {localScale.x, localScale.y});
    Vec2 a = node.origin + Vec2::Scale(local.Min(), node.scale);
    Vec2 b = node.origin + Vec2::Scale(local.Max(), node.scale);
    // A negative scale swaps the two corners; min and abs keep the screen rect's size positive.
    node.screen = {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};

    Rect childClip = clip;
    const Mask* mask = nullptr;
    for (std::size_t i = 1; i < object.ComponentCount(); ++i) {
        Component* c = object.ComponentAt(i);
        if (c->IsDestroyed() || !c->Enabled()) continue;
        if (node.graphic == nullptr)
            if (auto* g = dynamic_cast<Graphic*>(c)) node.graphic = g;
        if (mask == nullptr) mask = dynamic_cast<const Mask*>(c);
        // Has to happen before the children are visited below, because they read their placement
        // from their own rects.
        if (auto* group = dynamic_cast<LayoutGroup*>(c)) group->Arrange(local);
    }
    if (mask != nullptr) {
        // Only the children get the narrower clip; the mask's own node keeps the one it inherited.
        childClip = Intersect(clip, node.screen);
        node.drawGraphic = mask->showMaskGraphic;
    }
    // Children refer to their parent by index, which stays valid when the vector grows; a pointer
    // would not.
    const int self = static_cast<int>(nodes_.size());
    nodes_.push_back(node);
    const Vec2 origin = node.origin, scale = node.scale;
    for (SceneObject* child : object.Children()) Visit(*child, self, origin, scale, local, childClip, canvas);
}

int UITree::HitTest(Vec2 p) const {
    for (int i = static_cast<int>(nodes_.size()) - 1; i >= 0; --i) {
        const UINode& n = nodes_[static_cast<std::size_t>(i)];
        if (n.graphic == nullptr || !n.graphic->raycastTarget) continue;
        if (n.screen.Contains(p) && n.clip.Contains(p)) return i;
    }
    return -1;
}

int UITree::IndexOf(const SceneObject* object) const {
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].object == object) return static_cast<int>(i);
    return -1;
}

}  // namespace velora
