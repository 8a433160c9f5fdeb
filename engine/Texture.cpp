/*
 * Keeps each texture as a bottom-up array of float colours and converts that array to and from
 * packed texels, PNG and JPEG. Allocate sets size, storage and flags together, and its callers
 * validate the size first, so pixels_ holds width times height entries while hasPixels_ is true.
 * Two flags steer access: readable_ is cleared by Apply and not set again here, while hasPixels_
 * also goes false when compressed raw data replaces the colours. The last part holds the one
 * screen frame, which has to be filled before ReadPixels finds a picture in it.
 */
#include "engine/Texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/Log.h"

namespace velora {

namespace {

// Round half up; on this path that is lround's result, at a fraction of its cost.
std::uint8_t Quantize8(float v) {
    // Written as a negated test because every comparison with NaN is false; v <= 0 would let NaN
    // through to the integer cast, which is undefined for it.
    if (!(v > 0)) return 0;  // also NaN
    if (v >= 1) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

// Same clamping as Quantize8 for narrower channels: 0.5 with max 31 gives 15.5, which rounds to
// 16. The result stays within 0..max, so EncodeTexel can shift and OR the channels without masking
// them.
unsigned QuantizeBits(float v, unsigned max) {
    if (!(v > 0)) return 0;
    if (v >= 1) return max;
    return static_cast<unsigned>(std::lround(v * static_cast<float>(max)));
}

// Dividing by max rather than max + 1 maps the top code to exactly 1.0, and quantizing the result
// gives the same code back.
float FromBits(unsigned value, unsigned max) { return static_cast<float>(value) / static_cast<float>(max); }

bool ValidSize(int width, int height) {
    return width >= 1 && height >= 1 && width <= Texture::kMaxSize && height <= Texture::kMaxSize;
}

// Compressed formats have no whole-byte texel size and yield 0, so callers have to branch on them
// before multiplying by this.
std::size_t BytesPerPixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::Alpha8: return 1;
        case TextureFormat::RGB24: return 3;
        case TextureFormat::RGBA32:
        case TextureFormat::BGRA32: return 4;
        case TextureFormat::RGB565:
        case TextureFormat::RGBA4444: return 2;
        case TextureFormat::RGBAFloat: return 16;
        default: return 0;
    }
}

// Writes exactly BytesPerPixel(format) bytes at out, and nothing for a compressed format. Channels
// the format lacks are dropped.
void EncodeTexel(TextureFormat format, const Color& c, std::uint8_t* out) {
    switch (format) {
        case TextureFormat::Alpha8: out[0] = Quantize8(c.a); break;
        case TextureFormat::RGB24:
            out[0] = Quantize8(c.r);
            out[1] = Quantize8(c.g);
            out[2] = Quantize8(c.b);
            break;
        case TextureFormat::RGBA32:
            out[0] = Quantize8(c.r);
            out[1] = Quantize8(c.g);
            out[2] = Quantize8(c.b);
            out[3] = Quantize8(c.a);
            break;
        case TextureFormat::BGRA32:
            out[0] = Quantize8(c.b);
            out[1] = Quantize8(c.g);
            out[2] = Quantize8(c.r);
            out[3] = Quantize8(c.a);
            break;
        case TextureFormat::RGB565: {
            // Red sits in bits 11-15, green in 5-10 and blue in 0-4. Pure red becomes 31 << 11 =
            // 0xF800, stored low byte first as 00 F8.
            const unsigned v = QuantizeBits(c.r, 31) << 11 | QuantizeBits(c.g, 63) << 5 | QuantizeBits(c.b, 31);
            out[0] = static_cast<std::uint8_t>(v & 0xff);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case TextureFormat::RGBA4444: {
            const unsigned v = QuantizeBits(c.r, 15) << 12 | QuantizeBits(c.g, 15) << 8 | QuantizeBits(c.b, 15) << 4 |
                               QuantizeBits(c.a, 15);
            out[0] = static_cast<std::uint8_t>(v & 0xff);
            out[1] = static_cast<std::uint8_t>(v >> 8);
            break;
        }
        case TextureFormat::RGBAFloat: {
            const float f[4] = {c.r, c.g, c.b, c.a};
            static_assert(std::endian::native == std::endian::little, "raw float texels are little-endian");
            // Floats are copied unclamped, so values outside 0..1 survive in this format alone.
            // memcpy also avoids assuming that out is aligned for float.
            std::memcpy(out, f, sizeof f);
            break;
        }
        default: break;
    }
}

// The inverse of EncodeTexel, and the two must change together. Formats without an alpha channel
// decode as opaque, and Alpha8 as white, since their missing channels cannot be recovered.
Color DecodeTexel(TextureFormat format, const std::uint8_t* in) {
    switch (format) {
        case TextureFormat::Alpha8: return {1, 1, 1, FromBits(in[0], 255)};
        case TextureFormat::RGB24: return {FromBits(in[0], 255), FromBits(in[1], 255), FromBits(in[2], 255), 1};
        case TextureFormat::RGBA32:
            return {FromBits(in[0], 255), FromBits(in[1], 255), FromBits(in[2], 255), FromBits(in[3], 255)};
        case TextureFormat::BGRA32:
            return {FromBits(in[2], 255), FromBits(in[1], 255), FromBits(in[0], 255), FromBits(in[3], 255)};
        case TextureFormat::RGB565: {
            const unsigned v = in[0] | static_cast<unsigned>(in[1]) << 8;
            return {FromBits(v >> 11 & 31, 31), FromBits(v >> 5 & 63, 63), FromBits(v & 31, 31), 1};
        }
        case TextureFormat::RGBA4444: {
            const unsigned v = in[0] | static_cast<unsigned>(in[1]) << 8;
            return {FromBits(v >> 12 & 15, 15), FromBits(v >> 8 & 15, 15), FromBits(v >> 4 & 15, 15),
                    FromBits(v & 15, 15)};
        }
        case TextureFormat::RGBAFloat: {
            float f[4];
            std::memcpy(f, in, sizeof f);
            return {f[0], f[1], f[2], f[3]};
        }
        default: return {};
    }
}

// Output callback for the stb encoders, which may deliver a file in several pieces; each one is
// appended to the Bytes passed as context.
void StbWrite(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    const auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

// 8-bit rows, top row first, as image files store them.
std::vector<std::uint8_t> TopDownBytes(std::span<const Color> pixels, int width, int height, int channels) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y) {
        // Flips the rows: with height 4, output row 0 comes from stored row 3 and output row 3
        // from stored row 0.
        const Color* row = pixels.data() + static_cast<std::size_t>(height - 1 - y) * width;
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * width * channels;
        for (int x = 0; x < width; ++x) {
            const Color& c = row[x];
            dst[0] = Quantize8(c.r);
            dst[1] = Quantize8(c.g);
            dst[2] = Quantize8(c.b);
            if (channels == 4) dst[3] = Quantize8(c.a);
            dst += channels;
        }
    }
    return out;
}

}  // namespace

