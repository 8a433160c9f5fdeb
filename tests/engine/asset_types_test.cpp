// The engine's asset types on real files: textures decoded from PNG and JPEG and converted to and from
// raw texel data, sprites and sprite atlases, audio clips from WAV and Ogg Vorbis, templates and scenes
// in bundles, the built-in resources with their cache and sweep, and who keeps an asset alive.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/AssetRef.h"
#include "engine/AssetTypes.h"
#include "engine/AudioClip.h"
#include "engine/Bundle.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/Sprite.h"
#include "engine/TemplateAsset.h"
#include "engine/Texture.h"
#include "engine_fixture.h"
#include "asset_fixture.h"

namespace velora {
namespace {

using test::AsBytes;

// The tests make real file bytes, send them through the decoders, bundles and built-in resources,
// and compare pixels, samples, names and log lines with values worked out by hand. Near compares
// colours channel by channel with an inclusive tolerance, so a tolerance of 0 asks for exact
// equality. The fixture registers the engine's types, which are shared by the whole process, and
// resets the resource cache and the screen buffer on both sides of a test. The later tests follow
// ownership: assets that live with their bundle, cached built-in ones that a sweep may drop, and
// loose ones kept alive by references.
bool Near(const Color& a, const Color& b, float eps) {
    return std::fabs(a.r - b.r) <= eps && std::fabs(a.g - b.g) <= eps && std::fabs(a.b - b.b) <= eps &&
           std::fabs(a.a - b.a) <= eps;
}

std::string Show(const Color& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

class AssetTypesTest : public test::EngineTest {
protected:
    // Built-in resources are looked up in the builtin folder under the data folder, so pointing
    // that into the temporary folder gives each test its own set of files.
    AssetTypesTest() {
        RegisterEngineAssetTypes();
        Application::SetDataFolder((dir / "app").string());
        Resources::ResetForTests();
        ScreenBuffer::ResetForTests();
    }
    // This body runs before the member dir is destroyed, so cached assets are released while their
    // folder still exists.
    ~AssetTypesTest() override {
        test::UnregisterEngineAssetTypesForTests();
        Resources::ResetForTests();
        ScreenBuffer::ResetForTests();
    }
    // Matches a part of a warning, so a test names only the words it relies on. Nothing is cleared
    // here: a check repeated in a loop has to empty warnings first, or an earlier message would
    // satisfy it.
    bool Warned(const std::string& part) const {
        for (auto& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }

    test::TempFolder dir;
};

// --- textures --------------------------------------------------------------------------------------

TEST_F(AssetTypesTest, PngDecodesWithTheFilesBottomRowAsRowZero) {
    std::string error;
    auto texture = Texture::Decode("Assets/ui/quad.png", AsBytes(test::Png(4, 2, test::Quad)), &error);
    ASSERT_NE(texture, nullptr) << error;
    // The name is the file name without its folders and extension.
    EXPECT_EQ(texture->Name(), "quad");
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->Height(), 2);
    EXPECT_EQ(texture->Format(), TextureFormat::RGBA32);
    EXPECT_TRUE(texture->IsReadable());
    // y = 1 is the file's top row.
    EXPECT_EQ(texture->GetPixel(0, 1), (Color{1, 0, 0, 1}));
    // The third pixel of the file's top row, which Quad paints blue.
    EXPECT_EQ(texture->GetPixel(2, 1), (Color{0, 0, 1, 1}));
    EXPECT_EQ(texture->GetPixel(0, 0), (Color{0, 0, 0, 0}));
    // This pixel is 128 in all four channels. Colour must come through without being multiplied by
    // alpha, which would give about 0.25 instead of 0.50.
    EXPECT_TRUE(Near(texture->GetPixel(2, 0), {128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 128 / 255.0f}, 1e-6f));
    // Outside coordinates clamp to the edge.
    EXPECT_EQ(texture->GetPixel(-5, 9), texture->GetPixel(0, 1));
    EXPECT_EQ(texture->GetPixels().size(), 8u);
    // The arguments are x, y, width and height: two texels from x = 1 in the upper row, green and
    // then blue.
    EXPECT_EQ(texture->GetPixels(1, 1, 2, 1), (std::vector<Color>{{0, 1, 0, 1}, {0, 0, 1, 1}}));
}

TEST_F(AssetTypesTest, JpegDecodesOpaqueAndEncodesBackWithTheSameOrientation) {
    // A 16x16 picture: left half red, right half blue, top quarter white.
    const auto pixel = [](int x, int y) -> test::Rgba {
        // Here y counts from the top of the file, while the texture counts from the bottom. The
        // white band, file rows 0 to 3, becomes texture rows 12 to 15, and texture row 2 is file
        // row 13.
        if (y < 4) return {255, 255, 255, 255};
        return x < 8 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 0, 255, 255};
    };
    std::string error;
    auto texture = Texture::Decode("photo.jpg", AsBytes(test::Jpg(16, 16, pixel)), &error);
    ASSERT_NE(texture, nullptr) << error;
    // JPEG is lossy, so the colours are compared loosely, and these points lie well away from the
    // borders between the coloured areas.
    EXPECT_TRUE(Near(texture->GetPixel(2, 2), {1, 0, 0, 1}, 0.1f)) << Show(texture->GetPixel(2, 2));
    EXPECT_TRUE(Near(texture->GetPixel(13, 2), {0, 0, 1, 1}, 0.1f)) << Show(texture->GetPixel(13, 2));
    EXPECT_TRUE(Near(texture->GetPixel(8, 15), {1, 1, 1, 1}, 0.1f)) << Show(texture->GetPixel(8, 15));

    const Bytes jpg = texture->EncodeToJPG(100);
    ASSERT_GT(jpg.size(), 2u);
    // FF D8 is the marker that opens every JPEG stream.
    EXPECT_EQ(jpg[0], 0xFF);
    EXPECT_EQ(jpg[1], 0xD8);
    auto again = Texture::Decode("again.jpg", jpg, &error);
    ASSERT_NE(again, nullptr) << error;
    // The second decode is compared with the first, so only one more lossy pass is measured. An
    // encoder that wrote the rows in texture order would bring back blue at (8, 15), where white
    // belongs.
    for (auto [x, y] : {std::pair{2, 2}, {13, 2}, {8, 15}})
        EXPECT_TRUE(Near(again->GetPixel(x, y), texture->GetPixel(x, y), 0.08f)) << x << "," << y;
}

TEST_F(AssetTypesTest, BytesThatAreNotAnImageAreRefusedWithAReason) {
    // A PNG header that claims 9000 x 9000 pixels: refused before anything is allocated.
    std::string huge = test::Png(1, 1, [](int, int) { return test::Rgba{1, 2, 3, 4}; });
    // In a PNG the width is stored in bytes 16 to 19 and the height in bytes 20 to 23, high byte
    // first: 0x23 0x28 is 35 * 256 + 40 = 9000.
    huge[16] = 0, huge[17] = 0, huge[18] = 0x23, huge[19] = 0x28;
    huge[20] = 0, huge[21] = 0, huge[22] = 0x23, huge[23] = 0x28;
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "no image data"},
        {"text", "hello, not an image", "not a PNG or JPEG"},
        {"huge", huge, "larger than 8192"},
        {"cut", test::Png(8, 8, test::Gradient).substr(0, 40), "image"},
    };
    // Each refusal needs both a null result and a reason. The cut file keeps 40 bytes: the 8-byte
    // signature, the 25-byte header chunk and 7 bytes of what follows, so its size can be read but
    // its pixels cannot.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Texture::Decode("x.png", AsBytes(c.bytes), &error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // A failed LoadImage leaves the texture as it was.
    Texture t(3, 3);
    t.SetPixel(1, 1, {0.5f, 0.5f, 0.5f, 1});
    EXPECT_FALSE(t.LoadImage(AsBytes("junk")));
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(t.GetPixel(1, 1), (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(AssetTypesTest, RawTexelDataRoundTripsInEveryReadableFormat) {
    const std::vector<Color> colours{{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}, {0.25f, 0.5f, 0.75f, 1}};
    struct Case {
        TextureFormat format;
        std::size_t bytes;  // for 2x2
        // The error allowed per channel is one step of the format's narrowest channel: 5 bits have
        // 31 steps and 4 bits have 15. Floats must come back exactly.
        float eps;
        bool alpha;  // keeps alpha
        bool rgb;    // keeps colour
    } cases[] = {
        {TextureFormat::RGBA32, 16, 1 / 255.0f, true, true},   {TextureFormat::BGRA32, 16, 1 / 255.0f, true, true},
        {TextureFormat::RGB24, 12, 1 / 255.0f, false, true},   {TextureFormat::Alpha8, 4, 1 / 255.0f, true, false},
        {TextureFormat::RGB565, 8, 1 / 31.0f, false, true},    {TextureFormat::RGBA4444, 8, 1 / 15.0f, true, true},
        {TextureFormat::RGBAFloat, 64, 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Texture::FormatName(c.format));
        Texture t(2, 2, c.format);
        t.SetPixels(colours);
        const Bytes raw = t.GetRawTextureData();
        ASSERT_EQ(raw.size(), c.bytes);
        // The bytes go into a second texture, so the result cannot come from colours the first one
        // still holds.
        Texture back(2, 2, c.format);
        ASSERT_TRUE(back.LoadRawTextureData(raw));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            Color want = colours[i];
            // A channel the format lacks reads back as 1. The second colour, (0, 1, 0, 0.5), is
            // expected as (0, 1, 0, 1) from RGB24 and as (1, 1, 1, 0.5) from Alpha8.
            if (!c.alpha) want.a = 1;
            if (!c.rgb) want.r = want.g = want.b = 1;
            EXPECT_TRUE(Near(back.GetPixels()[i], want, c.eps)) << i << " " << Show(back.GetPixels()[i]);
        }
    }
    // Byte order of the 8-bit layouts.
    Texture bgra(1, 1, TextureFormat::BGRA32);
    bgra.SetPixel(0, 0, {1, 0.5f, 0, 0.2f});
    // Blue comes first with 0, then green with 0.5 * 255 = 127.5 rounded up to 128, red with 255
    // and alpha with 0.2 * 255 = 51.
    EXPECT_EQ(bgra.GetRawTextureData(), (Bytes{0, 128, 255, 51}));
    Texture rgb565(1, 1, TextureFormat::RGB565);
    rgb565.SetPixel(0, 0, {1, 0, 0, 1});
    // Full red fills the top five bits, 31 << 11 = 0xF800, and the low byte is stored first.
    EXPECT_EQ(rgb565.GetRawTextureData(), (Bytes{0x00, 0xF8}));
}

TEST_F(AssetTypesTest, CompressedDataIsCarriedAsLoadedAndShortDataIsRefused) {
    Texture etc(8, 4, TextureFormat::ETC2_RGBA8);
    // The format packs 4x4 texels into a block of 16 bytes, so 8x4 texels take 2 by 1 blocks, 32
    // bytes.
    EXPECT_EQ(etc.RawDataSize(), 2u * 1u * 16u);
    Bytes data(40);
    // Each byte holds its own index, so a copy with a wrong offset or length would show.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(etc.LoadRawTextureData(data));
    EXPECT_EQ(etc.GetRawTextureData(), Bytes(data.begin(), data.begin() + 32));  // the first 32 bytes used
    EXPECT_FALSE(etc.IsReadable());
    // Block data is not unpacked, so a pixel read throws instead of returning a colour that was
    // never decoded.
    EXPECT_THROW(etc.GetPixel(0, 0), std::runtime_error);

    Texture rgba(4, 4);
    // A 4x4 RGBA32 texture needs 4 * 4 * 4 = 64 bytes; one byte less is refused and logged.
    EXPECT_FALSE(rgba.LoadRawTextureData(Bytes(63)));
    EXPECT_TRUE(Logged("63 bytes of raw data are fewer than the 64"));
    // Five texels need two blocks in each direction, which makes four blocks of 8 bytes.
    EXPECT_EQ(Texture::RawSize(TextureFormat::ETC2_RGB, 5, 5), 4u * 8u);  // partial blocks count whole
    // The constructor throws on a bad size because it has no other way to report it; Resize
    // answers the same mistake with false.
    EXPECT_THROW(Texture(0, 4), std::invalid_argument);
    EXPECT_THROW(Texture(4, Texture::kMaxSize + 1), std::invalid_argument);
    EXPECT_THROW(Texture(4, 4, static_cast<TextureFormat>(99)), std::invalid_argument);
}

TEST_F(AssetTypesTest, ApplyUploadsAndCanDropTheReadableCopy) {
    Texture t(2, 2);
    t.Fill({1, 1, 1, 1});
    // Fill changes only the readable copy. The update count moves with Apply, so several writes
    // can share one upload.
    EXPECT_EQ(t.UpdateCount(), 0);
    t.Apply();
    EXPECT_EQ(t.UpdateCount(), 1);
    EXPECT_TRUE(t.IsReadable());
    // The second argument gives up the readable copy after the upload. The update still counts,
    // but from here on pixel reads and encoding throw.
    t.Apply(false, true);
    EXPECT_EQ(t.UpdateCount(), 2);
    EXPECT_FALSE(t.IsReadable());
    EXPECT_THROW(t.GetPixels(), std::runtime_error);
    EXPECT_THROW(t.EncodeToJPG(), std::runtime_error);
    // A texture that has given up its copy cannot get it back by resizing: the call returns false
    // and the old size stays.
    EXPECT_FALSE(t.Resize(4, 4));  // for good
    EXPECT_EQ(t.Width(), 2);
}

TEST_F(AssetTypesTest, ResizeStartsOverAndPixelWritesAreChecked) {
    Texture t(2, 2, TextureFormat::RGB24);
    t.Fill({1, 0, 0, 1});
    ASSERT_TRUE(t.Resize(3, 5, TextureFormat::RGBA32, true));
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(t.Height(), 5);
    EXPECT_EQ(t.Format(), TextureFormat::RGBA32);
    // The longer side is halved, rounding down, until it reaches 1: 5, 2, 1 makes three levels.
    EXPECT_EQ(t.MipmapCount(), 3);
    // The earlier red fill is gone, even though the new size covers the old one.
    EXPECT_EQ(t.GetPixel(2, 4), (Color{}));
    EXPECT_FALSE(t.Resize(0, 5));
    // 3x5 texels need 15 colours and 14 are given.
    EXPECT_THROW(t.SetPixels(std::vector<Color>(14)), std::invalid_argument);
    // A 2x2 block at (2, 4) would reach column 3 and row 5, both outside. A block that does not
    // fit throws, while a single pixel outside is dropped quietly.
    EXPECT_THROW(t.SetPixels(2, 4, 2, 2, std::vector<Color>(4)), std::out_of_range);
    t.SetPixel(7, 7, {1, 1, 1, 1});  // outside: ignored
    // The block turns columns 1 and 2 of rows 1 and 2 green. Texel centres lie at half steps, so
    // the bilinear read below lands at x = 1/3 * 3 - 0.5 = 0.5 and y = 0.5 * 5 - 0.5 = 2, midway
    // between the empty texel (0, 2) and the green one (1, 2).
    t.SetPixels(1, 1, 2, 2, std::vector<Color>(4, {0, 1, 0, 1}));
    EXPECT_EQ(t.GetPixel(2, 2), (Color{0, 1, 0, 1}));
    EXPECT_EQ(t.GetPixel(0, 0), (Color{}));
    // Bilinear halfway between a black and a green texel.
    EXPECT_TRUE(Near(t.GetPixelBilinear(1.0f / 3.0f, 0.5f), {0, 0.5f, 0, 0.5f}, 1e-5f))
        << Show(t.GetPixelBilinear(1.0f / 3.0f, 0.5f));
}

TEST_F(AssetTypesTest, ReadPixelsCopiesTheScreenBufferRectangle) {
    std::vector<Color> frame(6 * 4);
    // Each pixel stores its own position, x / 10 in red and y / 10 in green, so a copied pixel
    // tells where it came from.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) frame[y * 6 + x] = {x / 10.0f, y / 10.0f, 0, 1};
    ScreenBuffer::SetFrame(6, 4, frame);
    Texture t(3, 3);
    // Texel (i, j) receives screen pixel (2 + i, 1 + j), so (2, 2) comes from (4, 3).
    t.ReadPixels({2, 1, 3, 3}, 0, 0);  // the last row would be y = 3 of the screen
    EXPECT_EQ(t.GetPixel(0, 0), (Color{0.2f, 0.1f, 0, 1}));
    EXPECT_EQ(t.GetPixel(2, 2), (Color{0.4f, 0.3f, 0, 1}));
    Texture offset(2, 2);
    // The rectangle starts at the screen's last pixel, (5, 3), which goes to the destination (1,
    // 1).
    offset.ReadPixels({5, 3, 2, 2}, 1, 1);  // mostly off-screen: black beyond the buffer
    EXPECT_EQ(offset.GetPixel(1, 1), (Color{0.5f, 0.3f, 0, 1}));
    // This texel lies before the destination offset, so the copy does not touch it.
    EXPECT_EQ(offset.GetPixel(0, 0), (Color{}));
    EXPECT_THROW(ScreenBuffer::SetFrame(2, 2, std::vector<Color>(3)), std::invalid_argument);
}

// --- sprites and atlases -------------------------------------------------------------------------

TEST_F(AssetTypesTest, SpriteAtlasJsonIsCheckedEntryByEntry) {
    struct Case {
        const char* json;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {R"({"texture":"a.png","sprites":[{"name":"x","rect":[0,0,4,4]}]})", nullptr},
        {R"({"texture":"a.png","sprites":[]})", nullptr},
        {"not json", "not valid JSON"},
        {R"([1,2])", "must hold a JSON object"},
        {R"({"sprites":[]})", "\"texture\" must be a string"},
        {R"({"texture":"../a.png","sprites":[]})", "is not a relative path"},
        {R"({"texture":"/etc/a.png","sprites":[]})", "is not a relative path"},
        {R"({"texture":"a.png"})", "\"sprites\" must be an array"},
        {R"({"texture":"a.png","sprites":[{"rect":[0,0,1,1]}]})", "sprite 0 needs a non-empty \"name\""},
        {R"({"texture":"a.png","sprites":[{"name":"x","rect":[0,0,0,1]}]})", "sprite 0 (\"x\") needs \"rect\""},
        {R"({"texture":"a.png","sprites":[{"name":"x","rect":[0,0,"1",1]}]})", "needs \"rect\""},
        {R"({"texture":"a.png","sprites":[{"name":"x","rect":[0,0,1,1],"pivot":[1]}]})", "\"pivot\" must be [x, y]"},
        {R"({"texture":"a.png","pixelsPerUnit":0,"sprites":[]})", "\"pixelsPerUnit\" must be a number above 0"},
    };
    // An empty sprite list is accepted but a missing one is not. A refusal names the atlas file,
    // and for a bad entry its index too, so the faulty line can be found from the log alone.
    for (const Case& c : cases) {
        std::string error;
        // Parse checks only the text: a.png does not exist here, and the accepted cases still
        // succeed.
        auto atlas = SpriteAtlas::Parse("Atlas/common.spriteatlas", c.json, &error);
        if (c.error == nullptr) {
            EXPECT_NE(atlas, nullptr) << c.json << ": " << error;
        } else {
            EXPECT_EQ(atlas, nullptr) << c.json;
            EXPECT_NE(error.find("sprite atlas 'Atlas/common.spriteatlas': "), std::string::npos) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.json << ": " << error;
        }
    }
}

TEST_F(AssetTypesTest, BoundAtlasMakesItsSpritesAndSkipsThoseOutsideTheTexture) {
    std::string error;
    // Of the four entries two survive. The second "ok" is dropped while parsing, and "big" is
    // dropped when the texture is bound, because 10 + 8 = 18 goes past the width of 16.
    auto atlas = SpriteAtlas::Parse("ui/icons.spriteatlas", R"({"texture":"icons.png","pixelsPerUnit":50,"sprites":[
        {"name":"ok","rect":[0,0,8,4],"pivot":[0,1]},
        {"name":"big","rect":[10,0,8,4]},
        {"name":"ok","rect":[0,4,2,2]},
        {"name":"cancel","rect":[8,4,8,4]}]})",
                                     &error);
    ASSERT_NE(atlas, nullptr) << error;
    EXPECT_TRUE(Warned("sprite \"ok\" is named twice; the first one is kept"));
    EXPECT_EQ(atlas->Name(), "icons");
    // The texture path is taken relative to the atlas's own folder.
    EXPECT_EQ(atlas->TexturePath(), "ui/icons.png");
    EXPECT_EQ(atlas->GetSprite("ok"), nullptr);  // not bound yet

    auto texture = AssetOwnership::Make<Texture>(16, 8);
    // Rectangles can be checked only now, when the texture's size is known. One that does not fit
    // costs its own sprite, and the call still succeeds.
    ASSERT_TRUE(atlas->Bind(AssetRef<Texture>(texture)));
    EXPECT_TRUE(Logged("sprite \"big\" rectangle (10, 0, 8, 4) leaves texture 'ui/icons.png' of 16x8; skipped"));
    ASSERT_EQ(atlas->SpriteCount(), 2u);
    Sprite* ok = atlas->GetSprite("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetTexture(), texture.get());
    EXPECT_EQ(ok->Pivot(), (Vec2{0, 1}));
    EXPECT_EQ(ok->PixelsPerUnit(), 50);
    // The size is in units, pixels divided by pixels per unit: 8 / 50 = 0.16 by 4 / 50 = 0.08.
    EXPECT_EQ(ok->Size(), (Vec2{8 / 50.0f, 4 / 50.0f}));
    // Without a pivot in the file the centre is used. This sprite ends exactly at the texture's
    // edge, 8 + 8 = 16 and 4 + 4 = 8, which still counts as inside.
    EXPECT_EQ(atlas->GetSprite("cancel")->Pivot(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(atlas->GetSprite("Cancel"), nullptr);  // exact names

    // A sprite made directly gets the same bounds check, with a null result and a log entry.
    EXPECT_EQ(Sprite::Create(texture.get(), {10, 0, 8, 8}, {0, 0}), nullptr);
    EXPECT_TRUE(Logged("rectangle (10, 0, 8, 8) leaves texture"));
    EXPECT_EQ(Sprite::Create(static_cast<Texture*>(nullptr), {0, 0, 1, 1}, {0, 0}), nullptr);
}

// --- audio ----------------------------------------------------------------------------------------

TEST_F(AssetTypesTest, WavDecodesEveryPcmWidthAndFloat) {
    std::string float32;
    for (float f : {0.5f, -0.25f}) {
        char b[4];
        // The float's bytes are taken as they lie in memory, which on a little-endian machine is
        // the order a WAV file uses.
        std::memcpy(b, &f, 4);
        float32.append(b, 4);
    }
    // Samples are scaled by half their range. 8-bit data is unsigned around 128, so 0xC0 = 192
    // gives 64 / 128 = 0.5; 16-bit data is signed, so -32768 gives -1 while 32767 stays just below
    // 1. Byte strings carry an explicit length because they contain zero bytes, which would
    // otherwise end them early.
    struct Case {
        const char* what;
        std::string file;
        int channels;
        std::vector<float> samples;
    } cases[] = {
        {"8-bit", test::Wav(1, 8, 1, 8000, std::string("\x80\xC0\x00", 3)), 1, {0, 0.5f, -1}},
        {"16-bit stereo", test::Wav(1, 16, 2, 22050, test::Pcm16({16384, -32768, 0, 32767})), 2,
         {0.5f, -1, 0, 32767 / 32768.0f}},
        {"24-bit", test::Wav(1, 24, 1, 48000, std::string("\x00\x00\x40\x00\x00\x80", 6)), 1, {0.5f, -1}},
        {"32-bit", test::Wav(1, 32, 1, 48000, std::string("\x00\x00\x00\x40\x00\x00\x00\xC0", 8)), 1, {0.5f, -0.5f}},
        {"float", test::Wav(3, 32, 1, 44100, float32), 1, {0.5f, -0.25f}},
        {"extensible 16-bit", test::Wav(1, 16, 1, 44100, test::Pcm16({-16384}), true), 1, {-0.5f}},
        // A data chunk that claims more than the file holds keeps what is there.
        {"truncated", test::Wav(1, 16, 1, 8000, test::Pcm16({16384, 16384})).substr(0, 44 + 12 + 2), 1, {0.5f}},
    };
    // The truncated file is cut 2 bytes into its samples: 44 bytes of headers, 12 for the LIST
    // chunk and then one whole 16-bit sample, which is the one expected.
    for (const Case& c : cases) {
        std::string error;
        auto clip = AudioClip::DecodeWav("sfx/" + std::string(c.what) + ".wav", AsBytes(c.file), &error);
        ASSERT_NE(clip, nullptr) << c.what << ": " << error;
        EXPECT_EQ(clip->Channels(), c.channels) << c.what;
        EXPECT_EQ(clip->Data(), c.samples) << c.what;
        // Samples counts frames, one value for each channel: the stereo case has 4 values and
        // therefore 2 frames.
        EXPECT_EQ(clip->Samples(), static_cast<std::int64_t>(c.samples.size()) / c.channels) << c.what;
    }
    std::string error;
    auto clip = AudioClip::DecodeWav("sfx/click.wav", AsBytes(test::Wav(1, 16, 2, 22050, test::Pcm16({1, 2, 3, 4}))), &error);
    EXPECT_EQ(clip->Name(), "click");
    EXPECT_EQ(clip->Frequency(), 22050);
    // Four values in two channels are 2 frames, so the length is 2 / 22050 seconds.
    EXPECT_DOUBLE_EQ(clip->Length(), 2.0 / 22050);
}

TEST_F(AssetTypesTest, WavThatCannotBeReadSaysWhy) {
    std::string noData = test::Wav(1, 16, 1, 8000, "");
    // The new name has the same length, so the chunk sizes stay valid and the reader can walk to
    // the end of the file without meeting sample data.
    noData.replace(noData.find("data"), 4, "junk");
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    } cases[] = {
        {"not riff", "RIFX....WAVE", "not a RIFF WAVE file"},
        {"no data", noData, "no data chunk"},
        {"adpcm", test::Wav(2, 4, 1, 8000, "ab"), "unsupported encoding (format 2, 4 bits)"},
        {"no channels", test::Wav(1, 16, 0, 8000, "ab"), "0 channels"},
        {"no rate", test::Wav(1, 16, 1, 0, "ab"), "sample rate 0"},
        {"fmt cut", std::string("RIFF\x10\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22), "format chunk is too short"},
    };
    // Zero channels and a zero rate have to be refused, since frame count and length divide by
    // them. The last case announces a format chunk of 16 bytes but holds only 2 of them.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(AudioClip::DecodeWav("bad.wav", AsBytes(c.file), &error), nullptr) << c.what;
        EXPECT_NE(error.find("WAV 'bad.wav': "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(AssetTypesTest, OggVorbisDecodesToFloatFramesOfBothChannels) {
    const std::string ogg = test::ToneOgg();
    ASSERT_FALSE(ogg.empty()) << "fixture missing";
    std::string error;
    auto clip = AudioClip::DecodeOgg("music/tone.ogg", AsBytes(ogg), &error);
    ASSERT_NE(clip, nullptr) << error;
    EXPECT_EQ(clip->Name(), "tone");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 11025);
    // 0.2 s at 11025 Hz is 2205 frames.
    EXPECT_NEAR(static_cast<double>(clip->Samples()), 2205, 64);
    // Upward zero crossings over the middle of the clip: 440 Hz left, 660 Hz right.
    const auto& d = clip->Data();
    // The data is interleaved, left then right, so frame i of a channel is at i * 2 + channel. A
    // tone rises through zero once per cycle; starting at frame 200 skips the clip's edge and
    // keeps i - 1 valid.
    const auto crossings = [&](int channel) {
        int n = 0;
        for (std::int64_t i = 200; i < 2000; ++i)
            if (d[(i - 1) * 2 + channel] < 0 && d[i * 2 + channel] >= 0) ++n;
        return n;
    };
    // 1800 frames last about 0.163 s, so the left channel should cross about 72 times and the
    // right about 108. Swapped channels would miss by far more than the tolerance of 3.
    const double seconds = 1800.0 / 11025;
    EXPECT_NEAR(crossings(0), 440 * seconds, 3);
    EXPECT_NEAR(crossings(1), 660 * seconds, 3);
    float peak = 0;
    for (float v : d) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 12000 / 32768.0, 0.08);

    // The first 100 bytes are too few to hold the headers a Vorbis stream needs before any audio.
    EXPECT_EQ(AudioClip::DecodeOgg("bad.ogg", AsBytes(ogg.substr(0, 100)), &error), nullptr);
    EXPECT_NE(error.find("Ogg Vorbis 'bad.ogg': not an Ogg Vorbis stream"), std::string::npos) << error;
}

TEST_F(AssetTypesTest, CreatedClipTakesDataAndReadsItBackWrapping) {
    auto clip = AudioClip::Create("beep", 3, 2, 8000);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Samples(), 3);
    EXPECT_EQ(clip->Data(), std::vector<float>(6, 0.0f));
    // The offset counts frames, not floats: frame 1 starts at float 2 of 6, so four values fit and
    // the last four are dropped.
    EXPECT_TRUE(clip->SetData(std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}, 1));  // the rest is cut
    EXPECT_EQ(clip->Data(), (std::vector<float>{0, 0, 0.1f, 0.2f, 0.3f, 0.4f}));
    std::vector<float> out(4);
    // Reading starts at frame 2, float 4, and after 0.3 and 0.4 goes on from the start of the
    // clip. Writing cuts at the end where reading wraps.
    EXPECT_TRUE(clip->GetData(out, 2));
    EXPECT_EQ(out, (std::vector<float>{0.3f, 0.4f, 0, 0}));
    EXPECT_FALSE(clip->SetData(std::vector<float>{1}, 4));
    // With 3 frames the last valid offset is 2; an offset at or past the end is refused rather
    // than wrapped.
    EXPECT_FALSE(clip->GetData(out, 3));
    EXPECT_EQ(AudioClip::Create("bad", -1, 1, 8000), nullptr);
    EXPECT_EQ(AudioClip::Create("bad", 1, 0, 8000), nullptr);
    EXPECT_TRUE(Logged("AudioClip.Create 'bad'"));
}

// --- typed assets in bundles --------------------------------------------------------------------

TEST_F(AssetTypesTest, BundleEntriesLoadAsTheirTypesAndGoWithTheirBundle) {
    const auto path = dir / "lobby_mixed.bundle";
    const std::string root = "Assets/ResProject/lobby/Resources/";
    test::WriteBundle(path, {{root + "ui/Dialog.prefab", R"({"name":"Dialog","children":[{"name":"Title"}]})"},
                             {root + "Scenes/Lobby.scene", R"({"name":"Lobby","children":[{"name":"Root"}]})"},
                             {root + "ui/bg.png", test::Png(4, 2, test::Quad)},
                             {root + "ui/common.spriteatlas",
                              R"({"texture":"bg.png","sprites":[{"name":"red","rect":[0,1,1,1]}]})"},
                             {root + "sfx/click.wav", test::Wav(1, 16, 1, 8000, test::Pcm16({1, 2}))},
                             {root + "music/tone.ogg", test::ToneOgg()},
                             {root + "cfg/items.json", R"({"a":1})"}});
    auto bundle = Bundle::LoadFromFile(path.string());
    ASSERT_NE(bundle, nullptr);
    // The entry is stored as Dialog.prefab, so paths are matched without regard to case.
    EXPECT_NE(bundle->LoadAsset<TemplateAsset>(root + "ui/dialog.prefab"), nullptr);
    EXPECT_EQ(bundle->LoadAsset<TemplateAsset>(root + "ui/dialog.prefab")->Name(), "Dialog");
    // A file name alone is enough to find an entry, whatever folder it is in.
    auto* scene = bundle->LoadAsset<SceneAsset>("Lobby.scene");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->Name(), "Lobby");
    EXPECT_NE(scene->Text().find("\"Root\""), std::string::npos);
    Texture* bg = bundle->LoadAsset<Texture>(root + "ui/bg.png");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->Width(), 4);
    EXPECT_NE(bundle->LoadAsset<AudioClip>("click.wav"), nullptr);
    EXPECT_EQ(bundle->LoadAsset<AudioClip>("tone.ogg")->Channels(), 2);
    // The .json extension belongs to no engine type, so the entry stays plain text.
    auto* items = bundle->LoadAsset<TextAsset>("items.json");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->text(), R"({"a":1})");

    // LoadFrom also binds the atlas. Its "bg.png" is found beside it in ui/, and the sprite shares
    // the texture object already loaded above instead of decoding a second one.
    SpriteAtlas* atlas = SpriteAtlas::LoadFrom(*bundle, "common.spriteatlas");
    ASSERT_NE(atlas, nullptr);
    Sprite* red = atlas->GetSprite("red");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->GetTexture(), bg);
    EXPECT_EQ(red->GetTexture()->GetPixel(0, 1), (Color{1, 0, 0, 1}));

    // Bundle assets are not loose: a reference to one is a handle that empties with the bundle.
    AssetRef<Texture> ref = AssetRef<Texture>::Of(bg);
    AssetRef<Sprite> spriteRef = AssetRef<Sprite>::Of(red);
    EXPECT_FALSE(ref.IsOwned());
    // Unloading with true destroys the loaded assets, so bg and red must not be used afterwards;
    // the references can still be asked and answer null.
    bundle->Unload(true);
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_EQ(spriteRef.Get(), nullptr);
}

