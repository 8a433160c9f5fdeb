// Util's media helpers on real files: raw 16-bit audio, PNG and JPEG pictures, sprites over them.
#include <gtest/gtest.h>

#include <array>

#include "engine/AudioClip.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/asset_fixture.h"
#include "engine/engine_fixture.h"
#include "util/Util.h"

namespace velora {
namespace {

std::array<float, 4> Box(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

class UtilMediaTest : public test::EngineTest {
protected:
    std::string Write(const std::string& name, const std::string& data) {
        test::WriteFile(dir / name, data);
        return (dir / name).string();
    }
    bool Warned(const std::string& part) const {
        for (auto& w : warnings)
            if (w.find(part) != std::string::npos) return true;
        return false;
    }
    test::TempFolder dir;
};

TEST_F(UtilMediaTest, AudioIsTheFilesBytesAsMono16BitSamples) {
    const std::string path = Write("voice.raw", std::string("\x00\x40\x00\xC0\xFF\x7F\x01\x80\x07", 9));
    std::shared_ptr<AudioClip> clip = Util::GetAudioByPath(path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Name(), path);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_EQ(clip->Frequency(), 44100);
    EXPECT_EQ(clip->Samples(), 4);  // the odd last byte is no sample
    EXPECT_EQ(clip->Data(), (std::vector<float>{16384 / 32767.0f, -16384 / 32767.0f, 1.0f, -32767 / 32767.0f}));

    EXPECT_EQ(Util::GetAudioByPath((dir / "missing.raw").string()), nullptr);
    EXPECT_TRUE(errors.empty() && warnings.empty());
    EXPECT_EQ(Util::GetAudioByPath(Write("one.raw", "x")), nullptr);
    EXPECT_TRUE(Warned("holds no 16-bit sample"));
}

TEST_F(UtilMediaTest, PicturesDecodeAndSpritesCoverThemFromTheLowerLeft) {
    const std::string png = Write("pics/quad.png", test::Png(4, 2, test::Quad));
    std::shared_ptr<Texture> texture = Util::GetTexByPath(png);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->Name(), "quad");
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_EQ(texture->GetPixel(1, 1), (Color{0, 1, 0, 1}));
    EXPECT_NE(Util::GetTexByPath(Write("pics/photo.jpg", test::Jpg(6, 6, test::Gradient))), nullptr);

    std::shared_ptr<Sprite> sprite = Util::GetSpriteByPath(png);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(Box(sprite->GetRect()), (std::array<float, 4>{0, 0, 4, 2}));
    EXPECT_EQ(sprite->Pivot(), (Vec2{0, 0}));
    ASSERT_NE(sprite->GetTexture(), nullptr);  // the sprite keeps its texture alive
    EXPECT_EQ(sprite->GetTexture()->Height(), 2);

    EXPECT_EQ(Util::GetTexByPath((dir / "none.png").string()), nullptr);
    EXPECT_EQ(Util::GetSpriteByPath((dir / "none.png").string()), nullptr);
    EXPECT_TRUE(errors.empty());
    const std::string junk = Write("pics/junk.png", "no picture here");
    EXPECT_EQ(Util::GetTexByPath(junk), nullptr);
    EXPECT_TRUE(Logged("Util.GetTexByPath: " + junk + ": not a PNG or JPEG image"));
}

TEST_F(UtilMediaTest, PathsThatClimbOutAreRefused) {
    Write("inside.png", test::Png(1, 1, test::Quad));
    const std::string sneaky = (dir / "sub/../inside.png").string();
    EXPECT_EQ(Util::GetTexByPath(sneaky), nullptr);
    EXPECT_TRUE(Warned("Util.GetTexByPath: refused path \"" + sneaky + "\""));
    EXPECT_EQ(Util::GetAudioByPath("../../etc/passwd"), nullptr);
    EXPECT_TRUE(Warned("Util.GetAudioByPath: refused path"));
}

}  // namespace
}  // namespace velora