Texture::Texture(int width, int height, TextureFormat format, bool mipChain, std::string entryName)
    : BundleAsset(std::move(entryName)), format_(format), mipChain_(mipChain) {
    if (!ValidSize(width, height))
        throw std::invalid_argument("texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1.." + std::to_string(kMaxSize));
    if (!IsKnownFormat(static_cast<int>(format)))
        throw std::invalid_argument("unknown texture format " + std::to_string(static_cast<int>(format)));
    // Reads the name back through EntryName() because the entryName parameter was already moved
    // into the base class.
    name_ = BundleAsset::StemOf(EntryName());
    Allocate(width, height);
}

std::unique_ptr<Texture> Texture::Decode(std::string entryName, std::span<const std::uint8_t> bytes,
                                         std::string* error) {
    // The 2x2 size is a placeholder that LoadImage replaces. RGBA32 matters, though: LoadImage
    // keeps an uncompressed format, so this choice is what preserves the picture's alpha.
    auto texture = std::make_unique<Texture>(2, 2, TextureFormat::RGBA32, false, std::move(entryName));
    if (!texture->LoadImage(bytes, false, error)) return nullptr;
    return texture;
}

// Does no checking itself: callers must have passed the size through ValidSize. Old pixels and raw
// data are discarded, and hasPixels_ becomes true again, which makes a texture that held only
// compressed bytes readable as colours.
void Texture::Allocate(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<std::size_t>(width) * height, Color{});
    // assign keeps the old capacity, so shrinking from a large size would otherwise hold on to the
    // large buffer.
    pixels_.shrink_to_fit();
    raw_.clear();
    hasPixels_ = true;
}