TEST_F(AssetTypesTest, MalformedEntriesAreLoggedByNameAndUnknownComponentsSkippedOnCopy) {
    const auto path = dir / "lobby_bad.bundle";
    test::WriteBundle(path, {{"ui/broken.prefab", R"({"name":"Broken","children":[)"},
                             {"ui/odd.prefab", R"({"name":"Odd","components":[{"type":"NoSuchWidget","x":1}],
                                                 "children":[{"name":"Kept"}]})"},
                             {"ui/bad.png", "not a picture"},
                             {"ui/empty.spriteatlas", "{}"}});
    // Bad entries do not spoil the bundle: it opens, and each failure appears only when that entry
    // is loaded.
    auto bundle = Bundle::LoadFromFile(path.string());
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->LoadAsset("broken.prefab"), nullptr);
    EXPECT_TRUE(Logged("ui/broken.prefab")) << ::testing::PrintToString(errors);
    EXPECT_EQ(bundle->LoadAsset("bad.png"), nullptr);
    EXPECT_TRUE(Logged("cannot load ui/bad.png from bundle lobby_bad.bundle: not a PNG or JPEG"));
    EXPECT_EQ(bundle->LoadAsset("empty.spriteatlas"), nullptr);
    EXPECT_TRUE(Logged("sprite atlas 'ui/empty.spriteatlas': \"texture\" must be a string"));

    auto* odd = bundle->LoadAsset<TemplateAsset>("odd.prefab");
    ASSERT_NE(odd, nullptr);
    // An unknown component type fails neither the load nor the copy. It is logged and left out,
    // while the object and its children are still made.
    SceneObject* copy = odd->Instantiate();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Name(), "Odd(Clone)");
    EXPECT_NE(copy->Find("Kept"), nullptr);
    EXPECT_EQ(copy->ComponentCount(), 1u);  // its Transform only
    EXPECT_TRUE(Logged("template 'ui/odd.prefab': unknown component type \"NoSuchWidget\""));
}

