/*
 * Checks texture resizing, pixel filters, loading and copying, and screen capture against small
 * images whose right answer can be computed by hand. Most cases build a texture in which every
 * pixel's colour tells its position, run one operation and compare single pixels with the expected
 * source position or formula. Resizes work in place, so their expected values come from a second,
 * untouched texture; the filters return a new one. The screenshot cases fill a fake 8 x 6 screen
 * and must advance a frame before a started capture leaves its file. The processor count, the
 * screen and the task host are static state, so they are put back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "support/TempFolder.h"
#include "engine/Screen.h"
#include "engine/Texture.h"
#include "engine/engine_fixture.h"
#include "util/TextureUtility.h"

namespace velora {
namespace {

// Pixel (x, y) of a w x h texture gets a colour that names it: r = x / 100, g = y / 100.
std::unique_ptr<Texture> Numbered(int w, int h, float alpha = 0.5f) {
    auto t = std::make_unique<Texture>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t->SetPixel(x, y, Color{x / 100.0f, y / 100.0f, 0.25f, alpha});
    return t;
}

class TextureUtilityTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a forced processor count can't leak into the next
    // test.
    void TearDown() override { TextureUtility::SetProcessorCountForTests(0); }
};

TEST_F(TextureUtilityTest, PointResizeOfFourByFourTakesEveryOtherPixel) {
    auto tOwner = Numbered(4, 4);
    Texture& t = *tOwner;
    // Taken after the pixels are filled in, so that the check at the end counts the resize alone:
    // exactly one update for the whole operation.
    const int uploads = t.UpdateCount();
    TextureUtility::ScalePoint(t, 2, 2);
    ASSERT_EQ(t.Width(), 2);
    ASSERT_EQ(t.Height(), 2);
    EXPECT_EQ(t.GetPixel(0, 0), Numbered(4, 4)->GetPixel(0, 0));
    // The step is source size over target size, 4 / 2 = 2, so target x = 1 reads source x = 2.
    EXPECT_EQ(t.GetPixel(1, 0), Numbered(4, 4)->GetPixel(2, 0));
    EXPECT_EQ(t.GetPixel(0, 1), Numbered(4, 4)->GetPixel(0, 2));
    EXPECT_EQ(t.GetPixel(1, 1), Numbered(4, 4)->GetPixel(2, 2));
    EXPECT_EQ(t.UpdateCount(), uploads + 1);
}

// The row split must not change a single pixel, whatever the processor count (including more
// processors than target rows, which gives one range per row).
TEST_F(TextureUtilityTest, ResizeResultDoesNotDependOnTheRowSplit) {
    for (bool bilinear : {false, true}) {
        // Declared inside the mode loop, so each mode is compared with its own single-core result.
        // The target has 10 rows, which makes 64 the case with more processors than rows.
        std::vector<Color> reference;
        for (int cores : {1, 3, 4, 64}) {
            TextureUtility::SetProcessorCountForTests(cores);
            auto tOwner = Numbered(13, 11);
    Texture& t = *tOwner;
            bilinear ? TextureUtility::ScaleBilinear(t, 17, 10) : TextureUtility::ScalePoint(t, 17, 10);
            if (reference.empty()) reference = t.GetPixels();
            EXPECT_EQ(t.GetPixels(), reference) << "bilinear " << bilinear << ", cores " << cores;
        }
    }
}

TEST_F(TextureUtilityTest, BilinearFollowsTheRatioFormula) {
    auto sourceOwner = Numbered(5, 4);
    const Texture& source = *sourceOwner;
    auto tOwner = Numbered(5, 4);
    Texture& t = *tOwner;
    TextureUtility::ScaleBilinear(t, 3, 3);
    // The ratio is 1 / (target / (source - 1)): 4 / 3 across and 1 down. Target x = 2 lands on
    // 2.67, so it blends columns 2 and 3 with weight 0.67. The largest yf is 2, which keeps yf + 1
    // on the last row, 3.
    const float rx = 1.0f / (3.0f / 4.0f), ry = 1.0f / (3.0f / 3.0f);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int xf = static_cast<int>(x * rx), yf = static_cast<int>(y * ry);
            const float tx = x * rx - xf, ty = y * ry - yf;
            const Color want = Color::LerpUnclamped(
                Color::LerpUnclamped(source.GetPixel(xf, yf), source.GetPixel(xf + 1, yf), tx),
                Color::LerpUnclamped(source.GetPixel(xf, yf + 1), source.GetPixel(xf + 1, yf + 1), tx), ty);
            EXPECT_EQ(t.GetPixel(x, y), want) << x << "," << y;
        }
    }
}

// One source pixel in a direction: the ratio is 0 and the neighbour is clamped to the image.
TEST_F(TextureUtilityTest, BilinearOfASinglePixelStaysInsideTheImage) {
    auto oneOwner = Numbered(1, 1);
    Texture& one = *oneOwner;
    TextureUtility::ScaleBilinear(one, 4, 3);
    for (const Color& c : one.GetPixels()) EXPECT_EQ(c, Numbered(1, 1)->GetPixel(0, 0));

    // Only the width is a single pixel here: both target columns must read source column 0, while
    // the rows are still scaled from 6 to 3.
    auto columnOwner = Numbered(1, 6);
    Texture& column = *columnOwner;
    TextureUtility::ScaleBilinear(column, 2, 3);
    EXPECT_EQ(column.GetPixel(1, 0), Numbered(1, 6)->GetPixel(0, 0));
}

TEST_F(TextureUtilityTest, ResizeRefusesSizesBelowOne) {
    auto tOwner = Numbered(4, 4);
    Texture& t = *tOwner;
    EXPECT_THROW(TextureUtility::ScalePoint(t, 0, 2), std::invalid_argument);
    EXPECT_THROW(TextureUtility::ScaleBilinear(t, 2, -1), std::invalid_argument);
    // A refused resize must leave the texture at its old size.
    EXPECT_EQ(t.Width(), 4);
    TextureUtility::PointScale({0, 4});  // outside a resize: nothing to do, nothing touched
}

TEST_F(TextureUtilityTest, WholeArrayFiltersAndTheirAlpha) {
    auto tOwner = Numbered(3, 2, 0.5f);
    const Texture& t = *tOwner;
    const Color p = t.GetPixel(2, 1);
    const float g = 0.299f * p.r + 0.587f * p.g + 0.114f * p.b;
    // Sepia starts from weighted luminance and keeps the source alpha of 0.5. Grayscale uses the
    // plain mean of the channels instead, and both it and the negative set alpha to 1.
    EXPECT_EQ(TextureUtility::SetSepia(t)->GetPixel(2, 1), (Color{g, 0.95f * g, 0.82f * g, 0.5f}));
    const float v = (p.r + p.g + p.b) / 3.0f;
    EXPECT_EQ(TextureUtility::SetGrayscale(t)->GetPixel(2, 1), (Color{v, v, v, 1}));
    EXPECT_EQ(TextureUtility::SetNegative(t)->GetPixel(2, 1), (Color{1 - p.r, 1 - p.g, 1 - p.b, 1}));
    EXPECT_EQ(t.GetPixel(2, 1), p);  // the source is never changed
}

TEST_F(TextureUtilityTest, PixelateSamplesTheBlockCentreClampedToTheEdge) {
    auto tOwner = Numbered(10, 10);
    const Texture& t = *tOwner;
    auto out = TextureUtility::SetPixelate(t, 4);
    EXPECT_EQ(out->GetPixel(0, 0), t.GetPixel(2, 2));
    // Pixel (7, 3) lies in the block that starts at (4, 0), whose centre is (4 + 2, 0 + 2).
    EXPECT_EQ(out->GetPixel(7, 3), t.GetPixel(6, 2));
    EXPECT_EQ(out->GetPixel(8, 8), t.GetPixel(9, 9));  // last block: min(8 + 2, 9)
    EXPECT_EQ(out->GetPixel(9, 0), t.GetPixel(9, 2));
    EXPECT_THROW(TextureUtility::SetPixelate(t, 0), std::invalid_argument);
}

// Which pixels each neighbourhood filter leaves with the copy's initial transparent black.
TEST_F(TextureUtilityTest, NeighbourhoodFiltersLeaveTheirUnwrittenEdges) {
    auto tOwner = Numbered(6, 5);
    const Texture& t = *tOwner;
    const Color blank{};
    struct Case {
        const char* name;
        std::shared_ptr<Texture> out;
        int unwrittenFromX, unwrittenFromY;  // columns/rows from here on are not written
    };
    // On a 6 x 5 image soft and sharp leave the last two columns and rows blank (6 - 2 = 4, 5 - 2
    // = 3), relief only the last one.
    const Case cases[] = {
        {"soft", TextureUtility::SetSoft(t), 4, 3},
        {"sharp", TextureUtility::SetSharp(t), 4, 3},
        {"relief", TextureUtility::SetRelief(t), 5, 4},
    };
    for (const Case& c : cases) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 6; ++x) {
                const bool unwritten = x >= c.unwrittenFromX || y >= c.unwrittenFromY;
                // Checked both ways: a pixel past the limits must be blank, and one inside them
                // must not be.
                EXPECT_EQ(c.out->GetPixel(x, y) == blank, unwritten) << c.name << " at " << x << "," << y;
            }
        }
    }
    auto fog = TextureUtility::SetFoggy(t);
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(fog->GetPixel(x, 0), blank);
        EXPECT_EQ(fog->GetPixel(x, 4), blank);
    }
    EXPECT_NE(fog->GetPixel(1, 1), blank);
}

TEST_F(TextureUtilityTest, KernelSumsAreWeightedAndClamped) {
    // With two columns and rows left unwritten, a 3 x 3 image has one result pixel for soft and
    // sharp, (0, 0). The source alpha of 0.3 must come out as 1.
    Texture flat(3, 3);
    flat.Fill(Color{0.4f, 0.2f, 1.0f, 0.3f});
    const Color soft = TextureUtility::SetSoft(flat)->GetPixel(0, 0);
    EXPECT_NEAR(soft.r, 0.4f, 1e-6);
    EXPECT_NEAR(soft.g, 0.2f, 1e-6);
    EXPECT_EQ(soft.a, 1.0f);
    // A flat area keeps its value under the sharpening kernel (weights sum to 1).
    const Color sharp = TextureUtility::SetSharp(flat)->GetPixel(0, 0);
    EXPECT_NEAR(sharp.r, 0.4f, 1e-5);
    EXPECT_EQ(sharp.b, 1.0f);
    const Color relief = TextureUtility::SetRelief(flat)->GetPixel(0, 0);
    // Without differences between neighbours relief gives mid grey, whatever the channel held:
    // 0.4, 0.2 and 1.0 all become 0.5.
    EXPECT_EQ(relief, (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(TextureUtilityTest, CreationAndCopies) {
    test::TempFolder dir{"textures"};
    EXPECT_EQ(TextureUtility::LoadTexture(dir.Path() + "/missing.png"), nullptr);
    const Bytes png = Numbered(7, 3, 1.0f)->EncodeToPNG();
    const std::string file = dir.Write("pic.png", std::string(png.begin(), png.end()));
    auto loaded = TextureUtility::LoadTexture(file);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Width(), 7);
    EXPECT_EQ(loaded->Format(), TextureFormat::RGBA32);

    // L = (4 / 2) * (4 / 2) * 8 = 32 bytes, exactly a 4 x 4 texture of a 16-bit format.
    const Texture sizeOnly(4, 4);
    Bytes raw(100, 0);
    // Only the last 32 bytes are non-zero, so reading from the front of the buffer would show up
    // as zeros.
    for (int i = 0; i < 32; ++i) raw[100 - 32 + i] = static_cast<std::uint8_t>(i + 1);
    auto fromTail = TextureUtility::TexByteLoadImage(sizeOnly, raw, TextureFormat::RGBA4444, false);
    EXPECT_EQ(fromTail->GetRawTextureData(), Bytes(raw.end() - 32, raw.end()));
    EXPECT_THROW(TextureUtility::TexByteLoadImage(sizeOnly, Bytes(4), TextureFormat::RGBA32, false),
                 std::invalid_argument);

    // 4 x 4 pixels of 4 bytes need 64 bytes. The final true makes the texture unreadable after
    // loading.
    auto released = TextureUtility::TexRawLoadImage(sizeOnly, Bytes(64, 255), TextureFormat::RGBA32, true);
    EXPECT_FALSE(released->IsReadable());

    auto srcOwner = Numbered(3, 3);
    const Texture& src = *srcOwner;
    auto compressed = TextureUtility::CopyCompress(src, TextureFormat::RGBAFloat);
    EXPECT_EQ(compressed->Format(), TextureFormat::RGBAFloat);
    EXPECT_EQ(compressed->GetPixel(2, 1), src.GetPixel(2, 1));
    // Copy takes over the size but not the pixels, unlike CopyCompress above.
    auto blank = TextureUtility::Copy(src);
    EXPECT_EQ(blank->Width(), 3);
    EXPECT_EQ(blank->GetPixel(2, 1), Color{});
}

class ScreenShotTest : public test::EngineTest {
protected:
    ScreenShotTest() {
        Screen::ResetForTests();
        Screen::SetResolution(8, 6);
        std::vector<Color> frame(8 * 6);
        // The frame is stored row by row, red in columns 0 to 3 and blue in columns 4 to 7, so a
        // capture's colour tells which half it came from.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) frame[y * 8 + x] = x < 4 ? Color{1, 0, 0, 1} : Color{0, 0, 1, 1};
        ScreenBuffer::SetFrame(8, 6, std::move(frame));
        host = SceneObject::Create("Host")->AddComponent<test::Recorder>();
    }
    ~ScreenShotTest() override {
        ScreenBuffer::ResetForTests();
        Screen::ResetForTests();
    }
    std::shared_ptr<Texture> Saved(const std::string& path) { return TextureUtility::LoadTexture(path); }

    test::TempFolder dir{"textures"};
    Component* host = nullptr;
};

TEST_F(ScreenShotTest, WritesTheRectangleAsJpegAtTheEndOfTheFrame) {
    const std::string whole = dir.Path() + "/whole.jpg", part = dir.Path() + "/part.jpg", small = dir.Path() + "/s.jpg";
    host->StartTask(TextureUtility::SaveScreenShot(whole, Vec2{0, 0}));
    host->StartTask(TextureUtility::SaveScreenShot(part, Rect{4, 0, 4, 6}, Vec2{0, 0}));
    // A zero size keeps the rectangle's own size; {2, 3} scales the 4 x 6 area down.
    host->StartTask(TextureUtility::SaveScreenShot(small, Rect{0, 0, 4, 6}, Vec2{2, 3}));
    EXPECT_FALSE(std::filesystem::exists(whole));
    Frame();
    auto w = Saved(whole), p = Saved(part), s = Saved(small);
    ASSERT_TRUE(w && p && s);
    EXPECT_EQ(w->Width(), 8);
    EXPECT_EQ(w->Height(), 6);
    // JPEG is lossy, so colours are checked against thresholds rather than for equality.
    EXPECT_GT(w->GetPixel(1, 1).r, 0.9f);
    EXPECT_EQ(p->Width(), 4);
    EXPECT_GT(p->GetPixel(1, 1).b, 0.9f);  // the right half of the screen
    EXPECT_EQ(s->Width(), 2);
    EXPECT_EQ(s->Height(), 3);
}

TEST_F(ScreenShotTest, UnwritablePathIsLoggedAndRectOutsideTheScreenReadsBlack) {
    host->StartTask(TextureUtility::SaveScreenShot(dir.Path() + "/no/such/dir/x.jpg", Vec2{0, 0}));
    const std::string outside = dir.Path() + "/outside.jpg";
    // Only columns 6 and 7 and rows 4 and 5 of this rectangle are on the screen. Its pixel (0, 0)
    // is therefore blue, while (3, 3) would be screen position (9, 7) and reads black.
    host->StartTask(TextureUtility::SaveScreenShot(outside, Rect{6, 4, 4, 4}, Vec2{0, 0}));
    Frame();
    EXPECT_TRUE(Logged("cannot write"));
    auto o = Saved(outside);
    ASSERT_TRUE(o);
    EXPECT_GT(o->GetPixel(0, 0).b, 0.9f);
    EXPECT_LT(o->GetPixel(3, 3).b, 0.1f);
}

TEST_F(ScreenShotTest, AsyncFormNeedsItsHost) {
    TextureUtility::SetTaskHost([this] { return host; });
    const std::string path = dir.Path() + "/async.jpg";
    TextureUtility::SaveScreenShotAsync(path, Vec2{0, 0});
    Frame();
    EXPECT_TRUE(std::filesystem::exists(path));
    // The callback captures this fixture, so it must be cleared before the test ends. Without a
    // host the call only has to log, which needs no further frame.
    TextureUtility::SetTaskHost(nullptr);
    TextureUtility::SaveScreenShotAsync(path, Vec2{0, 0});
    EXPECT_TRUE(Logged("no web request manager"));
}

}  // namespace
}  // namespace velora
