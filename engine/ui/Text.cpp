/*
 * Turns a UTF-8 string with optional style tags into placed glyphs, and those into vertices.
 * ApplyRichText decides which tags count and gives each remaining character its style; LayoutText
 * splits the characters into lines, then sets lines and glyphs in the box, with y growing upwards.
 * Text::Layout caches the result and redoes it when the text, style, font file or box differs. The
 * size queries and both vertex builders go through Layout, so none of them needs an update call
 * beforehand.
 */
#include "engine/ui/Text.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/SceneObject.h"
#include "engine/Utf8.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/VertexHelper.h"

namespace velora {

namespace {

// Metrics when there is no font: every character a half-em wide.
constexpr float kFallbackAdvance = 0.5f, kFallbackAscent = 0.8f, kFallbackDescent = -0.2f;


// One recognised tag in the source text. color and size mean something only for an opening tag of
// that kind, and only a tag with matched set is removed from the text.
struct Span {
    enum Kind { Color, Bold, Italic, Size };
    Kind kind;
    bool closing;
    ::velora::Color color{};
    float size = 0;
    std::size_t begin, end;  // code-point range of the tag text, '<' to '>' inclusive
    bool matched = false;
};

// The colour names rich text accepts besides #RRGGBB[AA] (host texts use "<color=green>").
std::optional<::velora::Color> NamedColor(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
        {"aqua", "#00ffff"},   {"black", "#000000"},  {"blue", "#0000ff"},    {"brown", "#a52a2a"},
        {"cyan", "#00ffff"},   {"darkblue", "#0000a0"}, {"fuchsia", "#ff00ff"}, {"green", "#008000"},
        {"grey", "#808080"},   {"gray", "#808080"},   {"lightblue", "#add8e6"}, {"lime", "#00ff00"},
        {"magenta", "#ff00ff"}, {"maroon", "#800000"}, {"navy", "#000080"},   {"olive", "#808000"},
        {"orange", "#ffa500"}, {"purple", "#800080"}, {"red", "#ff0000"},     {"silver", "#c0c0c0"},
        {"teal", "#008080"},   {"white", "#ffffff"},  {"yellow", "#ffff00"}};
    // Names are compared exactly, so "Red" is not found and its tag stays as text.
    for (const auto& [n, hex] : kNames)
        if (n == name) return ParseHexColor(hex);
    return std::nullopt;
}

// Recognises a tag between '<' and '>': color=#… or a colour name, b, i, size=N and their closers.
std::optional<Span> ParseTag(const std::u32string& body) {
    std::string s;
    for (char32_t c : body) {
        // Known tags are plain ASCII, so any other character rules the body out and the cast below
        // loses nothing.
        if (c > 0x7E) return std::nullopt;
        s.push_back(static_cast<char>(c));
    }
    Span span{};
    span.closing = !s.empty() && s[0] == '/';
    if (span.closing) s.erase(0, 1);
    // The slash is already gone, so this covers the opening and the closing form; span.closing
    // tells them apart.
    if (s == "b" || s == "i") {
        span.kind = s == "b" ? Span::Bold : Span::Italic;
        return span;
    }
    // Closers carry no value: "/color" is one, "/color=red" is plain text.
    if (span.closing) {
        if (s == "color") return span.kind = Span::Color, span;
        if (s == "size") return span.kind = Span::Size, span;
        return std::nullopt;
    }
    auto value = [&](std::string_view name) -> std::optional<std::string> {
        // Demands the name, '=' and at least one more character, so "size=" is not a tag.
        if (s.size() <= name.size() + 1 || s.compare(0, name.size(), name) != 0 || s[name.size()] != '=') return std::nullopt;
        std::string v = s.substr(name.size() + 1);
        // Quotes are stripped only as a matching pair: "red" in double quotes gives red.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return v;
    };
    if (auto v = value("color")) {
        auto c = ParseHexColor(*v);
        if (!c) c = NamedColor(*v);
        if (!c) return std::nullopt;
        span.kind = Span::Color;
        span.color = *c;
        return span;
    }
    if (auto v = value("size")) {
        char* end = nullptr;
        const double n = std::strtod(v->c_str(), &end);
        // The whole value has to be a number, so "12px" is refused. Writing !(n > 0) also refuses
        // NaN, which n <= 0 would let through.
        if (end == v->c_str() || *end != '\0' || !(n > 0) || n > 1000) return std::nullopt;
        span.kind = Span::Size;
        span.size = static_cast<float>(n);
        return span;
    }
    return std::nullopt;
}

// A character that is left after tag removal, with its style fully resolved, so that layout needs
// to know nothing about tags.
struct StyledChar {
    char32_t cp;
    Color color;
    bool hasColor, bold, italic;
    float size;
};

// The characters with their styles; balanced known tags removed, everything else kept as text.
std::vector<StyledChar> ApplyRichText(const std::u32string& text, const TextStyle& style) {
    std::vector<Span> spans;
    if (style.richText) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '<') continue;
            const std::size_t close = text.find('>', i + 1);
            // Without a further '>' no later '<' can form a tag either.
            if (close == std::u32string::npos) break;
            const std::size_t nextOpen = text.find('<', i + 1);
            if (nextOpen < close) continue;  // "<a <b>": only the inner one can be a tag
            if (auto span = ParseTag(text.substr(i + 1, close - i - 1))) {
                span->begin = i;
                span->end = close;
                spans.push_back(*span);
                // Continues after the '>', as the tag's own text has been dealt with.
                i = close;
            }
        }
        // Holds indices of opening tags still waiting for a closer. A closer matches only the
        // innermost one: in "<b>x<i>y</b>" the </b> meets <i>, so nothing matches and all three
        // tags are shown as text.
        std::vector<std::size_t> open;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            if (!spans[k].closing) {
                open.push_back(k);
            } else if (!open.empty() && spans[open.back()].kind == spans[k].kind) {
                spans[open.back()].matched = spans[k].matched = true;
                open.pop_back();
            }
        }
    }
    std::vector<StyledChar> out;
    out.reserve(text.size());
    struct State {
        Color color;
        bool hasColor, bold, italic;
        float size;
    };
    // The bottom entry is the text's own style and is never popped; each matched opening tag
    // pushes a changed copy of the top, which its closer removes.
    std::vector<State> stack{{style.color, false, false, false, static_cast<float>(style.fontSize)}};
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (next < spans.size() && !spans[next].matched) ++next;
        // Spans are in text order, so one index moving forward is enough. Unmatched ones were
        // skipped above and their characters are copied like any others.
        if (next < spans.size() && spans[next].begin == i) {
            const Span& s = spans[next++];
            if (s.closing) {
                if (stack.size() > 1) stack.pop_back();
            } else {
                State st = stack.back();
                // A tag colour replaces the base colour, but the base alpha still applies, so
                // fading the text fades tagged parts too: 0.5 in the tag on a text at 0.5 gives
                // 0.25.
                if (s.kind == Span::Color) st.color = s.color, st.color.a *= style.color.a, st.hasColor = true;
                if (s.kind == Span::Bold) st.bold = true;
                if (s.kind == Span::Italic) st.italic = true;
                if (s.kind == Span::Size) st.size = s.size;
                stack.push_back(st);
            }
            // Goes to the '>' and the loop steps past it. Removed tags produce no characters, so
            // later indices count only what is left.
            i = s.end;
            continue;
        }
        const State& st = stack.back();
        out.push_back({text[i], st.color, st.hasColor, st.bold, st.italic, st.size});
    }
    return out;
}