int Texture::MipmapCount() const {
    if (!mipChain_) return 1;
    // One level per halving of the longer side down to 1: 256x64 gives 1 + 8 = 9, and 5x3 gives 1
    // + floor(2.32) = 3.
    return 1 + static_cast<int>(std::floor(std::log2(static_cast<double>(std::max(width_, height_)))));
}

// Guards everything that touches pixels_. It also throws for a compressed texture holding only raw
// bytes, even though readable_ is still true there.
void Texture::RequireReadable() const {
    if (!IsReadable()) throw std::runtime_error("texture '" + name_ + "' is not readable");
}

Color Texture::GetPixel(int x, int y) const {
    RequireReadable();
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

Color Texture::GetPixelBilinear(float u, float v) const {
    RequireReadable();
    // Texel centres lie at half positions, hence the 0.5 shift. With width 4, u = 0.5 gives fx =
    // 1.5, an even blend of columns 1 and 2.
    const float fx = u * static_cast<float>(width_) - 0.5f;
    const float fy = v * static_cast<float>(height_) - 0.5f;
    // floor, not a cast, keeps the weights in 0..1 left of the first centre: u = 0 gives fx =
    // -0.5, x0 = -1 and tx = 0.5. GetPixel then clamps column -1 to 0, so both samples are the
    // edge colour.
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const Color bottom = Color::LerpUnclamped(GetPixel(ix, iy), GetPixel(ix + 1, iy), tx);
    const Color top = Color::LerpUnclamped(GetPixel(ix, iy + 1), GetPixel(ix + 1, iy + 1), tx);
    return Color::LerpUnclamped(bottom, top, ty);
}

std::vector<Color> Texture::GetPixels() const {
    RequireReadable();
    return pixels_;
}

std::vector<Color> Texture::GetPixels(int x, int y, int blockWidth, int blockHeight) const {
    RequireReadable();
    // A block may touch the far edge: in a texture 4 wide, x = 2 with blockWidth 2 passes and 3
    // throws. A zero-sized block passes and returns an empty vector.
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || x + blockWidth > width_ || y + blockHeight > height_)
        throw std::out_of_range("block leaves the texture");
    std::vector<Color> out;
    out.reserve(static_cast<std::size_t>(blockWidth) * blockHeight);
    for (int row = y; row < y + blockHeight; ++row) {
        const Color* p = pixels_.data() + static_cast<std::size_t>(row) * width_ + x;
        out.insert(out.end(), p, p + blockWidth);
    }
    return out;
}

// The span views pixels_ directly, so besides resizing and dropping the pixels, the SetPixels
// overload that takes a vector by move also invalidates it by swapping in another buffer.
std::span<const Color> Texture::Pixels() const {
    RequireReadable();
    return pixels_;
}

// Writes land in the texture at once but do not raise updateCount_; call Apply afterwards to mark
// the upload.
std::span<Color> Texture::MutablePixels() {
    RequireReadable();
    return pixels_;
}

void Texture::SetPixel(int x, int y, const Color& color) {
    RequireReadable();
    // Unlike GetPixel this does not clamp, so drawing that runs past the border does not smear
    // onto the edge texels.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = color;
}

void Texture::SetPixels(std::span<const Color> colors) {
    RequireReadable();
    if (colors.size() != pixels_.size())
        throw std::invalid_argument("SetPixels: " + std::to_string(colors.size()) + " colours for a " +
                                    std::to_string(width_) + "x" + std::to_string(height_) + " texture");
    std::copy(colors.begin(), colors.end(), pixels_.begin());
}

// Adopts the caller's buffer instead of copying it. The size is checked before the move, so a
// throw leaves both the texture and the caller's vector intact.
void Texture::SetPixels(std::vector<Color>&& colors) {
    RequireReadable();
    if (colors.size() != pixels_.size())
        throw std::invalid_argument("SetPixels: " + std::to_string(colors.size()) + " colours for a " +
                                    std::to_string(width_) + "x" + std::to_string(height_) + " texture");
    pixels_ = std::move(colors);
}