// --- built-in resources ------------------------------------------------------------------------------

TEST_F(AssetTypesTest, BuiltinResourcesLoadByPathWithoutExtensionByTypeAndCache) {
    const auto builtin = dir / "app" / "builtin";
    test::WriteFile(builtin / "Prefab/MessageDialog.prefab", R"({"name":"MessageDialog"})");
    test::WriteFile(builtin / "ui/bg.png", test::Png(4, 2, test::Quad));
    test::WriteFile(builtin / "ui/bg.txt", "a text beside the picture");
    test::WriteFile(builtin / "ini/files.txt", "/Android/a.bundle|m|1\n");
    test::WriteFile(builtin / "Atlas/common.spriteatlas", R"({"texture":"common.png","sprites":[{"name":"px","rect":[0,0,1,1]}]})");
    test::WriteFile(builtin / "Atlas/common.png", test::Png(2, 2, test::Quad));
    test::WriteFile(builtin / "Atlas/broken.prefab", "{");

    auto* dialog = Resources::Load<TemplateAsset>("Prefab/MessageDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Resources::Load("Prefab/MessageDialog"), dialog);  // cached: the same object
    // bg.png and bg.txt share the path without extension; asking for a Texture must not return the
    // text.
    EXPECT_NE(Resources::Load<Texture>("ui/bg"), nullptr);
    auto* text = Resources::Load<TextAsset>("ui/bg");  // the type picks the file
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "a text beside the picture");
    EXPECT_EQ(Resources::Load<TextAsset>("ini/files")->text(), "/Android/a.bundle|m|1\n");
    EXPECT_EQ(Resources::Load("ui/missing"), nullptr);
    // A missing resource is answered with null alone and logs no error. This check has to come
    // before the broken prefab is loaded, which does log one.
    EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

    auto* atlas = Resources::Load<SpriteAtlas>("Atlas/common");
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->GetSprite("px"), nullptr);
    // The atlas takes its texture through the same cache, so loading the file by its full name
    // yields the same object.
    EXPECT_EQ(atlas->GetTexture(), Resources::LoadFile("Atlas/common.png"));

    EXPECT_EQ(Resources::Load("Atlas/broken"), nullptr);
    EXPECT_TRUE(Logged("cannot load built-in resource"));
    EXPECT_TRUE(Logged("Atlas/broken.prefab"));

    // These paths climb out of the folder, start at the root, or contain an empty step or a
    // backslash. The third starts inside ui and still leaves the resources, so looking at the
    // beginning of a path is not enough.
    for (const char* bad : {"../secret", "/etc/passwd", "ui/../../x", "ui//bg", "ui\\bg", ""}) {
        warnings.clear();
        EXPECT_EQ(Resources::Load(bad), nullptr) << bad;
        EXPECT_TRUE(Warned("is not a relative path inside the resources; refused")) << bad;
    }
}