// Includes the ideographic space U+3000. The no-break space U+00A0 is not listed, so lines do not
// break at it.
bool IsSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

}  // namespace

int TextLayout::VisibleCount() const {
    return static_cast<int>(std::count_if(glyphs.begin(), glyphs.end(), [](const TextGlyph& g) { return g.Visible(); }));
}

std::string StripRichText(const std::string& text) {
    TextStyle style;
    std::string out;
    for (const StyledChar& c : ApplyRichText(utf8::DecodeLenient(text), style)) utf8::AppendUtf8(out, c.cp);
    return out;
}

// Works in two passes: the first finds line ranges and widths, the second places them once the
// total height is known. Without a font the fallback metrics keep the layout usable.
TextLayout LayoutText(const std::string& text, const TextStyle& style, const Rect& box, Font* font) {
    const std::vector<StyledChar> chars = ApplyRichText(utf8::DecodeLenient(text), style);
    auto advance = [&](const StyledChar& c) {
        if (c.cp == '\n') return 0.0f;
        return font ? font->Advance(c.cp, c.size) : c.size * kFallbackAdvance;
    };

    // Lines as [begin, end) ranges of chars; the space a line breaks at is left out of both lines.
    struct Line {
        std::size_t begin, end;
        float width = 0, size = 0;
    };
    std::vector<Line> lines;
    // A box without width never wraps. Text::Layout relies on this to measure the preferred width.
    const bool wrap = box.width > 0;
    std::size_t begin = 0;
    // The <= gives text ending in '\n' its last, empty line: for "a\n" the second round starts at
    // 2, the size, and adds the range [2, 2).
    while (begin <= chars.size()) {
        float width = 0;
        std::size_t i = begin, lastSpace = std::string::npos;
        float widthAtSpace = 0;
        bool hardBreak = false;
        for (; i < chars.size(); ++i) {
            if (chars[i].cp == '\n') {
                hardBreak = true;
                break;
            }
            const float a = advance(chars[i]);
            // The small tolerance keeps rounding from wrapping text in a box of exactly its own
            // width. i > begin puts at least one character on each such line, so a very narrow box
            // still makes progress. Spaces never cause a break and may hang over the edge.
            if (wrap && width + a > box.width + 0.01f && i > begin && !IsSpace(chars[i].cp)) {
                // Goes back to the last space if there was one. With characters 10 wide and a box
                // of 40, "ab cd" overflows at 'd', returns to index 2 and gives the lines [0, 2)
                // and [3, 5). Without a space the word is cut at i.
                if (lastSpace != std::string::npos) {
                    width = widthAtSpace;
                    i = lastSpace;
                }
                break;
            }
            if (IsSpace(chars[i].cp)) {
                lastSpace = i;
                widthAtSpace = width;
            }
            width += a;
        }
        Line line{begin, i, width, 0};
        // Trailing spaces of a wrapped line do not count towards its width.
        while (line.end > line.begin && IsSpace(chars[line.end - 1].cp) && !hardBreak && i < chars.size()) {
            --line.end;
            line.width -= advance(chars[line.end]);
        }
        for (std::size_t k = line.begin; k < line.end; ++k) line.size = std::max(line.size, chars[k].size);
        // An empty line has no characters to take a size from, yet must keep its height.
        if (line.size == 0) line.size = static_cast<float>(style.fontSize);
        lines.push_back(line);
        if (i >= chars.size()) break;
        begin = i + 1;  // past the '\n' or the space the line broke at
        // No space was used up by this break, so the next line has to start with the character
        // that did not fit.
        if (!hardBreak && i < chars.size() && !IsSpace(chars[i].cp)) begin = i;  // broke inside a word
    }

    TextLayout out;
    out.charCount = static_cast<int>(chars.size());
    // Empty text still produced one empty range above; it counts as no lines and returns early
    // with zero size.
    out.lineCount = chars.empty() ? 0 : static_cast<int>(lines.size());
    auto ascentOf = [&](float size) { return font ? font->Ascent(size) : size * kFallbackAscent; };
    auto descentOf = [&](float size) { return font ? font->Descent(size) : size * kFallbackDescent; };
    auto lineHeight = [&](float size) {
        return (font ? font->LineHeight(size) : size * (kFallbackAscent - kFallbackDescent)) * style.lineSpacing;
    };
    if (out.lineCount == 0) return out;
    float height = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        out.width = std::max(out.width, lines[l].width);
        // The last line needs only its glyphs' height, not the gap below.
        height += l + 1 < lines.size() ? lineHeight(lines[l].size) : ascentOf(lines[l].size) - descentOf(lines[l].size);
    }
    out.height = height;

    const float ax = AnchorX(style.alignment), ay = AnchorY(style.alignment);
    // The spare height is shared out by the anchor: with a box of 100, text of 40 and ay = 0.5,
    // the top lies 30 below the box's top edge. Text taller than the box makes the spare negative
    // and sticks out.
    const float top = box.y + box.height - (box.height - height) * (1 - ay);
    float baseline = top;
    out.glyphs.reserve(chars.size());
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const Line& line = lines[l];
        // First the rest of the previous line's height, then this line's ascent, so lines of
        // different sizes do not share one step. With the fallback metrics, size 10 and spacing 1,
        // that is 2 + 8 = 10.
        if (l > 0) baseline -= lineHeight(lines[l - 1].size) - ascentOf(lines[l - 1].size);
        baseline -= ascentOf(line.size);
        float x = box.x + (std::max(box.width, 0.0f) - line.width) * ax;
        if (box.width <= 0) x = box.x - line.width * ax;
        out.lines.push_back({static_cast<int>(line.begin), static_cast<int>(line.end), baseline,
                             baseline + ascentOf(line.size), baseline + descentOf(line.size), x});
        // Line breaks and the spaces dropped at a wrap get no glyph but still count in charCount,
        // so charIndex can have gaps.
        for (std::size_t k = line.begin; k < line.end; ++k) {
            const StyledChar& c = chars[k];
            TextGlyph g;
            g.codePoint = c.cp;
            g.x = x;
            g.baseline = baseline;
            g.size = c.size;
            g.advance = advance(c);
            g.ascent = ascentOf(c.size);
            g.descent = descentOf(c.size);
            g.color = c.color;
            g.bold = c.bold;
            g.italic = c.italic;
            g.charIndex = static_cast<int>(k);
            out.glyphs.push_back(g);
            x += g.advance;
        }
    }
    return out;
}

