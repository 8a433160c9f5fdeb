// Textures held in memory. A readable texture keeps its pixels as float colours, row by row with row 0
// at the bottom (the texture-coordinate convention: (0, 0) is the lower-left corner); width elements per
// row. Raw texel data converts to and from the format's own byte layout on demand. There is no GPU here:
// Apply() marks an upload (counted, so tests can see it) and may drop the in-memory copy, after which
// the texture is no longer readable.
//
// Compressed formats are carried, not encoded: their raw data is kept exactly as loaded and handed
// back by GetRawTextureData; their pixels cannot be read unless they were set as colours.
//
// PNG and JPEG decode through stb_image; JPEG and PNG encode through stb_image_write. Images are
// stored top row first, so decoding and encoding flip the rows.
//
// Threads: a texture is used on the main loop. Resize workers may read Pixels() and write into their
// own buffers while the main loop waits for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/Bundle.h"
#include "engine/Color.h"
#include "engine/Math.h"

namespace velora {

// Scripts see these numbers (TextureFormat.RGBA32 ...).
enum class TextureFormat : int {
    Alpha8 = 1,     // 1 byte: alpha; reads as white with that alpha
    RGB24 = 2,      // 3 bytes: r, g, b
    RGBA32 = 3,     // 4 bytes: r, g, b, a
    BGRA32 = 4,     // 4 bytes: b, g, r, a
    RGB565 = 5,     // 16-bit little-endian: r 5 bits (high), g 6, b 5
    RGBA4444 = 6,   // 16-bit little-endian: r 4 bits (high), g, b, a 4 each
    RGBAFloat = 7,  // 4 little-endian floats
    ETC2_RGB = 20,    // 8 bytes per 4x4 block
    ETC2_RGBA8 = 21,  // 16 bytes per 4x4 block
    ASTC_4x4 = 22,    // 16 bytes per 4x4 block
};

class Texture : public BundleAsset {
public:
    static constexpr int kMaxSize = 8192;  // per side; larger images are refused rather than allocated

    // Every pixel starts transparent black. Throws std::invalid_argument for a side outside 1..kMaxSize
    // or an unknown format.
    Texture(int width, int height, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false,
            std::string entryName = {});

    // A texture decoded from PNG or JPEG bytes (RGBA32); nullptr with *error set when they are not an
    // image we can read. The factory of ".png" and ".jpg" bundle entries.
    static std::unique_ptr<Texture> Decode(std::string entryName, std::span<const std::uint8_t> bytes,
                                           std::string* error);

    std::string TypeName() const override { return "Texture"; }
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureFormat Format() const { return format_; }
    bool MipChain() const { return mipChain_; }
    // Levels a full chain would have (1 without one). Only level 0 is stored.
    int MipmapCount() const;
    bool IsReadable() const { return readable_ && hasPixels_; }
    // Uploads so far (Apply calls, and the uploads of the operations that imply one).
    int UpdateCount() const { return updateCount_; }

    // --- pixels (throw std::runtime_error when the texture is not readable) ------------------------
    // Coordinates outside the texture are clamped to its edge.
    Color GetPixel(int x, int y) const;
    // Bilinear sample at normalized coordinates (0..1 over the texture), edges clamped.
    Color GetPixelBilinear(float u, float v) const;
    std::vector<Color> GetPixels() const;
    // A block inside the texture; throws std::out_of_range for a block that leaves it.
    std::vector<Color> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
    // The stored pixels without a copy (valid until the texture changes size or is made unreadable).
    std::span<const Color> Pixels() const;
    std::span<Color> MutablePixels();

    // Outside the texture: ignored.
    void SetPixel(int x, int y, const Color& color);
    // Exactly Width() * Height() colours; throws std::invalid_argument otherwise.
    void SetPixels(std::span<const Color> colors);
    void SetPixels(std::vector<Color>&& colors);
    // A block inside the texture; colors holds blockWidth * blockHeight entries.
    void SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color> colors);
    void Fill(const Color& color);

    // New size (and format): every pixel transparent black again; compressed data is dropped. False
    // (nothing changed) for a size outside 1..kMaxSize or a texture that is not readable.
    bool Resize(int width, int height);
    bool Resize(int width, int height, TextureFormat format, bool mipChain);

    // The upload. makeNoLongerReadable drops the in-memory copy for good.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

    // Decodes PNG or JPEG into this texture: size from the image, format kept when it is uncompressed,
    // else RGBA32; uploaded. False (texture unchanged, *error set) when the bytes are not an image.
    bool LoadImage(std::span<const std::uint8_t> bytes, bool markNonReadable = false, std::string* error = nullptr);
    // Level-0 texels in the format's layout. Needs at least RawDataSize() bytes (the first ones are
    // used); false (logged, unchanged) for less. Compressed data is kept as raw bytes.
    bool LoadRawTextureData(std::span<const std::uint8_t> data);
    Bytes GetRawTextureData() const;  // throws std::runtime_error when it cannot be produced
    std::size_t RawDataSize() const { return RawSize(format_, width_, height_); }

    // Encodings of the current pixels (throw when not readable). Quality 1..100 (clamped).
    Bytes EncodeToJPG(int quality = 75) const;
    Bytes EncodeToPNG() const;

    // Copies the screen buffer's pixels of `source` (screen pixels, origin at the lower-left) into this
    // texture with its lower-left corner at (destX, destY); what falls outside either is skipped.
    void ReadPixels(const Rect& source, int destX, int destY);

    static std::size_t RawSize(TextureFormat format, int width, int height);
    static bool IsCompressed(TextureFormat format);
    static bool IsKnownFormat(int value);
    static const char* FormatName(TextureFormat format);

private:
    void RequireReadable() const;
    void Allocate(int width, int height);

    std::string name_;
    int width_ = 0;
    int height_ = 0;
    TextureFormat format_ = TextureFormat::RGBA32;
    bool mipChain_ = false;
    bool readable_ = true;
    bool hasPixels_ = true;
    int updateCount_ = 0;
    std::vector<Color> pixels_;
    Bytes raw_;  // compressed formats: the data as loaded
};

// What the screen showed after the last frame was drawn, which screenshots read. Row 0 is the bottom
// row. A renderer (or a test) puts frames in; until then it is empty and reads as transparent black.
// Main loop only.
class ScreenBuffer {
public:
    static int Width();
    static int Height();
    // Transparent black outside the buffer.
    static Color GetPixel(int x, int y);
    // width * height colours; throws std::invalid_argument otherwise.
    static void SetFrame(int width, int height, std::vector<Color> pixels);
    static void Fill(int width, int height, const Color& color);
    // The frame's storage at this size, for a renderer to draw into in place (contents unspecified
    // after a size change).
    static std::span<Color> BeginFrame(int width, int height);
    static std::span<const Color> Pixels();
    static void ResetForTests();
};

}  // namespace velora
