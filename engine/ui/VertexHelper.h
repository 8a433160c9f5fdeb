// The mesh of a graphic before it is drawn: quads of 4 vertices (in the rect's own space) and the
// triangles over them. Mesh effects (components implementing IMeshModifier on the graphic's object)
// edit it after the graphic built it; the renderer draws what comes out. Graphics describe their
// mesh, they do not keep it: it is rebuilt whenever it is needed.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "engine/ui/UiFields.h"

namespace velora {

class Graphic;

class VertexHelper {
public:
    int currentVertCount() const { return static_cast<int>(verts_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void Clear() { verts_.clear(), indices_.clear(); }
    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
    // Four vertices (lower-left, upper-left, upper-right, lower-right) and the triangles 0-1-2, 2-3-0.
    void AddQuad(const std::array<UIVertex, 4>& quad);
    // A quad over `rect` in one colour, the texture's `uv` rect laid over it corner to corner.
    void AddRect(const Rect& rect, const Color& color, const Rect& uv);

    // Out-of-range indices are ignored (read gives a default vertex).
    void PopulateUIVertex(UIVertex& out, int index) const;
    void SetUIVertex(const UIVertex& v, int index);
    const std::vector<UIVertex>& Vertices() const { return verts_; }

    // The triangles expanded to a stream: three vertices per triangle, six per quad.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

// Implemented by components that change the mesh of the graphic on their object.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// The graphic's mesh with every active modifier of its object applied, in component order.
void BuildMesh(const Graphic& graphic, VertexHelper& vh);

}  // namespace velora
