/*
 * Builds and edits the quads that graphics describe. BuildMesh is the entry point: the graphic
 * fills the helper, then the modifiers on its object change it in turn, each seeing the result of
 * the one before.
 */
#include "engine/ui/VertexHelper.h"

#include "engine/SceneObject.h"
#include "engine/ui/Graphic.h"

namespace velora {

void VertexHelper::AddQuad(const std::array<UIVertex, 4>& quad) {
    // Taken before the vertices are appended, so the indices point at this quad: with 8 vertices
    // present the triangles are 8-9-10 and 10-11-8.
    const int base = currentVertCount();
    for (const UIVertex& v : quad) verts_.push_back(v);
    AddTriangle(base, base + 1, base + 2);
    AddTriangle(base + 2, base + 3, base);
}

void VertexHelper::AddRect(const Rect& r, const Color& color, const Rect& uv) {
    AddQuad({UIVertex{{r.x, r.y, 0}, color, {uv.x, uv.y}},
             UIVertex{{r.x, r.y + r.height, 0}, color, {uv.x, uv.y + uv.height}},
             UIVertex{{r.x + r.width, r.y + r.height, 0}, color, {uv.x + uv.width, uv.y + uv.height}},
             UIVertex{{r.x + r.width, r.y, 0}, color, {uv.x + uv.width, uv.y}}});
}

void VertexHelper::PopulateUIVertex(UIVertex& out, int index) const {
    out = index >= 0 && index < currentVertCount() ? verts_[static_cast<std::size_t>(index)] : UIVertex{};
}

void VertexHelper::SetUIVertex(const UIVertex& v, int index) {
    if (index >= 0 && index < currentVertCount()) verts_[static_cast<std::size_t>(index)] = v;
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    // Indices are not checked here, so each triangle added must name vertices that exist.
    for (int i : indices_) stream.push_back(verts_[static_cast<std::size_t>(i)]);
}

void BuildMesh(const Graphic& graphic, VertexHelper& vh) {
    // Clearing first lets a caller reuse one helper for several graphics.
    vh.Clear();
    graphic.OnPopulateMesh(vh);
    // A graphic without an owner has no components to ask, so its plain mesh is the result.
    if (graphic.OwnerPtr() == nullptr) return;
    const SceneObject& owner = graphic.Owner();
    for (std::size_t i = 0; i < owner.ComponentCount(); ++i) {
        Component* c = owner.ComponentAt(i);
        if (c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
        if (auto* modifier = dynamic_cast<IMeshModifier*>(c)) modifier->ModifyMesh(vh);
    }
}

}  // namespace velora