TextStyle Text::Style() const { return {fontSize, alignment, richText, lineSpacing, color}; }

// Returns a reference into cache_, which a later call overwrites when its inputs have changed;
// don't hold on to it across changes to the text.
const TextLayout& Text::Layout() const {
    const TextStyle style = Style();
    const Rect box = OwnerPtr() && Owner().GetLayoutRect() ? Owner().GetLayoutRect()->GetRect() : Rect{};
    Font* font = Font::Default();
    const std::string fontFile = font ? font->File() : std::string();
    Cache& c = cache_;
    const bool sameContent = c.valid && c.text == text_ && c.style.fontSize == style.fontSize &&
                             c.style.alignment == style.alignment && c.style.richText == style.richText &&
                             c.style.lineSpacing == style.lineSpacing && c.style.color == style.color &&
                             c.fontFile == fontFile;
    const bool sameBox = c.box.x == box.x && c.box.y == box.y && c.box.width == box.width && c.box.height == box.height;
    // Depends on the content but not on the box, so resizing alone does not measure it again. The
    // empty box turns wrapping off, which gives the width of the longest line between line breaks.
    if (!sameContent) c.preferredWidth = LayoutText(text_, style, Rect{}, font).width;
    if (!sameContent || !sameBox) {
        c.layout = LayoutText(text_, style, box, font);
        c.text = text_;
        c.style = style;
        c.box = box;
        c.fontFile = fontFile;
        c.valid = true;
    }
    return c.layout;
}

