#include "engine/ui/Font.h"

#include <stb/stb_truetype.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

#include "engine/Application.h"
#include "engine/Log.h"

namespace velora {

struct Font::Impl {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

namespace {
struct DefaultState {
    std::string file;  // empty: the package's font
    std::shared_ptr<Font> font;
    bool tried = false;
};
DefaultState& Defaults() {
    static DefaultState state;
    return state;
}
}  // namespace

Font::~Font() = default;

std::shared_ptr<Font> Font::Load(const std::string& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read '" + file + "'";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const int offset = impl->bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(impl->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&impl->info, impl->bytes.data(), offset)) {
        if (error) *error = "'" + file + "' is not a TrueType font";
        return nullptr;
    }
    std::shared_ptr<Font> font(new Font());
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&impl->info, &ascent, &descent, &lineGap);
    font->emScale_ = stbtt_ScaleForMappingEmToPixels(&impl->info, 1.0f);
    font->ascent_ = static_cast<float>(ascent);
    font->descent_ = static_cast<float>(descent);
    font->lineGap_ = static_cast<float>(lineGap);
    font->file_ = file;
    font->impl_ = std::move(impl);
    return font;
}

std::string Font::DefaultFile() {
    const DefaultState& d = Defaults();
    return d.file.empty() ? Application::DataFolder() + "/fonts/DejaVuSans.ttf" : d.file;
}

Font* Font::Default() {
    DefaultState& d = Defaults();
    if (!d.tried) {
        d.tried = true;
        std::string error;
        d.font = Load(DefaultFile(), &error);
        if (!d.font) Log::Error("Text: the font " + error + "; text keeps fixed metrics and is not drawn");
        else if (d.file.empty()) d.font->SetFallbackFile(Application::DataFolder() + "/fonts/DroidSansFallbackFull.ttf");
    }
    return d.font.get();
}

void Font::SetDefaultFile(std::string file) {
    DefaultState& d = Defaults();
    d.file = std::move(file);
    d.font.reset();
    d.tried = false;
}

void Font::ResetForTests() { SetDefaultFile({}); }

int Font::GlyphIndex(char32_t cp) {
    auto it = glyphIndex_.find(cp);
    if (it != glyphIndex_.end()) return it->second;
    return glyphIndex_.emplace(cp, stbtt_FindGlyphIndex(&impl_->info, static_cast<int>(cp))).first->second;
}

void Font::SetFallbackFile(std::string file) {
    fallbackFile_ = std::move(file);
    fallback_.reset();
    fallbackTried_ = false;
}

Font* Font::Fallback() {
    if (!fallbackTried_ && !fallbackFile_.empty()) {
        fallbackTried_ = true;
        std::string error;
        fallback_ = Load(fallbackFile_, &error);
        if (!fallback_) Log::Warning("Text: the fallback font " + error + "; characters the font '" + file_ + "' lacks stay boxes");
    }
    return fallback_.get();
}

Font* Font::Owner(char32_t cp) {
    if (GlyphIndex(cp) != 0) return this;
    if (Font* fallback = Fallback(); fallback && fallback->GlyphIndex(cp) != 0) return fallback;
    if (!warnedMissing_) {
        // Once per font: a text in a script the font lacks would otherwise log every character.
        warnedMissing_ = true;
        char buf[16];
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
        Log::Warning("Text: the font '" + file_ + "' has no glyph for " + buf +
                     "; characters it lacks are drawn as its missing-glyph box");
    }
    return this;
}

bool Font::HasGlyph(char32_t cp) {
    if (GlyphIndex(cp) != 0) return true;
    Font* fallback = Fallback();
    return fallback && fallback->GlyphIndex(cp) != 0;
}

float Font::Advance(char32_t cp, float size) {
    if (Font* owner = Owner(cp); owner != this) return owner->Advance(cp, size);
    auto it = advanceUnits_.find(cp);
    if (it == advanceUnits_.end()) {
        int advance = 0, bearing = 0;
        stbtt_GetGlyphHMetrics(&impl_->info, GlyphIndex(cp), &advance, &bearing);
        it = advanceUnits_.emplace(cp, advance).first;
    }
    return static_cast<float>(it->second) * Scale(size);
}

const Font::Bitmap& Font::Glyph(char32_t cp, int pixelSize) {
    if (Font* owner = Owner(cp); owner != this) return owner->Glyph(cp, pixelSize);
    const std::uint64_t key = (static_cast<std::uint64_t>(cp) << 16) | static_cast<std::uint16_t>(pixelSize);
    auto it = bitmaps_.find(key);
    if (it != bitmaps_.end()) return it->second;
    if (bitmaps_.size() >= kMaxCachedGlyphs) bitmaps_.clear();  // many sizes over time: start afresh
    Bitmap bm;
    const float scale = Scale(static_cast<float>(pixelSize));
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    const int glyph = GlyphIndex(cp);
    stbtt_GetGlyphBitmapBox(&impl_->info, glyph, scale, scale, &x0, &y0, &x1, &y1);
    if (x1 > x0 && y1 > y0 && pixelSize > 0 && pixelSize <= 2048) {
        bm.width = x1 - x0;
        bm.height = y1 - y0;
        bm.left = x0;
        bm.top = -y0;
        bm.coverage.resize(static_cast<std::size_t>(bm.width) * bm.height);
        stbtt_MakeGlyphBitmap(&impl_->info, bm.coverage.data(), bm.width, bm.height, bm.width, scale, scale, glyph);
    }
    return bitmaps_.emplace(key, std::move(bm)).first->second;
}

}  // namespace velora