void Texture::SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors) {
    RequireReadable();
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || x + blockWidth > width_ || y + blockHeight > height_)
        throw std::out_of_range("block leaves the texture");
    // Comes after the sign checks, because a negative side converted to size_t would turn into a
    // huge count.
    if (colors.size() != static_cast<std::size_t>(blockWidth) * blockHeight)
        throw std::invalid_argument("SetPixels: the block needs " + std::to_string(blockWidth * blockHeight) +
                                    " colours, got " + std::to_string(colors.size()));
    for (int row = 0; row < blockHeight; ++row) {
        const Color* src = colors.data() + static_cast<std::size_t>(row) * blockWidth;
        // Source rows are packed blockWidth apart, destination rows width_ apart: a 2x2 block at
        // (1, 1) in a texture 4 wide writes from indices 5 and 9.
        std::copy(src, src + blockWidth, pixels_.begin() + static_cast<std::ptrdiff_t>((y + row) * width_ + x));
    }
}

void Texture::Fill(const Color& color) {
    RequireReadable();
    std::fill(pixels_.begin(), pixels_.end(), color);
}

bool Texture::Resize(int width, int height) { return Resize(width, height, format_, mipChain_); }

bool Texture::Resize(int width, int height, TextureFormat format, bool mipChain) {
    if (!ValidSize(width, height) || !IsKnownFormat(static_cast<int>(format))) return false;
    // Tests readable_ rather than IsReadable(), so a texture holding only compressed bytes can
    // still be resized and gets colours back. Both refusals come before the first assignment,
    // which is what keeps a failed call free of effects.
    if (!readable_) return false;
    format_ = format;
    mipChain_ = mipChain;
    Allocate(width, height);
    return true;
}

// The count goes up on each call, whether or not the pixels are kept.
void Texture::Apply(bool updateMipmaps, bool makeNoLongerReadable) {
    ++updateCount_;
    if (makeNoLongerReadable) {
        readable_ = false;
        // Swapping with an empty temporary releases the memory; clear() would keep the capacity
        // allocated.
        std::vector<Color>().swap(pixels_);
        Bytes().swap(raw_);
        hasPixels_ = false;
    }
}

// Everything that can be refused is tested before format_ or the pixels change, so returning false
// leaves the texture as it was.
bool Texture::LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable, std::string* error) {
    const auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    if (!readable_) return fail("the texture is not readable");
    if (bytes.empty()) return fail("no image data");
    // stb takes the length as an int, so a larger buffer must be turned away before the cast
    // below.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fail("image data too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    // The header first: a hostile file may claim a size we must not allocate.
    if (!stbi_info_from_memory(data, length, &w, &h, &comp))
        return fail(std::string("not a PNG or JPEG image (") + stbi_failure_reason() + ")");
    if (!ValidSize(w, h))
        return fail("image of " + std::to_string(w) + "x" + std::to_string(h) + " pixels is larger than " +
                    std::to_string(kMaxSize) + " per side");
    // The final 4 asks for RGBA whatever the file holds, which fixes the source stride used below;
    // pictures without alpha come back with 255 there.
    stbi_uc* decoded = stbi_load_from_memory(data, length, &w, &h, &comp, 4);
    if (decoded == nullptr) return fail(std::string("cannot decode the image (") + stbi_failure_reason() + ")");
    // Colours cannot be encoded into a compressed format here, so keeping it would make
    // GetRawTextureData throw after a successful load.
    if (IsCompressed(format_)) format_ = TextureFormat::RGBA32;
    Allocate(w, h);
    // These formats cannot store alpha, so it is forced to 1, matching what DecodeTexel returns
    // for them.
    const bool opaque = format_ == TextureFormat::RGB24 || format_ == TextureFormat::RGB565;
    for (int y = 0; y < h; ++y) {
        const stbi_uc* src = decoded + static_cast<std::size_t>(h - 1 - y) * w * 4;
        Color* dst = pixels_.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x, src += 4) {
            dst[x] = {src[0] / 255.0f, src[1] / 255.0f, src[2] / 255.0f, opaque ? 1.0f : src[3] / 255.0f};
        }
    }
    stbi_image_free(decoded);
    // Has to follow the copy loop, since with markNonReadable it frees the pixels just written.
    Apply(false, markNonReadable);
    return true;
}