TEST_F(AssetTypesTest, SweepDropsOnlyBuiltinAssetsNobodyHolds) {
    const auto builtin = dir / "app" / "builtin";
    test::WriteFile(builtin / "a.png", test::Png(1, 1, test::Quad));
    test::WriteFile(builtin / "b.png", test::Png(1, 1, test::Quad));
    test::WriteFile(builtin / "Atlas/icons.spriteatlas", R"({"texture":"icons.png","sprites":[{"name":"i","rect":[0,0,1,1]}]})");
    test::WriteFile(builtin / "Atlas/icons.png", test::Png(1, 1, test::Quad));

    // An AssetRef to a built-in asset owns it and keeps it through a sweep; the Handle to b only
    // watches.
    AssetRef<Texture> held = AssetRef<Texture>::Of(Resources::Load<Texture>("a"));
    ASSERT_TRUE(held.IsOwned());
    Handle<Texture> weak(Resources::Load<Texture>("b"));
    AssetRef<Sprite> icon = AssetRef<Sprite>::Of(Resources::Load<SpriteAtlas>("Atlas/icons")->GetSprite("i"));
    ASSERT_TRUE(icon.IsOwned());  // a sprite of a loose atlas holds the atlas
    // a, b, the atlas and its texture. The sprite belongs to the atlas and has no cache entry of
    // its own.
    EXPECT_EQ(Resources::CachedCount(), 4u);

    int collected = 0;
    // The callback writes to a local variable, so it has to be removed before the test returns.
    const int id = Resources::AddCollector([&] { ++collected; });
    Resources::UnloadUnusedAssets();
    Resources::RemoveCollector(id);
    EXPECT_EQ(collected, 1);
    EXPECT_EQ(Resources::CachedCount(), 3u);  // a, the atlas and its texture
    EXPECT_FALSE(weak);
    ASSERT_NE(held.Get(), nullptr);
    EXPECT_EQ(held->Width(), 1);
    ASSERT_NE(icon.Get(), nullptr);
    EXPECT_NE(icon->GetTexture(), nullptr);

    icon.Reset();
    held.Reset();
    Resources::UnloadUnusedAssets();
    // The texture is held by the atlas, so it becomes free only once the atlas has gone. One call
    // must therefore keep going after its first removals.
    EXPECT_EQ(Resources::CachedCount(), 0u);  // the atlas first, then its texture
}

