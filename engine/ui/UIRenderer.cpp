/*
 * Turns the laid-out UI tree into pixels on the CPU. RenderScreen builds a UITree for the current
 * screen size, opens a frame in ScreenBuffer and hands both to RenderTree, which walks the nodes
 * back to front and paints each through a Painter limited to the node's clip. Images and texts
 * first go through BuildMesh, so mesh effects decide where they land. Image effects run last, on
 * the finished frame. WriteScreenPng reads the same ScreenBuffer later, so it needs a frame drawn
 * beforehand.
 */
#include "engine/ui/UIRenderer.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Screen.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Font.h"
#include "engine/ui/Image.h"
#include "engine/ui/ImageEffect.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UITree.h"
#include "engine/ui/VertexHelper.h"

namespace velora {

namespace {

// Multiplies red, green and blue but not alpha: a tint of (1, 0.5, 0, 1) becomes (0.78, 0.39, 0,
// 1).
constexpr float kPressedShade = 0.78f;

// Pixel bounds [x0, x1) x [y0, y1) of the pixels whose centres fall inside the rect.
struct PixelBox {
    int x0, y0, x1, y1;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// A pixel belongs to the rect when its centre, at index + 0.5, lies inside. For x = 0.4 and width
// 2, ceil(-0.1) = 0 and ceil(1.9) = 2, giving pixels 0 and 1. Rects that share an edge round it
// the same way, so they neither overlap nor leave a gap. The result is then cut to the target,
// which is what keeps the painter's row pointers in bounds.
PixelBox PixelsOf(const Rect& r, int width, int height) {
    PixelBox b{static_cast<int>(std::ceil(r.x - 0.5f)), static_cast<int>(std::ceil(r.y - 0.5f)),
               static_cast<int>(std::ceil(r.x + r.width - 0.5f)), static_cast<int>(std::ceil(r.y + r.height - 0.5f))};
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, width), b.y1 = std::min(b.y1, height);
    return b;
}

// Source-over blending with a source that is not premultiplied; `alpha` is an extra factor such as
// glyph coverage. Over an opaque pixel the alpha stays 1, since a + 1 * (1 - a) = 1.
inline void Blend(Color& dst, const Color& src, float alpha) {
    const float a = src.a * alpha;
    if (a <= 0) return;
    const float k = 1 - a;
    dst.r = src.r * a + dst.r * k;
    dst.g = src.g * a + dst.g * k;
    dst.b = src.b * a + dst.b * k;
    dst.a = a + dst.a * k;
}

// Draws into a target it does not own, which must hold width * height colours and outlive the
// painter. Coordinates are screen pixels with row 0 at the bottom, and each drawing method does
// its own clipping.
class Painter {
public:
    Painter(std::span<Color> target, int width, int height) : px_(target), w_(width), h_(height) {}

    void Fill(const Rect& rect, const Rect& clip, const Color& c) {
        const PixelBox b = PixelsOf(Intersect(rect, clip), w_, h_);
        if (b.Empty() || c.a <= 0) return;
        for (int y = b.y0; y < b.y1; ++y) {
            Color* row = &px_[static_cast<std::size_t>(y) * w_];
            // With full alpha nothing of the old pixel survives, so overwriting gives the same
            // result as blending without reading the target.
            if (c.a >= 1) {
                std::fill(row + b.x0, row + b.x1, c);
                continue;
            }
            // One colour over a whole span: the premultiplied source and the kept share are constants.
            const float k = 1 - c.a, r = c.r * c.a, g = c.g * c.a, bl = c.b * c.a;
            for (Color* d = row + b.x0; d != row + b.x1; ++d) {
                d->r = r + d->r * k;
                d->g = g + d->g * k;
                d->b = bl + d->b * k;
                d->a = c.a + d->a * k;
            }
        }
    }