// Does not count as an upload; Apply does that. The size test uses the current format and
// dimensions, so set those first through the constructor or Resize.
bool Texture::LoadRawTextureData(std::span<const std::uint8_t> data) {
    const std::size_t need = RawDataSize();
    if (data.size() < need) {
        Log::Error("texture '" + name_ + "': " + std::to_string(data.size()) + " bytes of raw data are fewer than the " +
                   std::to_string(need) + " a " + std::to_string(width_) + "x" + std::to_string(height_) + " " +
                   FormatName(format_) + " texture needs");
        return false;
    }
    if (!readable_) {
        Log::Error("texture '" + name_ + "' is not readable; raw data not loaded");
        return false;
    }
    // Only the first need bytes are kept, and the colours are freed because they no longer
    // describe the texture. From here on pixel access throws while GetRawTextureData returns these
    // bytes.
    if (IsCompressed(format_)) {
        raw_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(need));
        std::vector<Color>().swap(pixels_);
        hasPixels_ = false;
        return true;
    }
    const std::size_t bpp = BytesPerPixel(format_);
    pixels_.resize(static_cast<std::size_t>(width_) * height_);
    for (std::size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = DecodeTexel(format_, data.data() + i * bpp);
    hasPixels_ = true;
    return true;
}

Bytes Texture::GetRawTextureData() const {
    // Checks readable_ alone, because RequireReadable would also reject compressed textures whose
    // raw bytes can be returned.
    if (!readable_) throw std::runtime_error("texture '" + name_ + "' is not readable");
    if (IsCompressed(format_)) {
        if (!hasPixels_) return raw_;
        throw std::runtime_error(std::string("texture '") + name_ + "': " + FormatName(format_) +
                                 " data cannot be encoded from colours");
    }
    const std::size_t bpp = BytesPerPixel(format_);
    Bytes out(pixels_.size() * bpp);
    // Packing loses precision in the integer formats: 0.5 in RGBA32 is written as 128 and would
    // load back as 128/255, about 0.502.
    for (std::size_t i = 0; i < pixels_.size(); ++i) EncodeTexel(format_, pixels_[i], out.data() + i * bpp);
    return out;
}

// JPEG has no alpha, so three channels are passed and alpha is dropped without blending the
// colour.
Bytes Texture::EncodeToJPG(int quality) const {
    RequireReadable();
    const std::vector<std::uint8_t> rows = TopDownBytes(pixels_, width_, height_, 3);
    Bytes out;
    if (!stbi_write_jpg_to_func(StbWrite, &out, width_, height_, 3, rows.data(), std::clamp(quality, 1, 100)))
        throw std::runtime_error("texture '" + name_ + "': JPEG encoding failed");
    return out;
}

Bytes Texture::EncodeToPNG() const {
    RequireReadable();
    const std::vector<std::uint8_t> rows = TopDownBytes(pixels_, width_, height_, 4);
    Bytes out;
    // The last argument is the row stride in bytes; rows are packed with no padding, hence width_
    // * 4.
    if (!stbi_write_png_to_func(StbWrite, &out, width_, height_, 4, rows.data(), width_ * 4))
        throw std::runtime_error("texture '" + name_ + "': PNG encoding failed");
    return out;
}

void Texture::ReadPixels(const Rect& source, int destX, int destY) {
    RequireReadable();
    // The casts truncate toward zero, so a source x of 10.9 starts at column 10. A zero or
    // negative width or height copies nothing.
    const int sx = static_cast<int>(source.x), sy = static_cast<int>(source.y);
    const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
    for (int row = 0; row < h; ++row) {
        const int ty = destY + row;
        if (ty < 0 || ty >= height_) continue;
        for (int col = 0; col < w; ++col) {
            const int tx = destX + col;
            if (tx < 0 || tx >= width_) continue;
            pixels_[static_cast<std::size_t>(ty) * width_ + tx] = ScreenBuffer::GetPixel(sx + col, sy + row);
        }
    }
}

