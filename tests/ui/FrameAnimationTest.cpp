/*
 * Steps two sprite animations through frames of chosen length and checks which sprite is up after
 * each one. FrameAnimation runs over a list of sprites given to it, while AtlasFrameAnimation
 * collects its sprites from an atlas by name prefix. The fixture supplies one shared texture, four
 * sprites cut from it and helpers that build an animated image and tell which sprite it shows.
 * Fields are set before playing starts, and the frame lengths are chosen so that each step lands
 * at a known point of the run.
 */
#include <gtest/gtest.h>

#include "engine/AssetRef.h"
#include "engine/SceneObject.h"
#include "engine/Texture.h"
#include "engine/engine_fixture.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"
#include "ui/FrameAnimation.h"

namespace velora {
namespace {

class FrameAnimationTest : public test::EngineTest {
protected:
    // Cuts four sprites side by side from a 64 by 16 sheet. Their heights are 8, 9, 10 and 11, so
    // a size read back tells which sprite it came from.
    FrameAnimationTest() : texture(AssetOwnership::Make<Texture>(64, 16)) {
        for (int i = 0; i < 4; ++i) sprites.push_back(Sprite::Create(texture.get(), Rect{16.0f * i, 0, 16, 8.0f + i}, {0.5f, 0.5f}));
    }
    // An image with a FrameAnimation over the four sprites (not started: fields first).
    FrameAnimation* Animated(bool loop, bool destroy) {
        object = SceneObject::Create("Spinner");
        object->EnsureLayoutRect();
        // Kept as a handle because the animation may destroy the object; a plain pointer would
        // then dangle in Showing().
        image = Handle<Image>(object->AddComponent<Image>());
        auto* a = object->AddComponent<FrameAnimation>();
        for (const auto& s : sprites) a->sprite_frame.push_back(AssetRef<Sprite>(s));
        a->is_loop = loop;
        a->isDestroy = destroy;
        return a;
    }
    // Returns the index of the visible sprite in the fixture's list, or -1 if the image shows
    // something else.
    int Showing() const {
        if (image.Get() == nullptr) return -1;  // destroyed with its object
        for (std::size_t i = 0; i < sprites.size(); ++i)
            if (image.Get()->GetSprite() == sprites[i].get()) return static_cast<int>(i);
        return -1;
    }
    std::shared_ptr<SpriteAtlas> Atlas(const std::string& json) {
        std::string error;
        auto atlas = std::shared_ptr<SpriteAtlas>(SpriteAtlas::Parse("fx/sparkle.spriteatlas", json, &error));
        // An EXPECT, because gtest's ASSERT macros work only in functions that return void.
        EXPECT_TRUE(atlas) << error;
        // The pixels come from the fixture's texture, so the texture name in the JSON needs no
        // file.
        atlas->Bind(AssetRef<Texture>(texture));
        return atlas;
    }

    // Declared before the sprites and so destroyed after them; they are created from its raw
    // pointer.
    std::shared_ptr<Texture> texture;
    std::vector<std::shared_ptr<Sprite>> sprites;
    SceneObject* object = nullptr;
    Handle<Image> image;
};

TEST_F(FrameAnimationTest, SingleRunShowsEachFrameThenDestroysOrHolds) {
    for (bool destroy : {true, false}) {
        FrameAnimation* a = Animated(false, destroy);
        a->isNativeSize = true;
        // The object member is a plain pointer that stays set after a destroy, so this handle is
        // what tells whether the object still lives.
        Handle<SceneObject> handle(object);
        a->Play();
        std::vector<int> shown;
        // Each 0.1 s step moves on by one sprite, so the first reading is 1 and not 0.
        for (int i = 0; i < 4; ++i) {
            Frame(0.1);
            shown.push_back(Showing());
        }
        // 0.4 s: the run ends; the object goes, or the last frame stays.
        EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, destroy ? -1 : 3}));
        EXPECT_EQ(handle.Get() == nullptr, destroy);
        // The object may be touched in this case only; in the other it has been destroyed.
        if (!destroy) {
            EXPECT_FALSE(a->is_playing);
            // The last sprite is 16 by 11 (8 + 3), so the native size follows the frame being
            // held.
            EXPECT_EQ(object->GetLayoutRect()->SizeDelta(), (Vec2{16, 11}));
        }
    }
}