float Text::PreferredWidth() const {
    // Called for its effect on the cache, which may be out of date until then.
    Layout();
    return cache_.preferredWidth;
}

float Text::PreferredHeight() const { return Layout().height; }

std::vector<UIVertex> Text::GetVertices() const {
    std::vector<UIVertex> out;
    const TextLayout& layout = Layout();
    out.reserve(static_cast<std::size_t>(layout.VisibleCount()) * 6);
    for (const TextGlyph& g : layout.glyphs) {
        if (!g.Visible()) continue;
        const float x0 = g.x, x1 = g.x + g.advance, y0 = g.baseline + g.descent, y1 = g.baseline + g.ascent;
        const UIVertex q[4] = {{{x0, y0, 0}, g.color, {0, 0}},
                               {{x0, y1, 0}, g.color, {0, 1}},
                               {{x1, y1, 0}, g.color, {1, 1}},
                               {{x1, y0, 0}, g.color, {1, 0}}};
        // Two triangles, 0-1-2 and 2-3-0, sharing the quad's diagonal. This makes six vertices per
        // visible glyph, as reserved above.
        for (int idx : {0, 1, 2, 2, 3, 0}) out.push_back(q[idx]);
    }
    return out;
}

// Adds exactly one quad for each character, visible or not, so quad k always belongs to character
// k. GetVertices, in contrast, leaves out the invisible ones.
void Text::OnPopulateMesh(VertexHelper& vh) const {
    const TextLayout& layout = Layout();
    std::size_t next = 0;  // the next glyph
    float penX = layout.lines.empty() ? 0 : layout.lines[0].x;
    float baseline = layout.lines.empty() ? 0 : layout.lines[0].baseline;
    std::size_t line = 0;
    for (int k = 0; k < layout.charCount; ++k) {
        // Moves on when k reaches the next line's first character. A '\n' or dropped space lies
        // before that, so it stays at the end of its own line.
        while (line + 1 < layout.lines.size() && k >= layout.lines[line + 1].firstChar) {
            ++line;
            penX = layout.lines[line].x;
            baseline = layout.lines[line].baseline;
        }
        // Glyphs are in order of charIndex, so one cursor finds the glyph of k, or shows that it
        // has none.
        const TextGlyph* g = next < layout.glyphs.size() && layout.glyphs[next].charIndex == k ? &layout.glyphs[next++] : nullptr;
        if (g != nullptr && g->Visible()) {
            const float x0 = g->x, x1 = g->x + g->advance, y0 = g->baseline + g->descent, y1 = g->baseline + g->ascent;
            vh.AddQuad({UIVertex{{x0, y0, 0}, g->color, {0, 0}}, UIVertex{{x0, y1, 0}, g->color, {0, 1}},
                        UIVertex{{x1, y1, 0}, g->color, {1, 1}}, UIVertex{{x1, y0, 0}, g->color, {1, 0}}});
        } else {
            if (g != nullptr) penX = g->x, baseline = g->baseline;
            // Four equal corners make a quad without area: it draws nothing but keeps the count,
            // and it sits at the pen position.
            const UIVertex v{{penX, baseline, 0}, color, {0, 0}};
            vh.AddQuad({v, v, v, v});
        }
        // Leaves the pen behind this glyph, where a following character without one is placed.
        if (g != nullptr) penX = g->x + g->advance;
    }
}

void Text::Deserialize(const Fields& fields) {
    Graphic::Deserialize(fields);
    // Absent fields fall back to the defaults given here, not to the present values.
    text_ = fields.GetString("text", "");
    fontSize = static_cast<int>(fields.GetInt("fontSize", 32));
    alignment = ReadAnchorField(fields, "alignment", TextAnchor::UpperLeft);
    richText = fields.GetBool("richText", true);
    lineSpacing = static_cast<float>(fields.GetFloat("lineSpacing", 1));
}

void Text::Serialize(FieldWriter& out) const {
    Graphic::Serialize(out);
    out.SetString("text", text_);
    out.SetInt("fontSize", fontSize);
    out.SetString("alignment", TextAnchorName(alignment));
    out.SetBool("richText", richText);
    out.SetFloat("lineSpacing", lineSpacing);
}

}  // namespace velora