std::size_t Texture::RawSize(TextureFormat format, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    const auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // Partial blocks at the edges count as whole ones: 5x3 needs 2 * 1 = 2 blocks, so 16 bytes as
    // ETC2_RGB and 32 as ASTC_4x4.
    const std::size_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format) {
        case TextureFormat::ETC2_RGB: return blocks * 8;
        case TextureFormat::ETC2_RGBA8:
        case TextureFormat::ASTC_4x4: return blocks * 16;
        default: return w * h * BytesPerPixel(format);
    }
}

bool Texture::IsCompressed(TextureFormat format) {
    return format == TextureFormat::ETC2_RGB || format == TextureFormat::ETC2_RGBA8 ||
           format == TextureFormat::ASTC_4x4;
}

// Accepts two runs of enum values and rejects the gap between them. A format added beyond either
// end needs its bound moved here, plus cases in the switches of this file.
bool Texture::IsKnownFormat(int value) {
    return (value >= static_cast<int>(TextureFormat::Alpha8) && value <= static_cast<int>(TextureFormat::RGBAFloat)) ||
           (value >= static_cast<int>(TextureFormat::ETC2_RGB) && value <= static_cast<int>(TextureFormat::ASTC_4x4));
}

const char* Texture::FormatName(TextureFormat format) {
    switch (format) {
        case TextureFormat::Alpha8: return "Alpha8";
        case TextureFormat::RGB24: return "RGB24";
        case TextureFormat::RGBA32: return "RGBA32";
        case TextureFormat::BGRA32: return "BGRA32";
        case TextureFormat::RGB565: return "RGB565";
        case TextureFormat::RGBA4444: return "RGBA4444";
        case TextureFormat::RGBAFloat: return "RGBAFloat";
        case TextureFormat::ETC2_RGB: return "ETC2_RGB";
        case TextureFormat::ETC2_RGBA8: return "ETC2_RGBA8";
        case TextureFormat::ASTC_4x4: return "ASTC_4x4";
    }
    return "unknown";
}

// --- screen buffer ---------------------------------------------------------------------------------

namespace {
// pixels holds width * height colours, row 0 at the bottom; ScreenBuffer::GetPixel relies on that
// after checking only the coordinates.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Color> pixels;
};
// One frame for the whole process, created on first use. Access to it is not locked.
Frame& TheFrame() {
    static Frame frame;
    return frame;
}
}  // namespace

int ScreenBuffer::Width() { return TheFrame().width; }
int ScreenBuffer::Height() { return TheFrame().height; }

Color ScreenBuffer::GetPixel(int x, int y) {
    const Frame& f = TheFrame();
    // An empty frame has both sides 0, so every coordinate fails this test and the vector is not
    // touched.
    if (x < 0 || y < 0 || x >= f.width || y >= f.height) return {};
    return f.pixels[static_cast<std::size_t>(y) * f.width + x];
}

void ScreenBuffer::SetFrame(int width, int height, std::vector<Color> pixels) {
    // The sign tests run first, so a negative side is not converted to size_t. A 0x0 frame with no
    // colours is accepted.
    if (width < 0 || height < 0 || pixels.size() != static_cast<std::size_t>(width) * height)
        throw std::invalid_argument("screen frame of " + std::to_string(width) + "x" + std::to_string(height) +
                                    " needs that many colours");
    Frame& f = TheFrame();
    f.width = width;
    f.height = height;
    f.pixels = std::move(pixels);
}

void ScreenBuffer::Fill(int width, int height, const Color& color) {
    // Clamping negative sides to 0 keeps the vector small; SetFrame still receives the original
    // values and throws for them.
    SetFrame(width, height, std::vector<Color>(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0), color));
}

std::span<Color> ScreenBuffer::BeginFrame(int width, int height) {
    if (width < 0 || height < 0) throw std::invalid_argument("negative screen frame size");
    Frame& f = TheFrame();
    f.width = width;
    f.height = height;
    // At an unchanged size the storage and the previous picture stay, so a renderer must overwrite
    // or clear what it does not want. A span from an earlier call may dangle once the frame grows.
    f.pixels.resize(static_cast<std::size_t>(width) * height);
    return f.pixels;
}

std::span<const Color> ScreenBuffer::Pixels() { return TheFrame().pixels; }

void ScreenBuffer::ResetForTests() { TheFrame() = Frame{}; }

}  // namespace velora