TEST_F(AssetTypesTest, LooseAssetsAreOwnedByWhoeverHoldsThem) {
    // Loose assets are counted for the whole process, so the test compares with the count at its
    // start rather than with zero.
    const std::size_t before = AssetOwnership::LooseCount();
    AssetRef<Sprite> sprite;
    {
        std::shared_ptr<Texture> texture = AssetOwnership::Make<Texture>(8, 8);
        // The sprite is made from a plain pointer, yet it must come to share ownership of the
        // texture, because the only other owner ends with this block.
        sprite = AssetRef<Sprite>(Sprite::Create(texture.get(), {0, 0, 8, 8}, {0.5f, 0.5f}));
        ASSERT_TRUE(sprite.IsOwned());
        EXPECT_EQ(AssetOwnership::LooseCount(), before + 2);
    }
    ASSERT_NE(sprite->GetTexture(), nullptr);  // the sprite keeps its texture
    EXPECT_EQ(sprite->GetTexture()->Width(), 8);
    EXPECT_EQ(sprite.As<Object>().Get(), sprite.Get());
    // A cast to a type the asset does not have gives an empty reference. Both casts are
    // temporaries, so neither still holds the sprite when it is reset.
    EXPECT_EQ(sprite.As<Texture>().Get(), nullptr);
    sprite.Reset();
    // Letting go of the sprite releases its texture too, so both leave the count.
    EXPECT_EQ(AssetOwnership::LooseCount(), before);
    EXPECT_EQ(AssetOwnership::OwnerOf(nullptr), nullptr);
}

}  // namespace
}  // namespace velora
