// A text in a rect: laid out with the default font's metrics, wrapped at the rect's width on spaces
// (a word longer than the line breaks where it must), explicit "\n" breaks, aligned by `alignment`.
//
// Rich text (when richText is on): <color=#RRGGBB[AA]>…</color>, <b>…</b>, <i>…</i> and <size=N>…</size>
// are taken out of the layout and applied to the characters they enclose. A tag that is unknown, or
// that has no partner (an opening tag never closed, a closing tag never opened or crossing another), is
// shown as the text it is.
//
// The layout is cached and redone when the text, the style or the rect's size changes.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/UiFields.h"

namespace velora {

class Font;

struct TextStyle {
    int fontSize = 32;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1;
    Color color = kWhite;
};

struct TextGlyph {
    char32_t codePoint = 0;
    float x = 0, baseline = 0;  // pen position, in the rect's space
    float size = 0;             // em size in pixels
    float advance = 0;
    float ascent = 0, descent = 0;
    Color color;
    bool bold = false, italic = false;
    int charIndex = 0;          // position in the text's characters (rich-text tags taken out)
    bool Visible() const { return codePoint != ' ' && codePoint != '\t' && codePoint != 0x3000; }
};

// One laid-out line: its characters [firstChar, endChar) and where it sits in the rect's space.
struct TextLine {
    int firstChar = 0, endChar = 0;
    float baseline = 0, top = 0, bottom = 0;
    float x = 0;  // where its first character starts
};

struct TextLayout {
    std::vector<TextGlyph> glyphs;  // every laid-out character, spaces included (not the line breaks)
    std::vector<TextLine> lines;    // lineCount entries
    int charCount = 0;              // characters of the text without its rich-text tags
    int lineCount = 0;
    float width = 0;   // widest line
    float height = 0;  // all lines
    int VisibleCount() const;
};

// Lays out `text` in a box of `box` (in its own space); width <= 0 lays out without wrapping.
TextLayout LayoutText(const std::string& text, const TextStyle& style, const Rect& box, Font* font);
// The characters of a rich text without its (balanced, known) tags; the text itself when richText is off.
std::string StripRichText(const std::string& text);

class Text : public Graphic {
public:
    std::string TypeName() const override { return "Text"; }

    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

    int fontSize = 32;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    float lineSpacing = 1;

    // The layout in the rect as it is now.
    const TextLayout& Layout() const;
    int LineCount() const { return Layout().lineCount; }
    float PreferredWidth() const;   // the widest line without wrapping
    float PreferredHeight() const;  // all lines, wrapped at the rect's width
    // Two triangles (6 vertices) per visible character, in the rect's space.
    std::vector<UIVertex> GetVertices() const;
    // One quad per character of the text (tags taken out), in order: a glyph's box for a visible
    // character, an empty quad at the pen position for a space, a line break or a space a wrap dropped.
    // Mesh effects can count characters in it.
    void OnPopulateMesh(VertexHelper& vh) const override;

    // Graphic fields plus "text", "fontSize", "alignment", "richText", "lineSpacing".
    void Deserialize(const Fields& fields) override;
    void Serialize(FieldWriter& out) const override;

private:
    TextStyle Style() const;
    struct Cache {
        std::string text;
        TextStyle style;
        Rect box;
        std::string fontFile;
        TextLayout layout;
        float preferredWidth = 0;  // depends on the text and style, not on the box
        bool valid = false;
    };
    std::string text_;
    mutable Cache cache_;
};

}  // namespace velora
