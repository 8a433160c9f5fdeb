/*
 * Tracks enabled canvases in one shared list and works out the root canvases and their order from
 * it on each request. OnEnable and OnDisable maintain the list, which holds raw pointers, so a
 * canvas must leave it before it is destroyed.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

#include "engine/SceneObject.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

namespace {
std::vector<Canvas*>& Live() {
    static std::vector<Canvas*> live;  // in the order they were enabled
    return live;
}
}  // namespace

std::vector<Canvas*> Canvas::RootCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : Live())
        if (c->IsRootCanvas()) roots.push_back(c);
    // Stability keeps the enabling order among equals: sort orders 1, 0, 1 come out as second,
    // first, third.
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    return roots;
}

bool Canvas::IsRootCanvas() const {
    // A disabled canvas above does not count, so this one acts as a root until that one is
    // enabled.
    for (SceneObject* p = Owner().Parent(); p != nullptr; p = p->Parent())
        if (Canvas* c = p->GetComponent<Canvas>(); c && c->IsActiveAndEnabled()) return false;
    return true;
}

void Canvas::FitToScreen(int width, int height) {
    LayoutRect& r = Owner().EnsureLayoutRect();
    const Vec2 size{static_cast<float>(width), static_cast<float>(height)};
    r.SetAnchorMin({0, 0});
    r.SetAnchorMax({0, 0});
    r.SetSizeDelta(size);
    // With both anchors in the corner, this places the pivot: (0.5, 0.5) on 1920x1080 gives (960,
    // 540).
    r.SetAnchoredPosition(Vec2::Scale(r.Pivot(), size));
    r.SetLocalScale({1, 1, 1});
}

void Canvas::Awake() { Owner().EnsureLayoutRect(); }

void Canvas::OnEnable() { Live().push_back(this); }

void Canvas::OnDisable() { std::erase(Live(), this); }

void Canvas::Deserialize(const Fields& fields) { sortOrder = static_cast<int>(fields.GetInt("sortOrder", 0)); }

void Canvas::Serialize(FieldWriter& out) const {
    Component::Serialize(out);
    out.SetInt("sortOrder", sortOrder);
}

}  // namespace velora
