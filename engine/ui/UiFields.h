// Field helpers shared by the UI components: colours, text anchors and the vertex of the mesh streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/Color.h"
#include "engine/Fields.h"
#include "engine/Math.h"

namespace velora {

// Where text (or a layout group's children) sit inside a rect. Scripts see these numbers.
enum class TextAnchor : int {
    UpperLeft = 0, UpperCenter, UpperRight,
    MiddleLeft, MiddleCenter, MiddleRight,
    LowerLeft, LowerCenter, LowerRight,
};

std::optional<TextAnchor> ParseTextAnchor(std::string_view name);
const char* TextAnchorName(TextAnchor anchor);
// 0 left / bottom, 0.5 centre, 1 right / top.
float AnchorX(TextAnchor anchor);
float AnchorY(TextAnchor anchor);

// "#RRGGBB" or "#RRGGBBAA" (hex, either case); nullopt for anything else.
std::optional<Color> ParseHexColor(std::string_view text);

// A colour field: [r, g, b] or [r, g, b, a] floats 0..1, or a "#RRGGBB[AA]" string. A missing key gives
// the fallback; a malformed one gives it too, with a warning naming the place.
Color ReadColorField(const Fields& fields, std::string_view key, Color fallback);
void WriteColorField(FieldWriter& out, std::string key, const Color& color);
// A text anchor field by name; unknown names warn and give the fallback.
TextAnchor ReadAnchorField(const Fields& fields, std::string_view key, TextAnchor fallback);

constexpr Color kWhite{1, 1, 1, 1};

// One vertex of a mesh stream, in the rect's own space (origin at the pivot).
struct UIVertex {
    Vec3 position;
    Color color;
    Vec2 uv;
};

}  // namespace velora