    // The part `uv` (0..1 over the texture) of a texture stretched over `rect`, nearest texel.
    void Textured(const Rect& rect, const Rect& clip, const Texture& tex, const Rect& uv, const Color& tint) {
        const PixelBox b = PixelsOf(Intersect(rect, clip), w_, h_);
        // The size check also guards the divisions by rect.width and rect.height below.
        if (b.Empty() || rect.width <= 0 || rect.height <= 0) return;
        const std::span<const Color> texels = tex.Pixels();
        const int tw = tex.Width(), th = tex.Height();
        // The texel column depends on x alone, so it is worked out once here and reused for every
        // row.
        std::vector<int> columns(static_cast<std::size_t>(b.x1 - b.x0));
        for (int x = b.x0; x < b.x1; ++x) {
            // Measured from the unclipped rect, so clipping cuts the picture instead of shifting
            // or squeezing it. A mirrored quad has uv.x = 1 and uv.width = -1: in a rect 4 pixels
            // wide the first centre gives u = 1 - 0.125 = 0.875, which is column 3 of a texture 4
            // texels wide. The clamp catches u = 1, which would land one past the last column.
            const float u = uv.x + (static_cast<float>(x) + 0.5f - rect.x) / rect.width * uv.width;
            columns[static_cast<std::size_t>(x - b.x0)] = std::clamp(static_cast<int>(std::floor(u * tw)), 0, tw - 1);
        }
        for (int y = b.y0; y < b.y1; ++y) {
            const float v = uv.y + (static_cast<float>(y) + 0.5f - rect.y) / rect.height * uv.height;
            const int ty = std::clamp(static_cast<int>(std::floor(v * th)), 0, th - 1);
            const Color* src = &texels[static_cast<std::size_t>(ty) * tw];
            Color* row = &px_[static_cast<std::size_t>(y) * w_];
            for (int x = b.x0; x < b.x1; ++x) {
                const Color& t = src[columns[static_cast<std::size_t>(x - b.x0)]];
                Blend(row[x], {t.r * tint.r, t.g * tint.g, t.b * tint.b, t.a * tint.a}, 1);
            }
        }
    }

