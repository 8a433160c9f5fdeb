// A TrueType font read with stb_truetype: metrics for text layout and coverage bitmaps for drawing.
// Sizes are em sizes in pixels (a font size of 32 maps the em square to 32 pixels). Glyph bitmaps are
// cached per code point and pixel size (references stay valid until the next Glyph call). A code point
// the font lacks comes from its fallback font when that has it; otherwise it is laid out and drawn as
// the font's missing-glyph box, and the first one is logged.
//
// The default font is the DejaVu Sans file of the application package (<data folder>/fonts/
// DejaVuSans.ttf), read on first use. When it cannot be read, Default() is nullptr (logged once) and
// text falls back to fixed metrics and is not drawn. Its fallback, for the Chinese, Japanese and
// Korean texts DejaVu lacks, is the package's fonts/DroidSansFallbackFull.ttf, read the first time a
// text needs it (it is large, and most texts never do).
//
// Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace velora {

class Font {
public:
    struct Bitmap {
        int width = 0, height = 0;
        int left = 0;  // pixels from the pen position to the first column
        int top = 0;   // pixels from the baseline up to the first (top) row
        std::vector<std::uint8_t> coverage;  // width * height, top row first
    };

    // nullptr with *error set when the file cannot be read or is not a font.
    static std::shared_ptr<Font> Load(const std::string& file, std::string* error);
    static Font* Default();
    static std::string DefaultFile();
    // Another file for the default font (tools and tests); the next Default() reads it.
    static void SetDefaultFile(std::string file);
    static void ResetForTests();
    // The font asked for code points this one lacks, read the first time one is needed; a file that
    // cannot be read is logged once and leaves the boxes.
    void SetFallbackFile(std::string file);

    ~Font();
    const std::string& File() const { return file_; }

    float Ascent(float size) const { return ascent_ * Scale(size); }
    float Descent(float size) const { return descent_ * Scale(size); }  // negative: below the baseline
    float LineHeight(float size) const { return (ascent_ - descent_ + lineGap_) * Scale(size); }
    float Advance(char32_t cp, float size);
    bool HasGlyph(char32_t cp);  // this font's or its fallback's
    // The coverage of one glyph at an integer pixel size (cached).
    const Bitmap& Glyph(char32_t cp, int pixelSize);
    std::size_t CachedGlyphCount() const { return bitmaps_.size(); }

private:
    static constexpr std::size_t kMaxCachedGlyphs = 16384;
    Font() = default;
    float Scale(float size) const { return size * emScale_; }
    int GlyphIndex(char32_t cp);  // 0: this font lacks it
    // The font that draws `cp`: this one, or the fallback when only the fallback has it.
    Font* Owner(char32_t cp);
    Font* Fallback();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string file_;
    float emScale_ = 0;  // pixels per font unit at size 1
    float ascent_ = 0, descent_ = 0, lineGap_ = 0;
    bool warnedMissing_ = false;
    std::string fallbackFile_;
    std::shared_ptr<Font> fallback_;
    bool fallbackTried_ = false;
    std::unordered_map<char32_t, int> glyphIndex_;
    std::unordered_map<char32_t, int> advanceUnits_;
    std::unordered_map<std::uint64_t, Bitmap> bitmaps_;
};

}  // namespace velora
