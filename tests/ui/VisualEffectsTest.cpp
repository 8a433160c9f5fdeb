/*
 * Checks the visual effect components in two ways: by the numbers they produce (vertices, scales,
 * material values) and, for most, by pixels read back after a software render. Mesh effects are
 * compared as snapshots taken before and after a change, so the expected values are offsets and
 * not absolute glyph positions. The screen effect is first called directly on small textures and
 * then reached through the renderer, where a blit counter shows whether it ran. Screen, font and
 * buffer settings are static, so the fixture sets them up and resets them around each test.
 */
#include <gtest/gtest.h>

#include "engine/AssetRef.h"
#include "engine/SceneObject.h"
#include "engine/Screen.h"
#include "engine/Shader.h"
#include "engine/Texture.h"
#include "engine/engine_fixture.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Font.h"
#include "engine/ui/LayoutRect.h"
#include "engine/ui/ParticleSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"
#include "engine/ui/VertexHelper.h"
#include "ui/VisualEffects.h"

namespace velora {
namespace {

// An absolute Linux path, so the text tests rely on this font being installed. They compare spaced
// with unspaced text and so do not depend on its glyph widths.
constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class VisualEffectsTest : public test::EngineTest {
protected:
    // The pixel coordinates in the tests assume this 200 x 100 screen, whose centre is (100, 50).
    VisualEffectsTest() {
        Screen::ResetForTests();
        Screen::SetResolution(200, 100);
        Font::SetDefaultFile(kSystemFont);
    }
    ~VisualEffectsTest() override {
        Font::ResetForTests();
        ScreenBuffer::ResetForTests();
        Screen::ResetForTests();
    }
    // Returns a copy of the vertices, so a mesh taken earlier stays unchanged when the component
    // is altered and built again. Building the mesh of a Text also applies a TextSpacing on the
    // same object.
    static std::vector<UIVertex> MeshOf(const Graphic& g) {
        VertexHelper vh;
        BuildMesh(g, vh);
        return vh.Vertices();
    }
    // A texture of two columns: red on the left, blue on the right.
    static std::shared_ptr<Texture> RedBlue() {
        auto t = AssetOwnership::Make<Texture>(2, 1);
        t->SetPixel(0, 0, {1, 0, 0, 1});
        t->SetPixel(1, 0, {0, 0, 1, 1});
        return t;
    }
};

TEST_F(VisualEffectsTest, ImageFlipMirrorsTheMeshAboutTheRectCentreAndTheRendererDrawsItSo) {
    SceneObject* o = SceneObject::Create("Flip");
    o->EnsureLayoutRect().SetSizeDelta({20, 40});  // centred at (0, 0): corners at (+-10, +-20)
    auto* flip = o->AddComponent<ImageFlip>();
    const std::vector<UIVertex> plain = MeshOf(*flip);
    ASSERT_EQ(plain.size(), 4u);
    // Vertex 2 is the upper right corner, so each flip shows up as a sign change in one of its
    // coordinates.
    EXPECT_EQ(plain[2].position, (Vec3{10, 20, 0}));

    const int before = flip->VerticesGeneration();
    flip->SetFlipHorizontal(true);
    flip->SetFlipVertical(true);
    EXPECT_EQ(flip->VerticesGeneration(), before + 2);  // each setter asks for a rebuild
    const std::vector<UIVertex> both = MeshOf(*flip);
    EXPECT_EQ(both[2].position, (Vec3{-10, -20, 0}));
    EXPECT_EQ(both[2].uv.x, plain[2].uv.x);  // texture coordinates stay with their vertex
    EXPECT_EQ(both[2].uv.y, plain[2].uv.y);
    // With only the horizontal flip left, x stays mirrored and y returns to 20: the two flips are
    // independent.
    flip->SetFlipVertical(false);
    EXPECT_EQ(MeshOf(*flip)[2].position, (Vec3{-10, 20, 0}));

    // Drawn: a red-left, blue-right picture flipped sideways shows blue on the left.
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* pic = SceneObject::Create("Picture", canvas);
    pic->EnsureLayoutRect().SetSizeDelta({100, 50});
    auto texture = RedBlue();
    auto* image = pic->AddComponent<ImageFlip>();
    // The locals texture and sprite hold on to what the raw pointers refer to, and must outlive
    // both renders below.
    auto sprite = Sprite::Create(texture.get(), {0, 0, 2, 1}, {0.5f, 0.5f});
    image->SetSprite(sprite.get());
    RenderScreen();
    EXPECT_EQ(ScreenBuffer::GetPixel(60, 50).r, 1);  // left half of the picture (x 50..150)
    EXPECT_EQ(ScreenBuffer::GetPixel(140, 50).b, 1);
    image->SetFlipHorizontal(true);
    RenderScreen();
    EXPECT_EQ(ScreenBuffer::GetPixel(60, 50).b, 1);
    EXPECT_EQ(ScreenBuffer::GetPixel(140, 50).r, 1);
}

TEST_F(VisualEffectsTest, TextSpacingMovesEachCharacterByItsPlaceInTheLine) {
    SceneObject* o = SceneObject::Create("Label");
    o->EnsureLayoutRect().SetSizeDelta({400, 200});
    auto* text = o->AddComponent<Text>();
    text->SetText("abc");
    const std::vector<UIVertex> plain = MeshOf(*text);
    ASSERT_EQ(plain.size(), 12u);  // a quad per character
    auto* spacing = o->AddComponent<TextSpacing>();
    // The default is 1, not 0, so merely adding the component already spreads the text.
    EXPECT_EQ(spacing->_textSpacing, 1);
    spacing->_textSpacing = 5;
    const std::vector<UIVertex> spaced = MeshOf(*text);
    for (int v = 0; v < 12; ++v) {
        // The integer division v / 4 gives the character index: vertices 0 to 3 stay put, 4 to 7
        // move by 5 and 8 to 11 by 10.
        EXPECT_FLOAT_EQ(spaced[v].position.x - plain[v].position.x, 5.0f * (v / 4)) << "vertex " << v;
        EXPECT_EQ(spaced[v].position.y, plain[v].position.y);
    }

    // Every line counts from its own first character; the line break is a character of the line.
    text->SetText("ab\ncd");
    // Switching the component off gives the unspaced baseline for the new text without removing
    // it.
    spacing->SetEnabled(false);
    const std::vector<UIVertex> lines = MeshOf(*text);
    spacing->SetEnabled(true);
    const std::vector<UIVertex> linesSpaced = MeshOf(*text);
    // The newline has a quad too: 5 characters with 4 vertices each. It takes index 2 of the first
    // line, hence its offset of 10, and c starts again at 0.
    ASSERT_EQ(lines.size(), 20u);
    const float want[5] = {0, 5, 10, 0, 5};  // a, b, newline, c, d
    for (int v = 0; v < 20; ++v) EXPECT_FLOAT_EQ(linesSpaced[v].position.x - lines[v].position.x, want[v / 4]) << v;

    // Drawn: the last glyph's ink moves right by twice the spacing.
    text->SetText("ll");
    text->color = {1, 1, 1, 1};
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    o->SetParent(canvas, false);
    o->EnsureLayoutRect().SetSizeDelta({200, 100});
    // Renders first, so the result reflects the current spacing, then returns the largest x with a
    // bright red channel, or -1 if nothing was drawn. White text makes that channel a measure of
    // ink.
    auto rightmostInk = [] {
        RenderScreen();
        int right = -1;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                if (ScreenBuffer::GetPixel(x, y).r > 0.5f) right = std::max(right, x);
        return right;
    };
    spacing->_textSpacing = 0;
    const int unspaced = rightmostInk();
    spacing->_textSpacing = 20;
    ASSERT_GT(unspaced, 0);
    // The second l has index 1 in its line, so its ink moves by 1 x 20 pixels.
    EXPECT_EQ(rightmostInk(), unspaced + 20);
}

TEST_F(VisualEffectsTest, TextSpacingWithoutATextLogsAndChangesNothing) {
    SceneObject* o = SceneObject::Create("NoText");
    o->AddComponent<TextSpacing>();
    VertexHelper vh;
    // Two quads are needed: the first would have offset 0 in any case, so only the second could
    // reveal an unwanted shift.
    const UIVertex v{{3, 4, 0}, kWhite, {}};
    vh.AddQuad({v, v, v, v});
    vh.AddQuad({v, v, v, v});
    o->GetComponent<TextSpacing>()->ModifyMesh(vh);
    EXPECT_TRUE(Logged("Missing Text component"));
    for (const UIVertex& x : vh.Vertices()) EXPECT_EQ(x.position, v.position);
}

TEST_F(VisualEffectsTest, ParticleScaleShrinksOnNarrowScreensAndRestoresOtherwise) {
    SceneObject* root = SceneObject::Create("Effects");
    SceneObject* a = SceneObject::Create("A", root);
    a->AddComponent<ParticleSystem>();
    a->GetTransform().SetLocalScale({2, 2, 2});
    SceneObject* b = Inactive("B", root);
    b->AddComponent<ParticleSystem>();
    SceneObject* gone = SceneObject::Create("Gone", root);
    gone->AddComponent<ParticleSystem>();
    SceneObject::Create("Plain", root)->GetTransform().SetLocalScale({3, 3, 3});

    // The screen is made narrow before the component is added, yet beginScale must hold the
    // unscaled 2: later results are worked out from that record.
    Screen::SetResolution(1080, 2400);
    auto* scale = root->AddComponent<UIParticleScale>();
    ASSERT_EQ(scale->scaleDatas.size(), 3u);  // the inactive one too
    EXPECT_EQ(scale->scaleDatas[0].beginScale, (Vec3{2, 2, 2}));
    // Its entry was recorded above, so the next frame meets a destroyed object and must pass over
    // it without logging an error.
    Object::DestroyImmediate(gone);
    Frame();
    // The width to height ratio is 1080 / 2400 = 0.45 against 1080 / 1920 = 0.5625, a factor of
    // 0.8. So 2 becomes 1.6 and B, starting at 1, becomes 0.8, though it is inactive. Plain has no
    // particle system and keeps its 3.
    EXPECT_NEAR(a->GetTransform().LocalScale().x, 1.6f, 1e-5);  // 2 x 0.45 / 0.5625
    EXPECT_NEAR(b->GetTransform().LocalScale().y, 0.8f, 1e-5);
    EXPECT_EQ(root->Find("Plain")->GetTransform().LocalScale(), (Vec3{3, 3, 3}));

    Screen::SetResolution(1080, 1920);
    scale->Apply();
    // Exact equality holds because the recorded scale is put back; dividing the shrunken value by
    // 0.8 could leave a rounding error.
    EXPECT_EQ(a->GetTransform().LocalScale(), (Vec3{2, 2, 2}));
    EXPECT_EQ(b->GetTransform().LocalScale(), (Vec3{1, 1, 1}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(VisualEffectsTest, SceneWaveCopiesWithoutASupportedShaderAndFeedsItsMaterialOtherwise) {
    auto source = RedBlue();
    auto noise = AssetOwnership::Make<Texture>(4, 4);
    SceneObject* cam = SceneObject::Create("Camera");
    auto* wave = cam->AddComponent<SceneWaveEffect>();
    EXPECT_EQ(wave->noiseTimeScale, 1);
    EXPECT_FLOAT_EQ(wave->uvScale, 0.15f);

    // Each row breaks just one of the three conditions for using the shader, so each is shown to
    // be enough on its own to force the plain copy and leave no material.
    struct Case {
        const char* what;
        bool shader, supported, platform;
    };
    for (const Case& c : {Case{"no shader", false, true, true}, Case{"unsupported shader", true, false, true},
                          Case{"no image effects", true, true, false}}) {
        auto shader = AssetOwnership::Make<Shader>("Hidden/SceneWave", c.supported);
        wave->shader = c.shader ? AssetRef<Shader>(shader) : AssetRef<Shader>();
        Graphics::SetSupportsImageEffects(c.platform);
        Texture dest(2, 1);
        wave->OnRenderImage(*source, dest);
        EXPECT_EQ(dest.GetPixels(), source->GetPixels()) << c.what;
        EXPECT_EQ(wave->_Material(), nullptr) << c.what;
    }
    // The last row switched image effects off for the whole process; without this the supported
    // case below would also fall back to copying.
    Graphics::SetSupportsImageEffects(true);

    auto shader = AssetOwnership::Make<Shader>("Hidden/SceneWave");
    wave->shader = shader;
    wave->noiseTexure = noise;
    // A value other than the default 0.15 shows that the material receives the field and not a
    // constant.
    wave->uvScale = 0.3f;
    Texture dest(2, 1);
    wave->OnRenderImage(*source, dest);
    EXPECT_EQ(dest.GetPixels(), source->GetPixels());  // drawn without the shader
    Material* m = wave->_Material();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(wave->_Material(), m);  // reused
    EXPECT_EQ(m->GetShader(), shader.get());
    EXPECT_EQ(m->hideFlags, HideFlags::DontSave);
    EXPECT_FLOAT_EQ(m->GetFloat("_UVScale"), 0.3f);
    EXPECT_FLOAT_EQ(m->GetFloat("_NoiseTimeScale"), 1);
    EXPECT_EQ(m->GetTexture("_NoiseTex"), noise.get());

    // The handle reads as null once the material is destroyed, whereas the raw pointer m must not
    // be used after that.
    Handle<Material> held(m);
    wave->SetEnabled(false);  // destroyed at once
    EXPECT_EQ(held.Get(), nullptr);
    EXPECT_FALSE(wave->HasMaterial());
    Graphics::SetSupportsImageEffects(true);
}

TEST_F(VisualEffectsTest, TheRendererRunsScreenEffectsOfCamerasAfterDrawing) {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<Canvas>();
    SceneObject* ground = SceneObject::Create("Ground", canvas);
    ground->EnsureLayoutRect().SetSizeDelta({200, 100});
    ground->AddComponent<Image>()->color = {1, 0, 0, 1};
    auto shader = AssetOwnership::Make<Shader>("Hidden/SceneWave");

    // This effect is enabled and has a shader but no Camera beside it, so the renderer must not
    // run it.
    SceneObject* loose = SceneObject::Create("NotACamera");
    auto* idle = loose->AddComponent<SceneWaveEffect>();
    idle->shader = shader;
    SceneObject* cam = SceneObject::Create("Camera");
    cam->AddComponent<Camera>();
    auto* wave = cam->AddComponent<SceneWaveEffect>();
    wave->shader = shader;
    wave->uvScale = 0.5f;

    // The counter keeps running across tests, so only the difference from this starting value
    // means anything.
    const int blits = Graphics::BlitCount();
    RenderScreen();
    EXPECT_EQ(Graphics::BlitCount(), blits + 1);  // only the camera's effect ran
    EXPECT_FALSE(idle->HasMaterial());
    ASSERT_TRUE(wave->HasMaterial());
    EXPECT_FLOAT_EQ(wave->_Material()->GetFloat("_UVScale"), 0.5f);
    EXPECT_EQ(ScreenBuffer::GetPixel(100, 50), (Color{1, 0, 0, 1}));  // drawn through unchanged

    wave->SetEnabled(false);
    RenderScreen();
    // The count has not moved since the first render: a disabled effect costs no blit.
    EXPECT_EQ(Graphics::BlitCount(), blits + 1);
}

}  // namespace
}  // namespace velora
