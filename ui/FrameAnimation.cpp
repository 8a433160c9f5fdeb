/*
 * Plays sprite sequences by swapping the sprite of the image on the same object. FrameAnimation
 * derives the frame from the time played, and coroutines clear the flags that pause it;
 * AtlasFrameAnimation steps an index each time a frame interval has built up. The atlas version
 * has to collect its sprites, in Start or after a prefix change, before it has anything to play.
 */
#include "ui/FrameAnimation.h"

#include <cmath>
#include <cstdio>

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/LayoutRect.h"

namespace velora {

namespace {

void SetNativeSize(Image& image) {
    Sprite* sprite = image.GetSprite();
    LayoutRect* rect = image.Owner().GetLayoutRect();
    if (sprite == nullptr || rect == nullptr) return;
    rect->SetSizeDelta({sprite->GetRect().width, sprite->GetRect().height});
}

std::vector<AssetRef<Sprite>> SpritesAt(const std::vector<std::string>& paths) {
    std::vector<AssetRef<Sprite>> out;
    for (const std::string& path : paths) {
        Sprite* s = Resources::Load<Sprite>(path);
        if (s == nullptr) Log::Warning("FrameAnimation: no sprite at " + path);
        // A sprite that fails to load still takes its place as an empty reference, so the later
        // frames keep their index and timing.
        out.push_back(AssetRef<Sprite>::Of(s));
    }
    return out;
}

}  // namespace

// --- FrameAnimation -------------------------------------------------------------------------------

void FrameAnimation::Start() {
    image_ = Handle<Image>(Owner().GetComponent<Image>());
    if (play_onload) Play();
}

// The member pointer lets one coroutine serve both delay flags. The caller sets the flag first;
// this clears it when the time is up.
Task FrameAnimation::ClearAfter(bool FrameAnimation::*flag, double seconds) {
    co_await WaitSeconds(seconds);
    this->*flag = false;
}

void FrameAnimation::Play() {
    // A run needs at least two sprites; with fewer, the call changes nothing.
    if (sprite_frame.size() < 2) return;
    if (timeDelay > 0) {
        currentDelay = true;
        StartTask(ClearAfter(&FrameAnimation::currentDelay, timeDelay));
    }
    played_time = 0;
    is_playing = true;
    // Copied for this run, so changing is_loop while playing takes effect at the next Play.
    loopThisRun_ = is_loop;
}

void FrameAnimation::ResetToBegining() {
    if (sprite_frame.size() >= 2) Show(0);
}

// The index is not checked here, so callers must pass one inside sprite_frame. The image is looked
// up again in case this runs before Start.
void FrameAnimation::Show(int frame) {
    Image* image = image_.Get();
    if (image == nullptr) image = Owner().GetComponent<Image>();
    if (image == nullptr) return;
    image->SetSprite(sprite_frame[static_cast<std::size_t>(frame)].Get());
    if (isNativeSize) SetNativeSize(*image);
}

void FrameAnimation::Update() {
    // Returning before the time is added makes both delays freeze the sequence. A duration of zero
    // or less would spoil the division below.
    if (!is_playing || currentDelay || currentPlayDelay || duration <= 0) return;
    const int count = static_cast<int>(sprite_frame.size());
    if (count == 0) return;
    played_time += static_cast<float>(Time::DeltaTime());
    // With 0.1 s per frame, 0.25 s played gives frame 2.
    int f = static_cast<int>(std::floor(played_time / duration));
    if (loopThisRun_) {
        // Four frames of 0.1 s at 0.43 s give f = 4, which wraps to frame 0 with 0.03 s carried
        // over. The pause starts at the wrap, so the frame held is one from the new round.
        while (f >= count) {
            played_time -= duration * static_cast<float>(count);
            f -= count;
            currentPlayDelay = true;
            StartTask(ClearAfter(&FrameAnimation::currentPlayDelay, playTimeEndDelay));
        }
        Show(f);
        return;
    }
    if (f >= count) {
        // Nothing is shown on this path, so the last sprite set stays on the image unless the
        // object is destroyed.
        is_playing = false;
        played_time = 0;
        if (isDestroy) Object::Destroy(&Owner());
        return;
    }
    Show(f);
}

void FrameAnimation::Deserialize(const Fields& fields) {
    // An absent field keeps the current value, here and for the fields below.
    if (fields.Has("sprite_frame")) sprite_frame = SpritesAt(fields.GetStringList("sprite_frame"));
    duration = static_cast<float>(fields.GetFloat("duration", duration));
    is_loop = fields.GetBool("is_loop", is_loop);
    play_onload = fields.GetBool("play_onload", play_onload);
    isDestroy = fields.GetBool("isDestroy", isDestroy);
    timeDelay = static_cast<float>(fields.GetFloat("timeDelay", timeDelay));
    playTimeEndDelay = static_cast<float>(fields.GetFloat("playTimeEndDelay", playTimeEndDelay));
    isNativeSize = fields.GetBool("isNativeSize", isNativeSize);
}

// --- AtlasFrameAnimation --------------------------------------------------------------------------

void AtlasFrameAnimation::SetNamePrefix(const std::string& prefix) {
    if (prefix == mPrefix) return;
    mPrefix = prefix;
    RebuildSpriteList();
}

void AtlasFrameAnimation::RebuildSpriteList() {
    if (image_.Get() == nullptr) image_ = Handle<Image>(Owner().GetComponent<Image>());
    // Cleared before the check, so without an image or atlas there are no frames and Update stays
    // idle.
    mSprites.clear();
    SpriteAtlas* source = atlas.Get();
    if (image_.Get() == nullptr || source == nullptr) return;
    for (std::size_t i = 1; i <= source->SpriteCount(); ++i) {
        char number[16];
        // Numbers start at 1 with at least two digits: 7 gives "07", 100 gives "100". The first
        // gap ends the list, so 01, 02, 04 yields two frames.
        std::snprintf(number, sizeof number, "%02zu", i);
        Sprite* sprite = source->GetSprite(mPrefix + number);
        if (sprite == nullptr) break;
        mSprites.push_back(AssetRef<Sprite>::Of(sprite));
    }
}

void AtlasFrameAnimation::Show(int frame) {
    Image* image = image_.Get();
    if (image == nullptr || frame < 0 || frame >= frames()) return;
    image->SetSprite(mSprites[static_cast<std::size_t>(frame)].Get());
    if (mSnap) SetNativeSize(*image);
}

void AtlasFrameAnimation::ResetToBeginning() {
    frameIndex = 0;
    if (image_.Get() != nullptr && !mSprites.empty()) Show(0);
}

void AtlasFrameAnimation::Update() {
    // The host always runs as the application, so there is no edit-time case to skip.
    if (!mActive || mSprites.size() <= 1 || mFPS <= 0) return;
    const int count = frames();
    // The last frame holds for `waittime` update calls, then the frame interval runs as usual; the
    // count starts again once the sequence has wrapped.
    if (frameIndex == count - 1 && delta < waittime) {
        ++delta;
        return;
    }
    mDelta += static_cast<float>(Time::DeltaTime());
    const float interval = 1.0f / static_cast<float>(mFPS);
    // At most one frame per update, with the rest carried over: at 30 fps, 0.05 s advances once
    // and leaves about 0.017 s.
    if (!(mDelta > interval)) return;
    mDelta -= interval;
    ++frameIndex;
    if (frameIndex >= count) {
        frameIndex = 0;
        delta = 0;
        mActive = mLoop;
        // A single run returns before Show: the last sprite stays visible while frameIndex is
        // already 0, ready for the next Play.
        if (!mLoop) return;
    }
    Show(frameIndex);
}

void AtlasFrameAnimation::Deserialize(const Fields& fields) {
    if (fields.Has("atlas")) atlas = AssetRef<SpriteAtlas>::Of(Resources::Load<SpriteAtlas>(fields.GetString("atlas")));
    mFPS = static_cast<int>(fields.GetInt("framesPerSecond", mFPS));
    mPrefix = fields.GetString("namePrefix", mPrefix);
    mLoop = fields.GetBool("loop", mLoop);
    mSnap = fields.GetBool("snap", mSnap);
    waittime = static_cast<int>(fields.GetInt("waitFrame", waittime));
}

void RegisterFrameAnimationComponents() {
    ComponentRegistry& registry = ComponentRegistry::Global();
    registry.Register<FrameAnimation>("FrameAnimation");
    registry.Register<AtlasFrameAnimation>("AtlasFrameAnimation");
}

}  // namespace velora
