/*
 * Converts colours and text anchors between field values and their in-memory types. The parsers
 * report failure as nullopt and stay silent; the field readers built on them choose the fallback
 * and log the warning, so bad data never stops a load.
 */
#include "engine/ui/UiFields.h"

#include <array>

#include "engine/Log.h"

namespace velora {

namespace {
// Indexed by the TextAnchor value, so the order must match the enum; the names are also what
// ParseTextAnchor accepts, case included.
constexpr std::array<const char*, 9> kAnchorNames = {"UpperLeft",  "UpperCenter",  "UpperRight",
                                                     "MiddleLeft", "MiddleCenter", "MiddleRight",
                                                     "LowerLeft",  "LowerCenter",  "LowerRight"};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<TextAnchor> ParseTextAnchor(std::string_view name) {
    for (std::size_t i = 0; i < kAnchorNames.size(); ++i)
        if (name == kAnchorNames[i]) return static_cast<TextAnchor>(i);
    return std::nullopt;
}

const char* TextAnchorName(TextAnchor anchor) {
    const auto i = static_cast<std::size_t>(anchor);
    return i < kAnchorNames.size() ? kAnchorNames[i] : "UpperLeft";
}

// The enum runs row by row, three to a row, so the remainder is the column. MiddleRight is 5: 5 %
// 3 = 2 gives x = 1.
float AnchorX(TextAnchor anchor) { return static_cast<float>(static_cast<int>(anchor) % 3) * 0.5f; }
// The quotient is the row counted from the top, while y grows upwards, hence the subtraction: for
// MiddleRight, 5 / 3 = 1 gives 0.5.
float AnchorY(TextAnchor anchor) { return 1.0f - static_cast<float>(static_cast<int>(anchor) / 3) * 0.5f; }

std::optional<Color> ParseHexColor(std::string_view text) {
    // Allowing only 7 or 9 characters also guarantees that the loop finds a second digit for each
    // pair.
    if (text.empty() || text[0] != '#' || (text.size() != 7 && text.size() != 9)) return std::nullopt;
    // Alpha stays 1 when the text has only six digits. "#FF8000" gives 255, 128 and 0, so (1,
    // 0.502, 0, 1).
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 1, c = 0; i < text.size(); i += 2, ++c) {
        const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        channels[c] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// A null value counts as missing and gives no warning. Numbers in an array are taken as they are,
// without clamping to 0..1.
Color ReadColorField(const Fields& fields, std::string_view key, Color fallback) {
    const FieldValue* v = fields.Raw(key);
    if (v == nullptr || v->kind == FieldValue::Kind::Null) return fallback;
    if (v->kind == FieldValue::Kind::String) {
        if (auto c = ParseHexColor(v->text)) return *c;
    } else if (v->kind == FieldValue::Kind::Array && (v->items.size() == 3 || v->items.size() == 4)) {
        float ch[4] = {1, 1, 1, 1};
        bool ok = true;
        for (std::size_t i = 0; i < v->items.size(); ++i) {
            // Once one item is not a number, ok stays false and the array is rejected as a whole,
            // never half used.
            ok = ok && v->items[i].IsNumber();
            if (ok) ch[i] = static_cast<float>(v->items[i].AsDouble());
        }
        if (ok) return {ch[0], ch[1], ch[2], ch[3]};
    }
    Log::Warning(fields.Describe() + ": field '" + std::string(key) +
                 "' is not a colour ([r, g, b, a] or \"#RRGGBB[AA]\"); the default is used");
    return fallback;
}

// Writes four floats even for an opaque colour, a form ReadColorField accepts.
void WriteColorField(FieldWriter& out, std::string key, const Color& color) {
    FieldValue a = FieldValue::MakeArray();
    for (float ch : {color.r, color.g, color.b, color.a}) a.items.push_back(FieldValue::Float(ch));
    out.Set(std::move(key), std::move(a));
}

TextAnchor ReadAnchorField(const Fields& fields, std::string_view key, TextAnchor fallback) {
    if (!fields.Has(key)) return fallback;
    const std::string name = fields.GetString(key);
    if (auto a = ParseTextAnchor(name)) return *a;
    Log::Warning(fields.Describe() + ": field '" + std::string(key) + "' has an unknown alignment '" + name +
                 "'; " + TextAnchorName(fallback) + " is used");
    return fallback;
}

}  // namespace velora