TEST_F(FrameAnimationTest, LoopPausesWhenItWrapsAndStartDelayHoldsTheFirstFrame) {
    // The destroy flag is set as well, yet the image is still there after the wrap: a looping run
    // does not reach the destroying end.
    FrameAnimation* a = Animated(true, true);
    a->duration = 0.125f;  // steps that add up exactly in binary
    a->playTimeEndDelay = 1;
    a->timeDelay = 0.5f;
    a->Play();
    Frame(0.25);
    EXPECT_TRUE(a->currentDelay);
    Frame(0.25);  // the delay ends after this frame's update
    EXPECT_FALSE(a->currentDelay);
    // Time spent in the start delay does not count as played time.
    EXPECT_EQ(a->played_time, 0);
    // Three steps of 0.125 s reach sprite 3 with 0.375 s played.
    Frames(3, 0.125);
    EXPECT_EQ(Showing(), 3);
    Frame(0.125);  // 0.5 s played: wraps to frame 0 and pauses for a second
    EXPECT_EQ(Showing(), 0);
    EXPECT_TRUE(a->currentPlayDelay);
    // Eight steps of 0.125 s use up the one-second pause. It ends with the last of them, so sprite
    // 0 is still up and the next step shows sprite 1.
    Frames(8, 0.125);
    EXPECT_EQ(Showing(), 0);
    EXPECT_FALSE(a->currentPlayDelay);
    Frame(0.125);
    EXPECT_EQ(Showing(), 1);
}

TEST_F(FrameAnimationTest, AtlasFramesComeByTwoDigitNumbersUntilOneIsMissing) {
    auto atlas = Atlas(R"({"texture":"t.png","sprites":[{"name":"star01","rect":[0,0,16,8]},{"name":"star02","rect":[16,0,16,9]},
        {"name":"star1","rect":[32,0,16,10]},{"name":"star04","rect":[48,0,16,11]}]})");
    SceneObject* o = SceneObject::Create("Stars");
    o->EnsureLayoutRect();
    o->AddComponent<Image>();
    o->SetActive(false);
    auto* a = o->AddComponent<AtlasFrameAnimation>();
    o->SetActive(true);
    a = o->GetComponent<AtlasFrameAnimation>();
    a->atlas = AssetRef<SpriteAtlas>(atlas);
    // Names are built as prefix plus two digits. star01 and star02 are found and star03 is not, so
    // the search ends there and star04 is not reached.
    a->SetNamePrefix("star");
    EXPECT_EQ(a->frames(), 2) << "star03 is missing; star1 is never asked for";
}

TEST_F(FrameAnimationTest, AtlasHoldsTheLastFrameAndStopsWhenNotLooping) {
    auto atlas = Atlas(R"({"texture":"t.png","sprites":[{"name":"f01","rect":[0,0,16,8]},{"name":"f02","rect":[16,0,16,9]}]})");
    SceneObject* o = SceneObject::Create("Fx");
    o->EnsureLayoutRect();
    o->AddComponent<Image>();
    auto* a = o->AddComponent<AtlasFrameAnimation>();
    a->atlas = AssetRef<SpriteAtlas>(atlas);
    a->mPrefix = "f";
    // The prefix was written straight to its field, so the list has to be rebuilt by hand.
    a->RebuildSpriteList();
    // Ten sprites a second make an interval of 0.1 s, which each 0.11 s frame just passes.
    a->mFPS = 10;
    a->waittime = 5;
    a->mLoop = false;
    Frame(0.11);
    EXPECT_EQ(a->frameIndex, 1);
    EXPECT_EQ(o->GetLayoutRect()->SizeDelta(), (Vec2{16, 9})) << "snapped to the sprite";
    Frames(5, 0.11);  // held for five update calls
    EXPECT_EQ(a->frameIndex, 1);
    EXPECT_TRUE(a->isPlaying());
    Frame(0.11);  // then the interval: wraps and, not looping, stops
    // The index wraps before the stop, so a finished animation reads 0 and not the last sprite.
    EXPECT_EQ(a->frameIndex, 0);
    EXPECT_FALSE(a->isPlaying());
}

}  // namespace
}  // namespace velora