    // Blends a coverage bitmap at its own pixel size, without scaling. Clipping is tested per row
    // and per pixel, because the pen position, the bearing and the slant can push parts outside.
    void Glyph(const Font::Bitmap& bm, int penX, int baselineY, const Rect& clip, const Color& c, bool italic) {
        if (bm.coverage.empty()) return;
        const PixelBox cb = PixelsOf(clip, w_, h_);
        for (int r = 0; r < bm.height; ++r) {
            // Bitmap rows run downwards while screen rows run upwards. With top = 10 and the
            // baseline at 100, row 0 lands on y = 109 and row 9 on y = 100; later rows fall below
            // the baseline.
            const int y = baselineY + bm.top - 1 - r;
            if (y < cb.y0 || y >= cb.y1) continue;
            // The slant shifts whole rows by a fifth of their height above the baseline: a row 10
            // above moves 2 pixels right, one 5 below moves 1 pixel left.
            const int shear = italic ? static_cast<int>(std::lround((bm.top - r) * 0.2f)) : 0;
            const std::uint8_t* cov = &bm.coverage[static_cast<std::size_t>(r) * bm.width];
            Color* row = &px_[static_cast<std::size_t>(y) * w_];
            for (int col = 0; col < bm.width; ++col) {
                if (cov[col] == 0) continue;
                const int x = penX + bm.left + col + shear;
                if (x < cb.x0 || x >= cb.x1) continue;
                Blend(row[x], c, static_cast<float>(cov[col]) * (1.0f / 255.0f));
            }
        }
    }

private:
    std::span<Color> px_;
    int w_, h_;
};

// Glyphs sit where the text's mesh (one quad per character, after its mesh effects) puts them.
void DrawText(Painter& p, const UINode& node, const Text& text, const Rect& clip) {
    Font* font = Font::Default();
    if (font == nullptr) return;
    const float scale = node.scale.y;
    VertexHelper mesh;
    BuildMesh(text, mesh);
    for (const TextGlyph& g : text.Layout().glyphs) {
        if (!g.Visible()) continue;
        // Glyphs are requested at their final screen size, so the bitmap needs no resampling. A
        // size that rounds to zero or less draws nothing.
        const int size = static_cast<int>(std::lround(g.size * scale));
        if (size <= 0) continue;
        UIVertex corner;
        // Relies on the mesh keeping four vertices per character in character order: character 3
        // starts at vertex 12. An effect that adds, drops or reorders vertices would move the
        // wrong letters.
        mesh.PopulateUIVertex(corner, g.charIndex * 4);
        const Font::Bitmap& bm = font->Glyph(g.codePoint, size);
        const int penX = static_cast<int>(std::lround(node.origin.x + corner.position.x * node.scale.x));
        const int baseline = static_cast<int>(std::lround(node.origin.y + (corner.position.y - g.descent) * scale));
        p.Glyph(bm, penX, baseline, clip, g.color, g.italic);
        // Bold is a second pass shifted right: by 1 pixel up to size 47, by 2 from size 48.
        if (g.bold) p.Glyph(bm, penX + std::max(1, size / 24), baseline, clip, g.color, g.italic);
    }
}

// An image's quad on the screen and the texture coordinates at its lower-left and upper-right
// corners (a mirrored mesh gives a uv rect of negative extent).
struct ScreenQuad {
    Rect screen, uv;
};

// Looks only at the first four vertices and finds the outer ones by position, since an effect may
// have swapped them. If the vertex at the smallest x carries u = 1 and the one at the largest x
// carries u = 0, the uv width becomes -1 and Textured samples backwards. With fewer than four
// vertices the node's rect and the whole texture are used.
ScreenQuad QuadOf(const Graphic& g, const UINode& node) {
    VertexHelper mesh;
    BuildMesh(g, mesh);
    const auto& v = mesh.Vertices();
    if (v.size() < 4) return {node.screen, {0, 0, 1, 1}};
    std::size_t minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (std::size_t i = 1; i < 4; ++i) {
        if (v[i].position.x < v[minX].position.x) minX = i;
        if (v[i].position.x > v[maxX].position.x) maxX = i;
        if (v[i].position.y < v[minY].position.y) minY = i;
        if (v[i].position.y > v[maxY].position.y) maxY = i;
    }
    const float x0 = node.origin.x + v[minX].position.x * node.scale.x, x1 = node.origin.x + v[maxX].position.x * node.scale.x;
    const float y0 = node.origin.y + v[minY].position.y * node.scale.y, y1 = node.origin.y + v[maxY].position.y * node.scale.y;
    return {{x0, y0, x1 - x0, y1 - y0},
            {v[minX].uv.x, v[minY].uv.y, v[maxX].uv.x - v[minX].uv.x, v[maxY].uv.y - v[minY].uv.y}};
}

// True when the first thing drawn is an opaque plain image over the whole screen: clearing first would
// only be overwritten.
bool CoveredByFirstImage(const UITree& tree, int width, int height) {
    for (const UINode& node : tree.Nodes()) {
        if (node.graphic == nullptr || !node.drawGraphic) continue;
        const auto* image = dynamic_cast<const Image*>(node.graphic);
        if (image == nullptr || image->GetSprite() != nullptr || image->color.a < 1) return false;
        const PixelBox b = PixelsOf(Intersect(node.screen, node.clip), width, height);
        return b.x0 == 0 && b.y0 == 0 && b.x1 == width && b.y1 == height;
    }
    return false;
}

}  // namespace

void RenderTree(const UITree& tree, std::span<Color> target, int width, int height) {
    // Starting from alpha 1 matters too: blending then keeps every pixel opaque.
    if (!CoveredByFirstImage(tree, width, height)) std::fill(target.begin(), target.end(), Color{0, 0, 0, 1});
    Painter p(target, width, height);
    for (const UINode& node : tree.Nodes()) {
        if (node.graphic == nullptr || !node.drawGraphic) continue;
        const Graphic& g = *node.graphic;
        Color tint = g.color;
        // The shade reaches images and raw images only; DrawText takes its colours from the glyphs
        // in the text's layout.
        if (const Button* b = node.object->GetComponent<Button>(); b && b->pressed) {
            tint = {tint.r * kPressedShade, tint.g * kPressedShade, tint.b * kPressedShade, tint.a};
        }
        if (const auto* text = dynamic_cast<const Text*>(&g)) {
            // An input field's text: the selection goes under the glyphs, the caret over them.
            const InputField* field = node.object->GetComponentInParent<InputField>();
            // Other texts below the same field, such as a placeholder, must not get its selection
            // or caret.
            if (field != nullptr && field->textComponent.Get() != text) field = nullptr;
            auto toScreen = [&](const Rect& r) {
                return Rect{node.origin.x + r.x * node.scale.x, node.origin.y + r.y * node.scale.y, r.width * node.scale.x,
                            r.height * node.scale.y};
            };
            if (field != nullptr)
                for (const Rect& r : field->SelectionRects()) p.Fill(toScreen(r), node.clip, field->selectionColor);
            DrawText(p, node, *text, node.clip);
            if (field != nullptr && field->CaretVisible()) p.Fill(toScreen(field->CaretRect()), node.clip, field->caretColor);
        } else if (const auto* image = dynamic_cast<const Image*>(&g)) {
            const Sprite* sprite = image->GetSprite();
            const Texture* tex = sprite ? sprite->GetTexture() : nullptr;
            // Without readable pixels there is nothing to sample, so the rect is filled with the
            // tint instead.
            if (tex && tex->IsReadable()) {
                const ScreenQuad q = QuadOf(*image, node);
                p.Textured(q.screen, node.clip, *tex, q.uv, tint);
            } else {
                p.Fill(node.screen, node.clip, tint);
            }
        } else if (const auto* raw = dynamic_cast<const RawImage*>(&g)) {
            const Texture* tex = raw->GetTexture();
            if (tex && tex->IsReadable()) {
                const ScreenQuad q = QuadOf(*raw, node);
                p.Textured(q.screen, node.clip, *tex, q.uv, tint);
            } else {
                p.Fill(node.screen, node.clip, tint);
            }
        }
    }
}

void RenderScreen() {
    // At least 1 x 1, so the frame is never empty even when the screen reports no size.
    const int w = std::max(Screen::Width(), 1), h = std::max(Screen::Height(), 1);
    UITree tree;
    tree.Build(w, h);
    const std::span<Color> frame = ScreenBuffer::BeginFrame(w, h);
    RenderTree(tree, frame, w, h);
    ImageEffects::Apply(frame, w, h);
}

bool WriteScreenPng(const std::string& path, std::string* error) {
    const int w = ScreenBuffer::Width(), h = ScreenBuffer::Height();
    if (w <= 0 || h <= 0) {
        if (error) *error = "the screen has not been drawn";
        return false;
    }
    const std::span<const Color> px = ScreenBuffer::Pixels();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    // Clamping comes first because a value outside 0..1 would not fit in a byte; 0.5 gives 127.5,
    // rounded to 128.
    auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (int y = 0; y < h; ++y) {
        const Color* src = &px[static_cast<std::size_t>(h - 1 - y) * w];  // PNG rows run top first
        std::uint8_t* dst = &rgba[static_cast<std::size_t>(y) * w * 4];
        for (int x = 0; x < w; ++x) {
            dst[4 * x] = byte(src[x].r);
            dst[4 * x + 1] = byte(src[x].g);
            dst[4 * x + 2] = byte(src[x].b);
            dst[4 * x + 3] = byte(src[x].a);
        }
    }
    // Reset so that a stale error from an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
        if (error) *error = "cannot write '" + path + "'" + (errno ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

}  // namespace velora
